#ifndef TRACER_TIFFERRORWATCH_H
#define TRACER_TIFFERRORWATCH_H

// ITK reads a damaged multi-page TIFF (a file cut short, a broken directory
// chain) as the pages it could reach, and its TIFF library only prints the
// error. While a watch is alive, such errors are still printed and also
// remembered, so that the caller can refuse the stack instead of tracing a
// part of it.
class TiffErrorWatch
{
public:
  TiffErrorWatch();
  ~TiffErrorWatch();
  TiffErrorWatch(const TiffErrorWatch&) = delete;
  TiffErrorWatch& operator=(const TiffErrorWatch&) = delete;

  bool ErrorSeen() const;
};

#endif
