/*
 * Opens files through libtiff with per-file error and warning handlers that pass this watch as
 * context, so every message reaches Remember. Remember keeps the first error, the first message of
 * any kind while StartDecoding and StopDecoding bracket the decoding, and the first message about
 * replaced strip byte counts.
 */
#include "foundation/tiff/TiffDecodeWatch.h"

#include <cstdarg>
#include <cstdio>

TIFF* TiffDecodeWatch::Open(const char* path, const char* mode)
{
  // The lambda captures by reference, which holds because OpenWithHandlers calls it before this
  // returns.
  return OpenWithHandlers([&](TIFFOpenOptions* options) { return TIFFOpenExt(path, mode, options); });
}

TIFF* TiffDecodeWatch::Open(int descriptor, const char* name, const char* mode)
{
  return OpenWithHandlers(
      [&](TIFFOpenOptions* options) { return TIFFFdOpenExt(descriptor, name, mode, options); });
}

template <class Opening>
TIFF* TiffDecodeWatch::OpenWithHandlers(Opening open)
{
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // No options means a null return with nothing recorded, as for a refused file.
  if (options == nullptr)
    return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, this);
  TIFF* tif = open(options);
  TIFFOpenOptionsFree(options);
  return tif;
}

int TiffDecodeWatch::OnError(TIFF*, void* self, const char* module, const char* format,
                             va_list args)
{
  auto* watch = static_cast<TiffDecodeWatch*>(self);
  watch->Remember(true, module, format, args);
  // 0 hands the message on to the process-wide handlers.
  return watch->passOn_ ? 0 : 1;
}

int TiffDecodeWatch::OnWarning(TIFF*, void* self, const char* module, const char* format,
                               va_list args)
{
  auto* watch = static_cast<TiffDecodeWatch*>(self);
  watch->Remember(false, module, format, args);
  return watch->passOn_ ? 0 : 1;
}

void TiffDecodeWatch::Remember(bool error, const char* module, const char* format, va_list args)
{
  char text[512];
  // Messages longer than 511 characters are cut, since vsnprintf always leaves room for the
  // terminator.
  std::vsnprintf(text, sizeof(text), format, args);
  const std::string message = module != nullptr ? std::string(module) + ": " + text : text;
  if (error && error_.empty())
    error_ = message;
  // While decoding, warnings count too; outside it, only errors reach error_.
  if (decoding_ && decodeFault_.empty())
    decodeFault_ = message;
  // Both words must appear, as in "Wrong \"StripByteCounts\" field, ignoring and calculating from
  // imagelength".
  if (replacedByteCounts_.empty() && message.find("\"StripByteCounts\"") != std::string::npos &&
      message.find("calculating") != std::string::npos)
    replacedByteCounts_ = message;
}
