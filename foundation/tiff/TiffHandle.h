#ifndef FOUNDATION_TIFFHANDLE_H
#define FOUNDATION_TIFFHANDLE_H

#include <tiffio.h>

// An open libtiff file that is closed on every path out of its scope.
class TiffHandle
{
public:
  TiffHandle(const char* name, const char* mode) : tif_(TIFFOpen(name, mode)) {}
  // Takes over a file opened with TIFFFdOpen or TIFFClientOpen.
  explicit TiffHandle(TIFF* tif) : tif_(tif) {}
  ~TiffHandle() { Close(); }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return tif_; }
  explicit operator bool() const { return tif_ != nullptr; }
  void Close()
  {
    if (tif_ != nullptr)
      TIFFClose(tif_);
    tif_ = nullptr;
  }

private:
  TIFF* tif_;
};

#endif
