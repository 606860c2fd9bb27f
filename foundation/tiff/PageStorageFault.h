#ifndef FOUNDATION_PAGESTORAGEFAULT_H
#define FOUNDATION_PAGESTORAGEFAULT_H

#include <cstdint>
#include <string>

#include <tiffio.h>

class DeflateStrips;
class TiffDecodeWatch;
class TiffDirectoryEntries;

// Which program words the refusals that differ between the two stack
// readers (a decoder's complaint, compressed rows too wide to decode).
enum class StackReaderWording { Tracer, Filter };

// Why the current page of `tif` (page `page`, counted from 1; opened by
// `watch` with strip chopping off, mode "rc") cannot be read as the file
// stores it, by the rules both stack readers share, in this order:
//   structure       its directory can be read again from the file;
//   strips          its strip lists are as long as its rows need, an
//                   uncompressed page is no larger than the file, libtiff
//                   kept its strip byte counts, its strips lie between the
//                   file's header and its end;
//   decoding tags   libtiff decodes it with every decoding tag as stored,
//                   and its layout is not one readers take differently;
//   compressed data libtiff has the page's decoder, its rows are no wider
//                   than 2^24 bytes, every Deflate strip inflates to the end
//                   of its stream (DeflateStrips), and the other schemes'
//                   rows decode, one at a time, without an error or a
//                   warning from libtiff's decoder.
// "" when the page passes them all. A Deflate page's strips are gathered in
// `deflate` and verified in batches as the walk goes on (a batch's fault,
// of this page or an earlier one, is returned once found); the caller calls
// deflate->FaultBefore after the walk, before it reserves memory for the
// voxels: a Deflate fault of a page no later than the walk's faulty page
// then comes first (the data rules are the shared rules' last, the
// program's own come after them). Running out of memory for the Deflate
// strips throws std::bad_alloc. Tiled pages are left to the programs,
// which refuse them, after their strip and data rules. Each program applies
// its own rules (what its image reader can take) after these, before it
// reserves memory for the voxels.
std::string PageStorageFault(TIFF* tif, TiffDecodeWatch& watch, int page,
                             StackReaderWording wording, DeflateStrips* deflate);
// The same with the current page's directory entries, read by the caller.
std::string PageStorageFault(TIFF* tif, const TiffDirectoryEntries& entries,
                             TiffDecodeWatch& watch, int page, StackReaderWording wording,
                             DeflateStrips* deflate);

// The layout rules both stack readers share, the last of the shared rules:
// each program applies them after PageStorageFault (which passes tiled pages
// after its directory and decoding-tag rules) and before its own.
//   strips          the page is stored in strips, not tiles;
//   one sample      it has one sample per voxel;
//   one size        it has the first page's width and height.
struct PageLayoutFault
{
  std::string reason;       // "" when the page passes them all
  bool sizeDiffers = false; // the page breaks the size rule (else tiles or samples)
};
PageLayoutFault SharedLayoutFault(TIFF* tif, int page, std::uint32_t firstWidth,
                                  std::uint32_t firstHeight, StackReaderWording wording);

#endif
