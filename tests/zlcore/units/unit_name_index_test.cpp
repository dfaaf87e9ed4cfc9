// The naming directory's open-addressed index: entries survive any order of
// removals (runs are closed up, never cut), and a look-up of an absent name
// ends at the first empty slot.
#include "zlcore/units/unit_name_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zarel {
namespace {

TEST(unit_name_index, entries_outlive_removals_in_any_order)
{
    for (uint64_t seed : {uint64_t(0), uint64_t(0x9E3779B97F4A7C15ull)}) {
        SCOPED_TRACE(seed);
        unit_name_index_t index(seed);
        constexpr uint32_t count = 5000;
        // Two parents and keys close together: many share home slots.
        std::vector<int> nodes(count);
        auto parent_of = [](uint32_t i) { return reinterpret_cast<const void*>(uintptr_t(0x1000 + (i % 2) * 64)); };
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_TRUE(index.set(parent_of(i), i / 2, &nodes[i]));
        EXPECT_EQ(index.count(), count);
        // Replacing keeps the count.
        ASSERT_TRUE(index.set(parent_of(7), 3, &nodes[0]));
        EXPECT_EQ(index.find(parent_of(7), 3), &nodes[0]);
        ASSERT_TRUE(index.set(parent_of(7), 3, &nodes[7]));
        EXPECT_EQ(index.count(), count);
        // An erase naming another node leaves the entry.
        index.erase(parent_of(9), 4, &nodes[8]);
        EXPECT_EQ(index.find(parent_of(9), 4), &nodes[9]);
        // Every third entry goes, in a scattered order.
        std::vector<bool> gone(count, false);
        for (uint32_t step = 0; step < count; ++step) {
            const uint32_t i = (step * 2654435761u) % count;
            if (i % 3 == 0 && !gone[i]) {
                index.erase(parent_of(i), i / 2, &nodes[i]);
                gone[i] = true;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(index.find(parent_of(i), i / 2), gone[i] ? nullptr : &nodes[i]) << i;
        EXPECT_EQ(index.find(parent_of(0), count), nullptr);
        EXPECT_EQ(index.find(nullptr, 1), nullptr);
    }
}

}  // namespace
}  // namespace zarel
