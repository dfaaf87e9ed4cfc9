// Drawing on Direct3D 9: primitive counts and counters, the streaming
// buffers, refused draws, the render-item pool and the sort, 32-bit indices
// and line loops.
#include "dx9_world.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace zarel {
namespace {

using test::dx9_world_test;

// The indices a recorded indexed draw reads, read back from its buffer.
std::vector<uint32_t> drawn_indices(const d3d9::software_draw_t& draw, uint32_t count)
{
    d3d9::buffer_desc_t desc;
    draw.indices->get_desc(&desc);
    const uint32_t size = desc.format == d3d9::format_index32 ? 4 : 2;
    void* bytes = nullptr;
    // The lock takes bytes while the draw counts indices: a start of 3 with 4-byte indices is byte
    // 12.
    EXPECT_EQ(draw.indices->lock(draw.start * size, count * size, &bytes, d3d9::lock_read_only), d3d9::result_ok);
    std::vector<uint32_t> out(count);
    // The elements start at zero, so copying 2 bytes into the low half of one widens a 16-bit
    // index to 32 bits on a little-endian machine.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&out[i], static_cast<uint8_t*>(bytes) + i * size, size);
    draw.indices->unlock();
    return out;
}

uint32_t index_format(const d3d9::software_draw_t& draw)
{
    d3d9::buffer_desc_t desc;
    draw.indices->get_desc(&desc);
    return desc.format;
}

TEST_F(dx9_world_test, primitive_counts_follow_the_primitive_type)
{
    struct case_t {
        uint32_t primitive;
        uint32_t elements;
        bool indexed;
        uint32_t device_type;
        uint32_t count;
    };
    // Elements that do not complete a primitive are dropped. 7 elements of a triangle list make 2
    // triangles, 5 of a strip or a fan make 5 - 2 = 3, and 5 of a line list make 2 lines. A line
    // strip of one element has no line, yet it is still sent as a draw of 0 primitives.
    const case_t cases[] = {
        {r_triangle_list, 7, true, d3d9::primitive_triangle_list, 2},
        {r_triangle_strip, 5, false, d3d9::primitive_triangle_strip, 3},
        {r_triangle_fan, 5, true, d3d9::primitive_triangle_fan, 3},
        {r_line_list, 5, false, d3d9::primitive_line_list, 2},
        {r_line_strip, 1, false, d3d9::primitive_line_strip, 0},
    };
    start();
    effect_pass_u* shader = pass(vertex_shader());
    uint32_t counted = 0;
    uint32_t elements = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.primitive);
        r_proto_t* made = proto(test::vertices(c.elements), c.primitive);
        if (c.indexed) {
            std::vector<uint16_t> indices(c.elements);
            // The indices run backwards, from the last vertex to the first, so they differ from
            // the plain vertex order.
            for (uint32_t i = 0; i < c.elements; ++i)
                indices[i] = uint16_t(c.elements - 1 - i);
            add_indices(made, indices);
        }
        draw(item(made, shader));
        const d3d9::software_draw_t& drawn = device_state().draws.back();
        EXPECT_EQ(drawn.indexed, c.indexed);
        EXPECT_EQ(drawn.type, c.device_type);
        EXPECT_EQ(drawn.primitive_count, c.count);
        EXPECT_FALSE(made->flags & r_proto_bind_failed);
        // Over the whole table this comes to 2 + 3 + 3 + 2 + 0 = 10 primitives, and the elements
        // to 7 + 5 + 5 + 5 + 1 = 23.
        counted += c.count;
        elements += c.elements;
    }
    // Lines count with the triangles; the line counter stays.
    EXPECT_EQ(context_.statistics[0], counted);
    EXPECT_EQ(context_.statistics[1], 0u);
    // The elements are counted as given, with the ones no primitive uses: the seventh of the
    // triangle list is in the sum.
    EXPECT_EQ(context_.statistics[2], elements);
    EXPECT_EQ(context_.statistics[4], uint32_t(std::size(cases)));
    EXPECT_EQ(context_.draw_sequence, uint32_t(std::size(cases)));
}

