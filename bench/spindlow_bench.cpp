// spindlow_bench: times whole Spindlow runs, the program started as a child
// with its dialogue on stdin, and reports wall time and the child's peak
// resident size. Stacks: (a) a generated neuron of about 2 million
// foreground voxels in 512 x 512 x 256, (b) a real morphology rasterized
// into a stack of more than 10^8 voxels, (c) a generated whole neuron of
// more than 2 x 10^7 foreground voxels with dendrites longer than 1.2 mm in
// an 8-bit stack of 2048 x 2048 x 512 voxels (2.1 GB on disk in /tmp; not
// part of "all"). Every case also times ITK reading the stack alone, so the
// run compares with the read.
// Usage: spindlow_bench [generated|real|all|large] [divisor]
// A divisor shrinks the large case's stack and tree for a quick look.
// SPINDLOW_BENCH_PROGRAM names another Spindlow to run.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <itkImageFileReader.h>
#include <itkTIFFImageIO.h>

#include "SpindlowProcess.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/SampleNeuron.h"
#include "tracer/sample/StackFit.h"
#include "tracer/sample/StackWriter.h"
#include "tracer/sample/SwcMorphology.h"

namespace
{
namespace fs = std::filesystem;

struct Stack
{
  std::array<int, 3> size;
  std::array<int, 3> body;
  std::int64_t foreground;
};


const char* Program()
{
  const char* other = std::getenv("SPINDLOW_BENCH_PROGRAM");
  return other != nullptr ? other : SPINDLOW_PATH;
}

// Seconds ITK takes to read the 8-bit stack, the image freed after.
double ReadSeconds(const fs::path& stack)
{
  using ByteImage = itk::Image<unsigned char, 3>;
  const auto start = std::chrono::steady_clock::now();
  auto reader = itk::ImageFileReader<ByteImage>::New();
  reader->SetImageIO(itk::TIFFImageIO::New());
  reader->SetFileName(stack.string());
  reader->Update();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs Spindlow in dir on stack, the dialogue from a file, its output to a log.
RunFigures RunSpindlow(const fs::path& dir, const Stack& stack)
{
  return RunSpindlowProcess(Program(), dir,
                            "stack.tif\n" + std::to_string(stack.body[0]) + "\n" +
                                std::to_string(stack.body[1]) + "\n" +
                                std::to_string(stack.body[2]) + "\nstack.hoc\nA\n");
}

// Draws the tree into a stack of the given size and writes it to dir.
template <class Rasterizer = NeuronRasterizer>
Stack WriteStack(const SwcMorphology& tree, const std::array<int, 3>& size, double minRadius,
                 const fs::path& dir)
{
  Rasterizer raster(size[0], size[1], size[2]);
  raster.AddMorphology(tree, {1, 3, 4}, minRadius);
  std::string error;
  if (WriteStackAsTiff(raster.Image(), (dir / "stack.tif").string(), error) != 0)
  {
    std::cerr << error << std::endl;
    std::exit(1);
  }
  const SwcPoint& b = tree.Points().front();
  return {size, raster.VoxelOf({b.x, b.y, b.z}), raster.ForegroundCount()};
}

// A cell body with eight dendrites that branch three times, in 512 x 512 x 256.
SwcMorphology GeneratedNeuron()
{
  SwcMorphology tree;
  const double cx = VoxelCentre(256), cy = VoxelCentre(256), cz = VoxelCentre(128);
  const int body = tree.Add(1, cx, cy, cz, 40 * 0.36, -1);
  struct Branch
  {
    static void Grow(SwcMorphology& t, int from, double angle, double elevation, double length,
                     double radius, int depth)
    {
      const SwcPoint p = t.Points()[static_cast<std::size_t>(t.IndexOfId(from))];
      const MicrometrePoint end{p.x + length * std::cos(angle) * std::cos(elevation),
                                p.y + length * std::sin(angle) * std::cos(elevation),
                                p.z + length * std::sin(elevation)};
      if (depth == 0)
      {
        AddPointedTip(t, from, end, radius);
        return;
      }
      const int node = t.Add(3, end.x, end.y, end.z, radius, from);
      Grow(t, node, angle - 0.45, elevation * 0.5, length * 0.7, radius * 0.8, depth - 1);
      Grow(t, node, angle + 0.45, -elevation * 0.5, length * 0.7, radius * 0.8, depth - 1);
    }
  };
  for (int k = 0; k < 8; ++k)
    Branch::Grow(tree, body, k * M_PI / 4, (k % 2 ? 0.25 : -0.25), 33.0, 15.5 * 0.36, 3);
  return tree;
}

// A whole neuron in voxel units n x n x n/4 (n = 2048 / divisor): a body of
// radius 40 voxels and eight thick dendrites that spiral out in the plane of
// the body over seven radians, each more than 3500 voxels (1.26 mm) long,
// with a twig up and one down every 400 voxels of its way.
SwcMorphology LargeNeuron(int divisor, std::array<int, 3>& size)
{
  const int n = 2048 / divisor;
  size = {n, n, n / 4};
  const double c = n / 2.0, cz = n / 8.0;
  const double scale = 1.0 / divisor;
  SwcMorphology tree;
  const int body = tree.Add(1, VoxelCentre(c), VoxelCentre(c), VoxelCentre(cz), 40 * scale * 0.36, -1);
  const double radius = std::max(1.5, 14 * scale) * 0.36;
  const double twigRadius = std::max(1.0, 8 * scale) * 0.36;
  const double r0 = 50 * scale, r1 = 950 * scale, turn = 7.0;
  for (int k = 0; k < 8; ++k)
  {
    int from = body;
    double walked = 0.0, lastTwig = 0.0;
    double px = c + r0 * std::cos(k * M_PI / 4), py = c + r0 * std::sin(k * M_PI / 4);
    const int steps = 350;
    for (int i = 1; i <= steps; ++i)
    {
      const double phi = turn * i / steps;
      const double r = r0 + (r1 - r0) * i / steps;
      const double x = c + r * std::cos(k * M_PI / 4 + phi), y = c + r * std::sin(k * M_PI / 4 + phi);
      walked += std::hypot(x - px, y - py);
      px = x;
      py = y;
      if (i == steps)
      {
        AddPointedTip(tree, from, {VoxelCentre(x), VoxelCentre(y), VoxelCentre(cz)}, radius);
        break;
      }
      from = tree.Add(3, VoxelCentre(x), VoxelCentre(y), VoxelCentre(cz), radius, from);
      if (walked - lastTwig > 400 * scale)
      {
        lastTwig = walked;
        for (double up : {1.0, -1.0})
          AddPointedTip(tree, from, {VoxelCentre(x), VoxelCentre(y), VoxelCentre(cz + up * 150 * scale)},
                        twigRadius);
      }
    }
  }
  return tree;
}

void Report(const char* what, const Stack& stack, const RunFigures& run, double readSeconds)
{
  const double voxels = double(stack.size[0]) * stack.size[1] * stack.size[2];
  const double peakBytes = run.peakKilobytes * 1024.0;
  std::cout << what << ": image " << stack.size[0] << " x " << stack.size[1] << " x "
            << stack.size[2] << " (" << voxels / 1e6 << " million voxels), foreground "
            << stack.foreground << " voxels; Spindlow status " << run.status << ", wall time "
            << run.seconds << " s, peak RSS " << run.peakKilobytes / 1024.0 << " MiB"
            << std::endl
            << "  bytes per foreground voxel beyond the 8-bit image: "
            << (peakBytes - voxels) / double(stack.foreground) << " (target peak "
            << (2 * voxels + 150.0 * stack.foreground) / (1024.0 * 1024.0) << " MiB); ITK read "
            << readSeconds << " s, run / read " << run.seconds / readSeconds << std::endl;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string which = argc > 1 ? argv[1] : "all";
  std::string pattern = (fs::temp_directory_path() / "spindlow-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path dir = pattern;

  if (which == "generated" || which == "all")
  {
    const Stack stack = WriteStack(GeneratedNeuron(), {512, 512, 256}, 0.5, dir);
    const double read = ReadSeconds(dir / "stack.tif");
    Report("generated neuron", stack, RunSpindlow(dir, stack), read);
  }
  if (which == "real" || which == "all")
  {
    SwcMorphology tree;
    std::string error;
    if (tree.Read(SHARED_DATA_DIR "/morphologies/control-1-wt.CNG.swc", error) != 0)
    {
      std::cerr << error << std::endl;
      return 1;
    }
    const auto size = FitIntoStack(tree, {1, 3, 4}, 0.36, 10);
    const Stack stack = WriteStack(tree, size, 1.5, dir);
    const double read = ReadSeconds(dir / "stack.tif");
    Report("control-1-wt.CNG.swc", stack, RunSpindlow(dir, stack), read);
  }
  if (which == "large")
  {
    const int divisor = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::array<int, 3> size{};
    const SwcMorphology tree = LargeNeuron(divisor, size);
    const Stack stack = WriteStack<ByteNeuronRasterizer>(tree, size, 0.5, dir);
    const double read = ReadSeconds(dir / "stack.tif");
    Report("large neuron", stack, RunSpindlow(dir, stack), read);
    std::ifstream hoc(dir / "stack.hoc");
    int sections = 0;
    for (std::string line; std::getline(hoc, line);)
      sections += line.rfind("create ", 0) == 0 || line.rfind("{create ", 0) == 0 ? 1 : 0;
    std::cout << "  HOC file: " << sections << " create statements" << std::endl;
  }
  // SPINDLOW_BENCH_KEEP=1 keeps the stacks and logs for profiling.
  if (std::getenv("SPINDLOW_BENCH_KEEP") != nullptr)
    std::cout << "stacks kept in " << dir.string() << std::endl;
  else
    fs::remove_all(dir);
  return 0;
}
