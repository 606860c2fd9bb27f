// Mass, centre of mass, central second-moment tensor and its eigenpairs of
// one window, by integrating the image over it; and the same per node.
#include <cstdlib>
#include <iostream>

#include "diffusion/Eigen.h"
#include "diffusion/MomentIntegrands.h"
#include "diffusion/Moments.h"
#include "diffusion/NumericalArrays.h"
#include "foundation/errors/ErrorCodes.h"

namespace {

const int kWrongDimension = 4003;
const int kOtherDimension = 4004;
const int kWrongLength = 6001;
const int kEvenWindow = 6002;

// The integral of the integrand over the window, by the window's dimension.
int Integrate(Integration& integration, Integrant& integrant, Volume& window, float& sum)
{
  integration.SetIntegrant(&integrant);
  return window.dim == 2 ? integration.execute2d(sum, window) : integration.execute3d(sum, window);
}

// The focal point integrals of the first `axes` axes, divided by the mass
// when it is not 0.
void CentreOfMass(Integration& integration, MomentIntegrands& integrands, Volume& window,
                  float mass, int axes, float centre[3])
{
  for (int a = 0; a < axes; ++a) {
    Integrate(integration, integrands[1 + a], window, centre[a]);
    if (mass != 0.0f)
      centre[a] = centre[a] / mass;
  }
}

// The mass and, when its integration succeeds, the centre of mass over the
// first `axes` axes. The mass's integration error is returned with nothing
// else computed; in 2-D it ends the process after its text.
int MassAndCentre(Integration& integration, MomentIntegrands& integrands, Volume& window,
                  int axes, float& mass, float centre[3])
{
  const int status = Integrate(integration, integrands[0], window, mass);
  if (status != 0 && axes == 2) {
    errorcodeCallback(std::cout, status);
    std::cout.flush();
    std::exit(1);
  }
  if (status == 0)
    CentreOfMass(integration, integrands, window, mass, axes, centre);
  return status;
}

// inertian_values of every node of the 2-D or 3-D cube, in node order (x
// fastest), with the window's start at the node minus `offset`; the first
// error ends the sweep.
int SweepNodes(Moments& moments, Vector<float>* values, Vector<float>* vectors, Volume& window,
               const int offset[3])
{
  const DataCube& cube = *moments.cube;
  const bool flat = cube.dim == 2;
  const int nx = cube.size[1], ny = cube.size[2], nz = flat ? 1 : cube.size[3];
  long node = 0;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x, ++node) {
        if (flat)
          window.SetStart(x - offset[0], y - offset[1]);
        else
          window.SetStart(x - offset[0], y - offset[1], z - offset[2]);
        const int status = moments.inertian_values(values[node], vectors[node], window);
        if (status != 0)
          return status;
      }
  return 0;
}

}  // namespace

int Moments::focal_point(Vector<float>& point, Volume& window, float& mass)
{
  if (window.dim != cube->dim)
    return kOtherDimension;
  if (cube->dim == 2)
    return point.length == 2 ? focal_point2d(point, window, mass) : kWrongLength;
  if (cube->dim == 3)
    return point.length == 3 ? focal_point3d(point, window, mass) : kWrongLength;
  return kWrongDimension;
}

int Moments::focal_point2d(Vector<float>& point, Volume& window, float& mass)
{
  MomentIntegrands integrands;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  MassAndCentre(integration, integrands, window, 2, mass, centre);
  point[1] = centre[0];
  point[2] = centre[1];
  return 0;
}

int Moments::focal_point3d(Vector<float>& point, Volume& window, float& mass)
{
  MomentIntegrands integrands;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  const int status = MassAndCentre(integration, integrands, window, 3, mass, centre);
  if (status != 0)
    return status;
  for (int a = 1; a <= 3; ++a)
    point[a] = centre[a - 1];
  return 0;
}

int Moments::inertian_tensor(Vector<float>& tensor, Volume& window)
{
  if (window.dim != cube->dim)
    return kOtherDimension;
  if (cube->dim == 2)
    return tensor.length == 4 ? inertian_tensor2d(tensor, window) : kWrongLength;
  if (cube->dim == 3)
    return tensor.length == 9 ? inertian_tensor3d(tensor, window) : kWrongLength;
  return kWrongDimension;
}

