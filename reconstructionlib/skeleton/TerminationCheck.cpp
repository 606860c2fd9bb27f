#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/GridRank.h"

// The checks that drop artefact terminations. The plain method scans the
// whole list once per termination and compares every pair of terminations;
// here both searches go through a grid of buckets over the voxel positions
// (or, for a finest list, its voxel grid), which finds exactly the same
// compartments.

namespace
{
// Physical length of a voxel offset, as the list measures it on its path.
double ScaledNorm(CompartmentList& list, double a, double b, double c)
{
#ifdef NEURO_IMAGE_PATH
  return list.OldDCNorm(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
#else
  return list.cube->DCNorm(a, b, c);
#endif
}

// Items sorted by the cell of a grid their integer position falls in, for
// box queries. Only occupied cells are held, so the memory follows the number
// of items (16 bytes each with a 4-byte item), not the extent of the box
// around them.
template <class Item>
class PositionGrid
{
public:
  // cellEdge >= 1 on every axis.
  explicit PositionGrid(const std::array<long, 3>& cellEdge) : edge(cellEdge) {}

  // The position's cells must lie in the int range (voxel positions do).
  void Add(const Item& item, const std::array<long, 3>& position)
  {
    const std::array<long, 3> c = CellOf(position);
    entries.push_back({{static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])},
                       item});
  }

  // Call once after the last Add, before any query.
  void Sort()
  {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.cell < b.cell; });
  }

  // Calls visit(item) for the items of every cell that meets the box
  // [p - r, p + r]; stops when visit returns true. Returns whether it stopped.
  template <class Visit>
  bool ForEachNear(const std::array<long, 3>& p, const std::array<long, 3>& r, Visit visit) const
  {
    // Cells of held items lie in the int range: the box is clipped to it.
    auto clip = [](long v) {
      return static_cast<int>(std::clamp<long>(v, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
    };
    const std::array<long, 3> lo = CellOf({p[0] - r[0], p[1] - r[1], p[2] - r[2]});
    const std::array<long, 3> hi = CellOf({p[0] + r[0], p[1] + r[1], p[2] + r[2]});
    const Cell c0{clip(lo[0]), clip(lo[1]), clip(lo[2])};
    const Cell c1{clip(hi[0]), clip(hi[1]), clip(hi[2])};
    for (long z = c0[0]; z <= c1[0]; ++z)
      for (long y = c0[1]; y <= c1[1]; ++y)
      {
        // The cells of one row follow each other in the sorted entries.
        const Cell first{static_cast<int>(z), static_cast<int>(y), c0[2]};
        auto at = std::lower_bound(entries.begin(), entries.end(), first,
                                   [](const Entry& e, const Cell& c) { return e.cell < c; });
        for (; at != entries.end() && at->cell[0] == z && at->cell[1] == y && at->cell[2] <= c1[2];
             ++at)
          if (visit(at->item))
            return true;
      }
    return false;
  }

private:
  using Cell = std::array<int, 3>; // z, y, x
  struct Entry
  {
    Cell cell;
    Item item;
  };

  static long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
  std::array<long, 3> CellOf(const std::array<long, 3>& p) const
  {
    return {FloorDiv(p[2], edge[2]), FloorDiv(p[1], edge[1]), FloorDiv(p[0], edge[0])};
  }

  std::array<long, 3> edge;
  std::vector<Entry> entries;
};

// The compartments of a finest list by their voxels, through the list's
// voxel grid: a box query looks at the voxels of the box, and nothing needs
// building but a bit per grid rank for the list's compartments.
class ListOnGrid
{
public:
  // False when the list has no grid or a compartment the grid does not hold.
  bool Build(const CompartmentList& list)
  {
    if (list.voxelGrid == VoxelGrid::NoGrid)
      return false;
    grid = VoxelGrid::Grid(list.voxelGrid);
    member.assign(static_cast<std::size_t>(grid->Count()), false);
    std::int64_t guess = grid->Count() - 1;
    for (const Compartment* c : list.compartments)
    {
      const std::int64_t g = GridRankOf(*grid, c, guess);
      if (g < 0)
        return false;
      member[static_cast<std::size_t>(g)] = true;
      guess = g - 1;
    }
    return true;
  }

  // Calls visit(c) for the list's compartments in the box [p - r, p + r];
  // stops when visit returns true. Returns whether it stopped.
  template <class Visit>
  bool ForEachNear(const std::array<long, 3>& p, const std::array<long, 3>& r, Visit visit) const
  {
    for (long z = p[2] - r[2]; z <= p[2] + r[2]; ++z)
      for (long y = p[1] - r[1]; y <= p[1] + r[1]; ++y)
        for (long x = p[0] - r[0]; x <= p[0] + r[0]; ++x)
        {
          const std::int64_t g = grid->RankAt(x, y, z);
          if (g >= 0 && member[static_cast<std::size_t>(g)] && visit(grid->AtRank(g)))
            return true;
        }
    return false;
  }

private:
  const VoxelGrid* grid = nullptr;
  std::vector<bool> member;
};

std::array<long, 3> StartOf(const Compartment* c)
{
  return {c->start[1], c->start[2], c->start[3]};
}

// Largest voxel offset along each axis whose scaled length can stay below
// `radius`; -1 when a spacing is not positive (no bound).
std::array<long, 3> AxisReach(const Compartment* c, double radius)
{
  std::array<long, 3> reach{};
  for (int a = 0; a < 3; ++a)
  {
    const double s = std::fabs(c->spacing[a + 1]);
    if (!(s > 0.0) || !(radius / s < 1e9))
      return {-1, -1, -1};
    // One voxel of slack covers the rounding of single-precision norms.
    reach[a] = static_cast<long>(std::floor(radius / s)) + 1;
  }
  return reach;
}
} // namespace

