/*
 * Keeps indices ordered by weight in linked index arrays. InsertSorted links an index in front of
 * the head of its own run or of the nearest heavier run. Remove and CutTail unlink it and repair
 * the run heads in bucket. Reset must come first: it zeroes every array, so weight 0 and link 0
 * mean absent.
 */
#include "foundation/containers/SortedListArray.h"

#include <iostream>

SortedListArray::SortedListArray() : tail(0), nrOfIndices(0), maxWeight(0) {}

SortedListArray::SortedListArray(int n, int m) : SortedListArray() { Reset(n, m); }

int SortedListArray::Reset(int n, int m)
{
  if (n < 0) {
    std::cout << "ListArray::Reset: Cannot reset to negative length!" << std::endl;
    return 1;
  }
  tail = 0;
  nrOfIndices = n;
  weight.Reset(n);
  next.Reset(n);
  prev.Reset(n);
  weight.SetZero();
  next.SetZero();
  prev.SetZero();
  maxWeight = m;
  bucket.Reset(m);
  bucket.SetZero();
  return 0;
}

int SortedListArray::InsertSorted(int i, int w)
{
  if (i < 1 || i > nrOfIndices || weight[i] != 0 || w < 1 || w > maxWeight) {
    std::cout << "InsertSorted: Invalid position or weight!" << std::endl;
    return 1;
  }
  weight[i] = w;
  // With no run of weight w, the nearest heavier run's head is the successor. For example, with
  // only index 5 at weight 2, inserting 3 at weight 1 finds h = 5 and links 3 in front of it.
  int h = bucket[w];
  for (int g = w + 1; h == 0 && g <= maxWeight; ++g)
    h = bucket[g];
  if (h != 0) {
    prev[i] = prev[h];
    if (prev[h] != 0)
      next[prev[h]] = i;
    next[i] = h;
    prev[h] = i;
  } else {
    next[i] = 0;
    prev[i] = tail;
    if (tail != 0)
      next[tail] = i;
    tail = i;
  }
  bucket[w] = i;
  return 0;
}

int SortedListArray::Remove(int i)
{
  if (i <= 0 || i > nrOfIndices || weight[i] == 0) {
    std::cout << "Remove: Invalid position!" << std::endl;
    return 1;
  }
  if (prev[i] != 0)
    next[prev[i]] = next[i];
  if (next[i] != 0)
    prev[next[i]] = prev[i];
  else
    tail = prev[i];
  const int w = weight[i];
  // When i headed its run, the next index takes over only if it has the same weight; otherwise the
  // run is now empty.
  if (bucket[w] == i)
    bucket[w] = (next[i] != 0 && weight[next[i]] == w) ? next[i] : 0;
  weight[i] = 0;
  prev[i] = 0;
  next[i] = 0;
  return 0;
}

int SortedListArray::CutTail()
{
  const int t = tail;
  if (t == 0)
    return 0;
  if (prev[t] != 0)
    next[prev[t]] = 0;
  // Only the run of t's own weight can start at t.
  const int w = weight[t];
  if (bucket[w] == t)
    bucket[w] = 0;
  weight[t] = 0;
  tail = prev[t];
  return 0;
}
