#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "foundation/tiff/CheckedTiffFile.h"
#include "foundation/tiff/CubeDescription.h"
#include "foundation/cube/DataCube.h"
#include "foundation/outputs/ReplacingFile.h"
#include "foundation/outputs/ProgramOutputRules.h"
#include "foundation/tiff/TiffHandle.h"

namespace {

const int kCannotWrite = 1010;

// Rows per strip: strips of about 8192 bytes, a page of fewer rows is one
// strip. The page holds `full` strips of `rows` rows and, when `remainder`
// is not 0, one more strip of that many rows.
struct StripLayout
{
  int rows;
  int full;
  int remainder;

  explicit StripLayout(int nx, int ny)
  {
    rows = static_cast<int>(std::ceil(8192.0 / nx));
    if (ny < rows)
      rows = ny;
    full = ny / rows;
    remainder = ny - full * rows;
  }
};

// Maps min..max of the finite values onto bytes 0..255; NaN and values
// below min give 0, values above max 255, and a constant cube 0.
class GreyMap
{
public:
  GreyMap(const float* values, std::int64_t count) : min_(0.0f), max_(0.0f)
  {
    bool any = false;
    for (std::int64_t i = 0; i < count; ++i) {
      const float v = values[i];
      if (!std::isfinite(v))
        continue;
      if (!any) {
        min_ = max_ = v;
        any = true;
      } else if (v > max_) {
        max_ = v;
      } else if (v < min_) {
        min_ = v;
      }
    }
  }

  unsigned char operator()(float v) const
  {
    if (!(max_ > min_))
      return 0;
    const float scaled = (v - min_) / (max_ - min_) * 255.0f;
    if (!(scaled > 0.0f))
      return 0;
    if (scaled >= 255.0f)
      return 255;
    return static_cast<unsigned char>(static_cast<int>(scaled));
  }

private:
  float min_;
  float max_;
};

// A grey ramp: entry i is i * 256 on all three channels.
struct GreyColorMap
{
  uint16_t ramp[256];
  GreyColorMap()
  {
    for (int i = 0; i < 256; ++i)
      ramp[i] = static_cast<uint16_t>(i * 256);
  }
};

// Resolution in pixels per centimetre of a spacing in micrometres; 0 when
// it is not a finite positive number (the tag is then left out).
float Resolution(double spacing)
{
  const float resolution = static_cast<float>(1000.0 / spacing);
  return std::isfinite(resolution) && resolution > 0.0f ? resolution : 0.0f;
}

bool SetPageTags(TIFF* tif, int nx, int ny, int rowsPerStrip, const std::string& description,
                 float xResolution, float yResolution, GreyColorMap& colors)
{
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(nx)) == 1 &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(ny)) == 1 &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) == 1 &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip)) == 1 &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) == 1 &&
            TIFFSetField(tif, TIFFTAG_SOFTWARE, "Quelm") == 1 &&
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) == 1;
  // libtiff writes the two resolutions as a pair (a missing one as 0), so
  // both are left out unless both are meaningful.
  if (ok && xResolution > 0.0f && yResolution > 0.0f)
    ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, xResolution) == 1 &&
         TIFFSetField(tif, TIFFTAG_YRESOLUTION, yResolution) == 1;
  return ok && TIFFSetField(tif, TIFFTAG_COLORMAP, colors.ramp, colors.ramp, colors.ramp) == 1;
}

bool WriteStrip(TIFF* tif, uint32_t strip, const float* values, std::int64_t count,
                const GreyMap& grey, unsigned char* buffer)
{
  for (std::int64_t i = 0; i < count; ++i)
    buffer[i] = grey(values[i]);
  return TIFFWriteRawStrip(tif, strip, buffer, static_cast<tmsize_t>(count)) == count;
}

}  // namespace

int DataCube::WriteToTIFF(const char* name)
{
  return WriteToTIFF(OutputTarget(name));
}

int DataCube::WriteToTIFF(const OutputTarget& target)
{
  const char* name = target.name.c_str();
  std::cout << "Write Tiff File:" << name << std::endl;
  qlmCubeDescription axes[3];
  if (allocated == 0 || data == nullptr)
    return kCannotWrite;
  if (dim != 3 || size.length < 3 || size.data[1] <= 0 || size.data[2] <= 0 ||
      size.data[3] <= 0) {
    std::cout << "Unable to write TIFF - file: the cube must be 3-D with voxels on every axis!"
              << std::endl;
    return kCannotWrite;
  }
  for (int i = 0; i < dim; ++i) {
    axes[i].size = size.data[i + 1];
    axes[i].gridSpacing = spacing.data[i + 1];
  }
  std::cout << "Write Cube" << std::endl;

  const int nx = size.data[1];
  const int ny = size.data[2];
  const int nz = size.data[3];
  const std::int64_t pageValues = static_cast<std::int64_t>(nx) * ny;
  const GreyMap grey(data, VoxelCount());
  const StripLayout strips(nx, ny);
  std::unique_ptr<unsigned char[]> buffer(
      new (std::nothrow) unsigned char[static_cast<std::int64_t>(nx) * strips.rows]);
  if (!buffer) {
    std::cout << "No Memory left! Quit!" << std::endl;
    return kCannotWrite;
  }

  // Written beside the name and moved there only when complete: a failed or
  // killed run leaves the old file, or none, never a short stack. Every
  // read, write and seek of libtiff is checked, also those it passes over.
  const OutputRules rules = TiffStackOutputRules();
  ReplacingFile output(target, O_RDWR, rules);
  CheckedTiffFile checked(output.Descriptor());
  TiffHandle file(output.IsOpen() ? checked.Open(name, "w") : nullptr);
  if (!file) {
    if (!output.IsOpen())
      std::cerr << output.Refusal().Sentence(rules, target.name) << std::endl;
    std::cout << "Unable to open TIFF - file!" << std::endl;
    return kCannotWrite;
  }
  TIFF* tif = file.get();
  const std::string description = CubeDescriptionText(axes);
  const float xResolution = Resolution(spacing.data[1]);
  const float yResolution = Resolution(spacing.data[2]);
  GreyColorMap colors;

  // Values are consumed in the cube's order: x fastest, then y, then z.
  bool ok = true;
  const std::int64_t fullStripValues = static_cast<std::int64_t>(nx) * strips.rows;
  for (int z = 0; ok && z < nz; ++z) {
    const float* next = data + z * pageValues;
    ok = SetPageTags(tif, nx, ny, strips.rows, description, xResolution, yResolution, colors);
    for (int s = 0; ok && s < strips.full; ++s, next += fullStripValues)
      ok = WriteStrip(tif, static_cast<uint32_t>(s), next, fullStripValues, grey, buffer.get());
    if (ok && strips.remainder != 0)
      ok = WriteStrip(tif, static_cast<uint32_t>(strips.full), next,
                      static_cast<std::int64_t>(nx) * strips.remainder, grey, buffer.get());
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  ok = ok && TIFFFlush(tif) == 1;
  file.Close();
  ok = ok && !checked.Failed() && output.Commit();
  if (!ok) {
    // The first failed call of libtiff's, else the commit's.
    const std::string why =
        checked.Failed() ? std::strerror(checked.Error()) : output.Refusal().reason;
    std::cerr << "Could not write the output file " << name << " completely"
              << (why.empty() ? std::string() : ": " + why) << "." << std::endl;
    std::cout << "Unable to write TIFF - file!" << std::endl;
    return kCannotWrite;
  }
  std::cout << "Finish Write Cube" << std::endl;
  return 0;
}
