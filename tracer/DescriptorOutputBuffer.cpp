#include "tracer/DescriptorOutputBuffer.h"

#include <unistd.h>

#include <cerrno>

DescriptorOutputBuffer::DescriptorOutputBuffer(int descriptor)
    : descriptor_(descriptor), buffer_(1 << 16)
{
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorOutputBuffer::WritePending()
{
  const char* next = pbase();
  while (error_ == 0 && next < pptr()) {
    const ssize_t n = ::write(descriptor_, next, static_cast<std::size_t>(pptr() - next));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      error_ = n < 0 ? errno : ENOSPC;
    else
      next += n;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c)
{
  if (!WritePending())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutputBuffer::sync()
{
  return WritePending() ? 0 : -1;
}
