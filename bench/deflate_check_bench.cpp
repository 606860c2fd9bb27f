// deflate_check_bench: what verifying Deflate stacks costs Spindlow and
// Dorvane's reader, as medians of paired runs, with wall time and peak
// resident size.
//
// Spindlow's stacks: a real morphology (../shared/data/morphologies, by
// default control-1-wt.CNG.swc) rasterized at 0.36 micrometres into a binary
// 8-bit stack, then saved by tiffcp with Deflate and the horizontal
// predictor (tiffcp -c zip:2) in strips of 16 rows, as microscope software
// saves such stacks; in one strip a page; and in one strip a page without a
// RowsPerStrip entry (the TIFF default, 2^32 - 1 rows), as some writers save
// them.
//
// Spindlow: each pair runs the built Spindlow on a Deflate stack and, in
// turns first or second, SPINDLOW_BASELINE (another build, e.g. one from
// before the check decoded compressed data) on the same stack, and times the
// check's decode alone in this process: PageStorageFault over every page,
// the rules of storage with every Deflate strip verified, as the check runs
// them, with the peak resident size it adds to this process. "Without the
// check's decode" is the whole run less that time: the ratio printed is
// run / (run - check), the share of the run the verification costs. The
// uncompressed stack's run is printed beside them for scale (it also lacks
// the image reader's own decode, so it is no baseline).
//
// Dorvane's reading: a noisy 8-bit grey stack (1024 x 1024 x 16, every voxel
// noise) in the same three layouts. DataCube's reader (the page rules with
// every Deflate strip verified, then every strip through libtiff) against
// the reader it had before: a walk over the pages with the page rules but
// no data, then every strip through TIFFReadEncodedStrip with libtiff's
// default Deflate path, into floats. A copy of that reader is here, so both
// run in one process on the same file; the peak resident size each adds to
// the process is printed beside its time.
//
// Usage: deflate_check_bench [pairs] [morphology.swc]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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
  if (refused || !deflate.FaultBefore(0).empty())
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

// The seconds `f` takes and the peak resident size it adds to this process,
// in kilobytes (the peak is reset before it runs).
struct Cost
{
  double seconds;
  long kilobytes;
};
template <class F>
Cost Measure(F f)
{
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKilobytes("VmRSS:");
  const double seconds = f();
  return {seconds, StatusKilobytes("VmHWM:") - before};
}

// Removes the RowsPerStrip entry of every page of a classic little-endian
// TIFF (as tiffcp writes): the entries after it move up, the page's entry
// count and next-page pointer with them.
bool RemoveRowsPerStrip(const fs::path& path)
{
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
  auto get = [&b](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
      v = v << 8 | b[at + i];
    return v;
  };
  if (b.size() < 8 || b[0] != 'I' || get(2, 2) != 42)
    return false;
  for (std::size_t ifd = get(4, 4); ifd != 0 && ifd + 2 <= b.size();)
  {
    const std::uint32_t count = get(ifd, 2);
    const std::size_t end = ifd + 2 + 12 * count + 4;
    for (std::uint32_t e = 0; e < count; ++e)
    {
      const std::size_t entry = ifd + 2 + 12 * e;
      if (get(entry, 2) != TIFFTAG_ROWSPERSTRIP)
        continue;
      std::copy(b.begin() + entry + 12, b.begin() + end, b.begin() + entry);
      b[ifd] = static_cast<unsigned char>(count - 1);
      b[ifd + 1] = static_cast<unsigned char>((count - 1) >> 8);
      break;
    }
    ifd = get(ifd + 2 + 12 * (get(ifd, 2)), 4);
  }
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(file);
}

// Saves `plain` with Deflate and the horizontal predictor in the three
// layouts: strips of 16 rows, one strip a page, and that without a
// RowsPerStrip entry. Their names, with what they are.
std::vector<std::pair<std::string, std::string>> DeflateLayouts(const fs::path& dir,
                                                                const std::string& plain,
                                                                std::uint32_t rows)
{
  const std::string stem = plain.substr(0, plain.size() - 4);
  const std::vector<std::pair<std::string, std::string>> layouts = {
      {stem + "-16.tif", "strips of 16 rows"},
      {stem + "-page.tif", "one strip a page"},
      {stem + "-page-untagged.tif", "one strip a page, no RowsPerStrip"}};
  const std::string strips[] = {"16", std::to_string(rows), std::to_string(rows)};
  for (std::size_t i = 0; i < layouts.size(); ++i)
  {
    const std::string tiffcp = "tiffcp -c zip:2 -r " + strips[i] + " '" + (dir / plain).string() +
                               "' '" + (dir / layouts[i].first).string() + "'";
    if (std::system(tiffcp.c_str()) != 0)
    {
      std::cerr << "tiffcp failed (Debian's libtiff-tools)" << std::endl;
      std::exit(1);
    }
  }
  if (!RemoveRowsPerStrip(dir / layouts[2].first))
  {
    std::cerr << "cannot remove RowsPerStrip from " << layouts[2].first << std::endl;
    std::exit(1);
  }
  return layouts;
}

