/*
 * Checks how a model instance sets up its drawing: which buffers its vertex and index streams
 * read, how instances of one geometry share those buffers, how variants switch parts, and how
 * prototypes are given parameter packets. Each test loads a model description from the fixture
 * scene, creates instances from it, inspects their public fields and destroys them again. The
 * sharing tests follow two linked numbers, the user counts kept in the geometry and the global
 * buffer count, so the order of creation, model change and destruction matters in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "model/model_streams.h"
#include "support/model_scene.h"

namespace zarel {
namespace {

// googletest builds a new fixture object for each test, so every test starts with its own scene.
class model_instances : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // fixture models.
    void SetUp() override { ASSERT_TRUE(scene_.make_fixtures()); }

    // The result is not checked for null, and most callers dereference it at once.
    static model_desc_u* desc(const char* name) { return load_model_desc(name); }

    test::model_scene_t scene_;
};

// A rigid stream's range holds an offset in a pointer field, so addresses are compared as integers
// rather than by subtracting pointers.
uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Rigid or skinned: the rigid flag, or a geometry without bones. A rigid
// instance reads the shared buffers at offsets from the geometry's blocks;
// a skinned one reads its own copies in memory through the default buffer.
TEST_F(model_instances, rigid_or_skinned_draw_setup)
{
    // The first two rows load the same model and differ only in the flag, which alone turns it
    // rigid. The last two leave the flag off and are rigid all the same.
    const struct {
        const char* desc;
        bool rigid_flag;
        bool rigid;
        size_t vertex_streams;
    } cases[] = {
        {"/model/test/skinned.zmd", false, false, 5},
        {"/model/test/skinned.zmd", true, true, 5},
        {"/model/test/cube.zmd", false, true, 5},
        {"/model/test/looks.zmd", false, true, 7},
    };
    for (const auto& c : cases) {
        model_inst_u* inst = desc(c.desc)->create_inst(0, 0, c.rigid_flag);
        ASSERT_NE(inst, nullptr) << c.desc;
        model_geom_u* geom = inst->get_geom();
        EXPECT_EQ(inst->is_rigid(), c.rigid) << c.desc;
        // The size checks are fatal because the lines below index piece 0 and fixed stream
        // positions.
        ASSERT_EQ(inst->piece_streams.count(), inst->piece_count);
        const auto& streams = inst->piece_streams[0];
        ASSERT_EQ(streams.vertex.size(), c.vertex_streams) << c.desc;
        ASSERT_EQ(streams.index.size(), 1u);
        EXPECT_EQ(streams.vertex[0].stream, &model_position_stream);
        EXPECT_EQ(streams.index[0].stream, &model_index_stream);
        const buffer_range_t positions = streams.vertex[0].range();
        const buffer_range_t indices = streams.index[0].range();
        EXPECT_EQ(positions.count, inst->piece_vertex_counts[0]);
        EXPECT_EQ(indices.count, inst->piece_index_counts[0]);
        const zmg_header_t* header = geom->get_header();
        const auto* file = reinterpret_cast<const uint8_t*>(header);
        if (c.rigid) {
            EXPECT_EQ(streams.vertex[0].buffer, geom->buffers[0]);
            // The expected offset counts from the start of the vertex block, not from the header.
            // With vertex_data at 256 and the piece's positions 304 bytes after the header, it
            // would be 304 - 256 = 48.
            EXPECT_EQ(address(positions.data), address(geom->get_piece_positions(0)) - address(file) -
                                                   header->vertex_data);
            EXPECT_EQ(address(indices.data), address(geom->get_piece_indices(0)) - address(file) -
                                                 header->index_data);
            EXPECT_EQ(inst->piece_positions[0], geom->get_piece_positions(0));
            EXPECT_EQ(inst->bone_matrices.count(), 0u);
        } else {
            // With the null buffer the range holds a real memory address instead of an offset.
            EXPECT_EQ(streams.vertex[0].buffer, r_null_buffer());
            EXPECT_NE(inst->piece_positions[0], geom->get_piece_positions(0));
            EXPECT_EQ(positions.data, inst->piece_positions[0]);
            // Only vertex data is copied for skinning; the indices are still read from the
            // geometry itself.
            EXPECT_EQ(indices.data, geom->get_piece_indices(0));
            EXPECT_EQ(inst->bone_matrices.count(), 2u);
        }
        // The colour and both texture-coordinate channels read the geometry.
        EXPECT_EQ(streams.vertex[3].stream->piece_array, streams.vertex[4].stream->piece_array);
        // The flag belongs to the stream's description, not to the instance, so both checks hold
        // for rigid rows too.
        EXPECT_FALSE(streams.vertex[2].stream->rewritten_by_skinning);
        EXPECT_TRUE(streams.vertex[1].stream->rewritten_by_skinning);
        destroy_unit(inst);
    }
}

// Rigid users of a geometry share its two buffers, which go with the last
// user.
TEST_F(model_instances, rigid_instances_share_the_geometry_buffers)
{
    model_desc_u* cube = desc("/model/test/cube.zmd");
    // Counts are compared with this baseline, so buffers that already exist do not disturb the
    // result.
    const uint32_t buffers_before = r_buffer_count();
    model_inst_u* first = cube->create_inst(0, 0, true);
    // The flag is off here, yet this instance counts as a user as well, since the cube has no
    // bones.
    model_inst_u* second = cube->create_inst(0, 0, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    model_geom_u* geom = first->get_geom();
    EXPECT_EQ(second->get_geom(), geom);
    EXPECT_EQ(r_buffer_count(), buffers_before + 2);
    EXPECT_EQ(geom->buffer_users[0], 2u);
    EXPECT_EQ(geom->buffer_users[1], 2u);
    const zmg_header_t* header = geom->get_header();
    EXPECT_EQ(geom->buffers[0]->size, header->vertex_data_size + header->vertex_extra);
    EXPECT_EQ(geom->buffers[1]->size, header->index_data_size);
    EXPECT_EQ(geom->buffers[0]->owner, geom);
    EXPECT_NE(geom->buffers[0]->fill, nullptr);
    EXPECT_EQ(first->piece_streams[0].vertex[0].buffer, second->piece_streams[0].vertex[0].buffer);

    // The user count drops from 2 to 1 and both buffers must stay, because the second instance
    // still draws from them.
    destroy_unit(first);
    EXPECT_EQ(geom->buffer_users[0], 1u);
    EXPECT_EQ(r_buffer_count(), buffers_before + 2);
    destroy_unit(second);
    // The geometry is read after its last instance is gone, so it has to outlive its instances.
    EXPECT_EQ(geom->buffers[0], nullptr);
    EXPECT_EQ(geom->buffers[1], nullptr);
    EXPECT_EQ(r_buffer_count(), buffers_before);
}

// A rigid instance given another model lets go of the old geometry's
// buffers and shares the new one's with its other users.
TEST_F(model_instances, a_new_model_releases_the_buffers_it_came_from)
{
    model_desc_u* cube = desc("/model/test/cube.zmd");
    model_desc_u* looks = desc("/model/test/looks.zmd");
    const uint32_t buffers_before = r_buffer_count();
    model_inst_u* moving = cube->create_inst(0, 0, true);
    model_inst_u* staying = looks->create_inst(0, 0, true);
    ASSERT_TRUE(moving && staying);
    model_geom_u* cube_geom = moving->get_geom();
    model_geom_u* looks_geom = staying->get_geom();
    ASSERT_NE(cube_geom, looks_geom);
    // Two geometries with two buffers each; the distinct geometries asserted above are what make
    // this 4 and not 2.
    ASSERT_EQ(r_buffer_count(), buffers_before + 4);

    // The cube loses its only user and frees its two buffers, while the other geometry goes from
    // one user to two without new ones: 4 - 2 = 2 remain.
    moving->set_model(looks, looks_geom, true);
    EXPECT_EQ(cube_geom->buffers[0], nullptr);
    EXPECT_EQ(cube_geom->buffers[1], nullptr);
    EXPECT_EQ(cube_geom->buffer_users[0], 0u);
    EXPECT_EQ(looks_geom->buffer_users[0], 2u);
    EXPECT_EQ(looks_geom->buffer_users[1], 2u);
    ASSERT_NE(looks_geom->buffers[0], nullptr);
    // The instance that was not touched must still point at the live buffer; recreating it during
    // the change would leave this stream dangling.
    EXPECT_EQ(staying->piece_streams[0].vertex[0].buffer, looks_geom->buffers[0]);
    EXPECT_EQ(moving->piece_streams[0].vertex[0].buffer, looks_geom->buffers[0]);
    EXPECT_EQ(r_buffer_count(), buffers_before + 2);

    // This must count down the geometry the instance uses now, not the one it was created with.
    destroy_unit(moving);
    EXPECT_EQ(looks_geom->buffer_users[0], 1u);
    EXPECT_EQ(staying->piece_streams[0].vertex[0].buffer, looks_geom->buffers[0]);
    destroy_unit(staying);
    EXPECT_EQ(r_buffer_count(), buffers_before);
}

// The variant's "visible" values switch parts; a part without the
// attribute keeps its flag.
TEST_F(model_instances, variant_visibility)
{
    model_inst_u* inst = desc("/model/test/looks.zmd")->create_inst(0, 0, false);
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(inst->is_part_visible(0));
    EXPECT_TRUE(inst->is_part_visible(1));
    inst->set_variant(1);
    EXPECT_TRUE(inst->is_part_visible(0));
    EXPECT_FALSE(inst->is_part_visible(1));
    // Going back shows part 1 again, so a variant's value is applied in both directions.
    inst->set_variant(0);
    EXPECT_TRUE(inst->is_part_visible(1));
    destroy_unit(inst);

    model_inst_u* skinned = desc("/model/test/skinned.zmd")->create_inst(0, 0, false);
    ASSERT_NE(skinned, nullptr);
    // The flag is cleared by hand first, so a variant that wrongly reset every part to visible
    // would be caught.
    skinned->part_flags[0] &= ~model_part_visible;
    skinned->set_variant(0);
    EXPECT_FALSE(skinned->is_part_visible(0));
    destroy_unit(skinned);
}

// One prototype per piece with the piece's streams and index count; packets
// by the effect's class, its parents, then the null key; without any, the
// prototype keeps its packets and the client is warned.
TEST_F(model_instances, prototypes_take_packets_by_effect_class)
{
    model_inst_u* inst = desc("/model/test/looks.zmd")->create_inst(0, 0, false);
    ASSERT_NE(inst, nullptr);
    model_proto_array_t protos;
    inst->build_protos(protos);
    ASSERT_EQ(protos.count(), 2u);
    EXPECT_EQ(protos[1]->vertex_refs.size(), 7u);
    EXPECT_EQ(protos[1]->element_count(), 6u);
    // The detail field carries a plain number in pointer form, here 1 for the second prototype.
    EXPECT_EQ(protos[1]->index_refs[0].detail, reinterpret_cast<void*>(uintptr_t(1)));

    // These arrays stay empty, since only their addresses are compared.
    array_dyn_t<link_ptr_t<parameter_packet_u>> by_class, by_parent, by_default, kept;
    // Each key is paired with the value at the same index, and a null key is the default. In
    // order, the rows cover an exact class, a parent beating the default, a more general parent
    // beside an unrelated key, the default alone, and no match at all.
    const struct {
        const unit_descriptor_t* keys[2];
        array_t<link_ptr_t<parameter_packet_u>>* values[2];
        const array_t<link_ptr_t<parameter_packet_u>>* expected;
        bool warned;
    } cases[] = {
        {{&dry_u::descriptor, nullptr}, {&by_class, &by_default}, &by_class, false},
        {{&effect_u::descriptor, nullptr}, {&by_parent, &by_default}, &by_parent, false},
        {{&unit_t::descriptor, &pp_fog_u::descriptor}, {&by_parent, &by_class}, &by_parent, false},
        {{&pp_fog_u::descriptor, nullptr}, {&by_class, &by_default}, &by_default, false},
        {{&pp_fog_u::descriptor, &pp_camera_u::descriptor}, {&by_class, &by_default}, &kept, true},
    };
    for (const auto& c : cases) {
        model_packet_map_t map;
        for (int k = 0; k < 2; ++k)
            map.set(c.keys[k], c.values[k]);
        // Every row starts from the same known array, so a result left by the previous row cannot
        // pass and the last row can show that nothing was replaced.
        for (uint32_t i = 0; i < protos.count(); ++i)
            protos[i]->packets = &kept;
        // A new recorder for each row keeps one row's warning from being found in the next.
        test::recording_handler_t log;
        inst->assign_proto_packets(protos, &map);
        for (uint32_t i = 0; i < protos.count(); ++i) {
            EXPECT_NE(protos[i]->material, nullptr);
            EXPECT_EQ(protos[i]->packets, c.expected) << i;
        }
        // Comparing with the flag also proves that the warning is absent when a packet array was
        // found.
        EXPECT_EQ(log.has("[model] Client failed to provide the parameter packet array for use with effect class "
                          "'dry'.",
                          LOG_WARNING),
                  c.warned);
    }
    model_inst_u::release_protos(protos);
    EXPECT_EQ(protos.count(), 0u);
    destroy_unit(inst);
}

}  // namespace
}  // namespace zarel
