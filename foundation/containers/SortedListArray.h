#ifndef FOUNDATION_SORTEDLISTARRAY_H
#define FOUNDATION_SORTEDLISTARRAY_H

#include "foundation/containers/Array.h"

// Indices 1..n ordered by an integer weight 1..maxWeight: a doubly linked
// list threaded through index arrays with one bucket (head of its run) per
// weight. From head to tail weights never decrease; within a run the index
// inserted last comes first, so the tail is, among the heaviest indices,
// the one inserted first. Weight 0 marks an index that is not in the list.
class SortedListArray
{
public:
  Array<int> weight;
  Array<int> next;
  Array<int> prev;
  int tail;
  int nrOfIndices;
  int maxWeight;
  Array<int> bucket;

  SortedListArray();
  SortedListArray(int n, int m);

  // Empties the list for indices 1..n and weights 1..m. A negative n is
  // refused with result 1.
  int Reset(int n, int m);

  // Puts index i with weight w into the list in front of its run. An index
  // outside 1..n, one already in the list or a weight outside 1..maxWeight
  // is refused with a message and result 1.
  int InsertSorted(int i, int w);

  int Remove(int i);

  // Takes the tail out of the list; nothing on an empty list.
  int CutTail();

  int Tail() const { return tail; }
  int Weight(int i) const { return weight[i]; }
  int IsIn(int i) const { return weight[i] != 0 ? 1 : 0; }
};

#endif
