// deflate_check_bench: what verifying Deflate stacks costs Spindlow and
// Dorvane's reader, as medians of paired runs, with wall time and peak
// resident size.
//
// The stack: a real morphology (../shared/data/morphologies, by default
// control-1-wt.CNG.swc) rasterized at 0.36 micrometres into a binary 8-bit
// stack, then saved by tiffcp with Deflate and the horizontal predictor in
// strips of 16 rows (tiffcp -c zip:2 -r 16), as microscope software saves
// such stacks.
//
// Spindlow: each pair runs the built Spindlow on the Deflate stack and, in
// turns first or second, SPINDLOW_BASELINE (another build, e.g. one from
// before the check decoded compressed data) on the same stack, and times the
// check's decode alone in this process: PageStorageFault over every page,
// the rules of storage with every Deflate strip inflated, as the check runs
// them. "Without the
// check's decode" is the whole run less that time: the ratio printed is
// run / (run - check), the share of the run the verification costs. The
// uncompressed stack's run is printed beside them for scale (it also lacks
// the image reader's own decode, so it is no baseline).
//
// Dorvane's reading: DataCube's reader (the page rules with every Deflate
// strip verified, then every strip through libtiff) against the reader it
// had before: a walk over the pages with the page rules but no data, then
// every strip through TIFFReadEncodedStrip with libtiff's default Deflate
// path, into floats. A copy of that reader is here, so both run in one
// process on the same file.
//
// Usage: deflate_check_bench [pairs] [morphology.swc]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "ProcessStatus.h"
#include "SpindlowProcess.h"
#include "foundation/tiff/DataCubeTIFFReader.h"
#include "foundation/tiff/DeflateStrips.h"
#include "foundation/tiff/PageStorageFault.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffDecodingTags.h"
#include "foundation/tiff/TiffDirectoryEntries.h"
#include "foundation/tiff/TiffStripLists.h"
#include "foundation/tiff/TiffStripRanges.h"
#include "foundation/tiff/TiffHandle.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/StackFit.h"
#include "tracer/sample/StackWriter.h"
#include "tracer/sample/SwcMorphology.h"

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A whole Spindlow run of `program` in dir on `stack`, its dialogue from a
// file and its output to a log.
RunFigures RunSpindlow(const std::string& program, const fs::path& dir, const std::string& stack,
                       const std::array<int, 3>& body)
{
  return RunSpindlowProcess(program.c_str(), dir,
                            stack + "\n" + std::to_string(body[0]) + "\n" +
                                std::to_string(body[1]) + "\n" + std::to_string(body[2]) +
                                "\nout.hoc\nA\n");
}

// Seconds of the rules of storage over every page of the stack.
double CheckSeconds(const fs::path& stack)
{
  const auto start = Clock::now();
  TiffDecodeWatch watch(false);
  TiffHandle file(watch.Open(stack.c_str(), "rc"));
  DeflateStrips deflate;
  bool refused = !file;
  for (int page = 1; file && !refused; ++page)
  {
    refused =
        !PageStorageFault(file.get(), watch, page, StackReaderWording::Tracer, &deflate).empty();
    if (!TIFFReadDirectory(file.get()))
      break;
  }
  if (refused || deflate.Verify().page != 0)
  {
    std::cerr << "the check refuses " << stack << std::endl;
    std::exit(1);
  }
  return Since(start);
}

// The filter's reading as it was: one handle, libtiff's default Deflate
// path, strip by strip into floats.
double ReadingBeforeSeconds(const fs::path& stack)
{
  const auto start = Clock::now();
  TiffHandle file(stack.c_str(), "rc");
  TIFF* tif = file.get();
  // Its walk over the pages: the page rules without the data.
  int page = 1;
  do
  {
    const TiffDirectoryEntries entries(tif, TIFFCurrentDirOffset(tif));
    if (!StripListFault(StripListsOfCurrentPage(tif, entries), page).empty() ||
        !IgnoredDecodingTag(tif, entries, page).empty() ||
        !DisputedLayoutTag(entries, page).empty() || !StripRangeFault(tif, page).empty())
    {
      std::cerr << "the old walk refuses " << stack << std::endl;
      std::exit(1);
    }
    ++page;
  } while (TIFFReadDirectory(tif));
  TIFFSetDirectory(tif, 0);
  std::uint32_t width = 0, length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  const std::size_t pages = TIFFNumberOfDirectories(tif);
  std::unique_ptr<float[]> values(new float[std::size_t(width) * length * pages]);
  std::vector<unsigned char> strip;
  for (std::size_t page = 0; page < pages; ++page)
  {
    if (page > 0)
      TIFFReadDirectory(tif);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(rowsPerStrip, length);
    strip.resize(std::size_t(width) * rowsPerStrip);
    for (std::uint32_t s = 0, row = 0; row < length; ++s, row += rowsPerStrip)
    {
      const std::size_t bytes = std::size_t(std::min(rowsPerStrip, length - row)) * width;
      TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(bytes));
      float* target = values.get() + (page * length + row) * width;
      for (std::size_t i = 0; i < bytes; ++i)
        target[i] = strip[i] / 255.0f;
    }
  }
  return Since(start);
}

