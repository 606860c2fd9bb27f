// Radius of the largest all-foreground ball around a compartment's centre voxel.

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/skeleton/GrowingBall.h"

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

// Whether comp measures offset lengths as the spacing and dimension given.
bool MeasuresAs(const Compartment& comp, const double spacing[3], int dim)
{
  return comp.dim == dim && comp.spacing[1] == spacing[0] && comp.spacing[2] == spacing[1] &&
         comp.spacing[3] == spacing[2];
}

// Ball i contains ball i-1, and every offset of ball i-1 was foreground when
// ball i is tried, so only the offsets new at radius i need reading and the
// radius can be kept as a running maximum. The length grows with |dz|, so the
// offsets of ball i in the column (dx, dy) are those with |dz| <= reach_i(|dx|,
// |dy|); the new ones have reach_{i-1} < |dz| <= reach_i (a column new at
// radius i has reach_{i-1} = -1). Reaches and radii depend only on how
// OffsetLength measures, i.e. on the spacing: a table holds them for the balls
// measured so far, and the image path keeps one per spacing.
class ShellTable
{
public:
  ShellTable(const Compartment& comp, double minHalf) : minHalf(minHalf)
  {
    for (int a = 0; a < 3; ++a)
      spacing[a] = comp.spacing[a + 1];
    dim = comp.dim;
  }

  bool Measures(const Compartment& comp, double half) const
  {
    return MeasuresAs(comp, spacing, dim) && half == minHalf;
  }

  int Balls() const { return static_cast<int>(radius.size()); }

  // Adds the next ball, its lengths measured by comp.
  void Extend(const Compartment& comp)
  {
    const int i = Balls();
    const double limit = static_cast<double>(i) * i;
    const std::size_t base = reach.size();
    first.push_back(base);
    reach.resize(base + static_cast<std::size_t>(i + 1) * (i + 1));
    double t = i == 0 ? 0.0 : radius[i - 1];
    for (int ax = 0; ax <= i; ++ax)
      for (int ay = 0; ay <= i; ++ay) {
        const int before = Inner(i, ax, ay);
        int r = before;
        double longest = -1.0; // length at the new reach, if it grew
        while (r < i) {
          const double L = comp.OffsetLength(ax, ay, r + 1);
          if (L * L > limit)
            break;
          ++r;
          longest = L;
        }
        reach[base + static_cast<std::size_t>(ax) * (i + 1) + ay] = static_cast<std::int8_t>(r);
        // The longest new offset of the column is one with |dz| = r; the
        // columns (+-ax, +-ay) have the same lengths.
        if (r > before)
          t = std::max(t, longest);
      }
    // Ball 0 is the centre alone, whose radius is minHalf.
    radius.push_back(i == 0 ? minHalf : t);
  }

  double Radius(int i) const { return radius[i]; }

  // Reach of the column (ax, ay) in ball i-1 (-1 where ball i-1 lacks it)
  // and in ball i.
  int Inner(int i, int ax, int ay) const
  {
    return ax == i || ay == i ? -1 : Outer(i - 1, ax, ay);
  }
  int Outer(int i, int ax, int ay) const
  {
    return reach[first[i] + static_cast<std::size_t>(ax) * (i + 1) + ay];
  }

private:
  double spacing[3];
  short dim;
  double minHalf;
  std::vector<std::int8_t> reach; // ball i's columns from first[i], ax major
  std::vector<std::size_t> first;
  std::vector<double> radius;
};

static_assert(kBallCount <= 127, "reaches are held in signed bytes");

ShellTable& TableFor(const Compartment& comp, double minHalf)
{
  thread_local std::vector<ShellTable> tables;
  for (ShellTable& t : tables)
    if (t.Measures(comp, minHalf))
      return t;
  tables.emplace_back(comp, minHalf);
  return tables.back();
}

// True when every offset new at radius i is foreground, isForeground(dx, dy,
// dz) telling. The new offsets are read in the order of the whole scan, so
// the first background met is the one the whole scan meets first.
template <class IsForeground>
bool ShellIsForeground(const ShellTable& table, int i, IsForeground isForeground)
{
  for (int dx = -i; dx <= i; ++dx)
    for (int dy = -i; dy <= i; ++dy) {
      const int ax = std::abs(dx), ay = std::abs(dy);
      const int inner = table.Inner(i, ax, ay);
      const int outer = table.Outer(i, ax, ay);
      for (int dz = -outer; dz <= -std::max(inner + 1, 1); ++dz)
        if (!isForeground(dx, dy, dz))
          return false;
      for (int dz = inner + 1; dz <= outer; ++dz)
        if (!isForeground(dx, dy, dz))
          return false;
    }
  return true;
}

