#include "tracer/TiffErrorWatch.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// The error hook of the TIFF library that ITK ships (its symbols carry the
// itk_ prefix); ITK installs no handler of its own for it.
extern "C" {
typedef void (*ItkTiffErrorHandler)(const char* module, const char* format, va_list args);
ItkTiffErrorHandler itk_TIFFSetErrorHandler(ItkTiffErrorHandler handler);
}

namespace
{
std::atomic<bool> errorSeen{false};

// Whether the message says that the library dropped a NewSubfileType entry
// of another count or type than one number. The entry only tells what kind
// of page it is, and ITK's reader drops it silently on the first page (whose
// messages it keeps to itself) and reads the page as a slice; the structure
// check has compared ITK's page count with the pages. Such a page is read on
// any page, as on the first.
bool DropsSubfileType(const char* text)
{
  for (const char* dropped : {"Incorrect count for \"SubfileType\"; tag ignored",
                              "Incompatible type for \"SubfileType\"; tag ignored"})
    if (std::strcmp(text, dropped) == 0)
      return true;
  return false;
}

void RememberTiffError(const char* module, const char* format, va_list args)
{
  char text[512];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text, sizeof(text), format, copy);
  va_end(copy);
  if (!DropsSubfileType(text))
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
