#ifndef TESTS_FOUNDATION_TESTSUPPORT_H
#define TESTS_FOUNDATION_TESTSUPPORT_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <iostream>

#include "foundation/containers/SystemVector.h"

// Death tests match standard error; the system prints its fatal messages on
// standard output, so the child sends its standard output there.
#define EXPECT_EXIT_WITH_STDOUT(statement, code, message)    \
  EXPECT_EXIT(                                               \
      {                                                      \
        std::cout.rdbuf(std::cerr.rdbuf());                  \
        statement;                                           \
      },                                                     \
      ::testing::ExitedWithCode(code), message)

template <class T>
Vector<T> MakeVector(std::initializer_list<T> values)
{
  Vector<T> v(static_cast<int>(values.size()));
  int i = 1;
  for (const T& x : values)
    v[i++] = x;
  return v;
}

#ifdef NEURO_BLA_VECTOR
#define NEGATIVE_LENGTH_MESSAGE "Vector::Reset: Cannot reset to negative length!"
#else
#define NEGATIVE_LENGTH_MESSAGE "Array::Reset: Cannot reset to negative length!"
#endif

// Fault-injection tests that AddressSanitizer cannot host: its `new` ends
// the process instead of throwing std::bad_alloc, and a capped address space
// starves its own allocator. The sanitizer run skips them with the reason.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER(reason) GTEST_SKIP() << "under AddressSanitizer: " << reason
#else
#define SKIP_UNDER_ADDRESS_SANITIZER(reason) static_cast<void>(0)
#endif

// Caps this process's address space at its current size plus `extraBytes`,
// so that allocations beyond that fail (used inside death-test children).
inline void LimitAddressSpaceToCurrentPlus(long extraBytes)
{
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + extraBytes);
  limit.rlim_max = limit.rlim_cur;
  setrlimit(RLIMIT_AS, &limit);
}

#endif
