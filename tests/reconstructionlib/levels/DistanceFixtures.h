#ifndef TESTS_RECONSTRUCTIONLIB_LEVELS_DISTANCEFIXTURES_H
#define TESTS_RECONSTRUCTIONLIB_LEVELS_DISTANCEFIXTURES_H

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "tests/reconstructionlib/ListFixtures.h"

// What the distance tests share: the chamfer steps and a level with a body.
namespace distancefixtures
{
constexpr int NeighbourKinds[26] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

// Chamfer weight of a neighbour kind: 10 along an axis, 14 across a face, 17
// across the cube.
inline int Weight(int kind)
{
  const auto& o = ConnectionKinds::OffsetOfKind(kind);
  const int n = std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz);
  return n == 1 ? 10 : n == 2 ? 14 : 17;
}

// Chamfer weights by kind, as the transform uses them.
struct ChamferWeights
{
  int weight[ConnectionKinds::NumberOfKinds] = {};
  ChamferWeights()
  {
    for (int kind = 9; kind <= 34; ++kind)
      weight[kind] = Weight(kind);
  }
};

inline Compartment* At(CompartmentList& l, int x, int y, int z)
{
  for (Compartment* c : l.compartments)
    if (c->start[1] == x && c->start[2] == y && c->start[3] == z)
      return c;
  return nullptr;
}

// The finest level over the cube with its body at (bx, by, bz), quietly.
inline std::unique_ptr<MultiCompartmentList> Level(DataCube* cube, int bx, int by, int bz)
{
  auto m = listfixtures::FinestOver(cube);
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  m->SetBodyDirectFromFinestList(listfixtures::Position(bx, by, bz));
  std::cout.rdbuf(old);
  return m;
}
} // namespace distancefixtures

#endif
