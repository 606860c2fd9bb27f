/*
 * Loads a whole TIFF file into memory and walks its chain of directories once, in the constructor,
 * to record each page's directory offset. Callers then patch entries, values and next-page fields
 * in place before Save writes the bytes out. Every multi-byte field is read and written through
 * Get and Put, which follow the byte order taken from the header. The field widths switch to
 * BigTIFF sizes when the header asks for them. Lookups by page and tag go through Entry, and each
 * failure goes to Fail, which keeps only the first message; a later edit that finds nothing does
 * nothing, so Save is where a caller learns whether every edit took effect.
 */
#include "TiffFileEdit.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <tiffio.h>

namespace
{
// Bytes of one value of a TIFF type (the integer types and the rest the
// tests use).
int TypeBytes(std::uint16_t type)
{
  // Types not listed here fall to the default of 4 bytes, among them LONG, SLONG, FLOAT and IFD.
  switch (type)
  {
  case TIFF_BYTE:
  case TIFF_SBYTE:
  case TIFF_ASCII:
  case TIFF_UNDEFINED:
    return 1;
  case TIFF_SHORT:
  case TIFF_SSHORT:
    return 2;
  case TIFF_LONG8:
  case TIFF_SLONG8:
  case TIFF_IFD8:
  case TIFF_DOUBLE:
  // A RATIONAL or SRATIONAL value is two 4-byte numbers, so one value takes 8 bytes.
  case TIFF_RATIONAL:
  case TIFF_SRATIONAL:
    return 8;
  default:
    return 4;
  }
}
} // namespace

