/*
 * Builds voxel shapes for tests. Make draws from one std::mt19937 through the uniform lambda, so
 * changing the number or order of draws changes every later shape for the same seed. Drawing
 * collects voxels in a std::set, so overlapping balls and tubes merge without duplicates. Done
 * copies that set in its sorted (z, y, x) order into a Shape together with the body point the
 * caller picks.
 */
#ifndef TESTS_RECONSTRUCTIONLIB_NEURONSHAPES_H
#define TESTS_RECONSTRUCTIONLIB_NEURONSHAPES_H

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Voxel shapes for the reconstruction tests: balls and tubes drawn into a
// box, deterministic for a seed. Every shape has a body position inside it.
namespace shapes
{
struct Point
{
  double x, y, z;
};

struct Shape
{
  int nx, ny, nz;
  std::vector<std::tuple<int, int, int>> voxels; // z, y, x order, no duplicates
  Point body;                                     // voxel position of the body
};

enum class Kind
{
  Blobs,         // balls joined by short tubes, some left apart
  BranchedTubes, // a small ball with tubes branching away from it
  YShape,        // a stem and two arms
  BodyWithTwigs  // a thick ball with one-voxel-thin branches
};

inline std::string Name(Kind k)
{
  switch (k)
  {
  case Kind::Blobs: return "blobs";
  case Kind::BranchedTubes: return "branched tubes";
  case Kind::YShape: return "Y";
  case Kind::BodyWithTwigs: return "body with twigs";
  }
  // Reached only for a value that matches none of the four enumerators.
  return "?";
}

class Drawing
{
public:
  Drawing(int nx, int ny, int nz) : nx(nx), ny(ny), nz(nz) {}

  // Every voxel whose centre lies within r of the segment a-b.
  void Tube(Point a, Point b, double r)
  {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    // Squared segment length; it is zero when a equals b, as in Ball, and then t stays 0 so the
    // test measures distance to the single point.
    const double l2 = ux * ux + uy * uy + uz * uz;
    // The segment's bounding box is widened by r on each side and clipped to the grid, so only
    // those voxels are tested. For example, a.x = 2, b.x = 5 and r = 1.5 give x0 = 0 and x1 = 7.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - r)));
    const int x1 = std::min(nx - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + r)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - r)));
    const int y1 = std::min(ny - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + r)));
    const int z0 = std::max(0, static_cast<int>(std::floor(std::min(a.z, b.z) - r)));
    const int z1 = std::min(nz - 1, static_cast<int>(std::ceil(std::max(a.z, b.z) + r)));
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
          const double px = x - a.x, py = y - a.y, pz = z - a.z;
          double t = l2 > 0 ? (px * ux + py * uy + pz * uz) / l2 : 0.0;
          // Clamping the projection to [0, 1] makes voxels beyond an end measure from that
          // endpoint, so tubes get rounded caps.
          t = std::clamp(t, 0.0, 1.0);
          const double rx = px - t * ux, ry = py - t * uy, rz = pz - t * uz;
          if (rx * rx + ry * ry + rz * rz <= r * r)
            set.insert({z, y, x});
        }
  }
  void Ball(Point c, double r) { Tube(c, c, r); }
  Point Clamp(Point p) const
  {
    // This keeps points between 1 and n - 2 on each axis; with nx = 28, x ends up in [1, 26].
    return {std::clamp(p.x, 1.0, nx - 2.0), std::clamp(p.y, 1.0, ny - 2.0),
            std::clamp(p.z, 1.0, nz - 2.0)};
  }
  Shape Done(Point body) const
  {
    return {nx, ny, nz, std::vector<std::tuple<int, int, int>>(set.begin(), set.end()), body};
  }

  int nx, ny, nz;

private:
  // The ordered tuple set gives Done its z, y, x order.
  std::set<std::tuple<int, int, int>> set;
};

