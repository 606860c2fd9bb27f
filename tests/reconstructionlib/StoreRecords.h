#ifndef TESTS_RECONSTRUCTIONLIB_STORERECORDS_H
#define TESTS_RECONSTRUCTIONLIB_STORERECORDS_H

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "reconstructionlib/compartment/ConnectionStore.h"

namespace fixtures
{
// The records of one store as a plain list, front = newest.
using StoreRecords = std::vector<std::pair<short, Compartment*>>;

// The store holds the records of the list in its order, and its newest record
// of every kind is the list's; step names the failing step.
template <bool KindIndex>
void ExpectStoreHolds(const ConnectionStore<KindIndex>& store, const StoreRecords& model, int step)
{
  ASSERT_EQ(store.Count(), static_cast<int>(model.size())) << "step " << step;
  for (int i = 0; i < store.Count(); ++i)
  {
    EXPECT_EQ(store.KindAt(i), model[i].first) << "step " << step << " record " << i;
    EXPECT_EQ(store.PartnerAt(i), model[i].second) << "step " << step << " record " << i;
  }
  for (short kind = -2; kind < 40; ++kind)
  {
    Compartment* newest = nullptr;
    for (const auto& r : model)
      if (r.first == kind)
      {
        newest = r.second;
        break;
      }
    EXPECT_EQ(store.NewestOfKind(kind), newest) << "step " << step << " kind " << kind;
  }
}
} // namespace fixtures

#endif
