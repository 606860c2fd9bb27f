#ifndef DIFFUSION_INTEGRANT_H
#define DIFFUSION_INTEGRANT_H

#include "foundation/containers/SystemVector.h"

// Functions g(value, position) that Integration sums over a window: the
// mass, first and second moments of the grey values. All arithmetic is in
// single precision, the integer coordinates converted to float and
// multiplied in the order written. Integrands are plain objects (no virtual
// destructor), usually on the caller's stack.
class Integrant
{
public:
  virtual float g(float value, Vector<int> const& pos);
  // Called once at the start of every sum.
  virtual void prepare();
};

class VolumeIntegrant : public Integrant
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class MassIntegrant : public Integrant
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_x : public Integrant
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_y : public Integrant
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Focal_point_z : public Integrant
{
public:
  float g(float value, Vector<int> const& pos) override;
};

// Second moments. The class-wide focal point is kept for callers that set
// it; no integrand reads it (the sums are never centred here).
class Inertian_tensor : public Integrant
{
public:
  static Vector<float> focal_point;

  float g(float value, Vector<int> const& pos) override;
  void prepare() override;
  // Copies p[1], p[2], and p[3] when p has exactly three elements.
  static void SetFocalPoint(Vector<float> p);
};

class Inertian_tensor11 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor12 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor22 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor13 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor23 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

class Inertian_tensor33 : public Inertian_tensor
{
public:
  float g(float value, Vector<int> const& pos) override;
};

#endif
