// The game's projected textures: the covered pieces the projector's volume
// overlaps are drawn, the device is cut to the rectangle the volume can touch
// on screen, the map's items under the volume are found in world space and
// the view's list is flushed even when nothing is covered.
#include "game/projected_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/management/scene_packets.h"
#include "game/quiet_map_ctrl.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/world_fixture.h"
#include "render/game_effect_packets.h"
#include "render/rect.h"
#include "render/render_proto.h"
#include "render/render_view.h"
#include "support/null_render_context.h"
#include "support/recording_draw_context.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A road item of tree 0 showing the segment a test gives it.
class shadow_test_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(shadow_test_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
    segment_t* get_segment() const override { return segment; }

    segment_t* segment = nullptr;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(shadow_test_item_u, "shadow_test_item")

namespace {

const char* const shadow_material = "/material/decal/shadow.mat";

// A device that keeps the viewports it is given.
struct viewport_device_t : test::null_render_context_t {
    void set_view(const r_view_t& view) override { views.push_back(view); }
    std::vector<r_view_t> views;
};

// A view that counts its flushes.
struct flush_counting_pipeline_t : test::recording_pipeline_t {
    void flush() override { ++flushes; }
    int flushes = 0;
};

struct counting_view_t : test::recording_draw_context_t {
    counting_view_t() { pipeline = &counted; }
    const std::vector<r_proto_t*>& added() const { return counted.added; }
    flush_counting_pipeline_t counted;
};

// The camera stands 1 km along x from the map's zero point, at the view's
// origin, looking down -z with 90 degrees each way and planes at 1 and 100,
// over an 800 x 600 viewport.
class projected_texture : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        game_effects_init();
        create_global_packets();
        for (const unit_descriptor_t* d :
             {&projected_texture_u::descriptor, &test::quiet_map_ctrl_u::descriptor, &shadow_test_item_u::descriptor})
            module_register_unit_types(registration_step_t{1}, d);
        scene_.folder.put(shadow_material + 1, "material : \"dry.void.fx\" { }\n");
        owner_ptr_ret_t<projected_texture_u> made =
            create_projected_texture(shadow_material, "", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
        texture_.adopt(made);
        ASSERT_TRUE(texture_);

        frame_.viewport = make_view(rect_t{0.0f, 800.0f, 600.0f, 0.0f});
        frame_.camera_projection = make_perspective_projection(1.0f, 100.0f, 1.0f, 1.0f);
        view_.camera = {{1000.0f, 0.0f, 0.0f}, {}};
        view_.camera_position = view_.camera.position;
        view_.view_origin[0] = 1000 * 256;
    }
    void TearDown() override
    {
        texture_.reset();
        map_.reset();
        segments_.clear();
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* d :
             {&shadow_test_item_u::descriptor, &test::quiet_map_ctrl_u::descriptor, &projected_texture_u::descriptor})
            module_register_unit_types(registration_step_t{2}, d);
        destroy_global_packets();
        game_effects_shutdown();
        register_gamesup_unit_types(2);
    }

    // A piece of its own, its box given, covered by the texture.
    r_proto_t* cover(const kdop_bounds_t& box)
    {
        auto piece = std::make_unique<core_projected_texture_u::proto_owner_t>();
        piece->proto = smart_proto_t::adopt(proto_alloc());
        piece->box = box;
        r_proto_t* proto = piece->proto.get();
        texture_->pieces.push_back(std::move(piece));
        return proto;
    }

    // A map item with a complete segment whose one piece of radius 1 sits at
    // the world position.
    shadow_test_item_u* add_item(const vec3_t& world)
    {
        if (!map_) {
            owner_ptr_ret_t<test::quiet_map_ctrl_u> made = create_default_unit<test::quiet_map_ctrl_u>();
            map_.adopt(made);
            frame_.map = map_.get();
        }
        owner_ptr_ret_t<shadow_test_item_u> made = create_default_unit<shadow_test_item_u>();
        made.get()->bounds = kdop_bounds_t::of_box(world - vec3_t{1, 1, 1}, world + vec3_t{1, 1, 1});
        shadow_test_item_u* item = map_->append_item(made);
        segments_.push_back(std::make_unique<segment_t>());
        segment_t& segment = *segments_.back();
        segment.flags = SEGF_ready;
        segment.owner.assign(item);
        segment.origin[0] = int32_t(world.x * 256.0f);
        segment.origin[1] = int32_t(world.y * 256.0f);
        segment.origin[2] = int32_t(world.z * 256.0f);
        segment.pieces.set_count(1);
        segment_data_t& piece = segment.pieces[0];
        piece.proto = smart_proto_t::adopt(proto_alloc());
        piece.radius = 1.0f;
        piece.indices.set_count(3);
        for (uint16_t i = 0; i < 3; ++i)
            piece.indices[i] = i;
        item->segment = &segment;
        return item;
    }

    projection_frame_t frame_;
    counting_view_t view_;
    owner_ptr_t<projected_texture_u> texture_;
    owner_ptr_t<test::quiet_map_ctrl_u> map_;
    std::vector<std::unique_ptr<segment_t>> segments_;
};

