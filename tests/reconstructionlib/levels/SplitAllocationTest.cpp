// The son array of a split comes from malloc; a failed allocation must end
// the process with the list's message, not be written through. This test
// binary's malloc can be told to fail for one size (the glibc allocator
// serves every other request), so it is left out under AddressSanitizer,
// whose own malloc it would bypass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "tests/foundation/TestSupport.h"
#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

#if !defined(__SANITIZE_ADDRESS__)
namespace
{
std::atomic<std::size_t> failingSize{0};
} // namespace

extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* malloc(std::size_t n)
{
  if (n != 0 && n == failingSize.load(std::memory_order_relaxed))
    return nullptr;
  return __libc_malloc(n);
}
#endif

TEST(SplitAllocation, FailedSonArrayEndsTheProcessWithItsMessageInsteadOfBeingWrittenThroughNull)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer: the failing malloc would bypass the sanitizer's own";
#else
  DataCube cube(3);
  cube.SetCubeSizeAndSpaceing(Position(4, 4, 4), fixtures::Doubles(1.0, 1.0, 1.0));
  EXPECT_EXIT_WITH_STDOUT(
      {
        MultiCompartmentList m(&cube);
        Compartment* root = m.levels.front()->compartments.front();
        Compartment** sons = nullptr;
        int n = 0;
        failingSize = 8 * sizeof(Compartment*);
        m.splitCompartment3D(root, &sons, n);
        failingSize = 0;
      },
      1, "^Cant malloc!\n\n$");
#endif
}
