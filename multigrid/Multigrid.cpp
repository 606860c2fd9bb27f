// Multigrid cycles over a hierarchy of levels built algebraically from the
// finest matrix: plain gamma-cycles, full multigrid (nested iteration) and
// projected cycles for the obstacle problem x >= psi.

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <utility>

#include "foundation/errors/FatalExit.h"
#include "multigrid/MatrixRows.h"
#include "multigrid/Multigrid.h"

namespace {

// Reports a level count below one through FatalLine, with the message that Array::Reset gives for
// a negative length.
void RefuseLevelCount()
{
  FatalLine(FatalStream::Output, "Array::Reset: Cannot reset to negative length!");
}

// Gives v the grid shape dims and sets each element, 1 to total, to zero. Reset alone is not
// relied on to clear the storage.
template <class T>
void ShapeZero(MultiVector<T>& v, const Array<int>& dims)
{
  v.Reset(dims);
  for (int i = 1; i <= v.total; ++i)
    v.data[i] = T(0);
}

// The same for a flat vector of n elements, as the coarse vectors of one element per coarse point
// need.
template <class T>
void ShapeZero(MultiVector<T>& v, int n)
{
  v.Reset(n);
  for (int i = 1; i <= v.total; ++i)
    v.data[i] = T(0);
}

} // namespace

// Every flag starts off and hierarchyBuilt starts false, so Solve refuses until Initialise and
// BuildMatrixHierarchy have run.
template <class T>
Multigrid<T>::Multigrid()
  : cycleType(V_CYCLE),
    preSmoothingSteps(0),
    postSmoothingSteps(0),
    nrOfLevels(0),
    createProlongation(false),
    createRestriction(false),
    label(false),
    projected(false),
    fullMultigrid(false),
    hierarchyBuilt(false),
    levelRhsBuilt(false),
    levelObstaclesBuilt(false),
    lastSolveFailed(false),
    solutionErrorFinite(false),
    stoppedAtRoundingFloor(false)
{
}

template <class T>
int Multigrid<T>::Initialise(LabellingTypes labelling, InterpolationTypes interpolation,
                             RestrictionTypes restriction, double threshold,
                             SmoothingTypes smoothing, int preSmoothing, int postSmoothing,
                             CycleTypes cycle, SolverTypes solver, TypeOfUnknowns unknowns,
                             int levels)
{
  // A hierarchy needs at least its finest level; no cycle reaches level 1
  // from level 0.
  if (levels <= 0)
    RefuseLevelCount();
  // Index 0 is unused: prolongations[k] and smoothers[k] serve level k for k = 1..levels, so a
  // 3-level hierarchy holds 4 slots.
  prolongations.Reset(levels + 1);
  for (int k = 1; k <= levels; ++k) {
    Prolongation<T>& P = prolongations[k];
    P.labellingType = labelling;
    P.interpolationType = interpolation;
    P.strongThreshold = threshold;
    P.typeOfUnknowns = unknowns;
    // A separate restriction is recorded only when its type's int value differs from the
    // interpolation's; otherwise Restrict goes through P.
    if (static_cast<int>(restriction) != static_cast<int>(interpolation)) {
      P.restrictionType = restriction;
      P.restrictionDiffers = true;
    }
  }
  // Only node unknowns are labelled; with element unknowns coarsePoints stays empty.
  label = static_cast<int>(unknowns) == NODES;
  smoothers.Reset(levels + 1);
  for (int k = 1; k <= levels; ++k)
    smoothers[k].smoothingType = smoothing;
  // The coarse solver takes the tolerance as it stands now, which is why tolerance must be set
  // before Initialise.
  coarseSolver.tolerance = this->tolerance;
  coarseSolver.maxSteps = 10000;
  coarseSolver.solverType = solver;
  cycleType = cycle;
  nrOfLevels = levels;
  preSmoothingSteps = preSmoothing;
  postSmoothingSteps = postSmoothing;
  return 0;
}

template <class T>
int Multigrid<T>::BuildMatrixHierarchy(SparseMatrix<T>& A)
{
  // Copies A so the caller keeps its matrix; the rvalue overload then takes over the copy's
  // storage.
  SparseMatrix<T> copy(A);
  return BuildMatrixHierarchy(std::move(copy));
}

