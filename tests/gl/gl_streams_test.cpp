// Vertex streams, buffers and drawing on Mesa: the matching of program
// inputs to buffer elements, the binding words, the statistics of each
// primitive, index sizes, buffer objects with their fill callbacks and the
// system-memory fallback, and the default render buffer.
#include "gl/gl_buffers.h"
#include "gl_call_log.h"
#include "gl_world.h"

namespace zarel::test {
namespace {

// Takes prototypes with vertex and index buffers through to OpenGL and checks what comes out. A
// test builds a prototype from a quad or from a buffer of its own, pairs it with an effect pass
// through item(), which is where program inputs are matched to buffer elements, and hands the item
// to the context to draw. The outcome is read from the context's statistics, the prototype's
// failed flag, the log or a pixel. The buffer tests also work the hardware buffers directly, and
// the fill callback shares two counters at namespace scope with the test that uses it.
class gl_streams_threads : public gl_world_test {
public:
    effect_pass_u* colour_pass() { return pass(vertex_program(), colour_program()); }
    // A prototype drawing the world's vertices from the buffer.
    r_proto_t* proto_on(r_buffer_t* vertices)
    {
        // The prototype starts with no vertices and its references are cleared, so the given
        // buffer is the only vertex source and takes index 0 in the binding words.
        r_proto_t* shape = proto({});
        shape->vertex_refs.clear();
        shape->vertex_refs.emplace_back(&world_stream, vertices, nullptr, nullptr, -1);
        return shape;
    }
    // The colour of a pixel the item covers, drawn over black.
    std::vector<uint8_t> drawn_over_black(gl::item_record_t* drawn)
    {
        // Black is the colour no caller expects, so a draw that fails or reads the wrong memory
        // cannot pass on pixels left by an earlier draw.
        clear_to(0, 0, 0);
        context_.draw_render_item(*drawn);
        return pixel(5, 5);
    }
    uint32_t statistic(uint32_t kind)
    {
        uint32_t value = 0;
        EXPECT_TRUE(context_.query_attribute(kind, value));
        return value;
    }
};

TEST(buffer_binding, the_word_packs_buffer_offset_stride_type_count_and_flags)
{
    // The third argument carries the element's type above its low byte and its offset within the
    // vertex in the low byte, so vertex_color * 256 + 12 is a colour 12 bytes in.
    const gl::buffer_binding_t word = gl::make_buffer_binding(3, 24, vertex_color * 256 + 12);
    EXPECT_EQ(gl::binding_buffer(word), 3u);
    EXPECT_EQ(gl::binding_offset(word), 12u);
    EXPECT_EQ(gl::binding_stride(word), 24u);
    // The word keeps the OpenGL type as its distance from 0x1400: GL_UNSIGNED_BYTE is 0x1401 and
    // gives 1, GL_FLOAT is 0x1406 and gives 6.
    EXPECT_EQ(0x1400 + gl::binding_type(word), unsigned(GL_UNSIGNED_BYTE));
    EXPECT_EQ(gl::binding_count(word), 4u);
    EXPECT_TRUE(gl::binding_normalized(word));
    const gl::buffer_binding_t position = gl::make_buffer_binding(0, 36, vertex_float3 * 256);
    EXPECT_EQ(0x1400 + gl::binding_type(position), unsigned(GL_FLOAT));
    EXPECT_EQ(gl::binding_count(position), 3u);
    EXPECT_FALSE(gl::binding_normalized(position));
    // Reads bits 20 to 22 straight from the word. The checks above go through the accessors and
    // would still pass if packing and unpacking changed together.
    EXPECT_EQ(word >> 20 & 7, 1u);
}

// An input named in_texcoord0 finds the element texcoord0 in the first
// buffer that has one; an input no element's name ends is an error. Slots
// past the table are left out.
TEST_F(gl_streams_threads, program_inputs_bind_to_the_elements_their_names_end_with)
{
    static constexpr vertex_attribute_t position_only[] = {{vertex_float3 * 256, "position"}};
    // The colour takes the first 4 bytes and the two floats the next 8, which makes the stride of
    // 12 and puts texcoord0 at offset 4.
    static constexpr vertex_attribute_t extras[] = {{vertex_color * 256, "color"},
                                                    {vertex_float2 * 256 + 4, "texcoord0"}};
    static constexpr vertex_layout_t first_layout = {12, 1, position_only};
    static constexpr vertex_layout_t second_layout = {12, 2, extras};
    static constexpr stream_descriptor_t first_stream = {&first_layout, nullptr};
    static constexpr stream_descriptor_t second_stream = {&second_layout, nullptr};
    r_proto_t* shape = proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)));
    shape->vertex_refs.clear();
    // 72 bytes hold six vertices of 12. The contents are left unset because this test makes items
    // but draws none.
    shape->vertex_refs.emplace_back(&first_stream, r_buffer_create(72, r_buffer_sysmem | r_buffer_vertex), nullptr,
                                    nullptr, -1);
    shape->vertex_refs.emplace_back(&second_stream, r_buffer_create(72, r_buffer_sysmem | r_buffer_vertex),
                                    nullptr, nullptr, -1);
    // "in_texcoord0" ends with the whole element name "texcoord0". "tex0" ends with none of
    // "position", "color" and "texcoord0", so no item is made for it.
    const struct {
        const char* input;
        bool maps;
    } cases[] = {{"in_texcoord0", true}, {"tex0", false}};
    for (const auto& c : cases) {
        c_item_t* vertex = shader_object(std::string("/p/") + c.input + ".arb3.vso", world_vertex_program,
                                         {{shader_symbol_vertex_input, "in_position", {0}},
                                          {shader_symbol_vertex_input, c.input, {7, 200}}});
        recording_handler_t log;
        gl::item_record_t* made = item(shape, pass(vertex, colour_program()));
        EXPECT_EQ(made != nullptr, c.maps) << c.input;
        EXPECT_EQ(log.has("[gl] unable to map fibres", 3), !c.maps) << c.input;
        if (!made)
            continue;
        EXPECT_EQ(made->stream->words[0], gl::make_buffer_binding(0, 12, vertex_float3 * 256));
        EXPECT_EQ(made->stream->words[7], gl::make_buffer_binding(1, 12, vertex_float2 * 256 + 4));
        // A zero word marks an unused slot. Two words in use, slots 0 and 7, show that the second
        // slot asked for, 200, left nothing in the table.
        EXPECT_EQ(std::count_if(std::begin(made->stream->words), std::end(made->stream->words),
                                [](gl::buffer_binding_t w) { return w != 0; }),
                  2);
    }
}

