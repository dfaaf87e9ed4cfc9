// Movers: a cart model of three looks with a box collision and two sounds,
// and a waving one of the skinned fixture with its animation, driven by the
// frame clock in steps of 1/16 s (whole binary fractions: the ends of the
// path are met exactly).
#include "gamesup/management/item/mover_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamesup/hookup/game_time.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_shape.h"
#include "roadside_fixture.h"
#include "sound/sound_unit.h"
#include "support/record_bytes.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

class mover_items : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("cart", {"default", "night", "rust"}, {"default"}, 1, {});
        put_box_collision("/model/cart.zmc", 1.0f);
        load_units("/def/world/mover.kul",
                   "mover_model : mover.cart {\n mover_name: \"cart\"\n model_desc: \"/model/cart.zmd\"\n"
                   " model_coll: \"/model/cart.zmc\"\n sound_path[]: \"/sound/a.ogg\"\n"
                   " sound_path[]: \"/sound/b.ogg\"\n sound_min_dist: 5\n sound_max_dist: 50\n"
                   " active_dist: 100\n}\n"
                   "mover_model : mover.waving {\n model_desc: \"/model/test/skinned.zmd\"\n"
                   " model_anim: \"/model/test/skinned_wave.zma\"\n}\n",
                   server().mover_models);
        ASSERT_EQ(server().mover_models.count(), 2u);
        log.messages.clear();
    }
    void TearDown() override
    {
        set_game_paused(false);
        roadside_fixture::TearDown();
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    // A mover of the cart along the points, measured and built.
    mover_item_u* add_mover(const std::vector<vec3_t>& points, uint32_t flags, float speed, float delay = 0.0f)
    {
        owner_ptr_ret_t<mover_item_u> made = create_default_unit<mover_item_u>();
        mover_item_u* item = controller->append_item(made);
        item->take_default_definitions(&server());
        item->item_flags = flags;
        item->speed = speed;
        item->delay_at_end = delay;
        item->nodes.set_count(uint32_t(points.size()));
        for (uint32_t i = 0; i < points.size(); ++i) {
            const int32_t fixed[3] = {metres_to_fixed(points[i].x), metres_to_fixed(points[i].y),
                                      metres_to_fixed(points[i].z)};
            item->nodes[i].assign(controller->append_node(fixed));
        }
        item->lengths.set_count(uint32_t(points.size()) - 1);
        item->update_bounds(true);
        return item;
    }
    // Frames of 1/16 s; the mover's offset after them.
    static vec3_t run(mover_item_u* item, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            frame_clock_advance(0.0625);
            item->update();
        }
        return item->offset;
    }
};