int Moments::inertian_tensor3d(Vector<float>& tensor, Volume& window)
{
  for (int i = 1; i <= 9; ++i)
    tensor[i] = 0.0f;
  MomentIntegrands integrands;
  float mass = 0.0f;
  float c[3] = {0.0f, 0.0f, 0.0f};
  const int status = MassAndCentre(integration, integrands, window, 3, mass, c);
  // Without the mass there is no centre: the tensor stays zero rather than
  // being centred on the previous window's centre.
  if (status != 0) {
    focalPoint[1] = focalPoint[2] = focalPoint[3] = 0.0f;
    return status;
  }
  for (int a = 1; a <= 3; ++a)
    focalPoint[a] = c[a - 1];

  // Moment q of the integrands, its entry and the two axes of its centre.
  struct Component
  {
    int q, entry, a, b;
  };
  const Component components[6] = {{4, 1, 0, 0}, {5, 2, 0, 1}, {6, 3, 0, 2},
                                   {7, 5, 1, 1}, {8, 6, 1, 2}, {9, 9, 2, 2}};
  for (const Component& k : components) {
    float integral = 0.0f;
    Integrate(integration, integrands[k.q], window, integral);
    tensor[k.entry] = integral - (c[k.a] * c[k.b]) * mass;
  }
  tensor[4] = tensor[2];
  tensor[7] = tensor[3];
  tensor[8] = tensor[6];
  return 0;
}

int Moments::inertian_tensor2d(Vector<float>& tensor, Volume& window)
{
  for (int i = 1; i <= 4; ++i)
    tensor[i] = 0.0f;
  MomentIntegrands integrands;
  float mass = 0.0f;
  float c[3] = {0.0f, 0.0f, 0.0f};
  MassAndCentre(integration, integrands, window, 2, mass, c);
  focalPoint[1] = c[0];
  focalPoint[2] = c[1];

  float i11 = 0.0f, i12 = 0.0f, i22 = 0.0f;
  Integrate(integration, integrands[4], window, i11);
  Integrate(integration, integrands[5], window, i12);
  Integrate(integration, integrands[7], window, i22);
  tensor[1] = i11 - (c[0] * c[0]) * mass;
  tensor[2] = i12 - (c[0] * c[1]) * mass;
  tensor[4] = i22 - (c[1] * c[1]) * mass;
  tensor[3] = tensor[2];
  return 0;
}

int Moments::inertian_values(Vector<float>& values, Vector<float>& vectors, Volume& window)
{
  if (window.dim != cube->dim)
    return kOtherDimension;
  const int n = cube->dim;
  if (n != 2 && n != 3)
    return kWrongDimension;
  if (values.length != n || vectors.length != n * n)
    return kWrongLength;
  const int status =
      n == 3 ? inertian_tensor3d(vectors, window) : inertian_tensor2d(vectors, window);
  if (status != 0)
    return status;

  double** a = dmatrix(1, n, 1, n);
  double d[4];
  double e[4];
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= n; ++k)
      a[r][k] = vectors[n * (r - 1) + k];
  tred2(a, n, d, e);
  tqli(d, e, n, a);
  for (int k = 1; k <= n; ++k) {
    values[k] = static_cast<float>(d[k]);
    for (int r = 1; r <= n; ++r)
      vectors[n * (k - 1) + r] = static_cast<float>(a[r][k]);
  }
  free_dmatrix(a, 1, n, 1, n);
  return 0;
}

int Moments::all_inertian_values(Vector<float>* values, Vector<float>* vectors, Volume& window)
{
  if (window.dim != cube->dim)
    return kOtherDimension;
  if (window.geometryType == CUBE)
    return all_cube_inertian_values(values, vectors, window);
  const int n = cube->dim;
  if (n != 2 && n != 3)
    return kWrongDimension;
  // The ball's centre is the node.
  const int none[3] = {0, 0, 0};
  return SweepNodes(*this, values, vectors, window, none);
}

int Moments::all_cube_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                      Volume& window)
{
  const int n = cube->dim;
  if (n != 2 && n != 3)
    return kWrongDimension;
  if (window.dim != n || window.size.length < n)
    return kOtherDimension;
  for (int a = 1; a <= n; ++a)
    if (window.size[a] % 2 == 0)
      return kEvenWindow;
  // The box is centred on the node.
  const int half[3] = {window.size[1] / 2, window.size[2] / 2, n == 3 ? window.size[3] / 2 : 0};
  return SweepNodes(*this, values, vectors, window, half);
}
