/*
 * Integrands of the window sums. Each g returns the grey value unweighted (mass), times one
 * coordinate (first moments) or times a product of two coordinates (second moments), with
 * coordinates taken from pos[1..3]. Volume returns 1, the base classes return 0, and every prepare
 * does nothing.
 */
#include "diffusion/Integrant.h"

namespace {

inline float F(int c) { return static_cast<float>(c); }

}  // namespace

// The class-wide focal point has three entries, indexed 1 to 3.
Vector<float> Inertian_tensor::focal_point(3);

float Integrant::g(float, Vector<int> const&) { return 0.0f; }
void Integrant::prepare() {}

float VolumeIntegrant::g(float, Vector<int> const&) { return 1.0f; }

float MassIntegrant::g(float value, Vector<int> const&) { return value; }

float Focal_point_x::g(float value, Vector<int> const& pos) { return F(pos[1]) * value; }
float Focal_point_y::g(float value, Vector<int> const& pos) { return F(pos[2]) * value; }
float Focal_point_z::g(float value, Vector<int> const& pos) { return F(pos[3]) * value; }

float Inertian_tensor::g(float, Vector<int> const&) { return 0.0f; }
void Inertian_tensor::prepare() {}

void Inertian_tensor::SetFocalPoint(Vector<float> p)
{
  focal_point[1] = p[1];
  focal_point[2] = p[2];
  // A p with two entries leaves focal_point[3] as it was.
  if (p.length == 3)
    focal_point[3] = p[3];
}

// For example, value 2 at x = 3 gives 2 * 3 * 3 = 18.
float Inertian_tensor11::g(float value, Vector<int> const& pos)
{
  return (value * F(pos[1])) * F(pos[1]);
}

float Inertian_tensor12::g(float value, Vector<int> const& pos)
{
  return (F(pos[1]) * value) * F(pos[2]);
}

float Inertian_tensor22::g(float value, Vector<int> const& pos)
{
  return (value * F(pos[2])) * F(pos[2]);
}

float Inertian_tensor13::g(float value, Vector<int> const& pos)
{
  return (F(pos[1]) * value) * F(pos[3]);
}

float Inertian_tensor23::g(float value, Vector<int> const& pos)
{
  return (F(pos[2]) * value) * F(pos[3]);
}

float Inertian_tensor33::g(float value, Vector<int> const& pos)
{
  return (value * F(pos[3])) * F(pos[3]);
}
