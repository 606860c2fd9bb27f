/*
 * Reads one page directory's raw entries straight from the file descriptor with pread, decoding
 * counts, types and values in the file's byte order and in classic or BigTIFF widths. The
 * constructor reads the entry count, then the entry block, then the next-page pointer, and leaves
 * entries_ empty when the count exceeds kMostEntries or either of the first two reads fails.
 * Lookups scan entries_ for the first entry of a tag, and values too wide for an entry's field are
 * fetched from the offset that field holds. The first errno of a failed read is kept in
 * readError_, while an early end of file leaves it 0.
 */
#include "foundation/tiff/TiffDirectoryEntries.h"

#include <cstring>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// libtiff refuses a directory of more entries as no directory at all.
const std::uint64_t kMostEntries = 4096;

// The longest text value read to look for its end.
const std::uint64_t kLongestText = std::uint64_t(1) << 24;

// Reads `bytes` bytes at `offset`; false when the file ends before or the
// read fails (then `error` holds errno).
bool ReadAt(int fd, std::uint64_t offset, unsigned char* to, std::size_t bytes, int& error)
{
  error = 0;
  while (bytes > 0) {
    // An offset past INT64_MAX cannot be passed to pread as an off_t; it is treated as the file
    // ending, with error left 0.
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
      return false;
    const ssize_t got = ::pread(fd, to, bytes, static_cast<off_t>(offset));
    // An interrupted read is retried at the same offset.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      error = errno;
    // A return of 0 is the end of the file: false with error still 0, so the caller tells a short
    // file from a disk failure.
    if (got <= 0)
      return false;
    to += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
}

// Bytes of one value of an integer type; 0 for the other types.
int IntegerBytes(std::uint64_t type)
{
  switch (type) {
  case TIFF_BYTE:
  case TIFF_SBYTE:
    return 1;
  case TIFF_SHORT:
  case TIFF_SSHORT:
    return 2;
  case TIFF_LONG:
  case TIFF_SLONG:
  case TIFF_IFD:
    return 4;
  case TIFF_LONG8:
  case TIFF_SLONG8:
  case TIFF_IFD8:
    return 8;
  default:
    return 0;
  }
}

bool IsSigned(std::uint64_t type)
{
  return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
}

}  // namespace

TiffDirectoryEntries::TiffDirectoryEntries(TIFF* tif, std::uint64_t offset)
    : fd_(TIFFFileno(tif)), bigEndian_(TIFFIsBigEndian(tif) != 0)
{
  const bool big = TIFFIsBigTIFF(tif) != 0;
  countBytes_ = big ? 8 : 2;
  entryBytes_ = big ? 20 : 12;
  offsetBytes_ = big ? 8 : 4;
  unsigned char field[8];
  // field holds 8 bytes, enough for the widest count or offset of either format.
  if (!ReadAt(fd_, offset, field, countBytes_, readError_))
    return;
  const std::uint64_t count = Unsigned(field, countBytes_);
  // A count too large leaves no entries and nextPage_ at 0.
  if (count > kMostEntries)
    return;
  // For example, 10 classic entries take 120 bytes, so the next-page pointer is read at offset + 2
  // + 120.
  std::vector<unsigned char> entries(count * entryBytes_);
  const std::uint64_t next = offset + countBytes_ + entries.size();
  if (!ReadAt(fd_, offset + countBytes_, entries.data(), entries.size(), readError_))
    return;
  entries_.swap(entries);
  // A failed read here leaves nextPage_ at 0 but can still set readError_, though the entries were
  // read.
  if (ReadAt(fd_, next, field, offsetBytes_, readError_))
    nextPage_ = Unsigned(field, offsetBytes_);
}

std::uint64_t TiffDirectoryEntries::Unsigned(const unsigned char* at, int bytes) const
{
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = value << 8 | at[bigEndian_ ? i : bytes - 1 - i];
  return value;
}

