// The intersection of two canvas rectangles (y upward), which the vehicle
// preview clips its drawing with.
#include <gtest/gtest.h>

#include <limits>

#include "render/rect.h"

namespace zarel {
namespace {

TEST(rect_intersect, keeps_the_overlap_or_empties_the_first_rectangle)
{
    constexpr float most = std::numeric_limits<float>::max();
    // The fields run left, right, top, bottom. Each pair is inverted to the extreme, so no
    // coordinate lies inside.
    const rect_t empty{most, -most, -most, most};
    struct case_t {
        const char* what;
        rect_t a;
        rect_t b;
        bool overlaps;
        rect_t expected;
    };
    // Touching edges count as overlap: a right edge at 10 against a left edge at 10 gives a
    // rectangle of zero width, from 10 to 10, and still answers true.
    const case_t cases[] = {
        {"overlap", {0, 10, 10, 0}, {5, 20, 20, 5}, true, {5, 10, 10, 5}},
        {"b inside a", {0, 10, 10, 0}, {2, 4, 6, 3}, true, {2, 4, 6, 3}},
        {"a inside b", {2, 4, 6, 3}, {0, 10, 10, 0}, true, {2, 4, 6, 3}},
        {"touching at a's right", {0, 10, 10, 0}, {10, 20, 10, 0}, true, {10, 10, 10, 0}},
        {"touching at a's top", {0, 10, 10, 0}, {0, 10, 20, 10}, true, {0, 10, 10, 10}},
        {"b wholly right", {0, 10, 10, 0}, {11, 20, 10, 0}, false, empty},
        {"b wholly left", {0, 10, 10, 0}, {-20, -1, 10, 0}, false, empty},
        {"b wholly above", {0, 10, 10, 0}, {0, 10, 30, 11}, false, empty},
        {"b wholly below", {0, 10, 10, 0}, {0, 10, -1, -30}, false, empty},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // The intersection is written into its first argument, so a copy is passed and the table
        // stays constant.
        rect_t a = c.a;
        EXPECT_EQ(rect_t::intersect(a, c.b), c.overlaps);
        EXPECT_EQ(a.left, c.expected.left);
        EXPECT_EQ(a.right, c.expected.right);
        EXPECT_EQ(a.top, c.expected.top);
        EXPECT_EQ(a.bottom, c.expected.bottom);
    }
}

TEST(rect_intersect, the_empty_rectangle_overlaps_nothing_and_widens_to_what_extends_it)
{
    rect_t a = rect_t::empty();
    // The left edge is already beyond every right edge, so no partner can produce an overlap.
    EXPECT_FALSE(rect_t::intersect(a, {0, 10, 10, 0}));
    rect_t grown = rect_t::empty();
    // The inverted extremes give way to the first rectangle added, so the result is exactly that
    // rectangle, with no trace of the origin.
    grown.extend_by({1, 5, 7, 2});
    EXPECT_EQ(grown.left, 1.0f);
    EXPECT_EQ(grown.right, 5.0f);
    EXPECT_EQ(grown.top, 7.0f);
    EXPECT_EQ(grown.bottom, 2.0f);
}

}  // namespace
}  // namespace zarel
