#ifndef DIFFUSION_MOMENTS_H
#define DIFFUSION_MOMENTS_H

#include "diffusion/Integration.h"
#include "foundation/cube/DataCube.h"
#include "foundation/containers/SystemVector.h"
#include "foundation/cube/Volume.h"

// Local structure of an image: for every grid cell or node the mass, centre
// of mass and central second-moment tensor of the grey values in a window
// around it, and the eigenpairs of that tensor.
//
// Results come in one of two layouts, one entry per cell or node (0-based,
// x fastest, then y, then z):
// - arrays of Vector<float>: values[e] holds eigenvalue k in element k
//   (1..3), vectors[e] eigenvector k in elements 3k-2..3k (lengths 3 and 9,
//   allocated by the caller);
// - flat float arrays: eigenvalue k (0..2) at values[3e + k], eigenvector k
//   at vectors[9e + 3k .. 9e + 3k + 2] (3 and 9 floats per entry).
// The eigenpairs are in the order the QL iteration leaves them, not sorted.
// Cell (i, j, k) lies between nodes i and i + 1 of each axis; its number is
// i + (nx - 1) j + (nx - 1)(ny - 1) k. Node (x, y, z) has x + nx y + nx ny z.
//
// Window sizes come from window.size; the operations leave the window's
// start at the window of the last cell or node. Besides the codes named
// below, every operation returns 4003 for a cube that is not
// three-dimensional and 1003 when its moment cube cannot be allocated; on
// any error the result arrays are unchanged.
class Moments
{
public:
  DataCube* cube;  // not owned
  Integration integration;
  Vector<float> focalPoint;

  explicit Moments(DataCube* cube);
  Moments(const Moments&) = delete;
  Moments& operator=(const Moments&) = delete;

  // Per cell, box window of even sizes centred on the cell, plane sums kept
  // as running sums. 0, 4004 (window of another dimension) or 6003 (an odd
  // window size).
  int elemwise_fast2_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                         Volume& window);
  int elemwise_fast2_all_inertian_values(float* values, float* vectors, Volume& window);

  // The same windows with every plane sum taken directly; same codes.
  int elemwise_fast_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                        Volume& window);
  int elemwise_fast_all_inertian_values(float* values, float* vectors, Volume& window);

  // Per node, box window of odd sizes centred on the node. 0, 4004 or 6002
  // (an even window size).
  int fast_all_inertian_values(Vector<float>* values, Vector<float>* vectors, Volume& window);
  int fast_all_inertian_values(float* values, float* vectors, Volume& window);

  // Per node by periodic convolution with a 3-D real FFT: a BALL window
  // (size = radii, fractional voxel weights) or a box of odd sizes. nx, ny,
  // nz must be the cube's sizes. 0, 6004 (an extent is not a power of two
  // of at least 2), 6002 (even box size) or 8003 (the window, 2r + 1 or the
  // box size, is larger than the cube on some axis, so that its offsets
  // would wrap onto each other).
  int fourier_all_inertian_values(Vector<float>* values, Vector<float>* vectors, Volume& window,
                                  int nx, int ny, int nz);
  int fourier_all_inertian_values(float* values, float* vectors, Volume& window, int nx, int ny,
                                  int nz);

  // Window by window through `integration` (MomentsByIntegration.cpp), in
  // 2-D and 3-D: a box window (CUBE, from its start over its size) or a
  // ball window (BALL, around its start with the radii of its size).
  // Tensors are row by row (3 x 3 in 9 entries, 2 x 2 in 4); eigenvector k
  // stands in entries n(k-1)+1 .. nk. focalPoint receives the centre of mass
  // of the last tensor computed. The codes: 4004 (window and cube differ in
  // dimension), 6001 (a vector of the wrong length), 4003 (a dimension other
  // than 2 or 3), 6002 (an even box size per node); an integration error of
  // the mass is returned in 3-D, with the tensor left at zero, and ends the
  // process after its text in 2-D.
  int focal_point(Vector<float>& point, Volume& window, float& mass);
  int focal_point2d(Vector<float>& point, Volume& window, float& mass);
  int focal_point3d(Vector<float>& point, Volume& window, float& mass);
  int inertian_tensor(Vector<float>& tensor, Volume& window);
  int inertian_tensor2d(Vector<float>& tensor, Volume& window);
  int inertian_tensor3d(Vector<float>& tensor, Volume& window);
  int inertian_values(Vector<float>& values, Vector<float>& vectors, Volume& window);
  // Per node, node order (x fastest): a ball window moved to every node, or
  // (CUBE) a box of odd sizes centred on every node. The first error of a
  // node ends the sweep and is returned.
  int all_inertian_values(Vector<float>* values, Vector<float>* vectors, Volume& window);
  int all_cube_inertian_values(Vector<float>* values, Vector<float>* vectors, Volume& window);

  // 3-D transform of real data[1..nn1][1..nn2][1..nn3] (contiguous, last
  // index fastest; Nyquist planes in speq[1..nn1][1..2 nn2]): forward for
  // isign 1, inverse (times nn1 nn2 nn3 / 2) for isign -1.
  static void rlft3(float*** data, float** speq, unsigned long nn1, unsigned long nn2,
                    unsigned long nn3, int isign);
  // n-dimensional complex transform in place; data[1..] holds interleaved
  // real and imaginary parts, nn[1..ndim] the extents (powers of two).
  static void fourn(float* data, unsigned long* nn, int ndim, int isign);
};

#endif
