#ifndef DIFFUSION_EIGEN_H
#define DIFFUSION_EIGEN_H

// Eigen decomposition of a real symmetric matrix a[1..n][1..n] in double
// precision: tred2 reduces it to tridiagonal form by Householder
// reflections (diagonal into d[1..n], off-diagonal into e[2..n], e[1] = 0)
// and leaves the accumulated orthogonal transformation in a; tqli then finds
// the eigenvalues (into d, in the order the QL iteration leaves them) and
// turns z (that transformation) into the eigenvectors, eigenvector k in
// column k. All scratch values are local to the call.
void tred2(double** a, int n, double* d, double* e);

// tred2 of a 3 x 3 matrix held in a plain 1-based array: the same
// operations, with everything in the caller's frame.
void tred2Of3(double (*a)[4], double* d, double* e);

// Returns 0. When an eigenvalue has not converged after 30 iterations it
// reports on standard output and gives the identity (every d[k] = 1, z = I).
int tqli(double* d, double* e, int n, double** z);

// sqrt(a^2 + b^2) without destructive underflow or overflow.
float pythag(float a, float b);

#endif
