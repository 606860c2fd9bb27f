// spindlow_bench: times whole Spindlow runs, the program started as a child
// with its dialogue on stdin, and reports wall time and the child's peak
// resident size. Stacks: (a) a generated neuron of about 2 million
// foreground voxels in 512 x 512 x 256, (b) a real morphology rasterized
// into a stack of more than 10^8 voxels.
// Usage: spindlow_bench [generated|real|all]   (default all)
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

struct RunFigures
{
  int status;
  double seconds;
  long peakKilobytes;
};

// Runs Spindlow in dir on stack, the dialogue from a file, its output to a log.
RunFigures RunSpindlow(const fs::path& dir, const Stack& stack)
{
  {
    std::ofstream dialogue(dir / "dialogue.txt");
    dialogue << "stack.tif\n"
             << stack.body[0] << "\n" << stack.body[1] << "\n" << stack.body[2] << "\n"
             << "stack.hoc\nA\n";
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0)
  {
    const int in = open((dir / "dialogue.txt").c_str(), O_RDONLY);
    const int out = open((dir / "spindlow.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(SPINDLOW_PATH, SPINDLOW_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), seconds,
          usage.ru_maxrss};
}

// Draws the tree into a stack of the given size and writes it to dir.
Stack WriteStack(const SwcMorphology& tree, const std::array<int, 3>& size, double minRadius,
                 const fs::path& dir)
{
  NeuronRasterizer raster(size[0], size[1], size[2]);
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

void Report(const char* what, const Stack& stack, const RunFigures& run)
{
  const double voxels = double(stack.size[0]) * stack.size[1] * stack.size[2];
  std::cout << what << ": image " << stack.size[0] << " x " << stack.size[1] << " x "
            << stack.size[2] << " (" << voxels / 1e6 << " million voxels), foreground "
            << stack.foreground << " voxels; Spindlow status " << run.status << ", wall time "
            << run.seconds << " s, peak RSS " << run.peakKilobytes / 1024.0 << " MiB"
            << std::endl;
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
    Report("generated neuron", stack, RunSpindlow(dir, stack));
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
    Report("control-1-wt.CNG.swc", stack, RunSpindlow(dir, stack));
  }
  // SPINDLOW_BENCH_KEEP=1 keeps the stacks and logs for profiling.
  if (std::getenv("SPINDLOW_BENCH_KEEP") != nullptr)
    std::cout << "stacks kept in " << dir.string() << std::endl;
  else
    fs::remove_all(dir);
  return 0;
}
