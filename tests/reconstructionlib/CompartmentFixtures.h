#ifndef TESTS_RECONSTRUCTIONLIB_COMPARTMENTFIXTURES_H
#define TESTS_RECONSTRUCTIONLIB_COMPARTMENTFIXTURES_H

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "foundation/cube/DataCube.h"
#include "reconstructionlib/compartment/Compartment.h"

namespace fixtures
{
inline Vector<int> Ints(int x, int y, int z)
{
  Vector<int> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}

inline Vector<int> Ints(int x, int y)
{
  Vector<int> v(2);
  v[1] = x;
  v[2] = y;
  return v;
}

inline Vector<double> Doubles(double x, double y, double z)
{
  Vector<double> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}

// A zero-filled cube of nx x ny x nz voxels.
inline std::unique_ptr<DataCube> MakeCube(int nx, int ny, int nz, double d = 1.0)
{
  auto cube = std::make_unique<DataCube>(3);
  cube->SetCubeSizeAndSpaceing(Ints(nx, ny, nz), Doubles(d, d, d));
  cube->MallocCube();
  return cube;
}

// One record of a compartment's connections or reverse connections.
using Record = std::tuple<const Compartment*, short, const Compartment*>;

// All records (from, kind, to) of the connection lists of the compartments
// given, and likewise of their reverse lists; equal multisets mean every
// record has its twin at the other end.
inline std::vector<Record> ForwardRecords(const std::vector<Compartment*>& all)
{
  std::vector<Record> r;
  for (const Compartment* c : all)
    for (int i = 0; i < c->connections.Count(); ++i)
      r.emplace_back(c, c->connections.KindAt(i), c->connections.PartnerAt(i));
  std::sort(r.begin(), r.end());
  return r;
}

inline std::vector<Record> ReverseRecords(const std::vector<Compartment*>& all)
{
  std::vector<Record> r;
  for (const Compartment* c : all)
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      r.emplace_back(c->reverseConnections.PartnerAt(i), c->reverseConnections.KindAt(i), c);
  std::sort(r.begin(), r.end());
  return r;
}

// Number of records, in either direction, that name `who` as partner.
inline int RecordsNaming(const Compartment& holder, const Compartment* who)
{
  int n = 0;
  for (int i = 0; i < holder.connections.Count(); ++i)
    n += holder.connections.PartnerAt(i) == who;
  for (int i = 0; i < holder.reverseConnections.Count(); ++i)
    n += holder.reverseConnections.PartnerAt(i) == who;
  return n;
}
// A table row of voxel shapes: an nx x ny x nz grid whose voxels are
// occupied at random with this percentage.
struct OccupancyCase
{
  const char* name;
  int nx, ny, nz;
  int percent;
};

} // namespace fixtures

#endif
