#ifndef TESTS_RECONSTRUCTIONLIB_LEVELFIXTURES_H
#define TESTS_RECONSTRUCTIONLIB_LEVELFIXTURES_H

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "tests/reconstructionlib/NeuronShapes.h"
#include "tests/reconstructionlib/PlainReconstruction.h"

// Finest levels on a data cube, built the way the programs build them, and
// levels built by hand, for the termination, thinning and walk tests.
namespace levels
{
using fixtures::Ints;

inline std::unique_ptr<DataCube> Cube(int nx, int ny, int nz, double sx = 1.0, double sy = 1.0,
                                      double sz = 1.0)
{
  auto cube = std::make_unique<DataCube>(3);
  Vector<double> spacing(3);
  spacing[1] = sx;
  spacing[2] = sy;
  spacing[3] = sz;
  cube->SetCubeSizeAndSpaceing(Ints(nx, ny, nz), spacing);
  cube->MallocCube();
  return cube;
}

// A finest level made from scratch over a cube holding the shape's voxels,
// with the body placed and the chamfer distances computed (output swallowed).
struct FinestLevel
{
  std::unique_ptr<DataCube> cube;
  std::unique_ptr<MultiCompartmentList> multi;
  CompartmentList* list = nullptr;
  int base = 0; // smallest compartment id of the level when it was made

  int Relative(const Compartment* c) const { return c->id - base; }
};

inline FinestLevel Finest(const shapes::Shape& shape, double sx = 1.0, double sy = 1.0,
                          double sz = 1.0)
{
  FinestLevel level;
  level.cube = Cube(shape.nx, shape.ny, shape.nz, sx, sy, sz);
  for (const auto& [z, y, x] : shape.voxels)
    (*level.cube)(x, y, z) = 1.0f;
  level.multi = std::make_unique<MultiCompartmentList>(level.cube.get());
  plain::CoutCapture quiet;
  level.multi->createFinestCompartmentListFromScratch();
  level.multi->SetBodyDirectFromFinestList(Ints(static_cast<int>(shape.body.x),
                                                static_cast<int>(shape.body.y),
                                                static_cast<int>(shape.body.z)));
  level.list = level.multi->levels.back();
  level.list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  level.base = level.list->compartments.empty() ? 0 : level.list->compartments.front()->id;
  for (const Compartment* c : level.list->compartments)
    level.base = std::min(level.base, c->id);
  return level;
}

inline FinestLevel Finest(int nx, int ny, int nz, const std::vector<std::tuple<int, int, int>>& xyz,
                          std::tuple<int, int, int> body, double s = 1.0)
{
  shapes::Shape shape{nx, ny, nz, {}, {}};
  for (const auto& [x, y, z] : xyz)
    shape.voxels.emplace_back(z, y, x);
  shape.body = {static_cast<double>(std::get<0>(body)), static_cast<double>(std::get<1>(body)),
                static_cast<double>(std::get<2>(body))};
  return Finest(shape, s, s, s);
}

inline Compartment* At(const CompartmentList& list, int x, int y, int z)
{
  for (Compartment* c : list.compartments)
    if (c->start[1] == x && c->start[2] == y && c->start[3] == z)
      return c;
  return nullptr;
}

// A level built by hand: compartments of any size appended in the order
// made, joined only where the test joins them.
struct HandLevel
{
  std::unique_ptr<DataCube> cube;
  std::unique_ptr<CompartmentList> list;

  explicit HandLevel(int n = 64, double s = 1.0)
      : cube(Cube(n, n, n, s, s, s)), list(std::make_unique<CompartmentList>(cube.get(), 2))
  {
  }
  Compartment* Add(int x, int y, int z, int sx = 1, int sy = 1, int sz = 1)
  {
    auto* c = new Compartment(cube.get(), 2, Ints(x, y, z), Ints(sx, sy, sz), nullptr, -1);
    list->addElementEnd(c);
    return c;
  }
  // Joins two unit compartments that touch, at both ends.
  static void Join(Compartment* a, Compartment* b)
  {
    const int kind = ConnectionKinds::KindOfOffset(b->start[1] - a->start[1],
                                                   b->start[2] - a->start[2],
                                                   b->start[3] - a->start[3]);
    a->SetNeigbour(b, kind);
    b->SetNeigbour(a, ConnectionKinds::OppositeKind(kind));
  }
  void MakeBody(Compartment* c)
  {
    c->flags |= BODY;
    c->distance = 0;
    list->bodyCompartment = c;
  }
};
} // namespace levels

#endif