double ReadingNowSeconds(const fs::path& stack)
{
  const auto start = Clock::now();
  qlmDataCubeTIFFReader<float> reader;
  // The reader prints a line of its own.
  std::streambuf* kept = std::cout.rdbuf(nullptr);
  const int result = reader.Read(stack.c_str());
  std::cout.rdbuf(kept);
  std::unique_ptr<float[]> values(reader.ReleaseValues());
  if (result != 0 && result != 13001)
  {
    std::cerr << "the reader refuses " << stack << " (" << result << ")" << std::endl;
    std::exit(1);
  }
  return Since(start);
}
} // namespace

int main(int argc, char** argv)
{
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string swc =
      argc > 2 ? argv[2] : SHARED_DATA_DIR "/morphologies/control-1-wt.CNG.swc";
  const char* baselineVariable = std::getenv("SPINDLOW_BASELINE");
  const std::string baseline = baselineVariable != nullptr ? baselineVariable : "";

  const fs::path dir = fs::temp_directory_path() / ("deflate_check_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  SwcMorphology tree;
  std::string error;
  if (tree.Read(swc, error) != 0)
  {
    std::cerr << error << " (the morphologies are in ../shared/data/morphologies)" << std::endl;
    return 1;
  }
  const auto size = FitIntoStack(tree, {1, 3, 4}, 0.36, 10);
  NeuronRasterizer raster(size[0], size[1], size[2]);
  raster.AddMorphology(tree, {1, 3, 4}, 1.5);
  if (WriteStackAsTiff(raster.Image(), (dir / "plain.tif").string(), error) != 0)
  {
    std::cerr << error << std::endl;
    return 1;
  }
  const SwcPoint& b = tree.Points().front();
  const std::array<int, 3> body = raster.VoxelOf({b.x, b.y, b.z});
  const std::string tiffcp = "tiffcp -c zip:2 -r 16 '" + (dir / "plain.tif").string() + "' '" +
                             (dir / "deflate.tif").string() + "'";
  if (std::system(tiffcp.c_str()) != 0)
  {
    std::cerr << "tiffcp failed (Debian's libtiff-tools)" << std::endl;
    return 1;
  }
  std::cout << "stack " << size[0] << " x " << size[1] << " x " << size[2] << " from " << swc
            << ": " << fs::file_size(dir / "plain.tif") / 1e6 << " MB uncompressed, "
            << fs::file_size(dir / "deflate.tif") / 1e6 << " MB Deflate with predictor, 16 rows a strip\n";

  std::vector<double> now, before, check, plain, ratioBaseline;
  long peakNow = 0, peakBefore = 0;
  for (int i = 0; i < pairs; ++i)
  {
    RunFigures a{}, c{};
    const bool builtFirst = i % 2 == 0;
    if (builtFirst)
      a = RunSpindlow(SPINDLOW_PATH, dir, "deflate.tif", body);
    if (!baseline.empty())
      c = RunSpindlow(baseline, dir, "deflate.tif", body);
    if (!builtFirst)
      a = RunSpindlow(SPINDLOW_PATH, dir, "deflate.tif", body);
    if (a.status != 0 || (!baseline.empty() && c.status != 0))
    {
      std::cerr << "Spindlow ended with " << a.status << " / " << c.status << "; see "
                << (dir / "spindlow.log") << std::endl;
      return 1;
    }
    now.push_back(a.seconds);
    peakNow = std::max(peakNow, a.peakKilobytes);
    if (!baseline.empty())
    {
      before.push_back(c.seconds);
      peakBefore = std::max(peakBefore, c.peakKilobytes);
      ratioBaseline.push_back(a.seconds / c.seconds);
    }
    check.push_back(CheckSeconds(dir / "deflate.tif"));
    plain.push_back(RunSpindlow(SPINDLOW_PATH, dir, "plain.tif", body).seconds);
  }
  const double run = Median(now), checked = Median(check);
  std::cout << "Spindlow on the Deflate stack, median of " << pairs << ": " << run << " s, peak "
            << peakNow / 1024 << " MB\n"
            << "  the check's decode alone (PageStorageFault, every page): " << checked << " s\n"
            << "  ratio of the whole run against the whole run without the check's decode: "
            << run / (run - checked) << "\n"
            << "  (the uncompressed stack's whole run: " << Median(plain) << " s)\n";
  if (!baseline.empty())
    std::cout << "  " << baseline << ": " << Median(before) << " s, peak " << peakBefore / 1024
              << " MB; median ratio of the pairs " << Median(ratioBaseline) << "\n";

  std::vector<double> readNow, readBefore, readRatio;
  for (int i = 0; i < pairs; ++i)
  {
    const double x = i % 2 == 0 ? ReadingNowSeconds(dir / "deflate.tif") : 0;
    const double y = ReadingBeforeSeconds(dir / "deflate.tif");
    const double z = i % 2 == 0 ? x : ReadingNowSeconds(dir / "deflate.tif");
    readNow.push_back(z);
    readBefore.push_back(y);
    readRatio.push_back(z / y);
  }
  std::cout << "Dorvane's reading of the Deflate stack, median of " << pairs << ": now "
            << Median(readNow) << " s, before " << Median(readBefore) << " s, median ratio of the pairs "
            << Median(readRatio) << "; peak resident size of this process "
            << StatusKilobytes("VmHWM:") / 1024 << " MB\n";
  fs::remove_all(dir);
  return 0;
}