// 3 MiB twice in a frame: the second request takes the other vertex buffer
// with a discard; a request above 4 MiB makes the buffer again, large enough.
TEST_F(dx9_world_test, streamed_vertices_alternate_between_the_two_dynamic_buffers)
{
    start();
    effect_pass_u* shader = pass(vertex_shader());
    // The division rounds down, so each request is at most 3 MiB: one fits a 4 MiB buffer, two do
    // not.
    const uint32_t three_mib = (3u << 20) / sizeof(test::world_vertex_t);
    dx9::item_record_t* first = item(proto(test::vertices(three_mib)), shader);
    dx9::item_record_t* second = item(proto(test::vertices(three_mib)), shader);
    // Both items are drawn in one scene, so the second request finds the first one's vertices
    // still in use in the same frame.
    context_.begin_scene();
    context_.draw_render_item(*first);
    context_.draw_render_item(*second);
    context_.end_scene();
    const auto& state = device_state();
    ASSERT_EQ(state.draws.size(), 2u);
    ASSERT_EQ(state.locks.size(), 2u);
    EXPECT_EQ(state.locks[0].buffer, state.buffers[0]);
    // The first request goes to a part of the buffer no draw reads yet, so it can promise to
    // overwrite nothing and need not wait for the device.
    EXPECT_EQ(state.locks[0].flags, uint32_t(d3d9::lock_no_overwrite | d3d9::lock_no_system_lock));
    EXPECT_EQ(state.locks[1].buffer, state.buffers[1]);
    // A discard gives up the old contents of the buffer as a whole, which is why the write starts
    // again at offset 0.
    EXPECT_EQ(state.locks[1].flags, uint32_t(d3d9::lock_discard | d3d9::lock_no_system_lock));
    EXPECT_EQ(state.locks[1].offset, 0u);
    EXPECT_EQ(state.draws[0].streams[0].buffer, state.buffers[0]);
    EXPECT_EQ(state.draws[1].streams[0].buffer, state.buffers[1]);

    // The added vertex carries the request just past 5 MiB, after the division has rounded down.
    // The size is then rounded up to the next whole MiB, which gives the 6 MiB expected below.
    const uint32_t five_mib = (5u << 20) / sizeof(test::world_vertex_t) + 1;
    dx9::item_record_t* large = item(proto(test::vertices(five_mib)), shader);
    draw(large);
    EXPECT_FALSE(large->proto->flags & r_proto_bind_failed);
    ASSERT_EQ(state.buffers.size(), 4u) << "the buffer made again";
    d3d9::buffer_desc_t desc;
    const_cast<d3d9::buffer_t*>(state.buffers[3])->get_desc(&desc);
    EXPECT_EQ(desc.size, 6u << 20) << "whole MiB past the request";
    EXPECT_EQ(desc.usage & d3d9::usage_dynamic, uint32_t(d3d9::usage_dynamic));
    // The new buffer comes after the three of the mode, at position 3. Lock and draw must both
    // name it; a draw still bound to the old buffer would read other vertices.
    EXPECT_EQ(state.locks.back().buffer, state.buffers[3]);
    EXPECT_EQ(state.locks.back().flags & d3d9::lock_discard, uint32_t(d3d9::lock_discard));
    EXPECT_EQ(state.draws.back().streams[0].buffer, state.buffers[3]);
}

TEST_F(dx9_world_test, a_refused_draw_is_reported_flagged_and_counted)
{
    start();
    r_proto_t* made = proto(test::vertices(3));
    dx9::item_record_t* refused = item(made, pass(vertex_shader()));
    runtime_.script().fail(d3d9::call_draw_primitive);
    test::recording_handler_t log;
    draw(refused);
    // The number after the hash sign is the draw's place in the sequence. A refused draw uses one
    // up, so the indexed draw further down is reported as #1.
    EXPECT_TRUE(log.has("[dx9] (#0) DrawPrimitive failed: primitive type 4. [0x8a5e0001]", 3));
    EXPECT_TRUE(log.has_prefix("[dx9] [render_item]     3 vtx/    0 idx"));
    EXPECT_TRUE(made->flags & r_proto_bind_failed);
    // The counters are raised whether or not the device takes the draw: one triangle and one draw
    // are counted here.
    EXPECT_EQ(context_.statistics[0], 1u);
    EXPECT_EQ(context_.statistics[4], 1u);

    runtime_.script().fail(d3d9::call_draw_indexed_primitive);
    r_proto_t* indexed = proto(test::vertices(3));
    add_indices<uint16_t>(indexed, {0, 1, 2});
    draw(item(indexed, pass(vertex_shader())));
    EXPECT_TRUE(log.has("[dx9] (#1) DrawIndexedPrimitive failed: primitive type 4. [0x8a5e0001]", 3));
}