inline Shape Make(Kind kind, unsigned seed, int nx = 28, int ny = 28, int nz = 20)
{
  std::mt19937 rng(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  Drawing d(nx, ny, nz);
  const Point centre{nx / 2.0, ny / 2.0, nz / 2.0};
  auto randomPoint = [&]() {
    return Point{uniform(2, nx - 3), uniform(2, ny - 3), uniform(2, nz - 3)};
  };
  auto step = [&](Point from, double length) {
    // cz is the z part of a unit direction, limited to ±0.6, and s scales the xy part so the step
    // has the full length before Clamp.
    const double theta = uniform(0, 2 * M_PI), cz = uniform(-0.6, 0.6);
    const double s = std::sqrt(1 - cz * cz);
    return d.Clamp({from.x + length * s * std::cos(theta), from.y + length * s * std::sin(theta),
                    from.z + length * cz});
  };
  switch (kind)
  {
  case Kind::Blobs:
  {
    Point previous = centre;
    d.Ball(centre, uniform(2.0, 4.0));
    // The count is 3 + seed % 4, so seed 6 draws 5 extra balls. No tube leads into the ball with i
    // % 3 == 2, but previous still moves to it, so the next ball's tube starts there.
    const int n = 3 + static_cast<int>(seed % 4);
    for (int i = 0; i < n; ++i)
    {
      const Point p = randomPoint();
      d.Ball(p, uniform(1.2, 3.5));
      if (i % 3 != 2) // every third blob stays apart
        d.Tube(previous, p, uniform(0.6, 1.8));
      previous = p;
    }
    return d.Done({std::round(centre.x), std::round(centre.y), std::round(centre.z)});
  }
  case Kind::BranchedTubes:
  {
    d.Ball(centre, uniform(1.5, 3.0));
    std::vector<std::pair<Point, int>> tips;
    const int roots = 2 + static_cast<int>(seed % 3);
    for (int i = 0; i < roots; ++i)
      tips.push_back({centre, 0});
    // Tips form a stack. A root at depth 0 always leads to at least three chained segments and,
    // through the 60% second child, to at most seven.
    while (!tips.empty())
    {
      auto [from, depth] = tips.back();
      tips.pop_back();
      const Point to = step(from, uniform(4, 9));
      d.Tube(from, to, uniform(0.5, 1.6));
      if (depth < 2)
      {
        tips.push_back({to, depth + 1});
        if (uniform(0, 1) < 0.6)
          tips.push_back({to, depth + 1});
      }
    }
    return d.Done({std::round(centre.x), std::round(centre.y), std::round(centre.z)});
  }
  case Kind::YShape:
  {
    const Point base{3, ny / 2.0, nz / 2.0};
    const Point fork{nx / 2.0, ny / 2.0 + uniform(-2, 2), nz / 2.0};
    const double r = uniform(0.5, 2.2);
    d.Tube(base, fork, r);
    d.Tube(fork, d.Clamp({nx - 3.0, fork.y - uniform(5, 10), fork.z + uniform(-3, 3)}),
           uniform(0.5, 2.0));
    d.Tube(fork, d.Clamp({nx - 3.0, fork.y + uniform(5, 10), fork.z + uniform(-3, 3)}),
           uniform(0.5, 2.0));
    // The body is the stem's start at x = 3, which lies on the stem tube.
    return d.Done(base);
  }
  case Kind::BodyWithTwigs:
  {
    d.Ball(centre, uniform(4.0, 6.0));
    const int twigs = 3 + static_cast<int>(seed % 4);
    for (int i = 0; i < twigs; ++i)
    {
      Point from = centre;
      // Each twig is two chained segments from the centre, each clamped inside the box.
      for (int k = 0; k < 2; ++k)
      {
        const Point to = step(from, uniform(6, 10));
        d.Tube(from, to, uniform(0.45, 0.9));
        from = to;
      }
    }
    return d.Done({std::round(centre.x), std::round(centre.y), std::round(centre.z)});
  }
  }
  // Only reached for a kind outside the enum; it returns the voxels drawn so far with the
  // unrounded centre as body.
  return d.Done(centre);
}
} // namespace shapes

#endif
