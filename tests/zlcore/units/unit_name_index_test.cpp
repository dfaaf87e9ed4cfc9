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

// A hint taken when an entry was found or set must still lead the replace to
// that entry, and to no other, whatever moved the entries in between.
TEST(unit_name_index, replace_through_a_hint_lands_on_its_entry)
{
    enum disturbance_t { nothing, growth, erase_closes_runs };
    for (disturbance_t disturbance : {nothing, growth, erase_closes_runs}) {
        SCOPED_TRACE(int(disturbance));
        unit_name_index_t index(0x2545F4914F6CDD1Dull);
        constexpr uint32_t count = 400;
        std::vector<int> nodes(count);
        std::vector<int> moved(count);
        // One parent and neighbouring keys: long shared runs.
        const void* parent = reinterpret_cast<const void*>(uintptr_t(0x2000));
        std::vector<unit_name_slot_hint_t> hints(count);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_TRUE(index.set(parent, i, &nodes[i], &hints[i]));
        // Half the hints come from a find, as the reader takes them.
        for (uint32_t i = 0; i < count; i += 2)
            ASSERT_EQ(index.find(parent, i, &hints[i]), &nodes[i]);
        std::vector<bool> gone(count, false);
        if (disturbance == growth) {
            std::vector<int> extra(2000);
            for (uint32_t i = 0; i < extra.size(); ++i)
                ASSERT_TRUE(index.set(parent, count + i, &extra[i]));
        } else if (disturbance == erase_closes_runs) {
            for (uint32_t i = 1; i < count; i += 5) {
                index.erase(parent, i, &nodes[i]);
                gone[i] = true;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!gone[i])
                index.replace(hints[i], parent, i, &moved[i]);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(index.find(parent, i), gone[i] ? nullptr : &moved[i]) << i;
    }
}

}  // namespace
}  // namespace zarel