template <class T>
int Multigrid<T>::BuildMatrixHierarchy(SparseMatrix<T>&& A)
{
  const int L = nrOfLevels;
  if (L <= 0)
    RefuseLevelCount();
  matrices.Reset(L + 1);
  coarsePoints.Reset(L + 1);
  // Swap hands A's storage to the finest level and leaves A with what the freshly reset slot held.
  matrices[L].Swap(A);
  // Finest to coarsest: each level k chooses its coarse points and transfers and forms level k -
  // 1's operator from them.
  for (int k = L; k >= 2; --k) {
    SparseMatrix<T>& Ak = matrices[k];
    List<int>& Ck = coarsePoints[k];
    Prolongation<T>& P = prolongations[k];
    if (label)
      P.Label(Ak, Ck);
    if (createProlongation)
      P.CreateProlongation(Ak, Ck);
    if (createRestriction)
      P.CreateRestriction(Ak, Ck);
    // With a separate R, both R and P must exist; with P alone, the Galerkin product is formed
    // from P; a matrix-dependent transfer without P builds directly from the coarse points.
    // Otherwise matrices[k - 1] stays empty, and LevelWithoutFittingTransfer reports that level.
    if (P.restrictionDiffers && P.restrictionBuilt && P.prolongationBuilt)
      P.RestrictMatrixFromProlongationAndRestriction(Ak, matrices[k - 1]);
    else if (!P.restrictionDiffers && P.prolongationBuilt)
      P.RestrictMatrixFromProlongation(Ak, matrices[k - 1]);
    else if (P.interpolationType == MATRIX_DEPENDENT)
      P.RestrictMatrixMatrixDependent(Ak, Ck, matrices[k - 1]);
    else
      std::cout << "Prolongation: Unknown type for matrix restriction!" << std::endl;
  }
  // These flags record whether the level vectors of the full cycles exist, so CheckSolveSettings
  // can refuse when fullMultigrid or projected is switched on later.
  levelRhsBuilt = fullMultigrid;
  levelObstaclesBuilt = fullMultigrid && projected;
  hierarchyBuilt = true;
  if (fullMultigrid) {
    levelRhs.Reset(L + 1);
    for (int k = 1; k <= L; ++k)
      levelRhs[k].Reset(GridSizes(matrices[k]));
    if (projected) {
      levelObstacles.Reset(L + 1);
      for (int k = 1; k <= L; ++k)
        levelObstacles[k].Reset(GridSizes(matrices[k]));
    }
  }
  for (int k = L; k >= 1; --k)
    std::cout << "Level " << k << ": " << RowCount(matrices[k]) << " nodes" << std::endl;
  // Returns 1 when some level's transfer does not fit the operator below it.
  return LevelWithoutFittingTransfer() == 0 ? 0 : 1;
}

template <class T>
int Multigrid<T>::LevelWithoutFittingTransfer() const
{
  // Example: coarse operator with 100 rows, 100 coarse points and P's largest column 100. Restrict
  // and Prolong both yield 100 elements, so the level fits.
  for (int k = nrOfLevels; k >= 2; --k) {
    const Prolongation<T>& P = prolongations[k];
    const int coarseRows = RowCount(matrices[k - 1]);
    const int points = coarsePoints[k].count;
    // Restrict gives R's or P's column count where it uses a matrix; the
    // matrix-dependent transfers and the failing ones keep the coarse vector
    // of one element per coarse point that the cycle makes.
    int restricted = points;
    if (P.restrictionDiffers) {
      if (P.restrictionBuilt)
        restricted = P.restrictionMatrix.maxColumn;
    } else if (P.prolongationBuilt) {
      restricted = P.prolongationMatrix.maxColumn;
    }
    const int prolonged = P.prolongationBuilt ? P.prolongationMatrix.maxColumn : points;
    // A coarse operator with no rows under a nonempty fine level means it could not be formed.
    const bool empty = coarseRows == 0 && RowCount(matrices[k]) > 0;
    if (empty || restricted != coarseRows || prolonged != coarseRows)
      return k;
  }
  return 0;
}

