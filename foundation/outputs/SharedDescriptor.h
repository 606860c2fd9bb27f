#ifndef FOUNDATION_SHAREDDESCRIPTOR_H
#define FOUNDATION_SHAREDDESCRIPTOR_H

#include <unistd.h>

#include <cerrno>
#include <memory>

// An open file descriptor shared by copies of what holds it, closed when
// the last copy goes, errno left as it was (so that a function may return
// a failure's errno past the descriptors it closes). -1 when nothing is
// held.
class SharedDescriptor
{
public:
  SharedDescriptor() = default;
  // Takes `descriptor` over; a negative one holds nothing.
  explicit SharedDescriptor(int descriptor)
  {
    if (descriptor >= 0)
      held.reset(new int(descriptor), [](const int* d) {
        const int error = errno;
        close(*d);
        errno = error;
        delete d;
      });
  }

  int Get() const { return held ? *held : -1; }

private:
  std::shared_ptr<const int> held;
};

#endif
