// dorvane_bench: the whole Dorvane run against ITK's curvature anisotropic
// diffusion on the same noisy neuron stack, with the same threads.
//
// The stack: a real morphology (../shared/data/morphologies/1-L2-C4-N1.swc)
// drawn into 256 x 256 x 128 voxels, blurred a little into grey values
// (clean), plus Gaussian noise (noisy). Dorvane runs as a child process with
// all cores; ITK reads the noisy stack, runs 5 iterations of time step
// 0.0625 on the same number of threads, stretches to 0..255 and writes it.
// Both times include reading and writing. Quality: PSNR and SSIM of each
// output against the clean stack after the best affine grey map.
// Usage: dorvane_bench [keep]   (keep: leave the stacks in the temp folder)
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <omp.h>

#include <itkCastImageFilter.h>
#include <itkCurvatureAnisotropicDiffusionImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMultiThreaderBase.h>
#include <itkRescaleIntensityImageFilter.h>
#include <tiffio.h>

#include "commandlinetools/sample/GreyStack.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/StackFit.h"
#include "tracer/sample/SwcMorphology.h"

namespace
{
namespace fs = std::filesystem;
constexpr int kSize[3] = {256, 256, 128};

// Draws the morphology into the stack size: the spacing grows until the
// fitted tree (with a margin of 4 voxels) fits.
GreyStack NeuronStack(SwcMorphology tree)
{
  double spacing = 0.36;
  for (;;) {
    SwcMorphology fitted = tree;
    const auto need = FitIntoStack(fitted, {1, 3, 4}, spacing, 4);
    double grow = 1.0;
    for (int i = 0; i < 3; ++i)
      grow = std::max(grow, double(need[i]) / kSize[i]);
    if (grow <= 1.0) {
      tree = fitted;
      break;
    }
    spacing *= grow * 1.01;
  }
  NeuronRasterizer raster(kSize[0], kSize[1], kSize[2], spacing);
  raster.AddMorphology(tree, {1, 3, 4}, 2.0);
  GreyStack binary(kSize[0], kSize[1], kSize[2]);
  const auto* image = raster.Image().GetPointer();
  for (int z = 0; z < kSize[2]; ++z)
    for (int y = 0; y < kSize[1]; ++y)
      for (int x = 0; x < kSize[0]; ++x)
        binary.at(x, y, z) = image->GetPixel({{x, y, z}}) != 0 ? 1 : 0;
  // Grey values: background 40, neurite 200, edges softened by a binomial
  // blur along each axis, as an optical system would.
  std::vector<double> v(binary.bytes.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = binary.bytes[i] ? 200.0 : 40.0;
  const std::size_t stride[3] = {1, std::size_t(kSize[0]), std::size_t(kSize[0]) * kSize[1]};
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> out(v.size());
    for (int z = 0; z < kSize[2]; ++z)
      for (int y = 0; y < kSize[1]; ++y)
        for (int x = 0; x < kSize[0]; ++x) {
          const int p[3] = {x, y, z};
          const std::size_t i = x + stride[1] * y + stride[2] * z;
          double sum = 0;
          const double weights[5] = {1, 4, 6, 4, 1};
          for (int k = -2; k <= 2; ++k) {
            const int q = std::clamp(p[axis] + k, 0, kSize[axis] - 1);
            sum += weights[k + 2] * v[i + (q - p[axis]) * stride[axis]];
          }
          out[i] = sum / 16.0;
        }
    v.swap(out);
  }
  GreyStack clean(kSize[0], kSize[1], kSize[2]);
  for (std::size_t i = 0; i < v.size(); ++i)
    clean.bytes[i] = static_cast<std::uint8_t>(std::lround(v[i]));
  return clean;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs Dorvane in dir on noisy.tif; its output goes to dorvane.log.
double RunDorvane(const fs::path& dir, int& status, long& peakKilobytes)
{
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || freopen("dorvane.log", "w", stdout) == nullptr)
      _exit(127);
    execl(DORVANE_PATH, DORVANE_PATH, "noisy.tif", "dorvane.tif", static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  peakKilobytes = usage.ru_maxrss;
  return Seconds(start);
}

double RunItk(const fs::path& dir, int threads)
{
  using FloatImage = itk::Image<float, 3>;
  using ByteImage = itk::Image<unsigned char, 3>;
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
  const auto start = std::chrono::steady_clock::now();
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName((dir / "noisy.tif").string());
  auto diffusion = itk::CurvatureAnisotropicDiffusionImageFilter<FloatImage, FloatImage>::New();
  diffusion->SetInput(reader->GetOutput());
  diffusion->SetNumberOfIterations(5);
  diffusion->SetTimeStep(0.0625);
  diffusion->SetNumberOfWorkUnits(threads);
  auto stretch = itk::RescaleIntensityImageFilter<FloatImage, ByteImage>::New();
  stretch->SetInput(diffusion->GetOutput());
  stretch->SetOutputMinimum(0);
  stretch->SetOutputMaximum(255);
  auto writer = itk::ImageFileWriter<ByteImage>::New();
  writer->SetInput(stretch->GetOutput());
  writer->SetFileName((dir / "itk.tif").string());
  writer->Update();
  return Seconds(start);
}

void Quality(const char* what, const fs::path& file, const GreyStack& clean)
{
  GreyStack stack;
  if (!ReadGreyStack(file.string(), stack) || stack.bytes.size() != clean.bytes.size()) {
    std::cout << what << ": cannot read " << file << std::endl;
    return;
  }
  std::cout << what << ": PSNR " << PsnrAfterBestAffineMap(stack, clean) << " dB, SSIM "
            << SsimAfterBestAffineMap(stack, clean) << std::endl;
}
} // namespace

int main(int argc, char** argv)
{
  SwcMorphology tree;
  std::string error;
  if (tree.Read(SHARED_DATA_DIR "/morphologies/1-L2-C4-N1.swc", error) != 0) {
    std::cerr << error << std::endl;
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "dorvane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path dir = pattern;
  const GreyStack clean = NeuronStack(tree);
  const GreyStack noisy = WithGaussianNoise(clean, 30.0, 5);
  if (!WriteGreyStack((dir / "noisy.tif").string(), noisy, COMPRESSION_NONE)) {
    std::cerr << "cannot write the noisy stack in " << dir << std::endl;
    return 1;
  }
  const int threads = omp_get_max_threads();
  std::cout << "stack " << kSize[0] << " x " << kSize[1] << " x " << kSize[2]
            << " from 1-L2-C4-N1.swc, Gaussian noise sigma 30; threads " << threads << std::endl;

  int status = 0;
  long peak = 0;
  const double dorvane = RunDorvane(dir, status, peak);
  std::cout << "Dorvane (defaults), whole run: " << dorvane << " s, status " << status
            << ", peak RSS " << peak / 1024.0 << " MiB" << std::endl;
  const double itk = RunItk(dir, threads);
  std::cout << "ITK CurvatureAnisotropicDiffusion, 5 x 0.0625 with reader and writer: " << itk
            << " s" << std::endl;
  std::cout << "time ratio Dorvane / ITK: " << dorvane / itk << std::endl;
  Quality("noisy input", dir / "noisy.tif", clean);
  Quality("Dorvane output", dir / "dorvane.tif", clean);
  Quality("ITK output", dir / "itk.tif", clean);

  if (argc > 1 && std::string(argv[1]) == "keep")
    std::cout << "stacks kept in " << dir.string() << std::endl;
  else
    fs::remove_all(dir);
  return status;
}
