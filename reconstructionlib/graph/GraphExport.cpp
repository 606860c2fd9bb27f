/*
 * Writes the neuron graph as an OpenDX line model or rasterizes it into a DataCube. Both walks are
 * depth-first: a structure's overload takes its points from StructurePoints, writes them, then
 * recurses into its distal link, whose overload visits each distal structure and folds their
 * results into 0 or 1. PointsToWrite gates both walks, and drawBall paints one ball per point.
 */
#include "reconstructionlib/graph/GraphExport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "foundation/cube/CubeAxes.h"
#include "reconstructionlib/graph/GraphPoints.h"

namespace
{
const int kCellbody = 1;

int Skip()
{
  // This writer reports on standard output, whereas the HOC writer uses standard error.
  std::cout << "Error no CELLBODY but proximal=0" << std::endl;
  return 1;
}

// The points of s, or false after the error line when s cannot be written.
bool PointsToWrite(const Structure& s, PointUnits units, std::vector<GraphPoint>& points)
{
  // Only the cell body may go without a proximal structure.
  if (s.type != kCellbody &&
      (s.proximalLink == nullptr || s.proximalLink->proximalStructure == nullptr))
    return false;
  return StructurePoints(s, units, points);
}

void WriteVertex(std::ostream& radii, std::ostream& positions, const GraphPoint& p)
{
  radii << p.radius << std::endl;
  positions << p.x << " " << p.y << " " << p.z << std::endl;
}

// First and last voxel index of an axis within `reach` voxels of the centre
// index, clipped to the axis; empty (first > last) when nothing is left.
void ClippedRange(double centre, double reach, int voxels, int& first, int& last)
{
  // Example: centre 2, reach 4, 10 voxels gives 0..6; centre 20, reach 3 gives low 17, high 9, so
  // last = 16 and the range is empty.
  const double low = std::max(0.0, centre - reach);
  const double high = std::min(static_cast<double>(voxels) - 1.0, centre + reach);
  first = static_cast<int>(low);
  last = high < low ? first - 1 : static_cast<int>(high);
}
} // namespace

int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& edges,
                    int& counter, int& joining, const Structure& s)
{
  std::vector<GraphPoint> points;
  if (!PointsToWrite(s, PointUnits::Physical, points))
    return Skip();
  // The cell body's two points take numbers counter+1 and counter+2; from 0 they become 1 and 2
  // with edge "1 2".
  if (s.type == kCellbody)
  {
    // Two vertices joined by one edge.
    for (const GraphPoint& p : points)
    {
      ++counter;
      WriteVertex(radii, positions, p);
    }
    edges << counter - 1 << " " << counter << std::endl;
  }
  else
  {
    // A branch chains from joining: joining 2, counter 5 and three points give vertices 6, 7, 8
    // and edges 2-6, 6-7, 7-8.
    int from = joining;
    for (const GraphPoint& p : points)
    {
      ++counter;
      WriteVertex(radii, positions, p);
      edges << from << " " << counter << std::endl;
      from = counter;
    }
  }
  // The distal structures then join the last vertex written here.
  if (s.distalLink != nullptr)
    return createDataForDX(radii, positions, edges, counter, *s.distalLink);
  return 0;
}

int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& edges,
                    int& counter, const Link& l)
{
  // Taken once, so every sibling starts at the same vertex although earlier siblings raised the
  // counter.
  const int joining = counter;
  int result = 0;
  for (const Structure* s : l.distalStructures)
  {
    // A copy, since the structure overload takes joining by non-const reference.
    int from = joining;
    if ((s != nullptr ? createDataForDX(radii, positions, edges, counter, from, *s) : Skip()) != 0)
      result = 1;
  }
  return result;
}

int writeToDataCube(DataCube* cube, const Structure& s)
{
  std::vector<GraphPoint> points;
  if (!PointsToWrite(s, PointUnits::Voxel, points))
    return Skip();
  Vector<double> centre(3);
  for (const GraphPoint& p : points)
  {
    // Positions 1 to 3, the same one-based elements drawBall reads.
    centre[1] = p.x;
    centre[2] = p.y;
    centre[3] = p.z;
    drawBall(cube, centre, p.radius);
  }
  if (s.distalLink != nullptr)
    return writeToDataCube(cube, *s.distalLink);
  return 0;
}

int writeToDataCube(DataCube* cube, const Link& l)
{
  int result = 0;
  for (const Structure* s : l.distalStructures)
    if ((s != nullptr ? writeToDataCube(cube, *s) : Skip()) != 0)
      result = 1;
  return result;
}

int drawBall(DataCube* cube, Vector<double> centre, double r)
{
  // !(r >= 0.0) also refuses a NaN radius.
  if (cube == nullptr || cube->data == nullptr || centre.length < 3 || !(r >= 0.0))
    return 0;
  const CubeAxes axes(*cube);
  double c[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    if (!std::isfinite(centre[axis + 1]))
      return 0;
    // Truncation picks the voxel: 3.7 becomes 3.
    c[axis] = std::trunc(centre[axis + 1]);
  }
  // The ball reaches ceil(r / spacing) voxels along an axis; one more keeps
  // every voxel whose length is at most r inside the box.
  int first[3], last[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    // r = 2.5 with spacing 1 gives a reach of 4. A zero spacing gives an infinite reach, which
    // ClippedRange cuts to the axis; 0/0 gives NaN, taken as 0.
    const double reach = std::ceil(r / axes.spacing[axis]) + 1.0;
    ClippedRange(c[axis], std::isnan(reach) ? 0.0 : reach, axes.size[axis], first[axis],
                 last[axis]);
  }
  const double sx = axes.spacing[0], sy = axes.spacing[1], sz = axes.spacing[2];
  for (int z = first[2]; z <= last[2]; ++z)
    for (int y = first[1]; y <= last[1]; ++y)
      for (int x = first[0]; x <= last[0]; ++x)
      {
        // Offsets are scaled to physical lengths: with spacing (1, 1, 2) and r = 2, one voxel up
        // in z measures 2 and is set, two measure 4 and are not.
        const double a = (x - c[0]) * sx, b = (y - c[1]) * sy, k = (z - c[2]) * sz;
        const double length = std::sqrt(a * a + b * b + k * k);
        if (length * length <= r * r)
          cube->data[axes.Index(x, y, z)] = 1.0f;
      }
  return 0;
}