const unsigned char* TiffDirectoryEntries::Find(std::uint16_t tag) const
{
  // The tag is an entry's first 2 bytes; returning the first match makes later entries of the same
  // tag invisible.
  for (std::size_t at = 0; at < entries_.size(); at += entryBytes_)
    if (Unsigned(&entries_[at], 2) == tag)
      return &entries_[at];
  return nullptr;
}

bool TiffDirectoryEntries::Count(std::uint16_t tag, std::uint64_t& count) const
{
  const unsigned char* entry = Find(tag);
  if (entry == nullptr)
    return false;
  // The count follows the 2-byte tag and 2-byte type, and is as wide as an offset: 4 bytes in
  // classic TIFF, 8 in BigTIFF.
  count = Unsigned(entry + 4, offsetBytes_);
  return true;
}

void TiffDirectoryEntries::RememberReadError(int error) const
{
  // Only the first errno is kept; readError_ is mutable so const lookups can record it.
  if (readError_ == 0)
    readError_ = error;
}

bool TiffDirectoryEntries::Number(std::uint16_t tag, std::uint64_t& value) const
{
  std::uint64_t count = 0;
  return Count(tag, count) && count == 1 && FirstNumber(tag, value);
}

bool TiffDirectoryEntries::FirstNumber(std::uint16_t tag, std::uint64_t& value) const
{
  const unsigned char* entry = Find(tag);
  if (entry == nullptr)
    return false;
  const std::uint64_t type = Unsigned(entry + 2, 2);
  const int bytes = IntegerBytes(type);
  const std::uint64_t count = Unsigned(entry + 4, offsetBytes_);
  if (bytes == 0 || count == 0)
    return false;
  // Values wider in all than the entry's field are stored where the field
  // points.
  const unsigned char* field = entry + 4 + offsetBytes_;
  unsigned char stored[8];
  // The values fit inline when count × bytes ≤ the field width: in classic TIFF, 2 SHORTs fit in 4
  // bytes, but 3 are read from where the field points, and only the first value's bytes are read.
  if (count > static_cast<std::uint64_t>(offsetBytes_ / bytes)) {
    int error = 0;
    if (!ReadAt(fd_, Unsigned(field, offsetBytes_), stored, bytes, error)) {
      RememberReadError(error);
      return false;
    }
    field = stored;
  }
  value = Unsigned(field, bytes);
  // A signed value whose top bit is set is negative and is refused.
  if (IsSigned(type) && (value >> (8 * bytes - 1)) != 0)
    return false;
  return true;
}

std::vector<std::uint16_t> TiffDirectoryEntries::UnendedTextTags() const
{
  std::vector<std::uint16_t> tags;
  for (std::size_t at = 0; at < entries_.size(); at += entryBytes_) {
    const unsigned char* entry = &entries_[at];
    const auto tag = static_cast<std::uint16_t>(Unsigned(entry, 2));
    // Non-text entries and every entry but the first of its tag are skipped.
    if (Unsigned(entry + 2, 2) != TIFF_ASCII || Find(tag) != entry)
      continue;
    const std::uint64_t count = Unsigned(entry + 4, offsetBytes_);
    const unsigned char* field = entry + 4 + offsetBytes_;
    // The inline part: at most offsetBytes_ bytes of the field, fewer when the count is smaller.
    std::vector<unsigned char> text(field, field + std::min<std::uint64_t>(count, offsetBytes_));
    if (count > static_cast<std::uint64_t>(offsetBytes_)) {
      // A text longer than kLongestText is left out rather than reported.
      if (count > kLongestText)
        continue;
      text.resize(count);
      int error = 0;
      if (!ReadAt(fd_, Unsigned(field, offsetBytes_), text.data(), text.size(), error)) {
        RememberReadError(error);
        continue;
      }
    }
    // A value with no NUL anywhere in its count bytes is unended.
    if (std::find(text.begin(), text.end(), 0) == text.end())
      tags.push_back(tag);
  }
  return tags;
}

std::string PageReadFault(int page, int error)
{
  return "page " + std::to_string(page) + " cannot be read (" + std::strerror(error) + ")";
}
