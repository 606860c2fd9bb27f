// Times the tracer's steps from the termination search to the written HOC
// text on a generated neuron of about two million voxels: a ball of radius 20
// voxels with branched tubes of radius 2 to 4 voxels, in a 512 x 512 x 256
// image at 0.36 micrometres. The steps before the search (finest list, body,
// boundary marking, chamfer transform) run untimed. One thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>

#include "reconstructionlib/graph/HocWriter.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "reconstructionlib/graph/Structure.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "bench/ProcessStatus.h"

namespace
{
// Stack size in voxels; Tree keeps its tube ends inside margins measured from these faces.
const int NX = 512, NY = 512, NZ = 256;
const double Spacing = 0.36;


// A position in voxel units, fractional, before conversion to micrometres.
struct VoxelPoint
{
  double x, y, z;
};

MicrometrePoint Micrometres(const VoxelPoint& p)
{
  // Maps a voxel coordinate to the micrometre position of that voxel's centre: x = 256 gives 256.5
  // * 0.36 = 92.34.
  return {(p.x + 0.5) * Spacing, (p.y + 0.5) * Spacing, (p.z + 0.5) * Spacing};
}

// A dendrite as a bent tube of short pieces that tapers from radius r and
// forks; directions are kept inside the stack.
class Tree
{
public:
  Tree(NeuronRasterizer& r, unsigned seed) : raster(r), rng(seed) {}

  void Grow(VoxelPoint from, double dx, double dy, double dz, double radius, int depth)
  {
    // Uniform(0, 6) truncates to 0 to 5, so a branch has 6 to 11 pieces, each 10 to 18 voxels
    // long.
    const int pieces = 6 + static_cast<int>(Uniform(0, 6));
    for (int i = 0; i < pieces; ++i)
    {
      dx += Uniform(-0.3, 0.3);
      dy += Uniform(-0.3, 0.3);
      dz += Uniform(-0.15, 0.15);
      // The jittered direction is made unit length again, so length alone sets the piece's extent.
      const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
      dx /= n;
      dy /= n;
      dz /= n;
      const double length = Uniform(10, 18);
      VoxelPoint to{from.x + length * dx, from.y + length * dy, from.z + length * dz};
      // Turn back from the faces of the stack.
      if (to.x < 12 || to.x > NX - 13)
        dx = -dx;
      if (to.y < 12 || to.y > NY - 13)
        dy = -dy;
      if (to.z < 8 || to.z > NZ - 9)
        dz = -dz;
      // The clamp keeps ends at least 8 voxels from the x and y faces and 6 from the z faces, more
      // than the largest radius of 4, so no tube leaves the stack.
      to = {std::clamp(to.x, 8.0, NX - 9.0), std::clamp(to.y, 8.0, NY - 9.0),
            std::clamp(to.z, 6.0, NZ - 7.0)};
      // Tapers by 0.03 voxels per piece down to a floor of 2, so a start radius of 4 reaches the
      // floor after about 67 pieces.
      const double next = std::max(2.0, radius - 0.03);
      // Radii go from voxels to micrometres by Spacing, like the points.
      raster.AddTube(Micrometres(from), radius * Spacing, Micrometres(to), next * Spacing);
      from = to;
      radius = next;
    }
    if (depth == 0)
      return;
    // Both children start at the fork with the parent's end radius; with depth 4 one call grows 1
    // + 2 + 4 + 8 + 16 = 31 branches.
    Grow(from, dx + Uniform(-0.6, 0.6), dy + Uniform(-0.6, 0.6), dz, radius, depth - 1);
    Grow(from, dx + Uniform(-0.6, 0.6), dy + Uniform(-0.6, 0.6), dz, radius, depth - 1);
  }

private:
  // Every draw comes from the one rng, so a fixed seed gives the same neuron each run.
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