template <class T>
int Multigrid<T>::CheckSolveSettings(const MultiVector<T>& x) const
{
  // The length test also catches a later Initialise with another level count after the hierarchy
  // was built.
  if (!hierarchyBuilt || matrices.length != nrOfLevels + 1) {
    std::cout << "Multigrid::Solve: No matrix hierarchy built!" << std::endl;
    return 1;
  }
  // The full cycles keep one vector per level, made by BuildMatrixHierarchy
  // when the flags asked for them.
  if (fullMultigrid && (!levelRhsBuilt || (projected && !levelObstaclesBuilt))) {
    std::cout << "Multigrid::Solve: Full multigrid must be set before BuildMatrixHierarchy!"
              << std::endl;
    return 1;
  }
  // The obstacle is read at every point of x.
  if (projected && this->projection.total < x.total) {
    std::cout << "Multigrid::Solve: The obstacle must hold a value for every point!" << std::endl;
    return 1;
  }
  const int unfit = LevelWithoutFittingTransfer();
  if (unfit != 0) {
    std::cout << "Multigrid::Solve: The grid transfer of level " << unfit << " does not fit level "
              << unfit - 1 << "!" << std::endl;
    return 1;
  }
  return 0;
}

template <class T>
void Multigrid<T>::NoteRoundingFloorStop(float error)
{
  stoppedAtRoundingFloor = true;
  std::cout << "Multigrid::Solve: Stopped at the rounding floor of single precision, error: "
            << error << std::endl;
}

template <class T>
int Multigrid<T>::NoteCoarseSolve(int result)
{
  // Once a coarse solve has failed, the flag stays set for the rest of this Solve.
  lastSolveFailed = lastSolveFailed || coarseSolver.LastSolveFailed();
  return result;
}

template <class T>
int Multigrid<T>::Solve(MultiVector<T>& b, MultiVector<T>& x)
{
  // Clears all status flags first, so that they describe only this call.
  lastSolveFailed = false;
  solutionErrorFinite = false;
  stoppedAtRoundingFloor = false;
  if (CheckSolveSettings(x) != 0) {
    lastSolveFailed = true;
    return 1;
  }
  const int L = nrOfLevels;
  SparseMatrix<T>& A = matrices[L];
  MultiVector<T> r, e;
  // Only the full cycles work on the residual r and the correction e; the plain cycle updates x in
  // place.
  if (fullMultigrid) {
    r.Reset(x.dims);
    e.Reset(x.dims);
  }

  // Each error comes with the level below which single precision cannot
  // bring it; a solve that reaches that level stops.
  float floor = 0.0f;
  T e0 = T(0);
  int startResult = 0;
  // Prints the start error and says whether the solve ends with it (its
  // result in startResult).
  auto startEnds = [&](float error, float errorFloor) {
    // Stores the start error and its rounding floor for the loop. startResult is 1 for a maxSteps
    // of 0 or 1, and 0 otherwise.
    e0 = error;
    floor = errorFloor;
    std::cout << "Initial error: " << e0 << std::endl;
    if (!std::isfinite(e0)) {
      lastSolveFailed = true;
      startResult = 1;
      return true;
    }
    solutionErrorFinite = true;
    // With a positive e0, the relative test tolerance * e0 > e0 holds only when tolerance exceeds
    // 1.
    if (e0 < T(1e-16) || this->tolerance * static_cast<double>(e0) > static_cast<double>(e0)) {
      startResult = this->maxSteps == 0 ? 1 : 0;
      return true;
    }
    if (e0 <= floor) {
      NoteRoundingFloorStop(e0);
      startResult = this->maxSteps == 0 ? 1 : 0;
      return true;
    }
    if (this->maxSteps <= 1) {
      startResult = this->maxSteps == 1 ? 1 : 0;
      return true;
    }
    return false;
  };
  // On a single level the cycle is BiCGstab on A x = b itself: its start
  // pass gives the start error, and no matrix pass of its own is needed.
  bool startPending = L == 1 && !fullMultigrid && !projected && coarseSolver.solverType == SolverBiCGstab;
  bool startEnded = false;
  if (startPending) {
    coarseSolver.startCheck = [&](float error, float errorFloor) {
      startEnded = startEnds(error, errorFloor);
      return !startEnded;
    };
  } else {
    float startFloor = 0.0f;
    // Computes the start error directly, along with its single-precision floor in startFloor.
    const T start = this->ErrorNorm(A, b, x, startFloor);
    if (startEnds(start, startFloor))
      return startResult;
  }
  T err = e0;
  int n = 1;

  for (;;) {
    solutionErrorFinite = false;
    if (fullMultigrid && projected) {
      this->CalcResidual(A, b, x, r);
      // x + e >= psi is the same as e >= psi - x, so t is the obstacle for the correction.
      const MultiVector<T> t = this->projection - x;
      FullProjectedMultigridCycle(r, t, e);
      x += e;
    } else if (fullMultigrid) {
      this->CalcResidual(A, b, x, r);
      FullMultigridCycle(r, e);
      x += e;
    } else {
      MultigridCycle(b, x);
    }
    // After the first cycle the callback is removed; if the start already ended the solve, its
    // result is returned. err is then reset to e0, so the first rate is measured from the start
    // error.
    if (startPending) {
      coarseSolver.startCheck = nullptr;
      startPending = false;
      if (startEnded)
        return startResult;
      solutionErrorFinite = false;
      err = e0;
    }
    const T previous = err;
    // On a single level the cycle is the coarse solve of A x = b itself,
    // whose own last error, where known, is that of x.
    float known = 0.0f;
    float knownFloor = 0.0f;
    // LastErrorOfSolution reports whether the coarse solver knows its last error; if not, the
    // error is computed again.
    if (L == 1 && !fullMultigrid && !projected && coarseSolver.LastErrorOfSolution(known, knownFloor)) {
      err = known;
      floor = knownFloor;
    } else {
      // Projected solves measure the projected error, which is why solutionErrorFinite below is
      // set only for unprojected ones.
      err = projected ? this->ProjectedErrorNorm(A, b, x, floor) : this->ErrorNorm(A, b, x, floor);
    }
    std::cout << "n = " << n << ": error: " << err << ", multigrid rate: " << err / previous
              << std::endl;
    // A solve that has left the finite numbers cannot come back; report it.
    if (!std::isfinite(err)) {
      lastSolveFailed = true;
      return 1;
    }
    solutionErrorFinite = !projected;
    // A relative stop, computed in double: with tolerance 1e-6 and e0 = 2, the loop ends once err
    // < 2e-6.
    if (err < T(1e-16) || this->tolerance * static_cast<double>(e0) > static_cast<double>(err))
      break;
    if (err <= floor) {
      NoteRoundingFloorStop(err);
      break;
    }
    ++n;
    if (n >= this->maxSteps)
      break;
  }
  // n reaches maxSteps only by the step limit, because the earlier breaks leave n below it. With
  // maxSteps 3, two cycles run and 1 is returned unless an error test stopped the loop first.
  return n == this->maxSteps ? 1 : 0;
}

