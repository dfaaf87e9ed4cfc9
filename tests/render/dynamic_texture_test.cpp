/*
 * Checks that the global list of dynamic textures updates its entries in append order, keeps that
 * order through removals by pointer and by index, and dies on an index past its end. The test
 * textures write to one journal owned by the test, so a single comparison shows which ones ran and
 * in what order.
 */
#include "render/dynamic_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarel {
namespace {

// A texture that notes its updates in a shared journal.
struct journal_texture_t : dynamic_texture_t {
    journal_texture_t(std::vector<std::string>& journal, std::string name) : journal(journal), name(std::move(name)) {}
    // Seconds become whole milliseconds, so 0.016f on texture a is noted as "a@16".
    void update(float frame_time) override { journal.push_back(name + "@" + std::to_string(int(frame_time * 1000))); }

    std::vector<std::string>& journal;
    std::string name;
};

// Empties the global list whatever a test left in it.
struct dynamic_list_guard_t {
    // A failed ASSERT leaves the test early; a destructor still runs then, so the next test starts
    // with an empty list.
    ~dynamic_list_guard_t() { dynamic_texture_list().clear(); }
};

TEST(dynamic_texture_list, updates_in_order_and_removal_keeps_the_order)
{
    dynamic_list_guard_t guard;
    std::vector<std::string> journal;
    journal_texture_t a(journal, "a"), b(journal, "b"), c(journal, "c"), d(journal, "d");
    for (dynamic_texture_t* t : {&a, &b, &c, &d})
        ASSERT_TRUE(dynamic_texture_append(t));
    dynamic_textures_update(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a@16", "b@16", "c@16", "d@16"}));

    journal.clear();
    EXPECT_TRUE(dynamic_texture_remove(&a));
    EXPECT_FALSE(dynamic_texture_remove(&a));
    // With a gone the list is b, c, d, so index 1 is c.
    dynamic_texture_remove_at(1);
    dynamic_textures_update(0.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"b@0", "d@0"}));
    ASSERT_EQ(dynamic_texture_list().count(), 2u);
    EXPECT_EQ(dynamic_texture_list()[1], &d);
}

TEST(dynamic_texture_list_death, removing_outside_the_list_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dynamic_list_guard_t guard;
    std::vector<std::string> journal;
    journal_texture_t a(journal, "a");
    dynamic_texture_append(&a);
    // One entry makes 0 the last valid index; 1 is the first one outside.
    EXPECT_DEATH(dynamic_texture_remove_at(1), "Index outside array boundaries.");
}

}  // namespace
}  // namespace zarel