test::record_bytes_t mover_header_bytes()
{
    test::record_bytes_t bytes;
    for (float value : {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        bytes.f32(value);
    bytes.u32(mover_item_u::new_mover_flags).u8(0);
    return bytes;
}

// A new mover runs by day and night at 1 m/s on the first definition's
// look 0, with a second node 10 m along +x.
TEST_F(mover_items, a_new_mover_and_its_second_node)
{
    owner_ptr_ret_t<mover_item_u> made = create_default_unit<mover_item_u>();
    mover_item_u* item = controller->append_item(made);
    item->take_default_definitions(&server());
    const int32_t at[3] = {metres_to_fixed(4.0f), 0, metres_to_fixed(-2.0f)};
    item->attach_nodes(controller->append_node(at), nullptr);
    EXPECT_EQ(item->item_flags, 0x6u);
    EXPECT_EQ(item->speed, 1.0f);
    EXPECT_EQ(item->get_type(), KIT_mover);
    EXPECT_STREQ(item->get_type_name(), "Mover");
    EXPECT_EQ(item->definition.get(), server().mover_models.at(0));
    EXPECT_EQ(test::model_token_text(item->look), "default");
    ASSERT_EQ(item->get_node_count(), 2u);
    EXPECT_EQ(item->get_node(1)->position[0], at[0] + 2560);
    EXPECT_EQ(item->get_node(0)->forward_item.get(), item);
    EXPECT_EQ(item->get_node(1)->forward_item.get(), item);
    EXPECT_EQ(item->edit_properties(true), -1);
}

// With "Bounce at end" and 2 s of delay the cart waits at the last node,
// runs back, waits at the first, and runs forward again; the sound moves
// with it and stands while it waits or the game is paused.
TEST_F(mover_items, bouncing_with_a_delay_waits_at_both_ends)
{
    mover_item_u* item = add_mover({{0, 0, 0}, {8, 0, 0}}, MOVER_by_day | MOVER_bounce, 4.0f, 2.0f);
    ASSERT_NE(item->model.get(), nullptr);
    EXPECT_EQ(item->lengths[0], 8.0f);
    EXPECT_EQ(run(item, 16).x, 4.0f);
    sound_u* sound = item->sound.get();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->velocity.x, 4.0f);
    EXPECT_EQ(sound->position.x, 4.0f);
    EXPECT_EQ(run(item, 16).x, 8.0f);
    EXPECT_TRUE(item->path_state & mover_item_u::waiting_bit);
    // 2 s are 32 frames; the last of them moves on.
    EXPECT_EQ(run(item, 31).x, 8.0f);
    EXPECT_EQ(sound->velocity.x, 0.0f);
    EXPECT_EQ(run(item, 16).x, 4.0f);
    EXPECT_EQ(sound->velocity.x, -4.0f);
    EXPECT_EQ(run(item, 16).x, 0.0f);
    EXPECT_TRUE(item->path_state & mover_item_u::waiting_bit);
    EXPECT_FALSE(item->path_state & mover_item_u::backward_bit);
    EXPECT_EQ(run(item, 31).x, 0.0f);
    EXPECT_EQ(run(item, 16).x, 4.0f);

    set_game_paused(true);
    EXPECT_EQ(run(item, 3).x, 4.0f);
    EXPECT_EQ(sound->velocity.x, 0.0f);
}

// Without bounce the cart goes on from the path's end at its start; a step
// longer than a segment goes on over the next ones and the parameter stays
// within the segment.
TEST_F(mover_items, without_bounce_the_path_wraps_and_long_steps_carry_on)
{
    mover_item_u* item = add_mover({{0, 0, 0}, {8, 0, 0}, {8, 0, 8}}, MOVER_by_day, 4.0f);
    vec3_t at = run(item, 56);
    EXPECT_EQ(at.x, 8.0f);
    EXPECT_EQ(at.z, 6.0f);
    EXPECT_EQ(item->current_segment(), 1u);
    at = run(item, 16);
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(at.z, 0.0f);
    EXPECT_EQ(item->current_segment(), 0u);

    // 26 m in one frame from 2 m: round the 16 m path once more, to 12 m.
    item->speed = 416.0f;
    at = run(item, 1);
    EXPECT_EQ(item->current_segment(), 1u);
    EXPECT_EQ(at.z, 4.0f);
    EXPECT_EQ(item->path_parameter, 0.5f);
}

// With "Use curved path" the segments are curves through the node
// directions, measured along the curve; following its direction the cart
// turns with the tangent.
TEST_F(mover_items, a_curved_path_bends_through_the_node_directions)
{
    mover_item_u* item =
        add_mover({{0, 0, 0}, {8, 0, 0}, {8, 0, 8}}, MOVER_by_day | MOVER_curved | MOVER_follow_direction, 4.0f);
    // Measured as the map measures curves: leaving each node along its
    // direction, so the first segment is straight and the second is not.
    EXPECT_NEAR(item->lengths[0], 8.0f, 1e-4f);
    EXPECT_GT(item->lengths[1], 8.1f);
    // The middle node points between its two segments.
    EXPECT_NEAR(item->nodes[1]->direction.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(item->nodes[1]->direction.z, 0.70710678f, 1e-5f);
    const float half = item->lengths[0] / 2.0f;
    item->speed = half * 16.0f;
    const vec3_t at = run(item, 1);
    EXPECT_EQ(item->current_segment(), 0u);
    EXPECT_NEAR(item->path_parameter, 0.5f, 1e-5f);
    // The curve leaves along +x and bends toward the middle node's handle.
    EXPECT_LT(at.z, -0.1f);
    vec3_t point;
    vec3_t tangent;
    item->point_on_segment(0, 0.5f, point, tangent);
    EXPECT_EQ(item->orientation, quat_from_euler_degrees(direction_to_euler_degrees(tangent)));
}

// At speed 0 the cart stands at the first node on static shapes, turned
// along its first segment when it follows its direction.
TEST_F(mover_items, a_mover_at_speed_0_stands_on_static_shapes)
{
    mover_item_u* item =
        add_mover({{0, 0, 0}, {0, 0, -10}}, MOVER_by_day | MOVER_follow_direction, 0.0f);
    ASSERT_NE(item->actor, nullptr);
    EXPECT_TRUE(item->actor->is_static());
    ASSERT_EQ(item->shapes.size(), 1u);
    EXPECT_EQ(item->shapes[0]->group, 8u);
    EXPECT_EQ(item->shapes[0]->material, 3u);
    EXPECT_EQ(run(item, 20).x, 0.0f);
    EXPECT_EQ(item->offset.z, 0.0f);
    EXPECT_EQ(item->orientation, quat_from_euler_degrees(direction_to_euler_degrees({0, 0, -1})));

    mover_item_u* moving = add_mover({{0, 0, 0}, {0, 0, -10}}, MOVER_by_day, 1.0f);
    EXPECT_EQ(moving->actor, nullptr);
    EXPECT_TRUE(moving->shapes.empty());
}

// Two nodes at one point make a segment of 0.1 m, which is what is saved.
TEST_F(mover_items, a_segment_of_no_length_is_0_1_m)
{
    mover_item_u* item = add_mover({{3, 0, 3}, {3, 0, 3}}, MOVER_by_day, 1.0f);
    EXPECT_EQ(item->lengths[0], 0.1f);
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    const std::vector<uint8_t> bytes = test::file_bytes(file);
    ASSERT_EQ(bytes.size(), 4u + kdop_item_u::header_size + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 8);
    const size_t length_at = 4 + kdop_item_u::header_size + 8 + 8 + 4 + 4 + 4;
    float stored = 0.0f;
    std::memcpy(&stored, bytes.data() + length_at, 4);
    EXPECT_EQ(stored, 0.1f);
}

// A day-only mover builds nothing at night; once it has left the view it
// comes back with its model by day.
TEST_F(mover_items, a_day_mover_shows_no_model_at_night)
{
    mover_item_u* item = add_mover({{0, 0, 0}, {10, 0, 0}}, MOVER_by_day, 1.0f);
    item->leave_view();
    set_night(true);
    item->prepare(false);
    EXPECT_EQ(item->model.get(), nullptr);
    EXPECT_TRUE(item->runtime_flags & IRF_active);
    item->leave_view();
    EXPECT_FALSE(item->runtime_flags & IRF_active);
    set_night(false);
    item->prepare(false);
    EXPECT_NE(item->model.get(), nullptr);
}

// The sound is one of the definition's, looped and positioned, in group 10
// with the volume of group 100; the animation plays on from an offset of the
// item's index.
TEST_F(mover_items, the_model_gets_its_sound_and_animation)
{
    mover_item_u* item = add_mover({{0, 0, 0}, {10, 0, 0}}, MOVER_by_day, 1.0f);
    const sound_u* sound = item->sound.get();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->sample_name == "/sound/a.ogg" || sound->sample_name == "/sound/b.ogg");
    EXPECT_EQ(sound->flags & (SOUND_3D | SOUND_LOOPED), uint32_t(SOUND_3D | SOUND_LOOPED));
    EXPECT_TRUE(sound->flags & SOUND_PLAY_REQUESTED);
    EXPECT_EQ(sound->group_key, 10);
    ASSERT_NE(sound->volume_group, nullptr);
    EXPECT_EQ(sound->volume_group->key, 100);
    EXPECT_EQ(sound->min_distance, 5.0f);
    EXPECT_EQ(sound->max_distance, 50.0f);
    EXPECT_EQ(item->activity_radius_squared, 10000.0f);

    mover_item_u* waving = add_mover({{0, 0, 0}, {10, 0, 0}}, MOVER_by_day, 1.0f);
    waving->definition.assign(server().mover_models.at(1));
    waving->look = token_t{};
    waving->build_model();
    ASSERT_NE(waving->model.get(), nullptr);
    const model_object_u& object = *waving->model.get();
    ASSERT_EQ(object.active_slots.count(), 1u);
    const auto& slot = object.anim_slots[object.active_slots[0]];
    EXPECT_EQ(slot.stop_frame, -1);
    // As far as a slot of its own advanced by (index mod 256) seconds.
    ASSERT_EQ(waving->item_index(), 1u);
    owner_ptr_t<model_object_u> reference(
        object.get_desc()->create_object(0, 0, model_packet_map_t{}, false));
    const int32_t own = reference->start_animation(server().mover_models.at(1)->model_anim.get(), 1.0f);
    ASSERT_GE(own, 0);
    reference->clear_stop_frame(uint32_t(own));
    reference->advance_animations(1.0f);
    const auto& expected = reference->anim_slots[uint32_t(own)];
    EXPECT_EQ(slot.frames_played, expected.frames_played);
    EXPECT_EQ(slot.current_frame, expected.current_frame);
    EXPECT_EQ(slot.frame_time, expected.frame_time);
    reference->advance_animations(0.25f);
    EXPECT_NE(reference->anim_slots[uint32_t(own)].frame_time, slot.frame_time);
    EXPECT_EQ(waving->activity_radius_squared, 350.0f * 350.0f);
}

// The 600 form is read back as written; the older form's look index names
// the look; an unknown look falls back to the first; -1 nodes are left
// out; a node outside the file ends the record.
TEST_F(mover_items, records_of_both_forms)
{
    mover_item_u* item = add_mover({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}}, MOVER_by_night | MOVER_curved, 2.5f, 1.5f);
    item->look = test::model_token("night");
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    test::record_bytes_t written;
    written.bytes = test::file_bytes(file);
    written.bytes.erase(written.bytes.begin(), written.bytes.begin() + 4);
    owner_ptr_t<mover_item_u> back;
    ASSERT_TRUE(read(written, core_ctrl_u::map_version, back));
    EXPECT_EQ(back->definition.get(), item->definition.get());
    EXPECT_EQ(back->look, item->look);
    EXPECT_EQ(back->speed, 2.5f);
    EXPECT_EQ(back->delay_at_end, 1.5f);
    EXPECT_EQ(back->item_flags, item->item_flags);
    ASSERT_EQ(back->lengths.count(), 2u);
    EXPECT_EQ(back->lengths[1], item->lengths[1]);
    ASSERT_EQ(back->nodes.count(), 3u);
    EXPECT_EQ(back->nodes[2].get(), item->nodes[2].get());

    test::record_bytes_t old = mover_header_bytes();
    old.u64(test::model_token("cart").value).u32(2).f32(1.0f).f32(0.0f).u32(1).f32(10.0f);
    old.u32(3).u32(0).u32(0xFFFFFFFF).u32(1);
    ASSERT_TRUE(read(old, 508, back));
    EXPECT_EQ(test::model_token_text(back->look), "rust");
    EXPECT_EQ(back->nodes.count(), 2u);

    log.messages.clear();
    test::record_bytes_t unknown = mover_header_bytes();
    unknown.u64(test::model_token("cart").value).u64(test::model_token("gold").value);
    unknown.f32(1.0f).f32(0.0f).u32(0).u32(0);
    ASSERT_TRUE(read(unknown, core_ctrl_u::map_version, back));
    EXPECT_TRUE(log.has("Incorrect mover model look, defaulting to the first look!", LOG_ERROR));
    EXPECT_EQ(test::model_token_text(back->look), "default");

    test::record_bytes_t outside = mover_header_bytes();
    outside.u64(0).u64(0).f32(1.0f).f32(0.0f).u32(0).u32(1).u32(9999);
    EXPECT_FALSE(read(outside, core_ctrl_u::map_version, back));
    // A count past the bytes ends at the first failed read.
    test::record_bytes_t short_count = mover_header_bytes();
    short_count.u64(0).u64(0).f32(1.0f).f32(0.0f).u32(0xFFFFFFFF).f32(1.0f);
    EXPECT_FALSE(read(short_count, core_ctrl_u::map_version, back));
}

// After loading, a mover without a definition says where it is and builds
// from the first definition; the model and sound go again until prepare.
// With no mover definition at all nothing is built.
TEST_F(mover_items, loading_without_a_definition)
{
    mover_item_u* item = add_mover({{256, 0, 0}, {266, 0, 0}}, MOVER_by_day, 1.0f);
    item->definition.reset();
    log.messages.clear();
    map_read_context_t context(*controller, core_ctrl_u::map_version, 0, controller->nodes.count(), 0,
                               controller->items.count(), 1u << 20);
    item->init_after_load(context);
    EXPECT_TRUE(log.has("Undefined mover model! (256 0 0)", LOG_ERROR));
    EXPECT_EQ(item->model.get(), nullptr);
    EXPECT_EQ(item->sound.get(), nullptr);
    EXPECT_EQ(item->activity_radius_squared, 10000.0f);

    server().mover_models.clear();
    log.messages.clear();
    item->prepare(false);
    EXPECT_EQ(item->model.get(), nullptr);
    EXPECT_TRUE(log.has("[mover] No mover definition is loaded: the mover builds no model.", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
