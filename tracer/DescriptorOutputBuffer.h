#ifndef TRACER_DESCRIPTOROUTPUTBUFFER_H
#define TRACER_DESCRIPTOROUTPUTBUFFER_H

#include <streambuf>
#include <vector>

// A stream buffer that writes to a descriptor it borrows and remembers why
// the first write failed, so that a full disk is reported with its reason.
class DescriptorOutputBuffer : public std::streambuf
{
public:
  explicit DescriptorOutputBuffer(int descriptor);
  DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
  DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

  // errno of the first failed write; 0 while every write succeeded.
  int Error() const { return error_; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool WritePending();

  int descriptor_;
  int error_ = 0;
  std::vector<char> buffer_;
};

#endif
