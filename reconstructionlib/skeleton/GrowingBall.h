#ifndef RECONSTRUCTIONLIB_GROWINGBALL_H
#define RECONSTRUCTIONLIB_GROWINGBALL_H

class Compartment;

// What one growing-ball measurement learnt for the next one nearby: the
// largest ball found all foreground, its centre, and the voxels, spacing and
// threshold it was measured with. Measurements along a path of neighbouring compartments
// then need not read again the balls that lie inside that one.
struct GrowingBallHint
{
  bool valid = false;
  const void* source = nullptr;
  double spacing[3] = {0.0, 0.0, 0.0};
  int dim = 0;
  double threshold = 0.0;
  long x = 0, y = 0, z = 0;
  int complete = -1; // the largest ball index found all foreground
};

// c.CalculateRadius(threshold, 1), reading less where hint holds an earlier
// measurement on the same voxels, which must not have changed since; the
// hint then holds this measurement.
double GrowingBallRadius(Compartment& c, double threshold, GrowingBallHint& hint);

#endif
