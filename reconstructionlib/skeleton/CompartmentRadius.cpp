// Radius of the largest all-foreground ball around a compartment's centre voxel.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"

namespace {

// Radii 0 .. kBallCount-1 are tried, in voxel units.
const int kBallCount = 100;
// A length below this is the centre itself.
const double kCentreLength = 1e-10;

struct Centre
{
  long x, y, z;
};

// A 2-D compartment has no third axis: its centre lies in the plane z = 0.
long CentreOnAxis(const Compartment& c, int axis)
{
  if (axis > c.dim)
    return 0;
  return static_cast<long>(c.start[axis]) + c.size[axis] / 2;
}

Centre CentreVoxel(const Compartment& c)
{
  return {CentreOnAxis(c, 1), CentreOnAxis(c, 2), CentreOnAxis(c, 3)};
}

double MinHalf(const Compartment& c)
{
  const int axes = c.dim < 3 ? c.dim : 3;
  double smallest = c.spacing[1];
  for (int a = 2; a <= axes; ++a)
    smallest = std::min(smallest, c.spacing[a]);
  return 0.5 * smallest;
}

// The growing ball exactly as defined: every ball scanned whole, offsets in
// the order dx, dy, dz (dz innermost). Used where the shell scan below could
// differ from it: a spacing that is not positive or so small that an offset
// other than the centre counts as the centre, and, on the image path, a threshold that takes the
// out-of-range value 0 as foreground (every out-of-range read is reported
// there, so the reads themselves must be the same).
double GrowingBallByWholeBalls(Compartment& comp, double threshold, const Centre& c,
                               double minHalf)
{
  double r = 0.0;
  for (int i = 0; i < kBallCount; ++i) {
    double t = r;
    for (int dx = -i; dx <= i; ++dx)
      for (int dy = -i; dy <= i; ++dy)
        for (int dz = -i; dz <= i; ++dz) {
          const double L = comp.OffsetLength(dx, dy, dz);
          if (L * L > static_cast<double>(i * i))
            continue;
          if (comp.VoxelValue(c.x + dx, c.y + dy, c.z + dz) >= threshold) {
            if (L >= t)
              t = L < kCentreLength ? minHalf : L;
          } else {
            return r;
          }
        }
    r = t;
  }
  return r;
}

// Ball i contains ball i-1, and every offset of ball i-1 was foreground when
// ball i is tried, so only the offsets new at radius i need reading and t can
// be kept as a running maximum. The length grows with |dz|, so the offsets of
// ball i in the column (dx, dy) are those with |dz| <= reach_i(|dx|, |dy|);
// the new ones have reach_{i-1} < |dz| <= reach_i (a column new at radius i
// has reach_{i-1} = -1). The new offsets are read in the order of the whole
// scan, so the first background met is the one the whole scan meets first.
class ShellScan
{
public:
  ShellScan(Compartment& comp, double threshold, const Centre& c)
    : comp(comp), threshold(threshold), centre(c)
  {
    // Entries are written before they are read (a column when it first
    // belongs to a ball), so the buffers are reused without clearing.
    thread_local std::vector<int> buffer(2 * kBallCount * kBallCount);
    previous = buffer.data();
    current = previous + kBallCount * kBallCount;
  }