// A noisy 8-bit grey stack, every voxel noise from 0 to 255, uncompressed.
bool WriteNoisyStack(const fs::path& path, std::uint32_t width, std::uint32_t height,
                     std::uint32_t pages)
{
  TiffHandle file(path.c_str(), "w");
  if (!file)
    return false;
  std::vector<unsigned char> row(width);
  std::uint32_t state = 12345;
  for (std::uint32_t z = 0; z < pages; ++z)
  {
    TIFF* tif = file.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    for (std::uint32_t y = 0; y < height; ++y)
    {
      for (unsigned char& v : row)
      {
        state = state * 1664525u + 1013904223u;
        v = static_cast<unsigned char>(state >> 24);
      }
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
        return false;
    }
    if (!TIFFWriteDirectory(tif))
      return false;
  }
  return true;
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
  std::cout << "stack " << size[0] << " x " << size[1] << " x " << size[2] << " from " << swc
            << ": " << fs::file_size(dir / "plain.tif") / 1e6 << " MB uncompressed; Deflate "
            << "with predictor (tiffcp -c zip:2)\n";
  std::vector<double> plain;
  for (int i = 0; i < pairs; ++i)
    plain.push_back(RunSpindlow(SPINDLOW_PATH, dir, "plain.tif", body).seconds);
  std::cout << "  (the uncompressed stack's whole Spindlow run: " << Median(plain) << " s)\n";

  for (const auto& [stack, layout] :
       DeflateLayouts(dir, "plain.tif", static_cast<std::uint32_t>(size[1])))
  {
    std::vector<double> now, before, check, ratioBaseline;
    long peakNow = 0, peakBefore = 0, checkPeak = 0;
    for (int i = 0; i < pairs; ++i)
    {
      RunFigures a{}, c{};
      const bool builtFirst = i % 2 == 0;
      if (builtFirst)
        a = RunSpindlow(SPINDLOW_PATH, dir, stack, body);
      if (!baseline.empty())
        c = RunSpindlow(baseline, dir, stack, body);
      if (!builtFirst)
        a = RunSpindlow(SPINDLOW_PATH, dir, stack, body);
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
      const Cost cost = Measure([&] { return CheckSeconds(dir / stack); });
      check.push_back(cost.seconds);
      checkPeak = std::max(checkPeak, cost.kilobytes);
    }
    const double run = Median(now), checked = Median(check);
    std::cout << "Spindlow, " << layout << " (" << fs::file_size(dir / stack) / 1e6
              << " MB), median of " << pairs << ": " << run << " s, peak " << peakNow / 1024
              << " MB\n"
              << "  the check's decode alone: " << checked << " s, adding " << checkPeak / 1024
              << " MB to this process's peak\n"
              << "  ratio of the whole run against the whole run without the check's decode: "
              << run / (run - checked) << "\n";
    if (!baseline.empty())
      std::cout << "  " << baseline << ": " << Median(before) << " s, peak " << peakBefore / 1024
                << " MB; median ratio of the pairs " << Median(ratioBaseline) << "\n";
  }

  const std::uint32_t side = 1024, depth = 16;
  if (!WriteNoisyStack(dir / "noisy.tif", side, side, depth))
  {
    std::cerr << "cannot write the noisy stack" << std::endl;
    return 1;
  }
  std::cout << "noisy grey stack " << side << " x " << side << " x " << depth << "\n";
  for (const auto& [stack, layout] : DeflateLayouts(dir, "noisy.tif", side))
  {
    std::vector<double> readNow, readBefore, readRatio;
    long peakNow = 0, peakBefore = 0;
    for (int i = 0; i < pairs; ++i)
    {
      const Cost x = i % 2 == 0 ? Measure([&] { return ReadingNowSeconds(dir / stack); }) : Cost{};
      const Cost y = Measure([&] { return ReadingBeforeSeconds(dir / stack); });
      const Cost z =
          i % 2 == 0 ? x : Measure([&] { return ReadingNowSeconds(dir / stack); });
      readNow.push_back(z.seconds);
      readBefore.push_back(y.seconds);
      readRatio.push_back(z.seconds / y.seconds);
      peakNow = std::max(peakNow, z.kilobytes);
      peakBefore = std::max(peakBefore, y.kilobytes);
    }
    std::cout << "Dorvane's reading, " << layout << " (" << fs::file_size(dir / stack) / 1e6
              << " MB), median of " << pairs << ": now " << Median(readNow) << " s, adding "
              << peakNow / 1024 << " MB; before " << Median(readBefore) << " s, adding "
              << peakBefore / 1024 << " MB; median ratio of the pairs " << Median(readRatio)
              << "\n";
  }
  fs::remove_all(dir);
  return 0;
}
