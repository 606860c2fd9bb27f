#include "tracer/TiffErrorWatch.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

// The error hook of the TIFF library that ITK ships (its symbols carry the
// itk_ prefix); ITK installs no handler of its own for it.
extern "C" {
typedef void (*ItkTiffErrorHandler)(const char* module, const char* format, va_list args);
ItkTiffErrorHandler itk_TIFFSetErrorHandler(ItkTiffErrorHandler handler);
}

namespace
{
std::atomic<bool> errorSeen{false};

void RememberTiffError(const char* module, const char* format, va_list args)
{
  errorSeen = true;
  if (module != nullptr)
    std::fprintf(stderr, "%s: ", module);
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, ".\n");
}

ItkTiffErrorHandler previousHandler = nullptr;
} // namespace

TiffErrorWatch::TiffErrorWatch()
{
  errorSeen = false;
  previousHandler = itk_TIFFSetErrorHandler(RememberTiffError);
}

TiffErrorWatch::~TiffErrorWatch()
{
  itk_TIFFSetErrorHandler(previousHandler);
}

bool TiffErrorWatch::ErrorSeen() const
{
  return errorSeen;
}