// The packet list the covered pieces draw with, and the materials named:
// without its decal material the texture is logged once and draws nothing,
// without its depth fill it draws the decal alone.
TEST_F(projected_texture, packets_and_a_missing_decal_material)
{
    const global_packets_t& globals = *global_packets();
    ASSERT_EQ(texture_->packets.count(), 4u);
    EXPECT_EQ(texture_->packets[packet_slot_camera].get(), globals.main_camera.get());
    EXPECT_EQ(texture_->packets[packet_slot_model].get(), globals.model.get());
    EXPECT_EQ(texture_->packets[packet_slot_fog].get(), globals.fog.get());
    EXPECT_EQ(texture_->packets[packet_slot_light].get(), texture_->projection.get());
    EXPECT_FALSE(texture_->material_missing);

    // A missing depth fill is left out, the decal still drawn.
    log_.messages.clear();
    owner_ptr_t<projected_texture_u> unfilled;
    owner_ptr_ret_t<projected_texture_u> without_fill =
        create_projected_texture(shadow_material, "/material/decal/no_fill.mat", {1.0f, 1.0f, 1.0f}, {});
    unfilled.adopt(without_fill);
    ASSERT_TRUE(unfilled);
    EXPECT_FALSE(unfilled->material_missing);
    EXPECT_TRUE(unfilled->secondary_material.empty());
    ASSERT_EQ(log_.messages.size(), 1u);
    EXPECT_NE(log_.messages[0].first.find("/material/decal/no_fill.mat"), std::string::npos);

    log_.messages.clear();
    owner_ptr_t<projected_texture_u> missing;
    owner_ptr_ret_t<projected_texture_u> made =
        create_projected_texture("/material/decal/none.mat", "", {1.0f, 1.0f, 1.0f}, {});
    missing.adopt(made);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->material_missing);
    ASSERT_EQ(log_.messages.size(), 1u);
    EXPECT_NE(log_.messages[0].first.find("/material/decal/none.mat"), std::string::npos);
    auto piece = std::make_unique<core_projected_texture_u::proto_owner_t>();
    piece->proto = smart_proto_t::adopt(proto_alloc());
    piece->box = kdop_bounds_t::of_box({0, 0, 0}, {1, 1, 1});
    missing->pieces.push_back(std::move(piece));
    missing->draw_items(view_, kdop_bounds_t::of_box({0, 0, 0}, {1, 1, 1}), {}, {});
    EXPECT_TRUE(view_.added().empty());
}