TEST_F(dx9_world_test, items_come_from_a_pool_and_sort_by_what_they_bind)
{
    start();
    // The pool grows by blocks of 7, 14, 28 ... records.
    std::vector<render_item_t*> taken;
    // 22 records are one more than the first two blocks hold together (7 + 14 = 21), so the pool
    // has to make its third block.
    for (int i = 0; i < 22; ++i)
        taken.push_back(context_.alloc_render_item());
    for (render_item_t* record : taken) {
        ASSERT_NE(record, nullptr);
        // A record must come out of the pool with no declaration, or the item would seem to be set
        // up already.
        EXPECT_EQ(static_cast<dx9::item_record_t*>(record)->declaration, nullptr);
        context_.free_render_item(record);
    }
    // Giving back null is allowed and does nothing.
    context_.free_render_item(nullptr);

    effect_pass_u* all = pass(vertex_shader());
    // This shader reads the position and nothing else, so its items bind something other than
    // those of the full shader, and the sort has a difference to work on.
    effect_pass_u* bare = pass(vertex_shader({{shader_symbol_vertex_input, "in.position", {0}}}, "/s/b.sm3x.vso"));
    render_item_t* a = item(proto(test::vertices(3)), all);
    render_item_t* b = item(proto(test::vertices(3)), bare);
    render_item_t* c = item(proto(test::vertices(3)), all);
    render_item_t* one[] = {b};
    context_.sort_render_items(one, 0, 1);
    EXPECT_EQ(one[0], b);
    // The range is half open: 0 to 3 covers the first three entries, and the extra b at the end
    // shows whether the sort reaches too far.
    render_item_t* order[] = {a, b, c, b};
    context_.sort_render_items(order, 0, 3);
    EXPECT_EQ(order[3], b) << "outside the range";
    // a and c share all but their samplers: side by side, in the place of
    // the first of them and in their own order, whatever their setups'
    // addresses.
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(order[1], c);
    EXPECT_EQ(order[2], b);
    // The same items in another order. The group of b now comes first because b does, and c stays
    // before a, so the order depends on where items first appear and not on a fixed rank.
    render_item_t* later[] = {b, c, a};
    context_.sort_render_items(later, 0, 3);
    EXPECT_EQ(later[0], b);
    EXPECT_EQ(later[1], c);
    EXPECT_EQ(later[2], a);
}

