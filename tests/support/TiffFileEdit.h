#ifndef TESTS_SUPPORT_TIFFFILEEDIT_H
#define TESTS_SUPPORT_TIFFFILEEDIT_H

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a TIFF file (classic or BigTIFF, either byte order), whose directory
// entries and page chain are rewritten in memory and then saved: hostile
// stacks are made from stacks written with libtiff (TiffPagesWriter.h). Pages count from 1; `occurrence` picks
// among entries of one tag in file order, from 0. An edit that finds no such
// page or entry is kept as the error that Save reports.
class TiffFileEdit
{
public:
  explicit TiffFileEdit(const std::string& path);

  std::size_t Pages() const { return pages_.size(); }
  // Bytes of the file as edited so far.
  std::size_t Size() const { return bytes_.size(); }
  // File offset of the directory of page `page`; 0 (with the error kept)
  // when there is no such page.
  std::uint64_t PageOffset(int page);
  // Points the next-page field of page `page` to file offset `offset` (0:
  // the chain ends there).
  void SetNextPage(int page, std::uint64_t offset);
  std::uint16_t Type(int page, std::uint16_t tag, int occurrence = 0);
  std::uint64_t Count(int page, std::uint16_t tag, int occurrence = 0);
  void SetCount(int page, std::uint16_t tag, std::uint64_t count, int occurrence = 0);
  // Makes the entry hold one value of `type`: in the entry itself when it
  // fits, else in 8 bytes appended to the file.
  void SetValue(int page, std::uint16_t tag, std::uint16_t type, std::uint64_t value,
                int occurrence = 0);
  // Sets element `index` of the values of the first entry of `tag`, of the
  // entry's own type, where they are stored.
  void SetListValue(int page, std::uint16_t tag, std::size_t index, std::uint64_t value);
  // Element `index` of the values of the first entry of `tag`.
  std::uint64_t ListValue(int page, std::uint16_t tag, std::size_t index);
  // Overwrites the byte at offset `at` of the file (a voxel or strip byte).
  void SetByte(std::uint64_t at, unsigned char value);
  // Gives the first entry of `tag` the tag number `to`, in its place.
  void Renumber(int page, std::uint16_t tag, std::uint16_t to);
  // Overwrites the first entry of `over` with the first entry of `from`: the
  // page then has two entries of `from`, in the order of their places.
  void CopyEntry(int page, std::uint16_t from, std::uint16_t over);
  // Gives the first entry of `tag` the tag `newTag`, where it stands.
  void SetTag(int page, std::uint16_t tag, std::uint16_t newTag);
  // Points the next-page field of the last page to page `page`.
  void PointLastPageTo(int page) { SetNextPage(static_cast<int>(Pages()), PageOffset(page)); }

  // Writes the bytes to `path`; false with the first error of the edits or
  // of the writing.
  bool Save(const std::string& path, std::string& error);

private:
  // Offset of the entry, or 0 (with the error kept) when there is none.
  std::size_t Entry(int page, std::uint16_t tag, int occurrence);
  // Offset of element `index` of the first entry of `tag` and the bytes of
  // one element, or 0 (with the error kept).
  std::size_t ListValueAt(int page, std::uint16_t tag, std::size_t index, int& bytes);
  std::uint64_t Get(std::size_t at, int bytes) const;
  void Put(std::size_t at, std::uint64_t value, int bytes);
  void Fail(const std::string& why);

  std::string path_;
  std::vector<unsigned char> bytes_;
  bool bigEndian_ = false;
  // Field widths: 2, 12 and 4 bytes in classic TIFF, 8, 20 and 8 in BigTIFF.
  int countBytes_ = 2, entryBytes_ = 12, offsetBytes_ = 4;
  std::vector<std::size_t> pages_;  // directory offsets, in chain order
  std::string error_;
};

#endif
