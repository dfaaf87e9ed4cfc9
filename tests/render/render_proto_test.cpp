/*
 * Checks how a prototype counts its elements and reaches its vertex data, how prototypes and
 * buffers are reference counted, and how vertex format words unpack. The fixture brackets its
 * tests with render_init and render_shutdown and demands that no prototype is alive in between, so
 * a test must let go of its meshes and prototypes before its body ends. The format test reads
 * constant layouts and does without that setup.
 */
#include "render/render_proto.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/pnct_vertex.h"
#include "render/render_device.h"

namespace zarel {
namespace {

class render_proto_test : public ::testing::Test {
protected:
    void SetUp() override { render_init(); }
    void TearDown() override
    {
        EXPECT_EQ(proto_live_count(), 0u);
        render_shutdown();
    }
};

TEST_F(render_proto_test, a_system_memory_mesh_always_draws_its_current_arrays)
{
    sysmem_mesh_t mesh;
    r_proto_t* proto = mesh.proto.get();
    EXPECT_TRUE(proto->indexed());
    EXPECT_EQ(proto->element_count(), 0u);
    // The vectors change after the prototype was made and nothing tells it so; the count of 6 and
    // the data pointer below must be read at call time.
    mesh.vertices.resize(4);
    mesh.indices = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(proto->element_count(), 6u);
    buffer_range_t vertices = proto->vertex_refs[0].range();
    EXPECT_EQ(vertices.data, mesh.vertices.data());
    EXPECT_EQ(vertices.count, 4u);
    EXPECT_EQ(proto->vertex_refs[0].buffer, r_null_buffer());
    EXPECT_EQ(proto->vertex_refs[0].stream->layout->stride, 24u);

    // The override wins over the 6 indices; -1 stands for no override and hands the count back to
    // the streams.
    proto->element_count_override = 3;
    EXPECT_EQ(proto->element_count(), 3u);
    proto->element_count_override = -1;
    proto->index_refs.clear();  // not indexed: the first vertex stream counts
    EXPECT_EQ(proto->element_count(), 4u);

    sysmem_mesh_t other;
    std::vector<buffer_ref_t>& references = other.proto->vertex_refs;
    // Only the vertex references move to the first mesh: they see its 4 vertices, while the index
    // references stay behind and keep the count at 0.
    buffer_refs_set_owner(references, &mesh);
    EXPECT_EQ(other.proto->element_count(), 0u);  // still indexed by its own empty index array
    EXPECT_EQ(references[0].range().count, 4u);
}

TEST_F(render_proto_test, prototypes_come_back_to_the_pool_and_buffers_go_with_their_last_reference)
{
    r_buffer_t* buffer = r_buffer_create(40, r_buffer_sysmem | r_buffer_vertex);
    std::vector<r_proto_t*> protos;
    for (int i = 0; i < 1500; ++i) {  // more than one chunk
        protos.push_back(proto_alloc());
        protos.back()->vertex_refs.emplace_back(nullptr, buffer, nullptr, nullptr, -1);
    }
    EXPECT_EQ(proto_live_count(), 1500u);
    // One for each prototype's reference and none for the creator, so releasing the last prototype
    // frees the buffer.
    EXPECT_EQ(buffer->ref_count, 1500u);
    EXPECT_EQ(protos[0]->vertex_refs[0].range().count, 40u);  // no stream: the buffer's bytes
    for (r_proto_t* proto : protos)
        proto_release_reference(proto);
    EXPECT_EQ(proto_live_count(), 0u);
    EXPECT_EQ(r_buffer_count(), 1u);
    // A freed block is handed out again.
    r_proto_t* again = proto_alloc();
    EXPECT_EQ(again->ref_count, 1u);
    EXPECT_EQ(again->element_count_override, -1);
    proto_release_reference(again);
}

// The format words: offset in bits 0-7, count 8-10, type 11-13, flags
// 14-15; an index format's type code gives the index width.
TEST(vertex_formats, the_format_words_of_the_layouts_read_back_as_written)
{
    // For the texture coordinate the offset is 28 (0x1c) and the count 2 shifted up by 8 gives
    // 0x200, so the word holds 0x21c below its type bits.
    const struct {
        const char* name;
        uint32_t code;
        uint32_t offset, count, type, flags;
    } cases[] = {
        {"position of three floats", pnct_vertex_layout.attributes[0].code, 0, 3, vertex_type_float, 0},
        {"normal", pnct_vertex_layout.attributes[1].code, 12, 3, vertex_type_float, 0},
        {"normalized colour bytes", pnct_vertex_layout.attributes[2].code, 24, 4, vertex_type_unsigned_byte,
         vertex_format_normalized},
        {"texture coordinate", pnct_vertex_layout.attributes[3].code, 28, 2, vertex_type_float, 0},
        {"16-bit indices", index16_layout.attributes[0].code, 0, 1, vertex_type_unsigned_short, 0},
        {"32-bit indices", index32_layout.attributes[0].code, 0, 1, vertex_type_unsigned_int, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vertex_format_offset(c.code), c.offset) << c.name;
        EXPECT_EQ(vertex_format_count(c.code), c.count) << c.name;
        EXPECT_EQ(vertex_format_type(c.code), c.type) << c.name;
        EXPECT_EQ(vertex_format_flags(c.code), c.flags) << c.name;
    }
    EXPECT_EQ(pnct_vertex_layout.stride, 36u);
    EXPECT_EQ(index32_layout.stride, 4u);
    EXPECT_EQ(r_line_loop, 5u);
}

TEST_F(render_proto_test, a_decal_mesh_takes_one_colour_on_every_vertex)
{
    decal_mesh_t mesh;
    mesh.vertices.resize(3);
    // One vertex starts with a colour of its own, so a call that left coloured vertices alone
    // would fail.
    mesh.vertices[1].color = 0x01020304;
    const uint8_t colour[4] = {0x10, 0x20, 0x30, 0x40};
    packet_list_set_value(mesh, colour);
    for (const decal_vertex_t& vertex : mesh.vertices)
        EXPECT_EQ(std::memcmp(&vertex.color, colour, 4), 0);
}

}  // namespace
}  // namespace zarel
