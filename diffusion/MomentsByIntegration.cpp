// Mass, centre of mass, central second-moment tensor and its eigenpairs of
// one window, by integrating the image over it; and the same per node.
#include <cstdlib>
#include <iostream>

#include "diffusion/Eigen.h"
#include "diffusion/Moments.h"
#include "diffusion/NumericalArrays.h"
#include "foundation/ErrorCodes.h"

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

// A 2-D integration error of the mass ends the process after its text.
void EndOnMassError(int status)
{
  if (status == 0)
    return;
  errorcodeCallback(std::cout, status);
  std::cout.flush();
  std::exit(1);
}

// The focal point integrals of the first `axes` axes, divided by the mass
// when it is not 0.
void CentreOfMass(Integration& integration, Volume& window, float mass, int axes,
                  float centre[3])
{
  Focal_point_x fx;
  Focal_point_y fy;
  Focal_point_z fz;
  Integrant* first[3] = {&fx, &fy, &fz};
  for (int a = 0; a < axes; ++a) {
    Integrate(integration, *first[a], window, centre[a]);
    if (mass != 0.0f)
      centre[a] = centre[a] / mass;
  }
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
  MassIntegrant m;
  EndOnMassError(Integrate(integration, m, window, mass));
  float centre[3] = {0.0f, 0.0f, 0.0f};
  CentreOfMass(integration, window, mass, 2, centre);
  point[1] = centre[0];
  point[2] = centre[1];
  return 0;
}

int Moments::focal_point3d(Vector<float>& point, Volume& window, float& mass)
{
  MassIntegrant m;
  const int status = Integrate(integration, m, window, mass);
  if (status != 0)
    return status;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  CentreOfMass(integration, window, mass, 3, centre);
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
  float mass = 0.0f;
  MassIntegrant m;
  const int status = Integrate(integration, m, window, mass);
  // Without the mass there is no centre: the tensor stays zero rather than
  // being centred on the previous window's centre.
  if (status != 0) {
    focalPoint[1] = focalPoint[2] = focalPoint[3] = 0.0f;
    return status;
  }
  float c[3] = {0.0f, 0.0f, 0.0f};
  CentreOfMass(integration, window, mass, 3, c);
  for (int a = 1; a <= 3; ++a)
    focalPoint[a] = c[a - 1];

  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor13 t13;
  Inertian_tensor22 t22;
  Inertian_tensor23 t23;
  Inertian_tensor33 t33;
  struct Component
  {
    Integrant* integrant;
    int entry, a, b;
  };
  const Component components[6] = {{&t11, 1, 0, 0}, {&t12, 2, 0, 1}, {&t13, 3, 0, 2},
                                   {&t22, 5, 1, 1}, {&t23, 6, 1, 2}, {&t33, 9, 2, 2}};
  for (const Component& k : components) {
    float integral = 0.0f;
    Integrate(integration, *k.integrant, window, integral);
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
  float mass = 0.0f;
  MassIntegrant m;
  EndOnMassError(Integrate(integration, m, window, mass));
  float c[3] = {0.0f, 0.0f, 0.0f};
  CentreOfMass(integration, window, mass, 2, c);
  focalPoint[1] = c[0];
  focalPoint[2] = c[1];

  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor22 t22;
  float i11 = 0.0f, i12 = 0.0f, i22 = 0.0f;
  Integrate(integration, t11, window, i11);
  Integrate(integration, t12, window, i12);
  Integrate(integration, t22, window, i22);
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
  const int nx = cube->size[1], ny = cube->size[2], nz = n == 3 ? cube->size[3] : 1;
  long node = 0;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x, ++node) {
        if (n == 3)
          window.SetStart(x, y, z);
        else
          window.SetStart(x, y);
        const int status = inertian_values(values[node], vectors[node], window);
        if (status != 0)
          return status;
      }
  return 0;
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
  const int hx = window.size[1] / 2, hy = window.size[2] / 2, hz = n == 3 ? window.size[3] / 2 : 0;
  const int nx = cube->size[1], ny = cube->size[2], nz = n == 3 ? cube->size[3] : 1;
  long node = 0;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x, ++node) {
        if (n == 3)
          window.SetStart(x - hx, y - hy, z - hz);
        else
          window.SetStart(x - hx, y - hy);
        const int status = inertian_values(values[node], vectors[node], window);
        if (status != 0)
          return status;
      }
  return 0;
}
