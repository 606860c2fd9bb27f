#ifndef TESTS_RECONSTRUCTIONLIB_LISTFIXTURES_H
#define TESTS_RECONSTRUCTIONLIB_LISTFIXTURES_H

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

namespace listfixtures
{
struct Voxel
{
  int x, y, z;
};

// One compartment of a level as two builds must agree on it: its id relative
// to the level's smallest id, its voxel, and its connection records (kind and
// partner's relative id) from the newest to the oldest.
struct CompartmentView
{
  int id;
  int x, y, z;
  std::vector<std::pair<int, int>> forward;
  std::vector<std::pair<int, int>> reverse;
  bool operator==(const CompartmentView& o) const
  {
    return std::tie(id, x, y, z, forward, reverse) ==
           std::tie(o.id, o.x, o.y, o.z, o.forward, o.reverse);
  }
};

// The level in list order.
inline std::vector<CompartmentView> View(const std::list<Compartment*>& level)
{
  int base = 0;
  if (!level.empty())
    base = (*std::min_element(level.begin(), level.end(), [](const Compartment* a,
                                                              const Compartment* b) {
             return a->id < b->id;
           }))->id;
  std::vector<CompartmentView> view;
  for (const Compartment* c : level)
  {
    CompartmentView v{c->id - base, c->start[1], c->start[2], c->start[3], {}, {}};
    for (int i = 0; i < c->connections.Count(); ++i)
      v.forward.emplace_back(c->connections.KindAt(i), c->connections.PartnerAt(i)->id - base);
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      v.reverse.emplace_back(c->reverseConnections.KindAt(i),
                             c->reverseConnections.PartnerAt(i)->id - base);
    view.push_back(v);
  }
  return view;
}

// The plain method the finest list must reproduce: a table over the whole
// volume, all compartments made in z, y, x order and put in front, then a
// second pass wiring every compartment in the same order, kinds 9 to 34.
template <class IsForeground>
CompartmentList* PlainFinestList(VoxelSourceHandle source, int nx, int ny, int nz,
                                 IsForeground isForeground, int level)
{
  auto* list = new CompartmentList(source, level);
  std::vector<Compartment*> table(static_cast<size_t>(nx) * ny * nz, nullptr);
  Vector<int> start(3), size(3);
  size[1] = size[2] = size[3] = 1;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (isForeground(x, y, z))
        {
          start[1] = x;
          start[2] = y;
          start[3] = z;
          auto* c = new Compartment(source, level, start, size, nullptr, -1);
          list->addElementFront(c);
          table[x + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z)] = c;
        }
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        Compartment* c = table[x + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z)];
        if (c == nullptr)
          continue;
        for (int kind = 9; kind <= 34; ++kind)
        {
          const auto& o = ConnectionKinds::OffsetOfKind(kind);
          const int X = x + o.dx, Y = y + o.dy, Z = z + o.dz;
          if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z < 0 || Z >= nz)
            continue;
          Compartment* n = table[X + static_cast<size_t>(nx) * (Y + static_cast<size_t>(ny) * Z)];
          if (n != nullptr)
            c->SetNeigbour(n, kind);
        }
      }
  list->neigbourhoodType = 26;
  return list;
}

// A deterministic pseudo-random foreground (about `percent` % of the voxels).
inline bool Speckle(int x, int y, int z, int percent)
{
  unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
               static_cast<unsigned>(z) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h % 100u) < percent;
}

inline std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

inline Vector<int> Position(int x, int y, int z)
{
  return fixtures::Ints(x, y, z);
}
#ifndef NEURO_IMAGE_PATH
// A zero-filled cube of nx x ny x nz voxels with spacing 1.
using fixtures::MakeCube;

inline std::unique_ptr<DataCube> CubeWith(int nx, int ny, int nz, const std::vector<Voxel>& voxels)
{
  auto cube = MakeCube(nx, ny, nz);
  for (const Voxel& v : voxels)
    (*cube)(v.x, v.y, v.z) = 1.0f;
  return cube;
}

// A finest level over the cube; its output is swallowed.
inline std::unique_ptr<MultiCompartmentList> FinestOver(DataCube* cube)
{
  auto m = std::make_unique<MultiCompartmentList>(cube);
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  m->createFinestCompartmentListFromScratch();
  std::cout.rdbuf(old);
  return m;
}
#endif
} // namespace listfixtures

#endif