  // True when every offset new at radius i is foreground; t is then raised
  // to the largest length among them.
  bool ShellIsForeground(int i, double& t)
  {
    std::swap(previous, current);
    const double limit = static_cast<double>(i) * i;
    for (int ax = 0; ax <= i; ++ax)
      for (int ay = 0; ay <= i; ++ay) {
        const int column = ax * kBallCount + ay;
        if (ax == i || ay == i)
          previous[column] = -1;
        int reach = previous[column];
        double longest = -1.0; // length at the new reach, if it grew
        while (reach < i) {
          const double L = comp.OffsetLength(ax, ay, reach + 1);
          if (L * L > limit)
            break;
          ++reach;
          longest = L;
        }
        current[column] = reach;
        // The longest new offset of the column is one with |dz| = reach; the
        // columns (+-ax, +-ay) have the same lengths.
        if (reach > previous[column])
          t = std::max(t, longest);
      }

    for (int dx = -i; dx <= i; ++dx)
      for (int dy = -i; dy <= i; ++dy) {
        const int column = std::abs(dx) * kBallCount + std::abs(dy);
        const int inner = previous[column];
        const int outer = current[column];
        for (int dz = -outer; dz <= -std::max(inner + 1, 1); ++dz)
          if (!IsForeground(dx, dy, dz))
            return false;
        for (int dz = inner + 1; dz <= outer; ++dz)
          if (!IsForeground(dx, dy, dz))
            return false;
      }
    return true;
  }

private:
  bool IsForeground(int dx, int dy, int dz)
  {
    return comp.VoxelValue(centre.x + dx, centre.y + dy, centre.z + dz) >= threshold;
  }

  Compartment& comp;
  double threshold;
  Centre centre;
  // Reach of each column (|dx|, |dy|) in the previous and the current ball.
  int* previous;
  int* current;
};

}  // namespace

double Compartment::CalculateRadius(double threshold, int method)
{
  if (method == 2)
    return BigestBallAroundBeginningWithHugeBall(threshold);
  if (method != 1)
    std::cerr << "Wrong parameter, calculate radius with method (1)";
  return BigestBallAroundBeginningWithSmallBall(threshold);
}

double Compartment::BigestBallAroundBeginningWithSmallBall(double threshold)
{
  const Centre c = CentreVoxel(*this);
  const double minHalf = MinHalf(*this);

  // The shell scan relies on a positive minHalf and on the centre being the
  // only offset shorter than kCentreLength; else the whole balls are scanned.
  const bool plainSpacing = minHalf > 0.0 && OffsetLength(1, 0, 0) >= kCentreLength &&
                            OffsetLength(0, 1, 0) >= kCentreLength &&
                            OffsetLength(0, 0, 1) >= kCentreLength;
  if (!plainSpacing || (ImagePath && !(threshold > 0.0)))
    return GrowingBallByWholeBalls(*this, threshold, c, minHalf);

  ShellScan scan(*this, threshold, c);
  double r = 0.0;
  for (int i = 0; i < kBallCount; ++i) {
    double t = r;
    if (!scan.ShellIsForeground(i, t))
      return r;
    // Ball 0 is the centre alone, whose radius is minHalf.
    r = i == 0 ? minHalf : t;
  }
  // All balls were foreground: the last complete ball's radius.
  return r;
}

double Compartment::BigestBallAroundBeginningWithHugeBall(double threshold)
{
  const Centre c = CentreVoxel(*this);

  // The nearest background along +x, +y and +z bounds the starting radius;
  // without any bound the search starts from the largest radius.
  bool bounded = false;
  int d = 0;
  const int axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& a : axes)
    for (int i = 0; i < kBallCount; ++i) {
      if (VoxelValue(c.x + i * a[0], c.y + i * a[1], c.z + i * a[2]) >= threshold)
        continue;
      const double L = OffsetLength(i * a[0], i * a[1], i * a[2]);
      if (!bounded || L < d) {
        d = static_cast<int>(L);
        bounded = true;
      }
      break;
    }

  for (int k = bounded ? d + 1 : kBallCount; k >= 0; --k) {
    double r = 0.0;
    bool complete = true;
    for (int dx = -k; dx <= k && complete; ++dx)
      for (int dy = -k; dy <= k && complete; ++dy)
        for (int dz = -k; dz <= k; ++dz) {
          const double L = OffsetLength(dx, dy, dz);
          if (L * L > static_cast<double>(k) * k)
            continue;
          if (VoxelValue(c.x + dx, c.y + dy, c.z + dz) < threshold) {
            complete = false;
            break;
          }
          if (L > r)
            r = L;
        }
    if (complete)
      return r;
  }
  return 0.0;
}