// Each primitive counts its shapes in the first or second statistic, its
// elements in the third and one draw call in the fifth; an empty or unknown
// primitive marks the item failed and draws nothing.
TEST_F(gl_streams_threads, draws_count_their_shapes_elements_and_calls)
{
    const struct {
        const char* name;
        uint32_t primitive;
        std::vector<uint16_t> indices;
        // A count of -1 leaves the number of elements to the buffers: the 5 indices where there
        // are some, otherwise the quad's 6 vertices. Any other value replaces it, and 0 makes an
        // empty draw.
        int32_t count;
        // With n elements a strip or fan gives n - 2 triangles and a list n / 3; a line loop gives
        // n lines, a line strip n - 1 and a line list n / 2. So 5 strip indices make 3 triangles,
        // and 4 line strip vertices make 3 lines.
        uint32_t triangles, lines, elements;
        bool fails;
    } cases[] = {
        {"a strip of 5 indices", r_triangle_strip, {0, 1, 5, 2, 4}, -1, 3, 0, 5, false},
        {"a line loop of 4", r_line_loop, {}, 4, 0, 4, 4, false},
        {"a list of 6", r_triangle_list, {}, -1, 2, 0, 6, false},
        {"a fan of 5", r_triangle_fan, {}, 5, 3, 0, 5, false},
        {"a line list of 4", r_line_list, {}, 4, 0, 2, 4, false},
        {"a line strip of 4", r_line_strip, {}, 4, 0, 3, 4, false},
        {"nothing to draw", r_triangle_list, {}, 0, 0, 0, 0, true},
        {"an unknown primitive", 9, {}, -1, 0, 0, 0, true},
    };
    effect_pass_u* shared = colour_pass();
    for (const auto& c : cases) {
        r_proto_t* shape = proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)), c.primitive);
        if (!c.indices.empty())
            add_indices(shape, c.indices);
        shape->element_count_override = c.count;
        gl::item_record_t* drawn = item(shape, shared);
        // The failing cases get an item too: an empty or unknown primitive is found only when the
        // item is drawn.
        ASSERT_NE(drawn, nullptr) << c.name;
        // The statistics keep counting from case to case, so each case compares against the values
        // read just before its own draw.
        const uint32_t before[3] = {statistic(3), statistic(4), statistic(5)};
        const uint32_t calls_before = statistic(7);
        recording_handler_t log;
        context_.draw_render_item(*drawn);
        EXPECT_EQ(statistic(3) - before[0], c.triangles) << c.name;
        EXPECT_EQ(statistic(4) - before[1], c.lines) << c.name;
        EXPECT_EQ(statistic(5) - before[2], c.elements) << c.name;
        EXPECT_EQ(statistic(7) - calls_before, c.fails ? 0u : 1u) << c.name;
        EXPECT_EQ((shape->flags & r_proto_bind_failed) != 0, c.fails) << c.name;
        // Only the unknown primitive logs this message; the empty draw sets the failed flag
        // without it.
        EXPECT_EQ(log.has("[gl] Unknown geometry type.", 3), c.primitive == 9) << c.name;
    }
}

