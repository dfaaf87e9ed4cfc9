#include "gamesup/segment/triangle_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/temp_folder.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

// Triangles as their own arrays: three vertices each.
struct soup_t {
    std::vector<vec3_t> positions;
    std::vector<uint16_t> indices;

    void add(const vec3_t& a, const vec3_t& b, const vec3_t& c)
    {
        for (const vec3_t& p : {a, b, c}) {
            indices.push_back(uint16_t(positions.size()));
            positions.push_back(p);
        }
    }
    // A small upright triangle at the point.
    void add_at(const vec3_t& at) { add(at, at + vec3_t{1, 0, 0}, at + vec3_t{0, 0, 1}); }
    array_adapter_t<vec3_t> position_adapter() const
    {
        return {positions.data(), uint32_t(positions.size())};
    }
    array_adapter_t<uint16_t> index_adapter() const { return {indices.data(), uint32_t(indices.size())}; }
};

std::vector<uint32_t> leaf_counts(const box_tree_t& tree)
{
    std::vector<uint32_t> counts;
    const kdop_bounds_t everything = kdop_bounds_t::of_box({-1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, 1e9f});
    box_tree_for_each_leaf(tree.root(), everything,
                           [&](const kdop_bounds_t& leaf) { counts.push_back(box_tree_leaf_count(leaf)); });
    return counts;
}

std::vector<uint32_t> candidates(const triangle_heap_t& heap, const kdop_bounds_t& box)
{
    std::vector<uint32_t> found;
    heap.for_each_candidate(box, [&](uint32_t reference) { found.push_back(reference); });
    std::sort(found.begin(), found.end());
    return found;
}

// Four triangles within 4 m make one leaf, whose 10-DOP is exactly theirs;
// a fifth more than 4 m away splits it.
TEST(triangle_heap, a_subheap_splits_past_four_triangles_and_four_metres)
{
    soup_t soup;
    for (int i = 0; i < 4; ++i)
        soup.add_at({float(i) * 0.5f, 0, 0});
    triangle_heap_t heap;
    ASSERT_TRUE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));
    const box_tree_t& tree = heap.subheaps()[0].tree;
    EXPECT_EQ(leaf_counts(tree), (std::vector<uint32_t>{4}));
    EXPECT_EQ(tree.root()->minima[0], 0.0f);
    EXPECT_EQ(tree.root()->maxima[0], 2.5f);
    EXPECT_EQ(tree.root()->maxima[3], 1.25f);  // (x + z) / 2 at the corners (2.5, 0, 0) and (1.5, 0, 1)
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(box_tree_leaf_id(*tree.root(), i) & 0xFFFFFF, 3 * i);

    soup.add_at({9, 0, 0});
    ASSERT_TRUE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));
    std::vector<uint32_t> counts = leaf_counts(heap.subheaps()[1].tree);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 4}));
    // The second subheap's references carry its slot.
    const kdop_bounds_t everything = kdop_bounds_t::of_box({-1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, 1e9f});
    box_tree_for_each_leaf(heap.subheaps()[1].tree.root(), everything, [](const kdop_bounds_t& leaf) {
        for (uint32_t i = 0; i < box_tree_leaf_count(leaf); ++i)
            EXPECT_EQ(triangle_reference_slot(box_tree_leaf_id(leaf, i)), 1u);
    });
}

// Slots: up to 255, freed ones counting; the one freed last is taken first;
// an empty heap has no top tree and finds nothing.
TEST(triangle_heap, slots_are_limited_and_reused_last_freed_first)
{
    soup_t soup;
    soup.add_at({0, 0, 0});
    triangle_heap_t heap;
    const kdop_bounds_t everywhere = kdop_bounds_t::of_box({-10, -10, -10}, {10, 10, 10});
    heap.build_tree();
    EXPECT_EQ(heap.top_tree().root(), nullptr);
    EXPECT_TRUE(candidates(heap, everywhere).empty());

    for (uint32_t i = 0; i < triangle_heap_t::max_subheaps; ++i)
        ASSERT_TRUE(heap.add_subheap(soup.position_adapter(), soup.index_adapter())) << i;
    EXPECT_FALSE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));
    EXPECT_EQ(heap.subheaps().size(), 255u);

    heap.release_subheap(7);
    heap.release_subheap(3);
    EXPECT_TRUE(heap.dirty());
    EXPECT_EQ(heap.top_tree().root(), nullptr);
    EXPECT_EQ(heap.subheaps()[3].slot, -1);
    // The slot array is full: freed slots count.
    EXPECT_FALSE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));

    // A triangle shrunk to a point: every subheap's root is that point.
    soup_t point;
    point.add({2, 0, 2}, {2, 0, 2}, {2, 0, 2});
    triangle_heap_t small;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(small.add_subheap(point.position_adapter(), point.index_adapter()));
    small.release_subheap(1);
    small.release_subheap(3);
    ASSERT_TRUE(small.add_subheap(point.position_adapter(), point.index_adapter()));
    EXPECT_EQ(small.subheaps()[3].slot, 3);
    EXPECT_EQ(box_tree_leaf_id(*small.subheaps()[3].tree.root(), 0), triangle_reference(3, 0));
    ASSERT_TRUE(small.add_subheap(point.position_adapter(), point.index_adapter()));
    EXPECT_EQ(small.subheaps()[1].slot, 1);
    ASSERT_TRUE(small.add_subheap(point.position_adapter(), point.index_adapter()));
    EXPECT_EQ(small.subheaps().size(), 6u);
    small.build_tree();
    EXPECT_FALSE(small.dirty());
    // The six roots share one point, so the top tree keeps them in one leaf,
    // linked as a chain: all six are found.
    std::vector<uint32_t> expected;
    for (uint32_t slot = 0; slot < 6; ++slot)
        expected.push_back(triangle_reference(slot, 0));
    EXPECT_EQ(candidates(small, everywhere), expected);

    small.destroy();
    EXPECT_TRUE(small.subheaps().empty());
    EXPECT_EQ(small.top_tree().root(), nullptr);
}