int CompartmentList::CheckIfThereIsInTheRNeigbourHoodABiggerDistance(Compartment* c, double radius)
{
  for (Compartment* other : compartments)
  {
    if (other == c || (other->flags & NOTCONNECTED) || other->distance <= c->distance)
      continue;
    const double d = ScaledNorm(*this, other->start[1] - c->start[1],
                                other->start[2] - c->start[2], other->start[3] - c->start[3]);
    if (d < radius)
      return 1;
  }
  return 0;
}

int CompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDist,
                                                                                 double radius)
{
  if (bodyCompartment == nullptr)
  {
    std::cerr << "No body compartment: the dendrite terminations cannot be checked." << std::endl;
    return 1;
  }

  // First pass: too close to the body, or a farther compartment close by.
  {
    const std::array<long, 3> reach = AxisReach(bodyCompartment, radius);
    const bool useGrid = reach[0] >= 0 && !ButtonCompList.empty();
    std::array<long, 3> edge{1, 1, 1};
    if (useGrid)
      for (int a = 0; a < 3; ++a)
        edge[a] = std::max<long>(1, reach[a]);
    // A finest list is searched on its voxel grid; any other through a
    // grid of buckets of its compartments, those without a distance left
    // out (they never count as farther). Items are registry handles: four
    // bytes instead of a pointer's eight.
    ListOnGrid voxels;
    const bool onVoxels = useGrid && voxels.Build(*this);
    PositionGrid<std::uint32_t> grid(edge);
    if (useGrid && !onVoxels)
    {
      for (Compartment* c : compartments)
        if (!(c->flags & NOTCONNECTED))
          grid.Add(c->Handle(), StartOf(c));
      grid.Sort();
    }
    auto fartherNearby = [&](Compartment* b) -> bool {
      if (!useGrid)
        return CheckIfThereIsInTheRNeigbourHoodABiggerDistance(b, radius) == 1;
      auto farther = [&](const Compartment* other) {
        if (other == b || (other->flags & NOTCONNECTED) || other->distance <= b->distance)
          return false;
        const double d = ScaledNorm(*this, other->start[1] - b->start[1],
                                    other->start[2] - b->start[2], other->start[3] - b->start[3]);
        return d < radius;
      };
      if (onVoxels)
        return voxels.ForEachNear(StartOf(b), reach, farther);
      return grid.ForEachNear(StartOf(b), reach, [&](std::uint32_t handle) {
        return farther(CompartmentRegistry::At(handle));
      });
    };

    const Compartment* body = bodyCompartment;
    for (auto it = ButtonCompList.begin(); it != ButtonCompList.end();)
    {
      Compartment* b = *it;
      const double fromBody = ScaledNorm(*this, body->start[1] - b->start[1],
                                         body->start[2] - b->start[2],
                                         body->start[3] - b->start[3]);
      if (minDist > fromBody)
      {
        if constexpr (!ImagePath)
          std::cout << "Compartment:" << std::endl
                    << b->id << " is not meaningfull because termination, to tight at cellbody."
                    << std::endl;
        b->flags &= ~ENDPOINT;
        it = ButtonCompList.erase(it);
      }
      else if (fartherNearby(b))
      {
        if constexpr (!ImagePath)
          std::cout << "Compartment:" << std::endl
                    << b->id << std::endl
                    << "is not meaningfull because a in " << radius << "qm distance is bigger."
                    << std::endl;
        b->flags &= ~ENDPOINT;
        it = ButtonCompList.erase(it);
      }
      else
        ++it;
    }
  }

  // Second pass: of two terminations closer than twice the first one's x
  // size (centres, voxel units), the one standing first in the list stays.
  {
    std::vector<Compartment*> terminations(ButtonCompList.begin(), ButtonCompList.end());
    const std::size_t n = terminations.size();
    std::vector<double> cx(n), cy(n), cz(n);
    std::vector<std::array<long, 3>> cellPos(n);
    double maxLimit = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
      const Compartment* t = terminations[i];
      cx[i] = t->start[1] + t->size[1] / 2.0;
      cy[i] = t->start[2] + t->size[2] / 2.0;
      cz[i] = t->start[3] + t->size[3] / 2.0;
      maxLimit = std::max(maxLimit, 2.0 * t->size[1]);
    }
    const long cell = std::max<long>(1, static_cast<long>(std::ceil(maxLimit)));
    for (std::size_t i = 0; i < n; ++i)
      cellPos[i] = {static_cast<long>(std::floor(cx[i])), static_cast<long>(std::floor(cy[i])),
                    static_cast<long>(std::floor(cz[i]))};
    PositionGrid<std::uint32_t> grid({cell, cell, cell});
    for (std::size_t i = 0; i < n; ++i)
      grid.Add(static_cast<std::uint32_t>(i), cellPos[i]);
    grid.Sort();

    std::vector<char> removed(n, 0);
    std::vector<std::size_t> close;
    for (std::size_t m = 0; m < n; ++m)
    {
      if (removed[m])
        continue;
      const double limit = 2.0 * terminations[m]->size[1];
      const long r = static_cast<long>(std::ceil(limit)) + 1;
      close.clear();
      // An entry naming the same compartment as m (a termination listed
      // twice) is m itself, not another termination close to it.
      grid.ForEachNear(cellPos[m], {r, r, r}, [&](std::size_t q) {
        if (terminations[q] != terminations[m] && !removed[q])
        {
          const double ddx = cx[q] - cx[m], ddy = cy[q] - cy[m], ddz = cz[q] - cz[m];
          if (std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz) < limit)
            close.push_back(q);
        }
        return false;
      });
      std::sort(close.begin(), close.end()); // list order
      for (std::size_t q : close)
      {
        if constexpr (!ImagePath)
          std::cout << "Compartment:" << std::endl
                    << terminations[q]->id << std::endl
                    << "is not meaningfull because to tight to another one." << std::endl;
        terminations[q]->flags &= ~ENDPOINT;
        removed[q] = 1;
      }
    }
    ButtonCompList.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (!removed[i])
        ButtonCompList.push_back(terminations[i]);
  }

  ResetAndCalcualteChamferDistancesUnlessExact();
  if constexpr (!ImagePath)
    std::cout << "Finally detected " << ButtonCompList.size() << " dendrite terminations"
              << std::endl;
  return 0;
}