TEST_F(gl_streams_threads, indices_of_other_sizes_than_16_and_32_bits_are_refused)
{
    // One byte per index, so the 6-byte buffer below holds six indices. The vertices are an
    // ordinary quad, which leaves the index size as the reason for the refusal.
    static constexpr vertex_attribute_t bytes[] = {{(1u << 3 | 1u) * 256, nullptr}};
    static constexpr vertex_layout_t byte_layout = {1, 1, bytes};
    static constexpr stream_descriptor_t byte_stream = {&byte_layout, nullptr};
    r_proto_t* shape = proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)));
    shape->index_refs.emplace_back(&byte_stream, r_buffer_create(6, r_buffer_sysmem | r_buffer_index), nullptr,
                                   nullptr, -1);
    gl::item_record_t* drawn = item(shape, colour_pass());
    ASSERT_NE(drawn, nullptr);
    recording_handler_t log;
    // The quad is white and would cover the pixel read below, so black there shows that nothing
    // was drawn.
    clear_to(0, 0, 0);
    context_.draw_render_item(*drawn);
    EXPECT_TRUE(log.has("[gl] Unknown index size.", 3));
    EXPECT_TRUE(shape->flags & r_proto_bind_failed);
    EXPECT_EQ(pixel(5, 5), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(gl_streams_threads, the_default_render_buffer_is_never_opened_closed_or_filled)
{
    r_buffer_t* null_buffer = r_null_buffer();
    context_.create_hw_buffer(null_buffer);
    r_hw_buffer_t* hw = null_buffer->hw();
    ASSERT_NE(hw, nullptr);
    // Name 0 is OpenGL's own "no buffer object", so there is no storage behind this buffer to map
    // or fill.
    EXPECT_EQ(static_cast<gl::hw_buffer_t*>(hw)->name(), 0u);
    recording_handler_t log;
    EXPECT_EQ(hw->open(), nullptr);
    EXPECT_TRUE(log.has("[gl] Never try to open the default render buffer!", 3));
    hw->close();
    EXPECT_TRUE(log.has("[gl] Never try to close the default render buffer!", 3));
    const uint8_t data[4] = {};
    hw->fill(data);
    EXPECT_TRUE(log.has("[gl] Never try to fill the default render buffer!", 3));
    context_.free_hw_buffer(null_buffer);
    EXPECT_EQ(null_buffer->data, nullptr);
}

// A device buffer is filled by its callback when it is made and on every
// refill; the callback is called again while 0x40 is set after it, three
// times at most.
uint32_t fill_calls = 0;
// The callback asks to be called again while fewer calls than this have been made. With 2, the
// first call sets the flag (1 < 2) and the second clears it.
uint32_t fill_again_until = 0;
void quad_fill(r_buffer_t* buffer)
{
    ++fill_calls;
    // The callback copies buffer->size bytes out of these six vertices, so it suits only buffers
    // no larger than that.
    const std::vector<world_vertex_t> vertices = quad(-1, -1, 1, 1, rgba(0, 128, 255));
    auto* hw = static_cast<r_hw_buffer_t*>(buffer->data);
    void* mapped = hw->open();
    if (mapped)
        std::memcpy(mapped, vertices.data(), buffer->size);
    hw->close();
    if (fill_calls < fill_again_until)
        buffer->flags |= r_buffer_fill_again;
    else
        buffer->flags &= ~uint32_t(r_buffer_fill_again);
}

TEST_F(gl_streams_threads, device_buffers_are_filled_by_their_callback_and_drawn_from)
{
    const uint32_t size = 6 * sizeof(world_vertex_t);
    r_buffer_t* buffer = r_buffer_create(size, r_buffer_vertex | r_buffer_dynamic);
    buffer->fill = &quad_fill;
    auto* hw = static_cast<gl::hw_buffer_t*>(buffer->hw());
    ASSERT_NE(hw, nullptr);
    EXPECT_NE(hw->name(), 0u);
    const struct {
        uint32_t again_until;
        uint32_t calls;
    } cases[] = {{0, 1}, {2, 2}, {100, 3}};
    for (const auto& c : cases) {
        // Reset for each case, so that only the calls made by this refill count. With 100 the
        // callback asks again every time, and the refill itself stops at 3.
        fill_calls = 0;
        fill_again_until = c.again_until;
        hw->refill();
        EXPECT_EQ(fill_calls, c.calls) << c.again_until;
    }
    gl::item_record_t* drawn = item(proto_on(buffer), colour_pass());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn_over_black(drawn), (std::vector<uint8_t>{0, 128, 255}));

    recording_handler_t log;
    ASSERT_NE(hw->open(), nullptr);
    EXPECT_TRUE(hw->is_open());
    // Freeing an open buffer logs an error but still goes through, as the cleared data pointer
    // shows.
    context_.free_hw_buffer(buffer);
    EXPECT_TRUE(log.has("[gl] Attempt to destroy open rendering buffer!", 3));
    EXPECT_EQ(buffer->data, nullptr);
    // A new buffer object may take the old one's name: its arrays are
    // pointed at it again.
    gl_call_log_t calls;
    // Recording starts before the buffer is made again, and the item drawn below is the one made
    // for the old buffer object. Exactly one call means its vertex array was set up anew, and only
    // once.
    ZL_RECORD_GL(context_, glVertexPointer);
    context_.create_hw_buffer(buffer);
    EXPECT_EQ(drawn_over_black(drawn), (std::vector<uint8_t>{0, 128, 255}));
    EXPECT_EQ(calls.count("glVertexPointer"), 1u);
}

