/*
 * Converts a float sparse matrix with 1-based rows and columns into an assembled double-precision
 * hypre IJ matrix of type ParCSR over rows 0..n-1. Row lengths are declared before Initialize,
 * then each row is handed over in one SetValues call before Assemble.
 */
#ifndef BENCH_HYPREMATRIX_H
#define BENCH_HYPREMATRIX_H

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <mpi.h>

#include <vector>

#include "foundation/linearalgebra/SparseMatrix.h"

// Our matrix as an assembled hypre IJ matrix in double, rows and columns
// counted from 0. The caller destroys it with HYPRE_IJMatrixDestroy.
inline HYPRE_IJMatrix HypreMatrixOf(const SparseMatrix<float>& A)
{
  const int n = A.rows.total;
  HYPRE_IJMatrix ij;
  HYPRE_IJMatrixCreate(MPI_COMM_WORLD, 0, n - 1, 0, n - 1, &ij);
  HYPRE_IJMatrixSetObjectType(ij, HYPRE_PARCSR);
  std::vector<HYPRE_Int> sizes(n);
  // Lines are stored from index 1, so 0-based row i takes the length of line i + 1.
  for (int i = 0; i < n; ++i)
    sizes[i] = A.rows.data[i + 1].length;
  HYPRE_IJMatrixSetRowSizes(ij, sizes.data());
  HYPRE_IJMatrixInitialize(ij);
  std::vector<HYPRE_BigInt> cols;
  std::vector<double> vals;
  for (int i = 1; i <= n; ++i) {
    const Line<float>& line = A.rows.data[i];
    HYPRE_Int count = line.length;
    HYPRE_BigInt r = i - 1;
    cols.resize(line.length);
    vals.resize(line.length);
    for (int k = 1; k <= line.length; ++k) {
      // Column 1 becomes hypre column 0.
      cols[k - 1] = line.columns[k] - 1;
      vals[k - 1] = line.values[k];
    }
    HYPRE_IJMatrixSetValues(ij, 1, &count, &r, cols.data(), vals.data());
  }
  HYPRE_IJMatrixAssemble(ij);
  return ij;
}

#endif
