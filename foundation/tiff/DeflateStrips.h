#ifndef FOUNDATION_DEFLATESTRIPS_H
#define FOUNDATION_DEFLATESTRIPS_H

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// libtiff 4.5 inflates a whole Deflate strip with libdeflate into exactly the
// bytes its rows need and passes over libdeflate's "insufficient space" and
// an unchecked rest of the stream: a page's last strip that holds all
// RowsPerStrip rows (valid, and common) comes out wrong when it is a stored
// block, and damage past the bytes asked for is never seen. This follows
// every Deflate strip to the end of its stream: the stream must end with a
// matching Adler-32 checksum, hold at least the bytes of the rows the strip
// covers and at most those of RowsPerStrip rows.
//
// A strip is inflated whole by libdeflate into a buffer of its rows and a
// fixed margin; a stream longer than that (a padded strip's rest), and a
// strip whose rows or bytes exceed a fixed bound, is followed by zlib's
// streaming inflate in fixed pieces and counted. The memory taken is thus at
// most the rows of a page, and a fixed amount, a thread; never what
// RowsPerStrip, a page's size or a strip's byte count claim.
//
// The strips are gathered while the pages are walked and verified in
// batches of a bounded number of strips, each batch on OpenMP threads,
// each strip read with pread from the file's descriptor. Running out of
// memory throws std::bad_alloc.
class DeflateStrips
{
public:
  // Gathers the strips of the current page of `tif` (page `page`, counted
  // from 1; a Deflate page in strips, its strip lists as long as its rows
  // need and its strips inside the file), verifying a batch once it is full.
  // The reason of the first fault found so far, of this page or an earlier
  // one, or "".
  std::string AddCurrentPage(TIFF* tif, int page);

  struct Fault
  {
    int page = 0;        // counted from 1; 0: none
    std::string reason;  // as "page 2 is damaged: strip 3 does not decode (libdeflate: ...)"
  };
  // Verifies every strip gathered and not yet verified; the first fault in
  // the order of pages and strips among all gathered so far.
  Fault Verify();
  // Verify after a page walk that stopped at page `walkFaultPage` for a
  // fault of its own (0: the walk found none): the Deflate data rules are
  // the last of the rules both readers share, so a Deflate fault of a page
  // no later than that one comes first. Its reason, or "".
  std::string FaultBefore(int walkFaultPage);

  // Whether a strip of page `page` holds rows past the page's end, known
  // after Verify: libtiff's libdeflate path must not decode that page.
  bool HoldsRowsPastPage(int page) const;

private:
  struct Strip
  {
    int fd = -1;
    int page = 0;
    std::uint32_t strip = 0;  // from 0
    std::uint64_t offset = 0, bytes = 0;
    std::uint32_t rows = 0;         // rows of the page the strip covers
    std::uint64_t needed = 0;       // their bytes
    std::uint64_t fullBytes = 0;    // bytes of RowsPerStrip rows
    std::uint32_t rowsPerStrip = 0; // as stored
    // Outcome.
    int readError = 0;
    bool outOfMemory = false;
    bool cannotHold = false;  // its bytes cannot inflate to its rows
    bool damaged = false;     // bad data or Adler-32 checksum
    bool pastFullBytes = false;
    std::uint64_t inflated = 0;
  };
  class Inflater;
  std::string Reason(const Strip& s) const;

  std::vector<Strip> strips_;  // gathered, not yet verified
  Fault first_;
  std::vector<int> pagesWithRowsPastTheEnd_;
};

#endif
