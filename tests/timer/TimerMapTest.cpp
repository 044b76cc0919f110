// The registry's four operations, on a map of its own.
#include "timer/TimerMap.h"

#include <gtest/gtest.h>

namespace {

// Only the addresses matter: three distinct pointers to store as values.
int g_values[3];

TEST(TimerMap, LookupSetAtRemoveKey) {
    CMapLongToPtr map;
    // Starts non-null so that a failed Lookup which leaves the out-parameter alone can be told
    // from one that clears it.
    void* value = &g_values[0];
    EXPECT_EQ(map.Lookup(1, value), FALSE);
    EXPECT_EQ(value, &g_values[0]) << "a failed lookup leaves the out-parameter";

    // Keys that differ only in their lowest bits, and the extremes.
    map.SetAt(0x10, &g_values[0]);
    map.SetAt(0x11, &g_values[1]);
    map.SetAt(0x7FFFFFFF, nullptr);
    // A second SetAt on key 0x11 replaces its value, so the count stays at 3 and Lookup returns
    // the third address.
    map.SetAt(0x11, &g_values[2]);
    EXPECT_EQ(map.GetCount(), 3);
    ASSERT_EQ(map.Lookup(0x10, value), TRUE);
    EXPECT_EQ(value, &g_values[0]);
    ASSERT_EQ(map.Lookup(0x11, value), TRUE);
    EXPECT_EQ(value, &g_values[2]);
    ASSERT_EQ(map.Lookup(0x7FFFFFFF, value), TRUE);
    EXPECT_EQ(value, nullptr) << "a null value is still an entry";

    EXPECT_EQ(map.RemoveKey(0x10), TRUE);
    // Removing a key that is already gone reports FALSE and leaves the count unchanged.
    EXPECT_EQ(map.RemoveKey(0x10), FALSE);
    EXPECT_EQ(map.Lookup(0x10, value), FALSE);
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(TimerMap, EmptiedMapWorksAgain) {
    CMapLongToPtr map;
    map.SetAt(5, &g_values[0]);
    EXPECT_EQ(map.RemoveKey(5), TRUE);
    EXPECT_EQ(map.GetCount(), 0);
    map.SetAt(6, &g_values[1]);
    map.SetAt(7, &g_values[2]);
    // After RemoveAll the same map must accept new keys again, including one it held before.
    map.RemoveAll();
    void* value = nullptr;
    EXPECT_EQ(map.Lookup(6, value), FALSE);
    map.SetAt(7, &g_values[0]);
    ASSERT_EQ(map.Lookup(7, value), TRUE);
    EXPECT_EQ(value, &g_values[0]);
}

} // namespace