TiffFileEdit::TiffFileEdit(const std::string& path) : path_(path)
{
  // A file that cannot be opened reads as empty and so fails the size check below.
  std::ifstream in(path, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Bytes 0 and 1 must both be 'I' (little-endian) or both 'M' (big-endian), and a classic header
  // needs 8 bytes for the order, the version and the first directory offset.
  if (bytes_.size() < 8 || bytes_[0] != bytes_[1] || (bytes_[0] != 'I' && bytes_[0] != 'M'))
  {
    Fail(path + " is no TIFF file");
    return;
  }
  bigEndian_ = bytes_[0] == 'M';
  // This read already depends on bigEndian_, so the order must be set first. Version 43 marks
  // BigTIFF, whose header is 16 bytes with the first directory offset at byte 8.
  const bool big = Get(2, 2) == 43;
  if (big && bytes_.size() < 16)
  {
    Fail(path + " is cut in its header");
    return;
  }
  if (big)
  {
    countBytes_ = 8;
    entryBytes_ = 20;
    offsetBytes_ = 8;
  }
  // Follows the next-page fields from the first directory until one holds 0.
  for (std::uint64_t at = Get(big ? 8 : 4, offsetBytes_); at != 0;)
  {
    // A count field past the end of the file stops the walk. So does passing 4096 pages, which is
    // how a chain that loops back on itself ends.
    if (at + countBytes_ > bytes_.size() || pages_.size() > 4096)
    {
      Fail("the page chain of " + path + " is broken or loops");
      return;
    }
    // `next` is the offset of the next-page field, just past the entries. For example, a classic
    // directory at 8 with 10 entries gives 8 + 2 + 12 * 10 = 130.
    const std::uint64_t next = at + countBytes_ + entryBytes_ * Get(at, countBytes_);
    if (next + offsetBytes_ > bytes_.size())
    {
      Fail("a page of " + path + " is cut");
      return;
    }
    // A page is recorded only after its whole directory and next-page field lie inside the file.
    pages_.push_back(at);
    at = Get(next, offsetBytes_);
  }
}

// Reads `bytes` bytes at `at` as one unsigned number in the file's order: 0x12 0x34 reads as
// 0x1234 big-endian and 0x3412 little-endian. The caller must keep at + bytes within the file.
std::uint64_t TiffFileEdit::Get(std::size_t at, int bytes) const
{
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = value << 8 | bytes_[at + (bigEndian_ ? i : bytes - 1 - i)];
  return value;
}

// The inverse of Get: byte i of the value, counted from the least significant, goes to place
// bytes-1-i big-endian and to place i little-endian. Bytes of the value above `bytes` are dropped.
void TiffFileEdit::Put(std::size_t at, std::uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    bytes_[at + (bigEndian_ ? bytes - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
}

// Keeping only the first failure makes Save report the cause and not the errors that follow from
// it.
void TiffFileEdit::Fail(const std::string& why)
{
  if (error_.empty())
    error_ = why;
}

// Scans the page's entries in file order. 0 means "none": an entry starts at least 2 bytes past a
// directory offset, and a directory offset is never 0 because the walk stops there.
std::size_t TiffFileEdit::Entry(int page, std::uint16_t tag, int occurrence)
{
  if (page < 1 || static_cast<std::size_t>(page) > pages_.size())
  {
    Fail(path_ + " has no page " + std::to_string(page));
    return 0;
  }
  const std::size_t directory = pages_[page - 1];
  for (std::uint64_t e = 0; e < Get(directory, countBytes_); ++e)
  {
    const std::size_t entry = directory + countBytes_ + entryBytes_ * e;
    // `occurrence` counts down only on matches, so occurrence 1 skips the first match and returns
    // the second.
    if (Get(entry, 2) == tag && occurrence-- == 0)
      return entry;
  }
  Fail("page " + std::to_string(page) + " of " + path_ + " lacks an entry of tag " +
       std::to_string(tag));
  return 0;
}

// Type 0 stands for "no such entry".
std::uint16_t TiffFileEdit::Type(int page, std::uint16_t tag, int occurrence)
{
  const std::size_t entry = Entry(page, tag, occurrence);
  return entry == 0 ? 0 : static_cast<std::uint16_t>(Get(entry + 2, 2));
}

std::uint64_t TiffFileEdit::Count(int page, std::uint16_t tag, int occurrence)
{
  const std::size_t entry = Entry(page, tag, occurrence);
  // The count follows the 2-byte tag and the 2-byte type and is as wide as an offset: 4 bytes
  // classic, 8 bytes BigTIFF.
  return entry == 0 ? 0 : Get(entry + 4, offsetBytes_);
}

void TiffFileEdit::SetCount(int page, std::uint16_t tag, std::uint64_t count, int occurrence)
{
  if (const std::size_t entry = Entry(page, tag, occurrence))
    Put(entry + 4, count, offsetBytes_);
}

// Rewrites the type, sets the count to 1 and zeroes the whole value field first, so no bytes of an
// old value or offset remain beside a shorter new value.
void TiffFileEdit::SetValue(int page, std::uint16_t tag, std::uint16_t type, std::uint64_t value,
                            int occurrence)
{
  const std::size_t entry = Entry(page, tag, occurrence);
  if (entry == 0)
    return;
  const int bytes = TypeBytes(type);
  const std::size_t field = entry + 4 + offsetBytes_;
  Put(entry + 2, type, 2);
  Put(entry + 4, 1, offsetBytes_);
  Put(field, 0, offsetBytes_);
  // A value that fits the field is stored in place. For example, an 8-byte DOUBLE fits only in
  // BigTIFF and is appended in classic TIFF.
  if (bytes <= offsetBytes_)
  {
    Put(field, value, bytes);
    return;
  }
  // The old file size is the offset of the bytes appended next, and the file grows by `bytes`.
  Put(field, bytes_.size(), offsetBytes_);
  bytes_.resize(bytes_.size() + bytes);
  Put(bytes_.size() - bytes, value, bytes);
}

// The entry keeps its place, so the tags of the directory may no longer ascend.
void TiffFileEdit::Renumber(int page, std::uint16_t tag, std::uint16_t to)
{
  if (const std::size_t entry = Entry(page, tag, 0))
    Put(entry, to, 2);
}

// The values lie inside the entry when all `count` of them fit the field, else at the offset the
// field holds. For example, classic SHORT with count 2 (4 bytes) is in place, and with count 3 (6
// bytes) it is at the offset.
std::size_t TiffFileEdit::ListValueAt(int page, std::uint16_t tag, std::size_t index, int& bytes)
{
  const std::size_t entry = Entry(page, tag, 0);
  if (entry == 0)
    return 0;
  bytes = TypeBytes(static_cast<std::uint16_t>(Get(entry + 2, 2)));
  const std::uint64_t count = Get(entry + 4, offsetBytes_);
  const std::size_t field = entry + 4 + offsetBytes_;
  const std::uint64_t values = count * bytes <= std::uint64_t(offsetBytes_)
                                   ? field
                                   : Get(field, offsetBytes_);
  // Rejects an index at or past the count and values that would run past the end of the file.
  if (index >= count || values + (index + 1) * bytes > bytes_.size())
  {
    Fail("page " + std::to_string(page) + " of " + path_ + " has no value " +
         std::to_string(index) + " of tag " + std::to_string(tag));
    return 0;
  }
  return values + index * bytes;
}

// A failed lookup also returns 0, which only Save's error tells apart from a stored 0.
std::uint64_t TiffFileEdit::ListValue(int page, std::uint16_t tag, std::size_t index)
{
  int bytes = 0;
  const std::size_t at = ListValueAt(page, tag, index, bytes);
  return at == 0 ? 0 : Get(at, bytes);
}

void TiffFileEdit::SetListValue(int page, std::uint16_t tag, std::size_t index,
                                std::uint64_t value)
{
  int bytes = 0;
  if (const std::size_t at = ListValueAt(page, tag, index, bytes))
    Put(at, value, bytes);
}

void TiffFileEdit::SetByte(std::uint64_t at, unsigned char value)
{
  if (at >= bytes_.size())
  {
    Fail(path_ + " has no byte " + std::to_string(at));
    return;
  }
  bytes_[at] = value;
}

// Both entries are looked up before anything is copied. The whole 12- or 20-byte entry, tag
// included, replaces the target.
void TiffFileEdit::CopyEntry(int page, std::uint16_t from, std::uint16_t over)
{
  const std::size_t source = Entry(page, from, 0);
  const std::size_t target = Entry(page, over, 0);
  if (source != 0 && target != 0)
    std::copy(bytes_.begin() + source, bytes_.begin() + source + entryBytes_,
              bytes_.begin() + target);
}

// Same effect as Renumber.
void TiffFileEdit::SetTag(int page, std::uint16_t tag, std::uint16_t newTag)
{
  if (const std::size_t entry = Entry(page, tag, 0))
    Put(entry, newTag, 2);
}

// For a missing page it returns 0, so PointLastPageTo would end the chain there, but the kept
// error still makes Save fail.
std::uint64_t TiffFileEdit::PageOffset(int page)
{
  if (page < 1 || static_cast<std::size_t>(page) > pages_.size())
  {
    Fail(path_ + " has no page " + std::to_string(page));
    return 0;
  }
  return pages_[page - 1];
}

// The next-page field follows the last entry; its place comes from the entry count, as in the
// constructor.
void TiffFileEdit::SetNextPage(int page, std::uint64_t offset)
{
  if (page < 1 || static_cast<std::size_t>(page) > pages_.size())
  {
    Fail(path_ + " has no page " + std::to_string(page));
    return;
  }
  const std::size_t directory = pages_[page - 1];
  Put(directory + countBytes_ + entryBytes_ * Get(directory, countBytes_), offset, offsetBytes_);
}

// Once an edit has failed nothing is written and the file on disk is left as it was. `error`
// always receives the kept message, which is empty on success.
bool TiffFileEdit::Save(const std::string& path, std::string& error)
{
  if (error_.empty())
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    if (!out)
      Fail("cannot write " + path);
  }
  error = error_;
  return error_.empty();
}
