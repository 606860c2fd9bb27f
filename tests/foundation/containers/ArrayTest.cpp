/*
 * Pins down Array's growth, reset, copy and failure behaviour through its public fields length,
 * capacity and data, with elements addressed from 1. The growth cases check the capacity
 * SetElement picks when it goes past the end. The reset cases check that the storage is replaced
 * and has exactly the requested size. The death and fault-injection cases check that a negative
 * length ends the process and that a failed allocation leaves the array unchanged.
 */
#include <gtest/gtest.h>

#include <new>

#include <string>

#include "TestSupport.h"
#include "foundation/containers/Array.h"

namespace {

// Expected capacity after setting element `index` on an empty array.
struct GrowthCase
{
  int index;
  int capacity;
};

TEST(Array, SetElementPastCapacityGrowsByTheFactor141421)
{
  // Each capacity is index times 1.41421 with the fraction dropped: 3 gives 4, 27 gives 38, 1000
  // gives 1414.
  const GrowthCase cases[] = {{1, 1},   {2, 2},   {3, 4},     {4, 5},     {5, 7},
                              {8, 11},  {10, 14}, {27, 38},   {100, 141}, {1000, 1414}};
  for (const GrowthCase& c : cases) {
    Array<int> a;
    a.SetElement(c.index, 42);
    EXPECT_EQ(a.capacity, c.capacity) << "index " << c.index;
    EXPECT_EQ(a.length, c.index);
    EXPECT_EQ(a[c.index], 42);
  }
}

TEST(Array, GrowingKeepsTheContents)
{
  Array<int> a(4);
  for (int i = 1; i <= 4; ++i)
    a[i] = 10 * i;
  // Index 5 is past capacity 4, so the array grows to 7 (5 x 1.41421 = 7.07), and the first four
  // values must survive the move.
  a.SetElement(5, 50);
  EXPECT_EQ(a.capacity, 7);
  EXPECT_EQ(a.length, 5);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(a[i], 10 * i);
}

TEST(Array, SetElementWithinCapacityNeitherReallocatesNorShortens)
{
  Array<int> a;
  a.SetElement(5, 1);  // capacity 7, length 5
  const int* storage = a.data;
  // Index 7 equals the capacity, so the same storage is reused and only length rises.
  a.SetElement(7, 2);
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.length, 7);
  // Setting an element below length changes only that element.
  a.SetElement(3, 3);
  EXPECT_EQ(a.length, 7);
  EXPECT_EQ(a[3], 3);
}

TEST(Array, GrowingArrayOfObjectsCopiesThemAndMayStoreOneOfItsOwnElements)
{
  Array<std::string> a;
  a.SetElement(1, "first");
  a.SetElement(2, "second");
  // a[1] refers into the old storage, so growth must copy the value before freeing it; 10 x
  // 1.41421 gives capacity 14.
  a.SetElement(10, a[1]);  // the source lives in the storage being replaced
  EXPECT_EQ(a.capacity, 14);
  EXPECT_EQ(a[1], "first");
  EXPECT_EQ(a[2], "second");
  EXPECT_EQ(a[10], "first");
}

TEST(Array, ResetGivesFreshStorageOfExactlyTheLength)
{
  Array<std::string> a(3);
  a[1] = "x";
  a.Reset(3);
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.capacity, 3);
  EXPECT_EQ(a[1], "");  // old contents discarded even at the same length
  a.Reset(0);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.capacity, 0);
  // Even a zero-length reset leaves a non-null data pointer.
  EXPECT_NE(a.data, nullptr);
}

TEST(Array, NegativeLengthEndsTheProcess)
{
  EXPECT_EXIT_WITH_STDOUT(Array<int> a; a.Reset(-1), 1,
                          "^Array::Reset: Cannot reset to negative length!\n$");
  // The constructor goes through Reset, so a negative constructor length ends the process with the
  // same message.
  EXPECT_EXIT_WITH_STDOUT(Array<int> a(-2), 1, "Array::Reset: Cannot reset to negative length!");
}

TEST(Array, ResetThatCannotAllocateLeavesTheArrayAsItWasInsteadOfFreeingItTwice)
{
  SKIP_UNDER_ADDRESS_SANITIZER("a failed new ends the process instead of throwing");
  struct Megabyte
  {
    char bytes[1 << 20];
  };
  Array<Megabyte> a(2);
  a[1].bytes[0] = 'x';
  Megabyte* before = a.data;
  // A terabyte: the allocation fails with std::bad_alloc.
  EXPECT_THROW(a.Reset(1 << 20), std::bad_alloc);
  // After the throw, the pointer, the length and the elements are all as they were before the
  // call.
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.length, 2);
  EXPECT_EQ(a[1].bytes[0], 'x');
  a.Reset(1);  // the old storage is released exactly once
  EXPECT_EQ(a.length, 1);
}

TEST(Array, AssignmentKeepsStorageOnlyForEqualLengths)
{
  Array<int> target(10);
  // Lengths now match, so the assignment below copies into the existing storage of capacity 10;
  // the length-5 source later forces new storage of exactly 5.
  target.length = 3;  // length 3, capacity 10
  Array<int> three(3);
  three[1] = 1;
  three[2] = 2;
  three[3] = 3;
  target = three;
  EXPECT_EQ(target.length, 3);
  EXPECT_EQ(target.capacity, 10);
  EXPECT_EQ(target[3], 3);

  Array<int> five(5);
  five.SetZero();
  target = five;
  EXPECT_EQ(target.length, 5);
  EXPECT_EQ(target.capacity, 5);

  const int* storage = target.data;
  // Self-assignment must neither free nor replace its own storage.
  target = target;
  EXPECT_EQ(target.data, storage);
  EXPECT_EQ(target.length, 5);
}

TEST(Array, CopiesAreDeep)
{
  Array<int> a(2);
  a[1] = 1;
  a[2] = 2;
  Array<int> b(a);
  b[1] = 9;
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(b.length, 2);
  EXPECT_EQ(b.capacity, 2);
  // Each copy owns separate storage, so writing to b leaves a unchanged.
  EXPECT_NE(a.data, b.data);
}

TEST(Array, SetZeroClearsBools)
{
  Array<bool> a(3);
  a[1] = a[2] = a[3] = true;
  a.SetZero();
  EXPECT_FALSE(a[1] || a[2] || a[3]);
}

}  // namespace
