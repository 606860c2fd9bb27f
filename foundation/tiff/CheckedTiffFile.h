#ifndef FOUNDATION_CHECKEDTIFFFILE_H
#define FOUNDATION_CHECKEDTIFFFILE_H

#include <tiffio.h>

// libtiff on a descriptor that it borrows, through read, write and seek
// procedures that remember the first failure. libtiff passes over some
// failed seeks and writes (it then goes on writing at the wrong place and
// reports success), so a writer asks Failed() before it trusts the file.
// The descriptor stays open when libtiff closes the file.
class CheckedTiffFile
{
public:
  explicit CheckedTiffFile(int descriptor) : descriptor_(descriptor) {}
  CheckedTiffFile(const CheckedTiffFile&) = delete;
  CheckedTiffFile& operator=(const CheckedTiffFile&) = delete;

  // TIFFClientOpen on the descriptor (mode as for TIFFOpen; the name only
  // labels libtiff's messages); null when libtiff refuses. The object must
  // outlive the TIFF handle.
  TIFF* Open(const char* name, const char* mode);

  bool Failed() const { return error_ != 0; }
  // errno of the first failed read, write, seek or size query; 0 if none.
  int Error() const { return error_; }

private:
  static tmsize_t Read(thandle_t self, void* buffer, tmsize_t size);
  static tmsize_t Write(thandle_t self, void* buffer, tmsize_t size);
  static toff_t Seek(thandle_t self, toff_t offset, int whence);
  static int Close(thandle_t self);
  static toff_t Size(thandle_t self);
  static int Map(thandle_t self, void** base, toff_t* size);
  static void Unmap(thandle_t self, void* base, toff_t size);

  void Remember(int error);

  int descriptor_;
  int error_ = 0;
};

#endif
