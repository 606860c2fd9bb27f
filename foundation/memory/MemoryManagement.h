#ifndef FOUNDATION_MEMORYMANAGEMENT_H
#define FOUNDATION_MEMORYMANAGEMENT_H

#include <cstddef>
#include <ostream>

// Process-wide pool of pages from which list nodes are cut by bumping one
// pointer. Every handle is one user of the pool; the first user obtains the
// first page, the last one gives all pages back at once. Nodes are never
// released one by one. One process-wide lock serializes every operation,
// its messages included.
class MemoryManagement
{
public:
  static constexpr int maxNrOfPages = 200;
  // Size of the pages that GetMemory creates when the current one is full.
  static constexpr int pageMegabytes = 50;
  static constexpr std::size_t pageBytes = 52428800;

  // Pool state shared by every handle. Byte counts are 64-bit: a page made
  // by createNewPage can hold several GB.
  static char* page[maxNrOfPages];
  static int nrOfUser;
  static std::size_t usedByte;
  static std::size_t maxByte;
  static std::size_t maxUsedBytes;
  static char* startPointer;
  static char* present;
  static int nrofpages;

  int detached;

  explicit MemoryManagement(int megabytes);
  MemoryManagement();
  MemoryManagement(MemoryManagement const& other);
  MemoryManagement(MemoryManagement& other);
  MemoryManagement& operator=(MemoryManagement const& other);
  ~MemoryManagement();

  // n bytes, rounded up to pointer alignment so that any node type placed
  // there is aligned. Never returns null: a negative request, a request
  // that no page can hold, the page limit and a failed page allocation end
  // the process with status 1.
  void* GetMemory(int n);

  // Opens one more page of the given number of megabytes and makes it the
  // current page. A size below 1 MB or beyond the pointer range is refused
  // with result 1.
  int createNewPage(int megabytes);

  // Gives every page back and leaves an empty pool: the next request opens
  // a fresh page, and the last user frees nothing twice.
  int freeAllPages();

  // Request size after rounding up to pointer alignment (what a page uses).
  static std::size_t RoundedSize(std::size_t n);

  friend std::ostream& operator<<(std::ostream& os, const MemoryManagement& m);

private:
  void Register();
};

std::ostream& operator<<(std::ostream& os, const MemoryManagement& m);

#endif