// A covered piece is drawn when its box reaches the bounds on every one of
// the five axes, touching included; missing on one axis alone is enough to
// leave it out. The projection packet takes the matrix and the direction.
TEST_F(projected_texture, draw_items_takes_the_pieces_overlapping_on_all_five_axes)
{
    const kdop_bounds_t bounds = kdop_bounds_t::of_box({0, 0, 0}, {10, 2, 10});
    kdop_bounds_t above = bounds;
    kdop_bounds_t below = bounds;
    kdop_bounds_t apart_on_x_minus_z = bounds;
    for (int axis = 0; axis < 5; ++axis) {
        above.minima[axis] = bounds.maxima[axis];
        above.maxima[axis] = bounds.maxima[axis] + 1.0f;
        below.maxima[axis] = bounds.minima[axis];
        below.minima[axis] = bounds.minima[axis] - 1.0f;
    }
    apart_on_x_minus_z.minima[4] = bounds.maxima[4] + 0.01f;
    apart_on_x_minus_z.maxima[4] = bounds.maxima[4] + 1.0f;
    r_proto_t* touching_above = cover(above);
    cover(apart_on_x_minus_z);
    r_proto_t* touching_below = cover(below);

    mat4_t matrix{};
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    texture_->draw_items(view_, bounds, matrix, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(view_.added(), (std::vector<r_proto_t*>{touching_above, touching_below}));
    EXPECT_EQ(texture_->projection->projection[7], 7.0f);
    EXPECT_EQ(texture_->projection->projection_direction.y, -1.0f);
}

// The rectangle grows from empty to the corners' screen positions: the unit
// box 9 to 11 ahead reaches +-1/9 of the half viewport from its centre. A
// volume round the eye may cover the whole viewport; one without size covers
// nothing. The device draws cut to it and gets the frame's viewport back.
TEST_F(projected_texture, the_rectangle_grows_from_empty_to_the_corners)
{
    viewport_device_t device;
    frame_.device = &device;
    const struct {
        const char* name;
        vec3_t position;
        vec3_t scale;
        r_rect_t expected;
    } cases[] = {
        {"ahead", {0.0f, 0.0f, -10.0f}, {1, 1, 1}, {355, 445, 334, 266}},
        {"round the eye", {0.0f, 0.0f, 0.0f}, {1, 1, 1}, {0, 800, 600, 0}},
        {"no size", {0.0f, 0.0f, -10.0f}, {0, 1, 1}, {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}},
    };
    for (const auto& c : cases) {
        device.views.clear();
        projector_desc_t projector;
        projector.position = c.position;
        projector.scale = c.scale;
        const r_view_t used = update_projected_texture(frame_, *texture_.get(), view_, projector);
        EXPECT_EQ(used.scissor, 1) << c.name;
        EXPECT_EQ(used.scissor_rect.left, c.expected.left) << c.name;
        EXPECT_EQ(used.scissor_rect.right, c.expected.right) << c.name;
        EXPECT_EQ(used.scissor_rect.top, c.expected.top) << c.name;
        EXPECT_EQ(used.scissor_rect.bottom, c.expected.bottom) << c.name;
        ASSERT_EQ(device.views.size(), 2u) << c.name;
        EXPECT_EQ(device.views[0].scissor_rect.left, c.expected.left) << c.name;
        EXPECT_EQ(device.views[1].scissor, 0) << c.name;
        EXPECT_EQ(device.views[1].right, 800.0f) << c.name;
    }
}

// The volume is found in world space, the view's origin added: of an item
// under the projector 1 km out and one at the same place near the map's zero
// point, only the first is covered and drawn. With nothing covered the list
// is still flushed.
TEST_F(projected_texture, covers_the_items_under_the_volume_and_always_flushes)
{
    projector_desc_t projector;
    projector.position = {0.0f, 0.0f, -10.0f};
    update_projected_texture(frame_, *texture_.get(), view_, projector);
    EXPECT_TRUE(view_.added().empty());
    EXPECT_EQ(view_.counted.flushes, 1);

    shadow_test_item_u* under = add_item({1000.0f, 0.0f, -10.0f});
    add_item({0.0f, 0.0f, -10.0f});
    map_->rebuild_kdop_trees();
    update_projected_texture(frame_, *texture_.get(), view_, projector);
    ASSERT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(texture_->covered_items.at(0), under);
    ASSERT_EQ(texture_->pieces.size(), 1u);
    EXPECT_EQ(view_.added(), std::vector<r_proto_t*>{texture_->pieces[0]->proto.get()});
    EXPECT_EQ(view_.counted.flushes, 2);
}

// A shadow's projector sits at its offset turned by the owner's orientation:
// a quarter turn about y takes the offset (0, 0, 3) to (3, 0, 0). The timers
// advance by the frame's time, so an item left behind is dropped after two
// seconds.
TEST_F(projected_texture, a_shadow_follows_its_owner_and_forgets_what_it_left)
{
    texture_->projector_offset = {0.0f, 0.0f, 3.0f};
    shadow_test_item_u* beside = add_item({1003.0f, 0.0f, -10.0f});
    add_item({1000.0f, 0.0f, -7.0f});
    map_->rebuild_kdop_trees();
    const placement_t owner{{1000.0f, 0.0f, -10.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f)};
    draw_projected_shadow(frame_, *texture_.get(), view_, owner, 0.0f);
    ASSERT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(texture_->covered_items.at(0), beside);

    const placement_t away{{1000.0f, 0.0f, -50.0f}, owner.orientation};
    draw_projected_shadow(frame_, *texture_.get(), view_, away, 1.5f);
    EXPECT_EQ(texture_->covered_items.count(), 1u);
    draw_projected_shadow(frame_, *texture_.get(), view_, away, 1.0f);
    EXPECT_EQ(texture_->covered_items.count(), 0u);
    EXPECT_TRUE(texture_->pieces.empty());
}

}  // namespace
}  // namespace zarel
