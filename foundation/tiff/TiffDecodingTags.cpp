#include "foundation/tiff/TiffDecodingTags.h"

#include <cstdint>
#include <sstream>

#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffDirectoryEntries.h"

namespace {

struct DecodingTag
{
  std::uint16_t tag;
  const char* name;
  // The value libtiff decodes with when the page has none of its own; 0:
  // the tag has no default.
  std::uint16_t fallback;
  // The tag holds one value per sample.
  bool perSample;
};

const DecodingTag kDecodingTags[] = {
    {TIFFTAG_COMPRESSION, "Compression", COMPRESSION_NONE, false},
    {TIFFTAG_PREDICTOR, "Predictor", PREDICTOR_NONE, false},
    {TIFFTAG_BITSPERSAMPLE, "BitsPerSample", 1, true},
    {TIFFTAG_SAMPLEFORMAT, "SampleFormat", SAMPLEFORMAT_UINT, true},
    {TIFFTAG_SAMPLESPERPIXEL, "SamplesPerPixel", 1, false},
    {TIFFTAG_PLANARCONFIG, "PlanarConfiguration", PLANARCONFIG_CONTIG, false},
    {TIFFTAG_FILLORDER, "FillOrder", FILLORDER_MSB2LSB, false},
    {TIFFTAG_PHOTOMETRIC, "PhotometricInterpretation", 0, false},
};

// The value libtiff holds for the tag of the current page; false when it
// holds none. A tag libtiff does not know for the page (a Predictor of an
// uncompressed page) is kept as an unknown tag of another calling
// convention, and is not asked for.
bool LibtiffValue(TIFF* tif, std::uint16_t tag, std::uint16_t& value)
{
  const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
  if (field == nullptr || TIFFFieldPassCount(field) != 0)
    return false;
  return TIFFGetField(tif, tag, &value) == 1;
}

}  // namespace

std::string IgnoredDecodingTag(TIFF* tif, const TiffDirectoryEntries& entries, int page)
{
  std::uint64_t samples = 1;
  entries.Number(TIFFTAG_SAMPLESPERPIXEL, samples);
  for (const DecodingTag& d : kDecodingTags) {
    std::uint64_t count = 0;
    if (!entries.Count(d.tag, count))
      continue;
    std::ostringstream why;
    why << "page " << page << " stores " << d.name;
    std::uint64_t stored = 0;
    if (count != 1 && !(d.perSample && count == samples)) {
      why << " as " << count << " values, which libtiff ignored";
      return why.str();
    }
    if (!entries.FirstNumber(d.tag, stored)) {
      why << " in a form libtiff ignored";
      return why.str();
    }
    std::uint16_t used = d.fallback;
    const bool held = LibtiffValue(tif, d.tag, used);
    if (!held && d.fallback == 0) {
      why << " as " << stored << ", which libtiff ignored";
      return why.str();
    }
    if (stored != used) {
      why << " as " << stored << ", but libtiff decodes it with " << used;
      return why.str();
    }
  }
  return "";
}

std::string DisputedLayoutTag(const TiffDirectoryEntries& entries, int page)
{
  std::uint64_t value = 0;
  std::ostringstream why;
  if (entries.FirstNumber(TIFFTAG_FILLORDER, value) && value == FILLORDER_LSB2MSB)
    why << "page " << page << " stores its bits in reversed order within each byte (FillOrder 2), "
           "which readers take differently; save it with FillOrder 1";
  else if (entries.Count(TIFFTAG_IMAGEDEPTH, value) &&
           !(entries.Number(TIFFTAG_IMAGEDEPTH, value) && value == 1))
    why << "page " << page << " stores an ImageDepth other than 1: it is a volume, not one slice";
  return why.str();
}

std::string ReplacedByteCountsReason(const TiffDecodeWatch& watch, int page)
{
  return "libtiff replaced the strip byte counts of page " + std::to_string(page) +
         " with its own estimate (" + watch.ReplacedByteCounts() + ")";
}