template <class T>
int Multigrid<T>::MultigridCycle(MultiVector<T>& b, MultiVector<T>& x)
{
  if (projected)
    return ProjectedMultigridCycle(b, x, this->projection, nrOfLevels);
  return MultigridCycle(b, x, nrOfLevels);
}

template <class T>
int Multigrid<T>::MultigridCycle(MultiVector<T>& b, MultiVector<T>& x, int k)
{
  if (k == 1) {
    // A failed coarse solve is only warned about and the cycle still returns 0; the failure shows
    // through LastSolveFailed.
    if (NoteCoarseSolve(coarseSolver.Solve(matrices[1], b, x)) != 0)
      std::cout << "Warning: No solution on coarse grid found!" << std::endl;
    return 0;
  }
  SparseMatrix<T>& A = matrices[k];
  List<int>& C = coarsePoints[k];
  Prolongation<T>& P = prolongations[k];
  for (int s = 0; s < preSmoothingSteps; ++s)
    smoothers[k].Smoothen(A, b, x);
  MultiVector<T> r;
  this->CalcResidual(A, b, x, r);
  MultiVector<T> bc;
  // The coarse right-hand side has one element per coarse point; Restrict fills it from the fine
  // residual.
  ShapeZero(bc, C.count);
  P.Restrict(A, C, bc, r);
  MultiVector<T> ec;
  ShapeZero(ec, bc.dims);
  // cycleType is the gamma count: 1 gives one coarse visit (V-cycle), 2 gives two (W-cycle).
  for (int g = 0; g < static_cast<int>(cycleType); ++g)
    MultigridCycle(bc, ec, k - 1);
  MultiVector<T> ef;
  ShapeZero(ef, x.dims);
  // The coarse correction, which started from zero, is prolonged onto a zeroed fine vector and
  // added to x.
  P.Prolong(A, C, ec, ef);
  x += ef;
  for (int s = 0; s < postSmoothingSteps; ++s)
    smoothers[k].Smoothen(A, b, x);
  return 0;
}

