/*
 * Merges profiling records and checks that totals and call counts add up only when the identity
 * strings agree, with null and mismatched records leaving the total unchanged.
 */
#include "krn/utils/profiling_data.h"

#include <gtest/gtest.h>

namespace krni {
namespace {

TEST(ProfilingDataTest, AddMergesOnlyTheSameIdentity) {
    ProfilingData a;
    a.id_a = "conv1";
    a.id_b = "Convolution";
    a.total = 1.5;
    a.call_count = 1;
    a.lists[0] = {1, 3};

    ProfilingData b = a;
    b.total = 2.0;
    b.call_count = 2;
    b.lists[0] = {9};
    b.lists[2] = {5, 5};
    b.value = 7;

    // The filled lists[0] keeps {1, 3}, while the empty lists[2] and the unset value come from b.
    a.Add(&b);
    EXPECT_EQ(a.total, 3.5);
    EXPECT_EQ(a.call_count, 3);
    EXPECT_EQ(a.lists[0], (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(a.lists[2], (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(a.value, 7);

    ProfilingData other = b;
    other.id_b = "Pooling";
    EXPECT_FALSE(a.IsSameID(&other));
    EXPECT_FALSE(a.IsSameID(nullptr));
    a.Add(&other);
    a.Add(nullptr);
    EXPECT_EQ(a.total, 3.5);

    // Merging a record into itself doubles its sums: 3.5 becomes 7.0.
    a.Add(&a);
    EXPECT_EQ(a.total, 7.0);
    EXPECT_EQ(a.call_count, 6);
}

}  // namespace
}  // namespace krni