// 32-bit index data gets index buffers of 32-bit indices, and its first
// index from the byte offset divided by 4.
TEST_F(dx9_world_test, thirty_two_bit_indices_are_drawn_as_such)
{
    start();
    effect_pass_u* shader = pass(vertex_shader());
    r_proto_t* first = proto(test::vertices(3));
    add_indices<uint32_t>(first, {2, 1, 0});
    r_proto_t* second = proto(test::vertices(3));
    add_indices<uint32_t>(second, {0, 2, 1});
    // Both items go into one scene so that their indices share the streaming buffer; the second
    // set then starts behind the first and not at 0.
    context_.begin_scene();
    context_.draw_render_item(*item(first, shader));
    context_.draw_render_item(*item(second, shader));
    context_.end_scene();
    const auto& state = device_state();
    ASSERT_EQ(state.draws.size(), 2u);
    EXPECT_EQ(index_format(state.draws[1]), uint32_t(d3d9::format_index32));
    // The first item's three indices take 12 bytes, and 12 / 4 = 3.
    EXPECT_EQ(state.draws[1].start, 3u);
    EXPECT_EQ(drawn_indices(state.draws[1], 3), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(state.buffers.size(), 4u) << "the 32-bit streaming buffer, made when first needed";

    // A device buffer made for 16-bit indices is made again for 32-bit ones
    // and written again by its fill callback.
    static const uint32_t held_indices[] = {1, 2, 0};
    r_buffer_t* device_indices = r_buffer_create(sizeof held_indices, r_buffer_index);
    // The array is static, so the callback can use it without a capture and at any later time,
    // such as when the back end makes the buffer again.
    device_indices->fill = [](r_buffer_t* buffer) { r_buffer_fill(buffer, held_indices); };
    // The first fill happens before any draw has shown that the indices are 32 bits wide.
    device_indices->fill(device_indices);
    r_proto_t* third = proto(test::vertices(3));
    third->index_refs.emplace_back(&test::index32_stream, device_indices, nullptr, nullptr, -1);
    draw(item(third, shader));
    EXPECT_FALSE(third->flags & r_proto_bind_failed);
    EXPECT_EQ(index_format(state.draws.back()), uint32_t(d3d9::format_index32));
    EXPECT_EQ(state.draws.back().start, 0u);
    // The contents are checked as well as the format: a buffer made again but not filled again
    // would have the right format and the wrong indices.
    EXPECT_EQ(drawn_indices(state.draws.back(), 3), (std::vector<uint32_t>{1, 2, 0}));

    // Without a callback nothing can write it again.
    r_buffer_t* unfilled = r_buffer_create(12, r_buffer_index);
    r_proto_t* fourth = proto(test::vertices(3));
    fourth->index_refs.emplace_back(&test::index32_stream, unfilled, nullptr, nullptr, -1);
    test::recording_handler_t log;
    // The buffer has no fill callback, so making it again would lose its contents; the item is
    // flagged and the reason logged.
    draw(item(fourth, shader));
    EXPECT_TRUE(fourth->flags & r_proto_bind_failed);
    EXPECT_TRUE(log.has_prefix("[dx9] Index buffer of 12 bytes cannot be drawn with 4-byte indices"));
}

// A line loop is a line strip that comes back to its first element.
TEST_F(dx9_world_test, line_loops_are_closed_line_strips)
{
    start();
    effect_pass_u* shader = pass(vertex_shader());
    r_proto_t* loop = proto(test::vertices(4), r_line_loop);
    draw(item(loop, shader));
    const auto& state = device_state();
    ASSERT_EQ(state.draws.size(), 1u);
    // The item has no indices of its own, but closing the loop needs vertex 0 twice, so the draw
    // becomes an indexed one.
    EXPECT_TRUE(state.draws[0].indexed);
    EXPECT_EQ(state.draws[0].type, uint32_t(d3d9::primitive_line_strip));
    EXPECT_EQ(state.draws[0].primitive_count, 4u);
    // Four vertices need five indices, with the first repeated at the end, and those make four
    // lines.
    EXPECT_EQ(drawn_indices(state.draws[0], 5), (std::vector<uint32_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(context_.statistics[0], 4u);

    r_proto_t* indexed = proto(test::vertices(4), r_line_loop);
    // The override picks the three indices from position 1 on: 3, 1 and 2. The loop must close on
    // 3, the first one drawn, and not on the 9 at the front of the data, which is no vertex of
    // this item.
    add_indices<uint32_t>(indexed, {9, 3, 1, 2});
    indexed->first_element = 1;
    indexed->element_count_override = 3;
    draw(item(indexed, shader));
    ASSERT_EQ(state.draws.size(), 2u);
    EXPECT_EQ(drawn_indices(state.draws[1], 4), (std::vector<uint32_t>{3, 1, 2, 3}));
    EXPECT_EQ(state.draws[1].primitive_count, 3u);
    EXPECT_FALSE(indexed->flags & r_proto_bind_failed);

    // Indices the device holds cannot be read to close the loop.
    static const uint16_t held_indices[] = {0, 1, 2};
    r_buffer_t* device_indices = r_buffer_create(sizeof held_indices, r_buffer_index);
    r_buffer_fill(device_indices, held_indices);
    r_proto_t* unreadable = proto(test::vertices(3), r_line_loop);
    unreadable->index_refs.emplace_back(&test::index16_stream, device_indices, nullptr, nullptr, -1);
    test::recording_handler_t log;
    // Closing the loop means copying the indices and adding the first one again, and here there is
    // no copy in memory to read. The item is flagged instead of being drawn as an open strip.
    draw(item(unreadable, shader));
    EXPECT_TRUE(log.has("[dx9] A line loop cannot be closed from indices the device holds.", 3));
    EXPECT_TRUE(unreadable->flags & r_proto_bind_failed);
}

}  // namespace
}  // namespace zarel