// The top tree's leaves are the subheaps' trees: a box query finds what a
// scan of every triangle finds, over many subheaps and random boxes.
TEST(triangle_heap, queries_find_what_a_scan_finds)
{
    mt_random_t random;
    mt_random_t::seed(random, 53);
    std::vector<soup_t> soups(12);
    triangle_heap_t heap;
    for (soup_t& soup : soups) {
        const vec3_t base{random_float01(random) * 200.0f, 0.0f, random_float01(random) * 200.0f};
        for (int t = 0; t < 150; ++t) {
            const vec3_t a = base + vec3_t{random_float01(random) * 60.0f, random_float01(random) * 5.0f,
                                           random_float01(random) * 60.0f};
            soup.add(a, a + vec3_t{random_float01(random) * 3.0f, 0.5f, 0.0f},
                     a + vec3_t{0.0f, -0.5f, random_float01(random) * 3.0f});
        }
        ASSERT_TRUE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));
    }
    EXPECT_TRUE(heap.dirty());
    heap.build_tree();
    for (int q = 0; q < 50; ++q) {
        const vec3_t lo{random_float01(random) * 250.0f, -2.0f, random_float01(random) * 250.0f};
        const kdop_bounds_t box = kdop_bounds_t::of_box(lo, lo + vec3_t{15.0f, 10.0f, 15.0f});
        std::vector<uint32_t> scanned;
        for (uint32_t slot = 0; slot < soups.size(); ++slot) {
            for (uint32_t t = 0; t < soups[slot].indices.size(); t += 3) {
                kdop_bounds_t triangle;
                for (uint32_t k = 0; k < 3; ++k)
                    kdop_bounds_t::add_point(triangle, soups[slot].positions[soups[slot].indices[t + k]]);
                if (kdop_bounds_t::overlap(triangle, box))
                    scanned.push_back(triangle_reference(slot, t));
            }
        }
        std::vector<uint32_t> found;
        heap.for_each_candidate(box, [&](uint32_t reference) {
            vec3_t corners[3];
            heap.subheaps()[triangle_reference_slot(reference)].corners(triangle_reference_index(reference),
                                                                        corners);
            kdop_bounds_t triangle;
            for (const vec3_t& corner : corners)
                kdop_bounds_t::add_point(triangle, corner);
            if (kdop_bounds_t::overlap(triangle, box))
                found.push_back(reference);
        });
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, scanned) << q;
    }
}

// A reference keeps 24 bits for the triangle's first index: a longer list
// is left out with a line, before any of it is read.
TEST(triangle_heap, an_index_list_too_long_for_a_reference_is_refused)
{
    test::recording_handler_t log;
    triangle_heap_t heap;
    static_assert(3 * (triangle_heap_t::max_triangles - 1) == 0xFFFFFF);
    const uint32_t too_many = 3 * (triangle_heap_t::max_triangles + 1);
    EXPECT_FALSE(heap.add_subheap({}, array_adapter_t<uint16_t>(nullptr, too_many)));
    EXPECT_TRUE(heap.subheaps().empty());
    EXPECT_TRUE(log.has_prefix("[segment] A piece of 5592407 triangles is too large"));
}

TEST(triangle_heap_death, releasing_a_free_slot_ends_the_program)
{
    soup_t soup;
    soup.add_at({0, 0, 0});
    triangle_heap_t heap;
    ASSERT_TRUE(heap.add_subheap(soup.position_adapter(), soup.index_adapter()));
    heap.release_subheap(0);
    EXPECT_DEATH(heap.release_subheap(0), "holds no subheap");
    EXPECT_DEATH(heap.release_subheap(9), "holds no subheap");
}

}  // namespace
}  // namespace zarel
