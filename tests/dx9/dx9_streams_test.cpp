// Vertex streams of the Direct3D 9 back end: declarations from the shader's
// vertex inputs, shared through the cache, extra streams where offsets
// cannot be shared, and the binding of streams and indices.
#include "dx9_world.h"

namespace zarel {
namespace {

using test::dx9_world_test;
// Checks how vertex data reaches the device, by drawing items through the context and reading the
// software device's recorded state back. The binding tests call start, build items from a proto
// and a pass, then draw them; an item carries the declaration that elements_of reads. Device
// failures are scripted on runtime_ before the call they should hit, and show up as a log line
// with r_proto_bind_failed set, as a null item, or as the end of the program. The death suite uses
// the fixture unchanged.
class dx9_streams_death : public dx9_world_test {};

// Asks twice, as Direct3D 9 expects: with a null array the call yields only the count, then an
// array of that size is filled. The count includes the closing end marker, so a declaration of
// three elements gives a vector of four.
std::vector<d3d9::vertex_element_t> elements_of(const dx9::item_record_t* item)
{
    uint32_t count = 0;
    item->declaration->declaration()->get_declaration(nullptr, &count);
    std::vector<d3d9::vertex_element_t> out(count);
    item->declaration->declaration()->get_declaration(out.data(), &count);
    return out;
}

TEST(dx9_fibre_types, element_formats_map_to_declaration_types)
{
    // The low byte of a code holds the offset and the byte above it the type. So vertex_float2 *
    // 256 + 8 is a float2 at byte 8 and must map as one at byte 0 would.
    struct case_t {
        uint32_t code;
        uint8_t type;
    };
    const case_t cases[] = {
        {vertex_color * 256, d3d9::decl_type_color},
        {(vertex_color & ~0x40u) * 256, d3d9::decl_type_ubyte4},  // four bytes, not a colour
        {0x31 * 256, d3d9::decl_type_float1},
        {vertex_float2 * 256 + 8, d3d9::decl_type_float2},
        {vertex_float3 * 256, d3d9::decl_type_float3},
        {vertex_float4 * 256, d3d9::decl_type_float4},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(dx9::get_d3d_fibre_type(c.code), c.type) << std::hex << c.code;
}

TEST(dx9_fibre_types_death, an_element_type_without_a_declaration_type_ends_the_program)
{
    // Three unsigned bytes, and two shorts.
    EXPECT_DEATH(dx9::get_d3d_fibre_type(0x0B * 256), "Unsupported descriptor type");
    EXPECT_DEATH(dx9::get_d3d_fibre_type(0x12 * 256), "Unsupported descriptor type");
}

// Elements no input takes are left out; usages come from the inputs'
// semantic codes.
TEST_F(dx9_world_test, items_of_one_element_list_share_one_declaration)
{
    start();
    effect_pass_u* with_all = pass(vertex_shader());
    // Takes the position and the texture coordinate of semantic code 8 but no colour, so its
    // element list differs from the full one over the same vertex layout.
    effect_pass_u* no_colour = pass(vertex_shader(
        {{shader_symbol_vertex_input, "in.position", {0}}, {shader_symbol_vertex_input, "in.tex_coord_0", {8}}},
        "/s/bare.sm3x.vso"));
    const auto three = test::vertices(3);
    dx9::item_record_t* first = item(proto(three), with_all);
    dx9::item_record_t* second = item(proto(three), with_all);
    dx9::item_record_t* bare = item(proto(three), no_colour);
    ASSERT_TRUE(first && second && bare);
    EXPECT_EQ(first->declaration, second->declaration);
    EXPECT_NE(first->declaration, bare->declaration);
    // Three items but two different element lists, so two declarations are cached.
    EXPECT_EQ(context_.declaration_cache_size(), 2u);

    const auto full = elements_of(first);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full[0].type, d3d9::decl_type_float3);
    EXPECT_EQ(full[0].usage, d3d9::decl_usage_position);
    // The position's three floats fill bytes 0 to 11, so the colour starts at 12 and its four
    // bytes put the texture coordinate at 16.
    EXPECT_EQ(full[1].offset, 12);
    EXPECT_EQ(full[1].type, d3d9::decl_type_color);
    EXPECT_EQ(full[1].usage, d3d9::decl_usage_color);
    EXPECT_EQ(full[2].usage, d3d9::decl_usage_texcoord);
    EXPECT_EQ(full[2].usage_index, 0);
    EXPECT_EQ(full[3].stream, d3d9::end_stream);
    EXPECT_EQ(full[3].type, d3d9::decl_type_unused);
    const auto partial = elements_of(bare);
    ASSERT_EQ(partial.size(), 3u) << "the colour has no input";
    // Leaving the colour out does not move what follows it: the offset is the one in the vertex
    // layout, not a sum over the elements kept.
    EXPECT_EQ(partial[1].offset, 16);
    EXPECT_EQ(partial[1].usage_index, 1) << "semantic code 8: the second texture coordinate";

    // The second item's declaration is the bound one: it costs no call.
    draw(first);
    // The failure stays in force for the rest of the test. The second item must still draw, which
    // proves the call was skipped; the bare item needs another declaration and so meets the
    // failure.
    runtime_.script().fail(d3d9::call_set_vertex_declaration);
    draw(second);
    EXPECT_EQ(device_state().draws.size(), 2u);
    EXPECT_FALSE(second->proto->flags & r_proto_bind_failed);
    test::recording_handler_t log;
    draw(bare);
    EXPECT_TRUE(log.has("[dx9] Failed to set vertex declaration. [0x8a5e0001]", 3));
    EXPECT_TRUE(bare->proto->flags & r_proto_bind_failed);
    // After the bindings are forgotten, the next bind sets its declaration.
    context_.forget_bindings();
    // This item bound without trouble before, so a failed bind now shows that its declaration was
    // really set again.
    draw(first);
    EXPECT_TRUE(first->proto->flags & r_proto_bind_failed);
}

// Two names for one value: where the device cannot read two elements of a
// stream at one offset, the second is read through a stream of its own.
TEST_F(dx9_world_test, elements_at_one_offset_get_an_extra_stream_without_offset_sharing)
{
    static constexpr vertex_attribute_t aliased[] = {
        {vertex_float3 * 256, ".position"},
        {vertex_float3 * 256, ".normal"},
    };
    // A constexpr pointer can only hold the address of an object with static storage, so
    // attributes, layout and stream are all static. The stride is 12 because both names cover the
    // same three floats.
    static constexpr vertex_layout_t layout = {12, 2, aliased};
    static constexpr stream_descriptor_t stream = {&layout, nullptr};
    const std::vector<shader_symbol_spec_t> inputs = {{shader_symbol_vertex_input, "in.position", {0}},
                                                      {shader_symbol_vertex_input, "in.normal", {2}}};
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share);
        d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
        adapter.caps.dev_caps2 = share ? uint32_t(d3d9::dev_caps2_share_stream_offset) : 0u;
        // Has to be in place before start, which probes the adapter.
        runtime_.script().adapters = {adapter};
        start();
        const float positions[9] = {};
        dx9::item_record_t* made =
            item(proto(positions, sizeof positions, r_triangle_list, &stream), pass(vertex_shader(inputs)));
        ASSERT_NE(made, nullptr);
        const auto elements = elements_of(made);
        ASSERT_EQ(elements.size(), 3u);
        // With sharing, both elements read stream 0 at offset 0. Without it the normal moves to
        // stream 1, still at offset 0, and that stream is bound with the same stride of 12.
        EXPECT_EQ(elements[1].stream, share ? 0 : 1);
        EXPECT_EQ(elements[1].offset, 0);
        EXPECT_EQ(elements[1].usage, d3d9::decl_usage_normal);
        draw(made);
        ASSERT_EQ(device_state().draws.size(), 1u);
        const d3d9::software_draw_t& drawn = device_state().draws[0];
        EXPECT_NE(drawn.streams[0].buffer, nullptr);
        EXPECT_EQ(drawn.streams[1].buffer != nullptr, !share);
        EXPECT_EQ(drawn.streams[1].stride, share ? 0u : 12u);
        // Ends this pass's world and builds a fresh one for the next adapter. The last pass leaves
        // a fresh world too, so the TearDown that GoogleTest runs afterwards has one to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(dx9_world_test, a_hardware_buffer_is_drawn_where_it_is_and_memory_is_streamed)
{
    start();
    const auto four = test::vertices(4);
    r_buffer_t* device_buffer = r_buffer_create(uint32_t(four.size() * sizeof(test::world_vertex_t)), r_buffer_vertex);
    r_buffer_fill(device_buffer, four.data());
    // Built by hand because its vertices live in a render buffer, while the proto helper is given
    // vertices in memory.
    r_proto_t* held = proto_alloc();
    protos_.push_back(smart_proto_t::adopt(held));
    held->primitive_type = r_triangle_strip;
    held->vertex_refs.emplace_back(&test::world_stream, device_buffer, nullptr, nullptr, -1);
    effect_pass_u* both = pass(vertex_shader());
    draw(item(held, both));
    draw(item(proto(four, r_triangle_strip), both));
    const auto& state = device_state();
    ASSERT_EQ(state.draws.size(), 2u);
    // The render buffer was created after start, so it is the last in the device's list; the
    // streaming buffer sits first.
    EXPECT_EQ(state.draws[0].streams[0].buffer, state.buffers.back()) << "the render buffer's own";
    EXPECT_EQ(state.draws[1].streams[0].buffer, state.buffers[0]) << "the first streaming buffer";
    EXPECT_EQ(state.draws[1].streams[0].offset, 0u);
    ASSERT_FALSE(state.locks.empty());
    // The last lock covers the streamed strip: four vertices of 24 bytes, 12 for the position, 4
    // for the colour and 8 for the texture coordinate.
    EXPECT_EQ(state.locks.back().size, 96u);
    // Only the streamed strip is counted; the four vertices in the render buffer add nothing.
    EXPECT_EQ(context_.stream_vertex_count, 4u);
}

TEST_F(dx9_world_test, an_empty_index_range_and_a_refused_stream_fail_the_bind)
{
    start();
    effect_pass_u* shader = pass(vertex_shader());
    r_proto_t* no_indices = proto(test::vertices(3));
    // An index list that is present but empty fails the bind; it is not taken as a request to draw
    // without indices.
    add_indices<uint16_t>(no_indices, {});
    dx9::item_record_t* empty = item(no_indices, shader);
    test::recording_handler_t log;
    draw(empty);
    EXPECT_TRUE(log.has("[dx9] Failed setting indices.", 3));
    EXPECT_TRUE(log.has("[dx9] [render_item]     3 vtx/    0 idx, mat <none> - [fx <none>, bias 0] (tx <none> - <none>)",
                        0));
    EXPECT_TRUE(no_indices->flags & r_proto_bind_failed);
    EXPECT_EQ(context_.statistics[4], 0u) << "nothing counted for an item that did not bind";

    runtime_.script().fail(d3d9::call_set_stream_source);
    r_proto_t* plain = proto(test::vertices(3));
    draw(item(plain, shader));
    EXPECT_TRUE(log.has("[dx9] Failed set stream source #0 [0x8a5e0001]", 3));
    EXPECT_TRUE(plain->flags & r_proto_bind_failed);
    // Neither item reached a draw call, because a failed bind stops the item before it.
    EXPECT_TRUE(device_state().draws.empty());
}

TEST_F(dx9_world_test, an_item_whose_shader_cannot_be_read_is_not_prepared)
{
    start();
    test::recording_handler_t log;
    EXPECT_EQ(item(proto(test::vertices(3)), pass(nullptr)), nullptr);
    EXPECT_TRUE(log.has("[dx9] The vertex shader of the pass cannot be read.", 3));
    runtime_.script().fail(d3d9::call_create_vertex_declaration);
    EXPECT_EQ(item(proto(test::vertices(3)), pass(vertex_shader())), nullptr);
    EXPECT_TRUE(log.has("[dx9] Failed to create vertex shader declaration! [0x8a5e0001]", 3));
    // A declaration the device refused is not entered in the cache, where a later item with the
    // same elements would find it.
    EXPECT_EQ(context_.declaration_cache_size(), 0u);
}

TEST_F(dx9_streams_death, a_static_buffer_the_device_refuses_ends_the_program)
{
    start();
    runtime_.script().fail(d3d9::call_create_vertex_buffer, d3d9::error_out_of_video_memory);
    // The program ends in the child process EXPECT_DEATH starts, so this process goes on to
    // TearDown.
    EXPECT_DEATH(r_buffer_create(64, r_buffer_vertex), "Failed to allocate vertex buffer");
}

}  // namespace
}  // namespace zarel
