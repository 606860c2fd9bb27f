// The rules of storage both stack readers share, on Deflate strips: every
// strip inflated with libdeflate to the end of its stream, into a buffer of
// RowsPerStrip rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/PageStorageFault.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffHandle.h"
#include "tiff/DeflateStripStack.h"

namespace {

// The first page's fault, walking the pages as the readers do; "" if none.
std::string FirstStorageFault(const std::string& path)
{
  TiffDecodeWatch watch(false);
  TiffHandle file(watch.Open(path.c_str(), "rc"));
  if (!file)
    return "cannot open: " + watch.Error();
  for (int page = 1;; ++page) {
    const std::string why =
        PageStorageFault(file.get(), watch, page, StackReaderWording::Filter);
    if (!why.empty() || !TIFFReadDirectory(file.get()))
      return why;
  }
}

// libtiff's own decode of every page, as the readers then take it with the
// zlib path: true when it gives the stack's voxels.
bool LibtiffReadsVoxels(const std::string& path, const DeflateStripStack& s)
{
  TiffHandle file(path.c_str(), "r");
  if (!file)
    return false;
  std::vector<unsigned char> got;
  do {
    TIFFSetField(file.get(), TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    std::vector<unsigned char> row(s.width);
    for (std::uint32_t y = 0; y < s.height; ++y) {
      if (TIFFReadScanline(file.get(), row.data(), y, 0) < 0)
        return false;
      got.insert(got.end(), row.begin(), row.end());
    }
  } while (TIFFReadDirectory(file.get()));
  return got == s.Voxels();
}

struct DeflateCase
{
  const char* what;
  std::function<void(DeflateStripStack&)> change;
  // Changes bytes of the written file, given every strip's place.
  std::function<void(std::vector<unsigned char>&, const std::vector<DeflateStripPlace>&)> damage;
  const char* fault;  // "": accepted
};

TEST(DeflateVerification, StripsInflateToTheEndOfTheirStreamInWholeRowsPerStripFaultMended)
{
  // libtiff's libdeflate path took a padded last strip in stored blocks as
  // "insufficient space" and left its voxels unwritten, and passed over
  // damage past the bytes it was asked for.
  auto none = [](DeflateStripStack&) {};
  auto intact = [](std::vector<unsigned char>&, const std::vector<DeflateStripPlace>&) {};
  // Flips the bits of `mask` in byte `at` of page 2's last strip, counted
  // from its end when negative.
  auto flip = [](long at, unsigned char mask) {
    return [=](std::vector<unsigned char>& b, const std::vector<DeflateStripPlace>& places) {
      for (const DeflateStripPlace& p : places)
        if (p.page == 1 && p.strip == 1)
          b[at < 0 ? p.offset + p.bytes + at : p.offset + at] ^= mask;
    };
  };
  // Gives the first block of page 2's last strip the reserved block type 3.
  auto reservedBlockType = [](std::vector<unsigned char>& b,
                              const std::vector<DeflateStripPlace>& places) {
    for (const DeflateStripPlace& p : places)
      if (p.page == 1 && p.strip == 1)
        b[p.offset + 2] |= 0x06;
  };
  const std::vector<DeflateCase> cases = {
      {"a last strip of 8 whole rows in stored blocks", none, intact, ""},
      {"a last strip of 8 whole rows in Huffman blocks", [](DeflateStripStack& s) { s.level = 6; },
       intact, ""},
      {"a last strip of the page's rows only", [](DeflateStripStack& s) { s.padLastStrip = false; },
       intact, ""},
      {"one strip a page, padded", [](DeflateStripStack& s) { s.rowsPerStrip = 16; }, intact, ""},
      {"the Adler-32 checksum changed", none, flip(-1, 0x01),
       "page 2 is damaged: strip 2 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"the block header changed", [](DeflateStripStack& s) { s.level = 6; }, reservedBlockType,
       "page 2 is damaged: strip 2 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"a stream holding a row more than the strip",
       [](DeflateStripStack& s) { s.extraRows = 1; }, intact,
       "page 1 is damaged: strip 2 does not decode (libdeflate: its stream holds more than the "
       "160 bytes of 8 rows)"},
      {"a stream ending a row early", [](DeflateStripStack& s) { s.missingRows = 1; }, intact,
       "page 1 is damaged: strip 1 does not decode (libdeflate: its stream ends after 140 bytes, "
       "its 8 rows need 160)"},
  };
  ScratchFolder dir;
  for (const DeflateCase& c : cases) {
    SCOPED_TRACE(c.what);
    DeflateStripStack s;
    c.change(s);
    std::vector<DeflateStripPlace> places;
    std::vector<unsigned char> bytes = DeflateStripStackBytes(s, places);
    c.damage(bytes, places);
    const std::string path = (dir / "deflate.tif");
    ASSERT_TRUE(WriteBytes(path, bytes));
    EXPECT_EQ(FirstStorageFault(path), c.fault);
    if (std::string(c.fault).empty())
      EXPECT_TRUE(LibtiffReadsVoxels(path, s));
  }
}

}  // namespace
