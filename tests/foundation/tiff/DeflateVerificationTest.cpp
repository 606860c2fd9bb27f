// The rules of storage both stack readers share, on Deflate strips: every
// strip followed to the end of its stream, which holds its rows and at most
// RowsPerStrip rows, in memory bounded by the page's rows; walked as the
// programs walk a stack, on one thread and on three.
#include <gtest/gtest.h>
#include <malloc.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "HandLaidStack.h"
#include "TiffPageRows.h"
#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/DeflateStrips.h"
#include "foundation/tiff/PageStorageFault.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffHandle.h"

namespace {

// The first fault, walking the pages as the readers do on `threads`
// threads: the Deflate strips verified in batches during the walk and the
// rest after it; "" if none.
std::string FirstStorageFault(const std::string& path, int threads)
{
  omp_set_num_threads(threads);
  TiffDecodeWatch watch(false);
  TiffHandle file(watch.Open(path.c_str(), "rc"));
  if (!file)
    return "cannot open: " + watch.Error();
  DeflateStrips deflate;
  std::string why;
  int page = 1;
  for (;; ++page) {
    why = PageStorageFault(file.get(), watch, page, StackReaderWording::Filter, &deflate);
    if (!why.empty() || !TIFFReadDirectory(file.get()))
      break;
  }
  const std::string deflateFault = deflate.FaultBefore(why.empty() ? 0 : page);
  return deflateFault.empty() ? why : deflateFault;
}

// libtiff's own decode of every page, as the readers then take it with the
// zlib path: true when it gives the stack's voxels.
bool LibtiffReadsVoxels(const std::string& path, const std::vector<TiffPage>& pages)
{
  TiffHandle file(path.c_str(), "r");
  if (!file)
    return false;
  std::vector<unsigned char> got;
  do {
    TIFFSetField(file.get(), TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    std::vector<unsigned char> row(pages.front().width);
    for (std::uint32_t y = 0; y < pages.front().height; ++y) {
      if (TIFFReadScanline(file.get(), row.data(), y, 0) < 0)
        return false;
      got.insert(got.end(), row.begin(), row.end());
    }
  } while (TIFFReadDirectory(file.get()));
  return got == StackBytes(pages);
}

// `count` small Deflate pages, each changed.
std::vector<TiffPage> DeflatePages(std::uint32_t count,
                                   const std::function<void(TiffPage&)>& change)
{
  TiffPage page = SmallDeflatePage();
  change(page);
  return std::vector<TiffPage>(count, page);
}

struct DeflateCase
{
  const char* what;
  std::vector<TiffPage> pages;
  // Changes bytes of the written file, given every strip's place.
  std::function<void(std::vector<unsigned char>&, const std::vector<StripPlace>&)> damage;
  const char* fault;  // "": accepted
};

TEST(DeflateVerification, StripsInflateToTheEndOfTheirStreamInWholeRowsPerStripFaultMended)
{
  // libtiff's libdeflate path took a padded last strip in stored blocks as
  // "insufficient space" and left its voxels unwritten, and passed over
  // damage past the bytes it was asked for.
  auto intact = [](std::vector<unsigned char>&, const std::vector<StripPlace>&) {};
  // Flips the bits of `mask` in byte `at` of page 2's last strip, counted
  // from its end when negative.
  auto flip = [](long at, unsigned char mask) {
    return [=](std::vector<unsigned char>& b, const std::vector<StripPlace>& places) {
      const StripPlace* last = nullptr;
      for (const StripPlace& p : places)
        if (p.page == 1)
          last = &p;
      b[at < 0 ? last->offset + last->bytes + at : last->offset + at] ^= mask;
    };
  };
  // Strips of 20000 rows: a page's padding passes the room libdeflate is
  // given past its rows, and is followed by zlib.
  auto longPadding = [](std::uint32_t extraRows) {
    return DeflatePages(3, [=](TiffPage& p) {
      p.rowsPerStrip = 20000;
      p.handLaid.level = 6;
      p.handLaid.extraRows = extraRows;
    });
  };
  // Gives the first block of page 2's last strip the reserved block type 3.
  auto reservedBlockType = [](std::vector<unsigned char>& b,
                              const std::vector<StripPlace>& places) {
    for (const StripPlace& p : places)
      if (p.page == 1 && p.strip == 1)
        b[p.offset + 2] |= 0x06;
  };
  const std::vector<TiffPage> huffman = DeflatePages(3, [](TiffPage& p) { p.handLaid.level = 6; });
  const std::vector<DeflateCase> cases = {
      {"a last strip of 8 whole rows in stored blocks", SmallDeflateStack(), intact, ""},
      {"a last strip of 8 whole rows in Huffman blocks", huffman, intact, ""},
      {"a last strip of the page's rows only",
       DeflatePages(3, [](TiffPage& p) { p.handLaid.padLastStrip = false; }), intact, ""},
      {"one strip a page, padded", DeflatePages(3, [](TiffPage& p) { p.rowsPerStrip = 16; }),
       intact, ""},
      {"the Adler-32 checksum changed", SmallDeflateStack(), flip(-1, 0x01),
       "page 2 is damaged: strip 2 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"the block header changed", huffman, reservedBlockType,
       "page 2 is damaged: strip 2 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"a stream holding a row more than the strip",
       DeflatePages(3, [](TiffPage& p) { p.handLaid.extraRows = 1; }), intact,
       "page 1 is damaged: strip 2 does not decode (libdeflate: its stream holds more than the "
       "160 bytes of 8 rows)"},
      {"a stream ending a row early",
       DeflatePages(3, [](TiffPage& p) { p.handLaid.missingRows = 1; }), intact,
       "page 1 is damaged: strip 1 does not decode (libdeflate: its stream ends after 140 bytes, "
       "its 8 rows need 160)"},
      {"a padding of 19985 rows", longPadding(0), intact, ""},
      {"a padding of a row more than the strip", longPadding(1), intact,
       "page 1 is damaged: strip 1 does not decode (libdeflate: its stream holds more than the "
       "400000 bytes of 20000 rows)"},
      {"the Adler-32 checksum after a long padding changed", longPadding(0), flip(-1, 0x01),
       "page 2 is damaged: strip 1 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"the Adler-32 checksum of the last of 5000 strips of page 2 changed",
       DeflatePages(2, [](TiffPage& p) {
         p.height = 5000;
         p.rowsPerStrip = 1;
       }),
       flip(-1, 0x01),
       "page 2 is damaged: strip 5000 does not decode (libdeflate: bad data or Adler-32 "
       "checksum)"},
  };
  ScratchFolder dir;
  for (const DeflateCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StripPlace> places;
    std::vector<unsigned char> bytes = HandLaidStackBytes(c.pages, places);
    c.damage(bytes, places);
    const std::string path = (dir / "deflate.tif");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    for (const int threads : {1, 3})
      EXPECT_EQ(FirstStorageFault(path, threads), c.fault) << threads << " threads";
    if (std::string(c.fault).empty()) {
      EXPECT_TRUE(LibtiffReadsVoxels(path, c.pages));
    }
  }
}

// A stack as a function of its file's bytes.
struct MemoryCase
{
  const char* what;
  std::function<std::vector<unsigned char>()> bytes;
  const char* fault;  // "": accepted
};

std::function<std::vector<unsigned char>()> StackOf(const std::vector<TiffPage>& pages)
{
  return [pages] {
    std::vector<StripPlace> places;
    return HandLaidStackBytes(pages, places);
  };
}

TEST(DeflateVerification, MemoryFollowsThePagesNotWhatTheirStripsClaimFaultMended)
{
  // The check reserved a buffer of RowsPerStrip rows (at most 1032 times the
  // strip's bytes) a thread, and some 100 bytes for every strip of the stack
  // before it verified any: gigabytes for valid pages without a
  // RowsPerStrip entry, for pages claiming a large size and for many pages
  // pointing at one long strip list.
  SKIP_UNDER_ADDRESS_SANITIZER("the check is run under a capped address space");
  // A fresh process for each case: OpenMP's threads do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<MemoryCase> cases = {
      {"four noisy 1024 x 1024 pages of one strip without RowsPerStrip",
       StackOf(DeflatePages(4, [](TiffPage& p) {
         p.width = p.height = p.rowsPerStrip = 1024;
         p.handLaid.rowsPerStripEntry = false;
         p.handLaid.padLastStrip = false;
         p.fill = TiffVoxels::Noise;
       })),
       ""},
      {"a page's last strip padded with 128 MB of rows",
       StackOf(DeflatePages(1, [](TiffPage& p) {
         p.width = 128;
         p.rowsPerStrip = 1 << 20;
         p.handLaid.level = 6;
       })),
       ""},
      {"pages claiming 16384 x 16384 voxels, their strips holding 16 noisy rows",
       StackOf(DeflatePages(2, [](TiffPage& p) {
         p.width = p.height = p.rowsPerStrip = 16384;
         p.handLaid.padLastStrip = false;
         p.handLaid.missingRows = 16384 - 16;
         p.fill = TiffVoxels::Noise;
       })),
       "page 1 is damaged: strip 1 does not decode (libdeflate: its stream ends after 262144 "
       "bytes, its 16384 rows need 268435456)"},
      {"16 pages of one row a strip pointing at one list of 65536 strips",
       [] { return SharedStripListStackBytes(16, 65536); }, ""},
  };
  ScratchFolder dir;
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          // One heap for every thread, large blocks from the system: each
          // block is counted against the cap. The stack is written by the
          // child, which then removes its own scratch folder.
          mallopt(M_ARENA_MAX, 1);
          mallopt(M_MMAP_THRESHOLD, 1 << 20);
          const std::string path = dir / "stack.tif";
          std::vector<StripPlace> places;
          // The check's threads are started on a small stack before the cap.
          bool same = WriteFileBytes(path, HandLaidStackBytes(SmallDeflateStack(), places)) &&
                      FirstStorageFault(path, 3).empty() && WriteFileBytes(path, c.bytes());
          LimitAddressSpaceToCurrentPlus(64L << 20);
          const std::string fault = FirstStorageFault(path, 3);
          std::cerr << "the fault: \"" << fault << "\"" << std::endl;
          same = same && fault == c.fault;
          std::filesystem::remove_all(dir.Path());
          std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
