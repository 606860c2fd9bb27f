#ifndef FOUNDATION_DEFLATESTRIPCHECK_H
#define FOUNDATION_DEFLATESTRIPCHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// libtiff 4.5 inflates a whole Deflate strip with libdeflate into exactly the
// bytes its rows need and passes over libdeflate's "insufficient space" and
// an unchecked rest of the stream: a page's last strip that holds all
// RowsPerStrip rows (valid, and common) comes out wrong when it is a stored
// block, and damage past the bytes asked for is never seen. This inflates
// every Deflate strip with libdeflate to the end of its stream into a buffer
// of RowsPerStrip rows: the stream must end there with a matching Adler-32
// checksum and hold at least the bytes of the rows the strip covers.
//
// The strips of a stack's pages are gathered while its pages are walked and
// inflated together, on OpenMP threads (one parallel region a stack), each
// read with pread from the file's descriptor.
class DeflateStrips
{
public:
  // Gathers the strips of the current page of `tif` (page `page`, counted
  // from 1; a Deflate page in strips, its strip lists as long as its rows
  // need and its strips inside the file).
  void AddCurrentPage(TIFF* tif, int page);

  struct Fault
  {
    int page = 0;        // counted from 1; 0: none
    std::string reason;  // as "page 2 is damaged: strip 3 does not decode (libdeflate: ...)"
  };
  // Inflates every strip gathered and not yet inflated; the first fault in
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
    int result = 0;  // libdeflate's
    std::uint64_t inflated = 0;
    bool cannotHold = false;
  };
  std::string Reason(const Strip& s) const;

  std::vector<Strip> strips_;
  std::size_t verified_ = 0;
  Fault first_;
  std::vector<int> pagesWithRowsPastTheEnd_;
};

#endif