// A driver that gives no buffer object: the buffer keeps a copy in memory,
// and drawing passes client pointers into it.
void no_buffers(GLsizei count, GLuint* names) { std::fill(names, names + count, 0u); }

TEST_F(gl_streams_threads, without_buffer_objects_a_copy_in_memory_serves)
{
    // Replaced before the test makes its buffers, so the vertex buffer and the index buffer both
    // end up without a buffer object.
    context_.gl.glGenBuffers = &no_buffers;
    const std::vector<world_vertex_t> vertices = quad(-1, -1, 1, 1, rgba(255, 128, 0));
    r_buffer_t* buffer = r_buffer_create(uint32_t(vertices.size() * sizeof(world_vertex_t)), r_buffer_vertex);
    auto* hw = static_cast<gl::hw_buffer_t*>(buffer->hw());
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->name(), 0u);
    ASSERT_NE(hw->system_copy(), nullptr);
    hw->fill(vertices.data());
    r_proto_t* shape = proto_on(buffer);
    // The indices name the six vertices in order, so the picture is that of a plain list, but the
    // draw also has to read its indices from memory. Six 16-bit indices fill the 12 bytes.
    std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5};
    r_buffer_t* index_buffer = r_buffer_create(12, r_buffer_index);
    static_cast<r_hw_buffer_t*>(index_buffer->data)->fill(indices.data());
    shape->index_refs.emplace_back(&index16_stream, index_buffer, nullptr, nullptr, -1);
    gl::item_record_t* drawn = item(shape, colour_pass());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn_over_black(drawn), (std::vector<uint8_t>{255, 128, 0}));
    // While an array buffer is bound, OpenGL takes vertex pointers as offsets into it, so client
    // pointers work only with 0 bound.
    EXPECT_EQ(context_.current_array_buffer(), 0u);
}

}  // namespace
}  // namespace zarel::test
