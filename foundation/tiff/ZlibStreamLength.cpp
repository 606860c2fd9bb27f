/*
 * Measures the inflated length of a zlib stream without keeping its output: State::Follow drives
 * inflate into one output piece that each call overwrites, and pulls input through a callback. The
 * two public Follow forms differ only in that callback, one reading pieces from a descriptor with
 * pread, the other handing out slices of a buffer. One z_stream is set up by the constructor and
 * reset at the start of each Follow, so one object can measure many streams in turn.
 */
#include "foundation/tiff/ZlibStreamLength.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>

int ReadAt(int fd, std::uint64_t offset, std::uint64_t bytes, unsigned char* into)
{
  std::uint64_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, into + done, static_cast<std::size_t>(bytes - done),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    // A read of 0 bytes is the file ending before `bytes` were read, reported as EIO.
    if (n == 0)
      return EIO;
    done += static_cast<std::uint64_t>(n);
  }
  return 0;
}

struct ZlibStreamLength::State
{
  z_stream stream{};
  std::unique_ptr<unsigned char[]> in{new unsigned char[kPiece]};
  std::unique_ptr<unsigned char[]> out{new unsigned char[kPiece]};

  // Inflates the pieces `next` hands out (false: no more, or a read failed)
  // until the stream ends, zlib refuses it or it passes `limit`.
  Length Follow(const std::function<bool(Length&)>& next, std::uint64_t limit)
  {
    Length length;
    // Each stream starts from a reset state; a failed reset is treated as lack of memory.
    if (inflateReset(&stream) != Z_OK)
      throw std::bad_alloc();
    stream.avail_in = 0;
    for (;;) {
      // Input is asked for only once inflate has taken all of the previous piece.
      if (stream.avail_in == 0 && !next(length)) {
        // Its bytes ended before its end.
        length.damaged = length.readError == 0;
        return length;
      }
      stream.next_out = out.get();
      stream.avail_out = static_cast<uInt>(kPiece);
      const int result = inflate(&stream, Z_NO_FLUSH);
      // Counts what this call produced; the output itself is overwritten on the next pass.
      length.bytes += kPiece - stream.avail_out;
      if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
      // Checked before Z_STREAM_END, so a stream that ends above the limit is still reported as
      // past it.
      if (length.bytes > limit) {
        length.pastLimit = true;
        return length;
      }
      if (result == Z_STREAM_END)
        return length;
      // Z_BUF_ERROR only says no progress was possible without more input, so the loop goes on and
      // asks for it.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        length.damaged = true;
        return length;
      }
    }
  }
};

ZlibStreamLength::ZlibStreamLength() : state_(new State)
{
  if (inflateInit(&state_->stream) != Z_OK)
    throw std::bad_alloc();
}

ZlibStreamLength::~ZlibStreamLength()
{
  inflateEnd(&state_->stream);
}

ZlibStreamLength::Length ZlibStreamLength::Follow(int fd, std::uint64_t offset,
                                                  std::uint64_t bytes, std::uint64_t limit)
{
  std::uint64_t read = 0;
  State& s = *state_;
  return s.Follow(
      [&](Length& length) {
        // All bytes handed out; returning false makes State::Follow treat the stream as cut short.
        if (read == bytes)
          return false;
        const std::uint64_t piece = std::min<std::uint64_t>(kPiece, bytes - read);
        // A read error is stored in the result, so State::Follow does not count it as damage.
        length.readError = ReadAt(fd, offset + read, piece, s.in.get());
        if (length.readError != 0)
          return false;
        read += piece;
        s.stream.next_in = s.in.get();
        s.stream.avail_in = static_cast<uInt>(piece);
        return true;
      },
      limit);
}

ZlibStreamLength::Length ZlibStreamLength::Follow(const unsigned char* in, std::size_t bytes,
                                                  std::uint64_t limit)
{
  std::size_t given = 0;
  State& s = *state_;
  return s.Follow(
      [&](Length&) {
        if (given == bytes)
          return false;
        const std::size_t piece = std::min<std::size_t>(kPiece, bytes - given);
        // zlib's next_in is not declared const; inflate only reads from it.
        s.stream.next_in = const_cast<unsigned char*>(in + given);
        s.stream.avail_in = static_cast<uInt>(piece);
        given += piece;
        return true;
      },
      limit);
}
