/*
 * Checks the page pool MemoryManagement, whose counters and pages are static and shared by every
 * user, and Lists that take their nodes from it. The first user mallocs a 50 MB page 0, later
 * users only add to the user count, and the last user frees every page. Requests are rounded up to
 * pointer alignment and are cut from the current page. A request that does not fit below the
 * page's end opens a new page, with a message on standard error. Fatal requests end the process
 * with exit code 1, and death tests check this.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/containers/List.h"
#include "foundation/linearalgebra/SparseMatrixEntry.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The standard output printed when the first user creates page 0.
const std::string kStartLines = "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 0\n";

// Every test starts and ends with an idle pool.
class PagePool : public testing::Test
{
protected:
  // The pool is static, so a test that left a user behind would change what the next test prints.
  void SetUp() override { ASSERT_EQ(MemoryManagement::nrOfUser, 0); }
  void TearDown() override { EXPECT_EQ(MemoryManagement::nrOfUser, 0); }
};

TEST_F(PagePool, FirstUserStartsThePoolLastUserFreesItAndTheCycleRepeats)
{
  CaptureStdout();
  auto* first = new List<int>;
  EXPECT_EQ(GetCapturedStdout(), kStartLines);

  CaptureStdout();
  auto* second = new List<int>;
  // A second user adds to nrOfUser and prints nothing, since page 0 already exists.
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(MemoryManagement::nrOfUser, 2);

  CaptureStdout();
  delete first;
  delete second;
  EXPECT_EQ(GetCapturedStdout(), "Free page 0\nMemoryManagement: Freed memory!!!\n");

  CaptureStdout();
  {
    List<int> again;
    EXPECT_EQ(MemoryManagement::nrofpages, 1);
  }
  // Once the last user is gone, a new List starts the whole cycle again with one page.
  EXPECT_EQ(GetCapturedStdout(), kStartLines + "Free page 0\nMemoryManagement: Freed memory!!!\n");
}

TEST_F(PagePool, NodesHaveTheRealSizesOfThisMachine)
{
  // An element and a pointer, padded to pointer alignment.
  EXPECT_EQ(List<int>::nodeBytes, MemoryManagement::RoundedSize(sizeof(int) + sizeof(void*)));
  EXPECT_EQ(List<SparseMatrixEntry<float>>::nodeBytes,
            MemoryManagement::RoundedSize(sizeof(float) + sizeof(int) + sizeof(void*)));
  EXPECT_EQ(List<int>::nodeBytes % alignof(void*), 0u);
}

TEST_F(PagePool, RequestsAreRoundedUpToPointerAlignment)
{
  CaptureStdout();
  {
    MemoryManagement pool(50);
    char* a = static_cast<char*>(pool.GetMemory(1));
    char* b = static_cast<char*>(pool.GetMemory(3));
    char* c = static_cast<char*>(pool.GetMemory(0));
    char* d = static_cast<char*>(pool.GetMemory(8));
    // Each of 1 and 3 bytes takes one alignment step, and 0 bytes takes none, so d equals c.
    EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(alignof(void*)));
    EXPECT_EQ(c - b, static_cast<std::ptrdiff_t>(alignof(void*)));
    EXPECT_EQ(d, c);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(void*), 0u);
    // With 8-byte alignment: 8 + 8 + 0 + 8 = 24 bytes.
    EXPECT_EQ(MemoryManagement::usedByte, 3 * alignof(void*));
  }
  GetCapturedStdout();
}

TEST_F(PagePool, APageHoldsAsManyNodesAsItsSizeAllowsLeavingItsLastNodeFree)
{
  CaptureStdout();
  CaptureStderr();
  {
    List<int> list;
    // The -1 is there because a node that would end exactly at the page's end goes to a new page.
    // For a 52428800-byte page and 16-byte nodes this gives 3276799 nodes, with the last 16 bytes
    // left unused.
    const std::size_t perPage = (MemoryManagement::pageBytes - 1) / List<int>::nodeBytes;
    for (std::size_t k = 0; k < perPage; ++k)
      list.Append(static_cast<int>(k));
    EXPECT_EQ(MemoryManagement::nrofpages, 1);
    EXPECT_EQ(MemoryManagement::usedByte, perPage * List<int>::nodeBytes);
    list.Append(-1);
    EXPECT_EQ(MemoryManagement::nrofpages, 2);
    // The overflow node is the first object cut from page 1.
    EXPECT_EQ(static_cast<void*>(list.tail), static_cast<void*>(MemoryManagement::page[1]));
    // The walk still sees every element in order across the page border.
    list.cursor = list.head;
    int value = 0;
    std::size_t seen = 0;
    bool inOrder = true;
    do {
      list.GetElement(value);
      // Only the first perPage values are checked against their index; the last one, -1, is
      // checked after the loop.
      if (seen < perPage && value != static_cast<int>(seen))
        inOrder = false;
      ++seen;
    } while (list.Move());
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(seen, perPage + 1);
    EXPECT_EQ(value, -1);
  }
  EXPECT_EQ(GetCapturedStderr(), "Out of memory in Page 0\n");
  EXPECT_EQ(GetCapturedStdout(), kStartLines +
                                     "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 1\n"
                                     "Free page 0\nFree page 1\nMemoryManagement: Freed memory!!!\n");
}

TEST_F(PagePool, ARequestThatWouldFillThePageExactlyIsServedFromANewPage)
{
  CaptureStdout();
  CaptureStderr();
  {
    MemoryManagement pool(50);
    pool.GetMemory(static_cast<int>(MemoryManagement::pageBytes - 64));
    void* p = pool.GetMemory(64);
    EXPECT_EQ(p, static_cast<void*>(MemoryManagement::page[1]));
    // usedByte counts only the current page, while maxUsedBytes keeps the fill that page 0
    // reached.
    EXPECT_EQ(MemoryManagement::usedByte, 64u);
    EXPECT_EQ(MemoryManagement::maxUsedBytes, MemoryManagement::pageBytes - 64);
  }
  EXPECT_EQ(GetCapturedStderr(), "Out of memory in Page 0\n");
  GetCapturedStdout();
}

TEST_F(PagePool, FreeAllPagesLeavesACleanPoolMendedNoWriteIntoAFreedPageNoDoubleFree)
{
  CaptureStdout();
  CaptureStderr();
  {
    List<int> list;
    list.Append(1);
    MemoryManagement& pool = list.pool;
    // The list still counts as a user, so the pool stays alive with no pages and present null.
    pool.freeAllPages();
    EXPECT_EQ(MemoryManagement::nrofpages, 0);
    EXPECT_EQ(MemoryManagement::present, nullptr);
    // The next node comes from a fresh page, not from the freed one.
    List<int> later;
    later.Append(2);
    EXPECT_EQ(MemoryManagement::nrofpages, 1);
    EXPECT_EQ(static_cast<void*>(later.head), static_cast<void*>(MemoryManagement::page[0]));
    EXPECT_EQ(later.head->element, 2);
  }
  EXPECT_EQ(GetCapturedStderr(), "");
  // Only one "Free page 0" follows the new page, so the page freed early is not freed again.
  EXPECT_EQ(GetCapturedStdout(), kStartLines +
                                     "Free page 0\n"
                                     "MemoryManagement: Malloc 50MB.\nMemoryManagement:: Created Page 0\n"
                                     "Free page 0\nMemoryManagement: Freed memory!!!\n");
}

TEST_F(PagePool, CreatedPagesCanPassTwoGigabytesAndServeRequests)
{
  CaptureStdout();
  {
    MemoryManagement pool(50);
    // 2049 * 1048576 = 2148532224 bytes, above 2^31. A return of 0 means the page was made.
    ASSERT_EQ(pool.createNewPage(2049), 0);
    EXPECT_EQ(MemoryManagement::maxByte, std::size_t(2049) * 1048576u);
    EXPECT_EQ(MemoryManagement::nrofpages, 2);
    // Requests are served from the newest page, page 1.
    EXPECT_EQ(pool.GetMemory(16), static_cast<void*>(MemoryManagement::page[1]));
  }
  EXPECT_EQ(GetCapturedStdout(), kStartLines +
                                     "MemoryManagement: Malloc 2049MB.\nMemoryManagement:: Created Page 1\n"
                                     "Free page 0\nFree page 1\nMemoryManagement: Freed memory!!!\n");
}

TEST_F(PagePool, PagesOfNoSizeOrNegativeSizeAreRefused)
{
  CaptureStdout();
  CaptureStderr();
  {
    MemoryManagement pool(50);
    // Sizes of zero or below return 1 and add no page.
    EXPECT_EQ(pool.createNewPage(0), 1);
    EXPECT_EQ(pool.createNewPage(-5), 1);
    EXPECT_EQ(MemoryManagement::nrofpages, 1);
  }
  EXPECT_NE(GetCapturedStderr().find("Cannot create a page of -5MB."), std::string::npos);
  GetCapturedStdout();
}

TEST_F(PagePool, ReportWritesTheSixLines)
{
  CaptureStdout();
  {
    MemoryManagement pool(50);
    pool.GetMemory(24);
    std::ostringstream os;
    os << pool;
    // maxByte is 50 * 1048576 = 52428800, and UsedByte counts the 24 bytes requested.
    EXPECT_EQ(os.str(),
              "------MemoryManagement----\nNrOfUser:1\nUsedByte:24\nmaxByte:52428800\n"
              "maxUsedBytes:24\n--------------------------\n");
  }
  GetCapturedStdout();
}

using PagePoolDeathTest = PagePool;

// The pool's progress lines would clutter the test log from death-test children.
void SilenceStandardOutput() { std::cout.rdbuf(nullptr); }

TEST_F(PagePoolDeathTest, RequestsNoPageCanHoldEndTheProcess)
{
  // A request the size of a whole page cannot fit below a page's end, so no page can serve it.
  EXPECT_EXIT(
      {
        SilenceStandardOutput();
        MemoryManagement pool(50);
        pool.GetMemory(static_cast<int>(MemoryManagement::pageBytes));
      },
      testing::ExitedWithCode(1), "Page to small try to alloc 52428800 quit.");
  // INT_MAX is checked as a second oversized request.
  EXPECT_EXIT(
      {
        SilenceStandardOutput();
        MemoryManagement pool(50);
        pool.GetMemory(INT_MAX);
      },
      testing::ExitedWithCode(1), "Page to small try to alloc 2147483647 quit.");
}

TEST_F(PagePoolDeathTest, NegativeRequestsAreRefusedMended)
{
  EXPECT_EXIT(
      {
        SilenceStandardOutput();
        MemoryManagement pool(50);
        pool.GetMemory(-8);
      },
      testing::ExitedWithCode(1), "Cannot alloc a negative size -8");
}

TEST_F(PagePoolDeathTest, RequestWithoutUserEndsTheProcess)
{
  // With nrOfUser forced to 0 the request is fatal. The message is checked on standard output, so
  // this case does not silence it.
  EXPECT_EXIT_WITH_STDOUT(
      {
        MemoryManagement pool(50);
        MemoryManagement::nrOfUser = 0;
        pool.GetMemory(8);
      },
      1, "request for memory but no User!!!, quit");
}

TEST_F(PagePoolDeathTest, TheTwoHundredAndFirstPageEndsTheProcess)
{
  // The loop fills every page slot, the last page being 1 MB. A 1 << 20 request would fill it
  // exactly, which calls for one more page than maxNrOfPages allows.
  EXPECT_EXIT(
      {
        SilenceStandardOutput();
        MemoryManagement pool(50);
        for (int k = 1; k < MemoryManagement::maxNrOfPages; ++k)
          pool.createNewPage(1);
        pool.GetMemory(1 << 20);
      },
      testing::ExitedWithCode(1),
      "Out of memory in Page 199\nMemoryManagement::Cant Malloc, max nr of pages reached, quit");
}

TEST_F(PagePool, ThreadsAppendingToTheirOwnListsNeverShareNodes)
{
  CaptureStdout();
  const int perThread = 20000;
  std::vector<std::vector<const void*>> nodes(2);
  auto fill = [&](int t) {
    List<int> list;
    for (int k = 0; k < perThread; ++k) {
      list.Append(t * perThread + k);
      nodes[t].push_back(list.tail);
    }
    list.cursor = list.head;
    int v = 0, expected = t * perThread;
    bool ok = true;
    do {
      list.GetElement(v);
      ok = ok && v == expected++;
    } while (list.Move());
    EXPECT_TRUE(ok);
  };
  {
    // Holding one user here keeps the pool from being started and freed by the threads themselves.
    List<int> keepAlive;  // both threads draw from one pool
    std::thread a(fill, 0), b(fill, 1);
    a.join();
    b.join();
  }
  std::vector<const void*> all(nodes[0]);
  all.insert(all.end(), nodes[1].begin(), nodes[1].end());
  std::sort(all.begin(), all.end());
  // After sorting, neighbouring addresses lie at least nodeBytes apart, so no two nodes of the two
  // threads overlap.
  for (std::size_t k = 1; k < all.size(); ++k)
    ASSERT_GE(static_cast<const char*>(all[k]) - static_cast<const char*>(all[k - 1]),
              static_cast<std::ptrdiff_t>(List<int>::nodeBytes));
  GetCapturedStdout();
}

TEST_F(PagePool, ListAppendLinksNodesAndTheCursorWalksThem)
{
  CaptureStdout();
  {
    List<SparseMatrixEntry<float>> list;
    SparseMatrixEntry<float> e{0.0f, 0};
    // On an empty list with no cursor, both the read and the step return 0.
    EXPECT_EQ(list.GetElement(e), 0);
    EXPECT_EQ(list.Move(), 0);
    list.Append({1.5f, 3});
    EXPECT_EQ(list.head, list.tail);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.cursor, nullptr);  // Append leaves the cursor alone
    list.Append({2.5f, 7});
    list.cursor = list.head;
    ASSERT_EQ(list.GetElement(e), 1);
    EXPECT_EQ(e.column, 3);
    // Move returns 1 only while another node follows, and after the last node it clears the
    // cursor.
    EXPECT_EQ(list.Move(), 1);
    ASSERT_EQ(list.GetElement(e), 1);
    EXPECT_FLOAT_EQ(e.value, 2.5f);
    EXPECT_EQ(list.Move(), 0);
    EXPECT_EQ(list.cursor, nullptr);
    EXPECT_EQ(list.GetElement(e), 0);
    EXPECT_EQ(e.column, 7);  // unchanged by the failed read
    EXPECT_EQ(list.Move(), 0);
    EXPECT_EQ(list.count, 2);
  }
  GetCapturedStdout();
}

}  // namespace
