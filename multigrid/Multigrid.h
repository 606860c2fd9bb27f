#ifndef MULTIGRID_MULTIGRID_H
#define MULTIGRID_MULTIGRID_H

#include "foundation/containers/Array.h"
#include "foundation/containers/List.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/BaseSolver.h"
#include "multigrid/DirectSolver.h"
#include "multigrid/Prolongation.h"
#include "multigrid/Smoother.h"

// gamma of the cycle: 1 the V-cycle, 2 the W-cycle; any count works.
enum CycleTypes : int { V_CYCLE = 1, W_CYCLE = 2 };

// Multigrid solver of A x = b over a structured grid. Levels run from
// nrOfLevels (the caller's matrix) down to 1 (solved by coarseSolver); the
// record prolongations[k] maps between level k and level k - 1. The cycle
// knows the smoothers, transfers and coarse solver only by their interfaces.
//
// Calling order: tolerance; Initialise; maxSteps and the flags (projected with
// SetProjection, fullMultigrid); BuildMatrixHierarchy; Solve.
template <class T>
class Multigrid : public BaseSolver<T>
{
public:
  Array<Smoother<T>> smoothers;
  Array<Prolongation<T>> prolongations;
  DirectSolver<T> coarseSolver;
  CycleTypes cycleType;
  int preSmoothingSteps;
  int postSmoothingSteps;
  int nrOfLevels;
  bool createProlongation;
  bool createRestriction;
  bool label;
  bool projected;
  bool fullMultigrid;
  Array<SparseMatrix<T>> matrices;
  Array<List<int>> coarsePoints;
  Array<MultiVector<T>> levelRhs;
  Array<MultiVector<T>> levelObstacles;

  Multigrid();
  ~Multigrid() {}
  Multigrid(const Multigrid&) = delete;
  Multigrid& operator=(const Multigrid&) = delete;

  int Initialise(LabellingTypes labelling, InterpolationTypes interpolation,
                 RestrictionTypes restriction, double threshold, SmoothingTypes smoothing,
                 int preSmoothing, int postSmoothing, CycleTypes cycle, SolverTypes solver,
                 TypeOfUnknowns unknowns, int levels);
  // Returns 1 when a level's grid transfers do not fit the operator formed
  // below it (see LevelWithoutFittingTransfer); Solve then refuses.
  int BuildMatrixHierarchy(SparseMatrix<T>& A);
  // The same, taking over A's storage as the finest operator instead of
  // copying it; A is left empty.
  int BuildMatrixHierarchy(SparseMatrix<T>&& A);
  int Solve(MultiVector<T>& b, MultiVector<T>& x);
  // Whether the last Solve failed: it refused to run, or one of its coarse
  // solves broke down or left the finite numbers, or its error did. Solve's
  // result does not tell that from the cycle limit, and its last iterate is
  // no solution then.
  bool LastSolveFailed() const { return lastSolveFailed; }
  // Whether the last Solve stopped because its error reached the level that
  // single-precision rounding allows, not the tolerance. Its result is 0
  // then: x is as accurate as single precision gets.
  bool StoppedAtRoundingFloor() const { return stoppedAtRoundingFloor; }
  // Whether the last Solve's last act was to find the plain error
  // (ErrorNorm) of the x it returned finite: callers need not compute it
  // again to know.
  bool SolutionErrorKnownFinite() const { return solutionErrorFinite; }

  int MultigridCycle(MultiVector<T>& b, MultiVector<T>& x);
  int MultigridCycle(MultiVector<T>& b, MultiVector<T>& x, int k);
  int FullMultigridCycle(MultiVector<T>& r, MultiVector<T>& e);
  int ProjectedMultigridCycle(MultiVector<T>& b, MultiVector<T>& x, MultiVector<T>& psi, int k);
  int FullProjectedMultigridCycle(MultiVector<T>& r, MultiVector<T> const& t, MultiVector<T>& e);

private:
  // What the last BuildMatrixHierarchy made: the levels, and the level
  // vectors of the full cycles (right-hand sides; obstacles).
  bool hierarchyBuilt;
  bool levelRhsBuilt;
  bool levelObstaclesBuilt;
  bool lastSolveFailed;
  bool solutionErrorFinite;
  bool stoppedAtRoundingFloor;

  // 0 when Solve can run with the flags as set; else a message and 1.
  int CheckSolveSettings(const MultiVector<T>& x) const;
  // The first level k (from the finest down) whose transfers do not map onto
  // exactly the rows of level k - 1's operator, 0 when every level fits. An
  // empty P or R (unknown interpolation or restriction type, unknowns on
  // elements), a level that was not labelled or a coarse operator that could
  // not be formed leaves coarse vectors and coarse operator of different
  // sizes, and a cycle through that level would read past its vectors.
  int LevelWithoutFittingTransfer() const;
  // Says that Solve stops at the rounding floor with the error reached.
  void NoteRoundingFloorStop(float error);
  // Records a failure of the coarse solve just run; passes its result on.
  int NoteCoarseSolve(int result);
  // Nested iteration from level 1's solution u up to the finest level: on
  // each level k the prolonged u is improved by `cycles` calls of
  // cycle(k, u_k); u ends as the finest level's result.
  template <class Cycle>
  void ProlongUpwards(MultiVector<T>& u, int cycles, Cycle cycle);
};

#endif
