#ifndef FOUNDATION_TIFFDIRECTORYENTRIES_H
#define FOUNDATION_TIFFDIRECTORYENTRIES_H

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// The entries of one page directory as the file stores them, for what
// libtiff does not hand out as stored: the length of a strip list (it pads a
// short one and cuts a long one), the old form of the subfile type (it drops
// it), the pointer to a further page (it ends a looping chain as if the chain
// ended there), a tag of a wrong count or value (it ignores it). Read from the file `tif` has open, in its byte order and
// field widths (classic TIFF or BigTIFF). As in libtiff, the first entry of a
// tag counts; later entries of the same tag are ignored.
// The refusal of page `page` (counted from 1) whose directory, a value it
// points to or its data the disk failed to deliver (errno `error`), as
// "page 2 cannot be read (Input/output error)".
std::string PageReadFault(int page, int error);

class TiffDirectoryEntries
{
public:
  // Reads the directory at `offset`; one that cannot be read has no entries
  // and points to no further page.
  TiffDirectoryEntries(TIFF* tif, std::uint64_t offset);

  // The count of the first entry of `tag`; false when there is none.
  bool Count(std::uint16_t tag, std::uint64_t& count) const;
  // The value of the first entry of `tag` when it holds one non-negative
  // integer, of any integer type; false otherwise.
  bool Number(std::uint16_t tag, std::uint64_t& value) const;
  // The first value of the first entry of `tag` when it holds at least one
  // non-negative integer, of any integer type; false otherwise.
  bool FirstNumber(std::uint16_t tag, std::uint64_t& value) const;
  // The tags of text (ASCII) entries whose stored value holds no NUL byte;
  // a value the file does not hold in full is left out.
  std::vector<std::uint16_t> UnendedTextTags() const;
  // The offset of the next page's directory; 0 at the end of the chain.
  std::uint64_t NextPage() const { return nextPage_; }
  // errno of the first failed read of the directory or of a value it points
  // to (the disk, not the file's contents); 0 when all was read or the file
  // merely ends early.
  int ReadError() const { return readError_; }

private:
  // The first entry of `tag` in entries_, or nullptr.
  const unsigned char* Find(std::uint16_t tag) const;
  // An unsigned number of `bytes` bytes at `at`, in the file's byte order.
  std::uint64_t Unsigned(const unsigned char* at, int bytes) const;
  // Keeps the first errno of a failed read (0: the file merely ended).
  void RememberReadError(int error) const;

  int fd_;
  bool bigEndian_;
  int countBytes_, entryBytes_, offsetBytes_;
  std::vector<unsigned char> entries_;
  std::uint64_t nextPage_ = 0;
  mutable int readError_ = 0;
};

#endif