template <class T>
template <class Cycle>
void Multigrid<T>::ProlongUpwards(MultiVector<T>& u, int cycles, Cycle cycle)
{
  // Before each pass u holds level k - 1's vector; after the loop it holds the finest level's.
  for (int k = 2; k <= nrOfLevels; ++k) {
    MultiVector<T> uk;
    ShapeZero(uk, GridSizes(matrices[k]));
    prolongations[k].Prolong(matrices[k], coarsePoints[k], u, uk);
    for (int c = 0; c < cycles; ++c)
      cycle(k, uk);
    u = uk;
  }
}

template <class T>
int Multigrid<T>::FullMultigridCycle(MultiVector<T>& r, MultiVector<T>& e)
{
  const int L = nrOfLevels;
  levelRhs[L] = r;
  for (int k = L; k >= 2; --k)
    prolongations[k].Restrict(matrices[k], coarsePoints[k], levelRhs[k - 1], levelRhs[k]);
  MultiVector<T> u;
  ShapeZero(u, GridSizes(matrices[1]));
  // Level 1 is solved exactly, from zero, for its restricted residual; its result seeds the nested
  // iteration.
  NoteCoarseSolve(coarseSolver.Solve(matrices[1], levelRhs[1], u));
  // Two plain cycles per level refine each prolonged vector.
  ProlongUpwards(u, 2, [&](int k, MultiVector<T>& uk) { MultigridCycle(levelRhs[k], uk, k); });
  e = u;
  return 0;
}

template <class T>
int Multigrid<T>::ProjectedMultigridCycle(MultiVector<T>& b, MultiVector<T>& x,
                                          MultiVector<T>& psi, int k)
{
  if (k == 1) {
    coarseSolver.SetProjection(psi);
    if (NoteCoarseSolve(coarseSolver.SolveProjectedGaussSeidel(matrices[1], b, x)) != 0) {
      std::cout << "Warning: No solution on coarse grid found!" << std::endl;
      return 1;
    }
    return 0;
  }
  SparseMatrix<T>& A = matrices[k];
  List<int>& C = coarsePoints[k];
  Prolongation<T>& P = prolongations[k];
  // The smoother gets the obstacle before both pre- and post-smoothing, so both sweeps keep x >=
  // psi on this level.
  smoothers[k].SetProjection(psi);
  for (int s = 0; s < preSmoothingSteps; ++s)
    smoothers[k].Smoothen(A, b, x);
  MultiVector<T> r;
  this->CalcResidual(A, b, x, r);
  MultiVector<T> bc, psic;
  ShapeZero(bc, C.count);
  ShapeZero(psic, C.count);
  // The coarse obstacle is psi - x, taken at the coarse points by injection, so that a coarse
  // correction above it keeps x above psi.
  MultiVector<T> d = psi - x;
  P.Inject(C, psic, d);
  MultiVector<T> ef;
  ShapeZero(ef, x.dims);
  // The residual is injected too, unlike the plain cycle's Restrict.
  P.Inject(C, bc, r);
  MultiVector<T> ec;
  ShapeZero(ec, bc.dims);
  for (int g = 0; g < static_cast<int>(cycleType); ++g)
    ProjectedMultigridCycle(bc, ec, psic, k - 1);
  P.Prolong(A, C, ec, ef);
  x += ef;
  for (int s = 0; s < postSmoothingSteps; ++s)
    smoothers[k].Smoothen(A, b, x);
  return 0;
}

template <class T>
int Multigrid<T>::FullProjectedMultigridCycle(MultiVector<T>& r, MultiVector<T> const& t,
                                              MultiVector<T>& e)
{
  const int L = nrOfLevels;
  levelRhs[L] = r;
  levelObstacles[L] = t;
  for (int k = L; k >= 2; --k) {
    // The right-hand sides and obstacles both move down by injection, coarse vector first.
    prolongations[k].Inject(coarsePoints[k], levelRhs[k - 1], levelRhs[k]);
    prolongations[k].Inject(coarsePoints[k], levelObstacles[k - 1], levelObstacles[k]);
  }
  MultiVector<T> u;
  ShapeZero(u, GridSizes(matrices[1]));
  coarseSolver.SetProjection(levelObstacles[1]);
  NoteCoarseSolve(coarseSolver.SolveProjectedGaussSeidel(matrices[1], levelRhs[1], u));
  // Four projected cycles per level refine each prolonged vector.
  ProlongUpwards(u, 4, [&](int k, MultiVector<T>& uk) {
    ProjectedMultigridCycle(levelRhs[k], uk, levelObstacles[k], k);
  });
  e = u;
  return 0;
}

// Only float is instantiated, so these definitions serve Multigrid<float> alone.
template class Multigrid<float>;
