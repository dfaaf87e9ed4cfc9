// A decal batch: its prototype and streams, growth and cuts of its arrays,
// and the prototype's return to the pool.
#include "gamesup/segment/decal_batch.h"

#include <gtest/gtest.h>

namespace zarel::test {
namespace {

// Follows one batch through its life: an empty prototype, a growth, a cut and the release. The
// prototype pointer fetched at the start is used throughout, so each range check also shows that
// the streams follow the arrays as they change.
TEST(decal_batch, streams_read_the_arrays_which_grow_and_cut_in_place)
{
    // The counter covers every live prototype, so the test compares against its value before the
    // batch exists instead of assuming zero.
    const uint32_t live = proto_live_count();
    auto batch = std::make_unique<decal_batch_t>(nullptr);
    r_proto_t* proto = batch->proto();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto_live_count(), live + 1);
    ASSERT_EQ(proto->vertex_refs.size(), 1u);
    ASSERT_EQ(proto->index_refs.size(), 1u);
    const vertex_layout_t& layout = *proto->vertex_refs[0].stream->layout;
    ASSERT_EQ(layout.stride, 36u);
    ASSERT_EQ(layout.attribute_count, 4u);
    const uint32_t codes[] = {0x3300, 0x330C, 0x4C18, 0x321C};
    const char* names[] = {".position", ".normal", ".color", ".tex_coord_0"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.attributes[i].code, codes[i]);
        EXPECT_STREQ(layout.attributes[i].semantic, names[i]);
    }
    EXPECT_EQ(proto->index_refs[0].stream->layout->stride, 2u);
    EXPECT_EQ(proto->vertex_refs[0].buffer, r_null_buffer());
    EXPECT_EQ(proto->vertex_refs[0].count, -1);
    // With nothing resized yet, the range reads as zero elements even though the reference's count
    // is -1.
    EXPECT_EQ(proto->vertex_refs[0].range().count, 0u);

    // Growth: capacity 0 -> 2 -> 6 -> 14.
    batch->requested_vertices = 5;
    // Each growth step doubles the capacity and adds 2. Five vertices fit at 6, while seven
    // indices pass 6 and take 14.
    batch->requested_indices = 7;
    batch->resize_to_requested();
    EXPECT_EQ(batch->vertices.capacity(), 6u);
    EXPECT_EQ(batch->indices.capacity(), 14u);
    batch->vertices[4].u = 0.5f;
    const buffer_range_t vertices = proto->vertex_refs[0].range();
    EXPECT_EQ(vertices.data, batch->vertices.data());
    EXPECT_EQ(vertices.count, 5u);
    EXPECT_EQ(proto->index_refs[0].range().count, 7u);

    // A cut keeps the block.
    const segment_vertex_t* block = batch->vertices.data();
    batch->requested_vertices = 2;
    batch->requested_indices = 0;
    batch->resize_to_requested();
    EXPECT_EQ(batch->vertices.data(), block);
    EXPECT_EQ(batch->vertices.capacity(), 6u);
    EXPECT_EQ(proto->vertex_refs[0].range().count, 2u);
    EXPECT_EQ(proto->index_refs[0].range().count, 0u);

    // The prototype returns to the pool at its last release.
    proto_add_reference(proto);
    // The reference taken just above outlives the batch, so the count stays at live + 1 until the
    // test gives it back.
    batch.reset();
    EXPECT_EQ(proto_live_count(), live + 1);
    proto_release_reference(proto);
    EXPECT_EQ(proto_live_count(), live);
}

}  // namespace
}  // namespace zarel::test