  NeuronRasterizer& raster;
  std::mt19937 rng;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main()
{
  NeuronRasterizer raster(NX, NY, NZ, Spacing);
  const VoxelPoint centre{256, 256, 128};
  // The body ball has radius 20 voxels, given in micrometres.
  raster.AddBall(Micrometres(centre), 20 * Spacing);
  Tree tree(raster, 20240611u);
  const int primaries = 19;
  for (int i = 0; i < primaries; ++i)
  {
    const double phi = 2 * M_PI * i / primaries;
    const double dz = 0.4 * std::sin(2.7 * i);
    // Primaries start 18 voxels from the centre, inside the ball of radius 20, so each tube joins
    // the body; they are spaced 2π/19 apart and dz lies in [-0.4, 0.4].
    tree.Grow({centre.x + 18 * std::cos(phi), centre.y + 18 * std::sin(phi), centre.z},
              std::cos(phi), std::sin(phi), dz, 4.0, 4);
  }
  InputImagePointer image = InputImage::Wrap(raster.Image().GetPointer());
  const long foreground = static_cast<long>(raster.ForegroundCount());
  std::printf("Stack %d x %d x %d, foreground voxels: %ld\n", NX, NY, NZ, foreground);

  MultiCompartmentList m(image);
  std::ostringstream sink; // the library's dumps and messages
  // The library's console output goes to sink until cout is restored below, keeping it out of the
  // report.
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  const auto t0 = std::chrono::steady_clock::now();
  m.createFinestCompartmentListFromScratch();
  Vector<int> body(3);
  // The body voxel is filled at indices 1 to 3 as x, y and z.
  body[1] = static_cast<int>(centre.x);
  body[2] = static_cast<int>(centre.y);
  body[3] = static_cast<int>(centre.z);
  const int placed = m.SetBodyDirectFromFinestList(body);
  m.MarkBoundaryCompartments();
  m.SetNeigbour27();
  m.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  const double untimed = Seconds(t0);
  // VmHWM is the process's peak resident size in kilobytes, so each later reading is at least the
  // earlier one.
  const long peakSetUp = StatusKilobytes("VmHWM:");
  const long compartments = m.levels.back()->nrOfCompartments;

  auto t = std::chrono::steady_clock::now();
  m.SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  const double search = Seconds(t);
  const long peakSearch = StatusKilobytes("VmHWM:");
  const long found = static_cast<long>(m.levels.back()->ButtonCompList.size());

  t = std::chrono::steady_clock::now();
  m.CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(20.0, 5.0);
  const double check = Seconds(t);
  const long peakCheck = StatusKilobytes("VmHWM:");
  const long kept = static_cast<long>(m.levels.back()->ButtonCompList.size());

  t = std::chrono::steady_clock::now();
  m.ExtractSkeleton2();
  const double thinning = Seconds(t);
  const long peakThinning = StatusKilobytes("VmHWM:");
  const long skeleton = m.levels.back()->nrOfCompartments;

  t = std::chrono::steady_clock::now();
  // A result of 0 means the walk succeeded; it gates the radii and HOC steps and sets the exit
  // status.
  const int walked = m.WalkFromButtonsToBodyAndCreateNeuronStructure();
  const double walk = Seconds(t);

  double radii = 0.0, hoc = 0.0;
  std::size_t hocBytes = 0;
  // -1, like zero times, is printed when the radii and HOC steps do not run.
  int skipped = -1;
  Structure* cell = m.GetCellBody();
  if (walked == 0 && cell != nullptr)
  {
    t = std::chrono::steady_clock::now();
    cell->measureRadii(100);
    radii = Seconds(t);

    t = std::chrono::steady_clock::now();
    std::ostringstream text;
    skipped = WriteNeuronGraph(text, *cell);
    // Only the byte count of the HOC text is kept.
    hocBytes = text.str().size();
    hoc = Seconds(t);
  }
  std::cout.rdbuf(out);

  // The total leaves out the untimed set-up.
  const double total = search + check + thinning + walk + radii + hoc;
  std::printf("compartments: %ld (body placed: %s), untimed set-up %.3f s\n", compartments,
              placed == 0 ? "yes" : "no", untimed);
  // Dividing kilobytes by 1024 gives whole megabytes, truncated.
  std::printf("peak after set-up:      %ld MB\n", peakSetUp / 1024);
  std::printf("termination search:     %8.3f s  (%ld terminations), peak %ld MB\n", search, found,
              peakSearch / 1024);
  std::printf("termination check:      %8.3f s  (%ld kept), peak %ld MB\n", check, kept,
              peakCheck / 1024);
  std::printf("ExtractSkeleton2:       %8.3f s  (%ld compartments left), peak %ld MB\n", thinning,
              skeleton, peakThinning / 1024);
  std::printf("walk to the body:       %8.3f s  (result %d, %zu links)\n", walk, walked,
              m.levels.back()->LinkCompList.size());
  std::printf("measureRadii(100):      %8.3f s\n", radii);
  std::printf("HOC text:               %8.3f s  (%zu bytes, %d structures skipped)\n", hoc,
              hocBytes, skipped);
  std::printf("total:                  %8.3f s\n", total);
  std::printf("peak resident size:     %ld MB\n", StatusKilobytes("VmHWM:") / 1024);
  // _Exit neither flushes stdio nor runs destructors, so stdout must be flushed first.
  std::fflush(stdout);
  // The levels and the neuron graph live until the process ends, as in the tracer.
  std::_Exit(walked == 0 ? 0 : 1);
}
