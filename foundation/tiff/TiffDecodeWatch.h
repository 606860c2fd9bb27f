#ifndef FOUNDATION_TIFFDECODEWATCH_H
#define FOUNDATION_TIFFDECODEWATCH_H

#include <string>

#include <tiffio.h>

// libtiff's decoders report damaged compressed data as an error (zlib's
// "invalid distance") or only as a warning (libjpeg's "Premature end of JPEG
// file", PackBits discarding bytes), and the read may still return the
// strip's full size. A watch opens a file with its own message handlers and
// remembers the first error, and the first error or warning that comes while
// the caller decodes voxels; warnings about the directories (unknown private
// tags, as microscope software writes) do not count as damage.
class TiffDecodeWatch
{
public:
  // passOn: every message also goes on to libtiff's process-wide handlers
  // (standard error by default), as for a file opened with TIFFOpen;
  // otherwise the watch keeps them to itself.
  explicit TiffDecodeWatch(bool passOn) : passOn_(passOn) {}
  TiffDecodeWatch(const TiffDecodeWatch&) = delete;
  TiffDecodeWatch& operator=(const TiffDecodeWatch&) = delete;

  // TIFFOpen with the watch's handlers; null when libtiff refuses. The watch
  // must outlive the file.
  TIFF* Open(const char* path, const char* mode);
  // The same on an open descriptor, which libtiff closes with the file (not
  // when it refuses it); `name` labels the messages.
  TIFF* Open(int descriptor, const char* name, const char* mode);

  // Brackets the calls that decode voxels.
  void StartDecoding() { decoding_ = true; }
  void StopDecoding() { decoding_ = false; }

  // The first error libtiff reported, "module: text"; "" if none.
  const std::string& Error() const { return error_; }
  void ForgetError() { error_.clear(); }
  // The first error or warning while decoding; "" if none.
  const std::string& DecodeFault() const { return decodeFault_; }
  // The first message saying that libtiff replaced the strip byte counts a
  // directory stores with its own estimate ("Wrong \"StripByteCounts\"
  // field, ignoring and calculating from imagelength"): it then reads other
  // bytes than the file says; "" if none.
  const std::string& ReplacedByteCounts() const { return replacedByteCounts_; }

private:
  template <class Opening>
  TIFF* OpenWithHandlers(Opening open);
  static int OnError(TIFF*, void* self, const char* module, const char* format, va_list args);
  static int OnWarning(TIFF*, void* self, const char* module, const char* format, va_list args);
  void Remember(bool error, const char* module, const char* format, va_list args);

  bool passOn_;
  bool decoding_ = false;
  std::string error_;
  std::string decodeFault_;
  std::string replacedByteCounts_;
};

#endif