bool ShellOfSourceIsForeground(Compartment& comp, const ShellTable& table, int i, long x, long y,
                               long z, double threshold)
{
#ifdef NEURO_IMAGE_PATH
  // A shell wholly inside the image is read straight from the buffer; one
  // reaching outside goes through VoxelValue, which reports those reads.
  const InputImage* volume = comp.image.Get();
  if (x - i >= 0 && x + i < volume->Extent(0) && y - i >= 0 && y + i < volume->Extent(1) &&
      z - i >= 0 && z + i < volume->Extent(2)) {
    const std::int64_t strideY = volume->StrideY(), strideZ = volume->StrideZ();
    const std::int64_t centre = volume->Offset(x, y, z);
    return volume->WithVoxels([&](const auto* voxels) {
      return ShellIsForeground(table, i, [&](int dx, int dy, int dz) {
        return static_cast<double>(voxels[centre + dx + dy * strideY + dz * strideZ]) >= threshold;
      });
    });
  }
#endif
  return ShellIsForeground(table, i, [&](int dx, int dy, int dz) {
    return comp.VoxelValue(x + dx, y + dy, z + dz) >= threshold;
  });
}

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
  GrowingBallHint none;
  return GrowingBallRadius(*this, threshold, none);
}

namespace {

const void* VoxelsOf(const Compartment& c)
{
#ifdef NEURO_IMAGE_PATH
  return c.image.Get();
#else
  return c.cube;
#endif
}

// Balls before the returned index around c's centre lie inside the ball the
// hint found all foreground, and need no reading. Ball i holds the offsets
// of length up to i that are at most i voxels away on each axis; so ball i
// around c lies in ball j around the hint's centre when i plus the centres'
// distance stays below j (with a margin for the rounding of the lengths),
// and i plus their largest step on an axis stays at most j. That ball read
// no voxel outside the volume (those count as background for a positive
// threshold), so neither would these.
int FirstBallToRead(Compartment& comp, const Centre& c, const GrowingBallHint& hint,
                    double threshold)
{
  if (!hint.valid || hint.source != VoxelsOf(comp) || !MeasuresAs(comp, hint.spacing, hint.dim) ||
      hint.threshold != threshold || !(threshold > 0.0) || hint.complete < 1)
    return 0;
  const double d = comp.OffsetLength(static_cast<double>(c.x - hint.x),
                                     static_cast<double>(c.y - hint.y),
                                     static_cast<double>(c.z - hint.z));
  const double byLength = hint.complete - d - 1e-3;
  const long byAxes =
      hint.complete - std::max({std::labs(c.x - hint.x), std::labs(c.y - hint.y), std::labs(c.z - hint.z)});
  if (!(byLength >= 0.0) || byAxes < 0)
    return 0;
  return static_cast<int>(std::min<long>(static_cast<long>(std::floor(byLength)), byAxes)) + 1;
}

}  // namespace

double GrowingBallRadius(Compartment& comp, double threshold, GrowingBallHint& hint)
{
  const Centre c = CentreVoxel(comp);
  const double minHalf = MinHalf(comp);

  // The shell scan relies on a positive minHalf and on the centre being the
  // only offset shorter than kCentreLength; else the whole balls are scanned.
  const bool plainSpacing = minHalf > 0.0 && comp.OffsetLength(1, 0, 0) >= kCentreLength &&
                            comp.OffsetLength(0, 1, 0) >= kCentreLength &&
                            comp.OffsetLength(0, 0, 1) >= kCentreLength;
  if (!plainSpacing || (ImagePath && !(threshold > 0.0))) {
    hint.valid = false;
    return GrowingBallByWholeBalls(comp, threshold, c, minHalf);
  }

  ShellTable fresh(comp, minHalf);
  ShellTable& table = ImagePath ? TableFor(comp, minHalf) : fresh;
  const int first = FirstBallToRead(comp, c, hint, threshold);
  while (table.Balls() < first)
    table.Extend(comp);
  hint = GrowingBallHint{true,
                         VoxelsOf(comp),
                         {comp.spacing[1], comp.spacing[2], comp.spacing[3]},
                         comp.dim,
                         threshold,
                         c.x,
                         c.y,
                         c.z,
                         first - 1};
  double r = first > 0 ? table.Radius(first - 1) : 0.0;
  for (int i = first; i < kBallCount; ++i) {
    if (table.Balls() == i)
      table.Extend(comp);
    if (!ShellOfSourceIsForeground(comp, table, i, c.x, c.y, c.z, threshold))
      return r;
    r = table.Radius(i);
    hint.complete = i;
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
