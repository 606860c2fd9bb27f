/*
 * Collects stream output in a 64 KiB block and hands it to WriteWhole when the block fills or the
 * stream syncs. After the first failure the stored errno stays, and later blocks are dropped
 * without a write.
 */
#include "tracer/DescriptorOutputBuffer.h"

#include "foundation/outputs/WriteWhole.h"

DescriptorOutputBuffer::DescriptorOutputBuffer(int descriptor)
    : descriptor_(descriptor), buffer_(1 << 16)
{
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorOutputBuffer::WritePending()
{
  if (error_ == 0)
    error_ = WriteWhole(descriptor_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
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
