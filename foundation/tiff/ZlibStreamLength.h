#ifndef FOUNDATION_ZLIBSTREAMLENGTH_H
#define FOUNDATION_ZLIBSTREAMLENGTH_H

#include <cstddef>
#include <cstdint>
#include <memory>

// Follows a zlib stream to its end with zlib's streaming inflate, in fixed
// pieces: what it holds is counted, not kept, so a stream of any length is
// measured in a few hundred kilobytes. For streams too long to inflate into
// one buffer (a strip's padding past its page, a strip of large rows).
class ZlibStreamLength
{
public:
  // Bytes of compressed data read, and of inflated data counted, at a time.
  static constexpr std::size_t kPiece = std::size_t(256) << 10;

  // Throws std::bad_alloc when zlib or the pieces cannot be reserved.
  ZlibStreamLength();
  ~ZlibStreamLength();
  ZlibStreamLength(const ZlibStreamLength&) = delete;
  ZlibStreamLength& operator=(const ZlibStreamLength&) = delete;

  struct Length
  {
    int readError = 0;      // errno of a failed read, or EIO when the file ends first
    bool damaged = false;   // zlib refuses it, or its bytes end before the stream does
    bool pastLimit = false; // it holds more than the limit; `bytes` then counts part of it
    std::uint64_t bytes = 0;
  };
  // The stream in `bytes` bytes at `offset` of descriptor `fd`, read a piece
  // at a time, followed until it ends or holds more than `limit` bytes.
  Length Follow(int fd, std::uint64_t offset, std::uint64_t bytes, std::uint64_t limit);
  // The same for a stream at hand.
  Length Follow(const unsigned char* in, std::size_t bytes, std::uint64_t limit);

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads `bytes` bytes at `offset` of descriptor `fd`; errno, or EIO when the
// file ends first.
int ReadAt(int fd, std::uint64_t offset, std::uint64_t bytes, unsigned char* into);

#endif
