// The game's cab: the interior's models draw with packets of their own, the
// cab camera and light follow the view, and the glasses are the game's,
// drawn at the pane's place inside the cab while drops show.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/game_actor_glass.h"
#include "game/actors/visual_interior.h"
#include "game/management/scene_packets.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_desc.h"
#include "render/game_effect_packets.h"
#include "render/render_proto.h"
#include "support/model_world.h"
#include "support/recording_draw_context.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The skinned test model as the animated cab with one wiper on its "arm"
// bone, over the game's packet types and global packets.
class visual_interior : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_TRUE(test::make_model_fixtures(scene_.folder.path()));
        game_effects_init();
        register_cab_interior_unit_types(1);
        create_global_packets();
        owner_ptr_ret_t<interior_data_u> made = create_default_unit<interior_data_u>();
        cab_.adopt(made);
        cab_->animated_model.assign(load_model_desc("/model/test/skinned.zmd"));
        ASSERT_TRUE(cab_->on_loaded());
        cab_->wiper_bone.set_count(1);
        cab_->wiper_bone[0].assign_cstr("arm");
        cab_->pane_data.set_count(1);
        cab_->pane_data[0] = {1.0f, 1.0f, 0.5f};
        cab_->wiper_length.set_count(1);
        cab_->wiper_length[0] = 0.8f;
        owner_ptr_ret_t<visual_interior_u> interior = create_default_unit<visual_interior_u>();
        interior_.adopt(interior);
        ASSERT_TRUE(interior_);
    }
    void TearDown() override
    {
        interior_.reset();
        cab_.reset();
        run_deferred_unit_destruction();
        destroy_global_packets();
        register_cab_interior_unit_types(2);
        game_effects_shutdown();
        register_gamesup_unit_types(2);
    }

    owner_ptr_t<interior_data_u> cab_;
    owner_ptr_t<visual_interior_u> interior_;
};

const parameter_packet_u* slot(const model_object_u& model, packet_slot_t index)
{
    return (*model.packets.array)[index].get();
}

// The base set-up runs first (slots, glasses, models), then each model gets
// its own array: its model packet, the cab camera, the global fog and truck
// light and the cab light; the glass is the game's with its own packet.
TEST_F(visual_interior, init_gives_the_models_and_the_glass_their_packets)
{
    ASSERT_TRUE(interior_->init(nullptr, cab_.get()));
    const global_packets_t& globals = *global_packets();
    const model_object_u* model = interior_->animated_model.get();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->packets.array, nullptr);
    EXPECT_EQ(model->packets.array->count(), 8u);
    EXPECT_EQ(slot(*model, packet_slot_camera), globals.cab_camera.get());
    EXPECT_EQ(slot(*model, packet_slot_model), model->packets.extra.get());
    EXPECT_TRUE(unit_class_is_kind_of(model->packets.extra.get(), &rynpp_model_u::descriptor));
    EXPECT_EQ(slot(*model, packet_slot_fog), globals.fog.get());
    EXPECT_EQ(slot(*model, packet_slot_light), interior_->cab_light.get());
    EXPECT_NE(interior_->cab_light.get(), nullptr);
    EXPECT_EQ(slot(*model, packet_slot_truck_light), globals.truck_light.get());
    EXPECT_EQ(slot(*model, packet_slot_time), globals.time.get());

    ASSERT_EQ(interior_->glasses.count(), 1u);
    const core_interior_glass_u* base_glass = interior_->glasses.at(0);
    ASSERT_TRUE(unit_class_is_kind_of(base_glass, &game_actor_glass_u::descriptor));
    const auto& glass = *static_cast<const game_actor_glass_u*>(base_glass);
    // The base's set-up ran: the pane hangs below the bone with its mesh.
    ASSERT_NE(glass.mesh(), nullptr);
    EXPECT_EQ(glass.mesh()->vertices.size(), 12000u);
    ASSERT_NE(glass.packets, nullptr);
    EXPECT_EQ(glass.mesh()->proto->packets, glass.packets.get());
    EXPECT_EQ((*glass.packets)[packet_slot_model].get(), glass.model_packet.get());
    EXPECT_EQ((*glass.packets)[packet_slot_camera].get(), globals.main_camera.get());
}

// Before the cab draws, the cab camera takes the view's camera (relative to
// the view's origin, where the cab is placed) and the cab
// light its colours and its direction seen from that camera; the environment
// value is the least specular component. Then the models draw.
TEST_F(visual_interior, render_sets_the_cab_camera_and_light_then_draws)
{
    ASSERT_TRUE(interior_->init(nullptr, cab_.get()));
    global_packets_t& globals = *global_packets();
    pp_scene_light_u& sun = *globals.master_scene_light.get();
    sun.ambient = {0.1f, 0.2f, 0.3f, 1.0f};
    sun.diffuse = {0.4f, 0.5f, 0.6f, 1.0f};
    sun.specular = {0.7f, 0.25f, 0.9f, 1.0f};
    sun.world_direction = {0.0f, 0.0f, -2.0f};

    test::recording_draw_context_t view;
    // Looking along -x: the camera turned a quarter about y, 1 km from the
    // map's zero point and 1 m from the view's origin.
    view.camera = {{1001.0f, 2.0f, 3.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f)};
    view.view_origin[0] = 1000 * 256;
    interior_->render(view, placement_t{});

    const pp_camera_u& camera = *globals.cab_camera.get();
    const mat4_t expected = placement_to_matrix({{1.0f, 2.0f, 3.0f}, view.camera.orientation});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(camera.matrix_inv[i], expected[i], 1e-6f) << i;
    const rynpp_scene_light_u& light = *interior_->cab_light.get();
    EXPECT_EQ(light.ambient.y, 0.2f);
    EXPECT_EQ(light.diffuse.z, 0.6f);
    EXPECT_EQ(light.specular.x, 0.7f);
    // The light shines along -z; the camera's right hand is -z, so it comes
    // from the left: +x in the eye, normalised.
    EXPECT_NEAR(light.es_direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(light.es_direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(light.es_direction.z, 0.0f, 1e-5f);
    EXPECT_EQ(light.es_direction.w, 0.0f);
    EXPECT_EQ(light.environment.x, 0.25f);
    EXPECT_EQ(light.environment.z, 0.25f);
    EXPECT_EQ(light.environment.w, 0.0f);
    EXPECT_FALSE(view.added().empty());
}

// The cab light takes its colours from the truck's own light once the actor
// links it, and the sun's direction in the turning truck's frame: with the
// truck turned a quarter about y (its +x pointing along world -z) a sun
// shining along -z comes along the cab's +x. The cab camera is still the
// identity, so that is the eye's direction too.
TEST_F(visual_interior, the_cab_light_follows_the_truck_light_and_the_trucks_turn)
{
    ASSERT_TRUE(interior_->init(nullptr, cab_.get()));
    global_packets_t& globals = *global_packets();
    pp_scene_light_u& sun = *globals.master_scene_light.get();
    sun.ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    sun.specular = {0.5f, 0.3f, 0.4f, 1.0f};
    sun.world_direction = {0.0f, 0.0f, -1.0f};
    owner_ptr_t<pp_scene_light_u> truck_light;
    owner_ptr_ret_t<pp_scene_light_u> made = create_default_unit<pp_scene_light_u>();
    truck_light.adopt(made);
    truck_light->ambient = {0.6f, 0.7f, 0.8f, 1.0f};
    truck_light->specular = {0.9f, 0.9f, 0.9f, 1.0f};
    interior_->truck_scene_light.assign(truck_light.get());

    interior_->update_cab_light(quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f));
    const rynpp_scene_light_u& light = *interior_->cab_light.get();
    EXPECT_EQ(light.ambient.z, 0.8f);
    EXPECT_EQ(light.specular.x, 0.9f);
    EXPECT_NEAR(light.es_direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(light.es_direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(light.es_direction.z, 0.0f, 1e-5f);
    EXPECT_EQ(light.es_direction.w, 0.0f);
    // The environment value stays the sun's least specular component.
    EXPECT_EQ(light.environment.x, 0.3f);

    // Without the truck's light the sun's colours are taken.
    truck_light.reset();
    run_deferred_unit_destruction();
    interior_->update_cab_light(quat_t{});
    EXPECT_EQ(light.ambient.z, 0.1f);
    EXPECT_NEAR(light.es_direction.z, -1.0f, 1e-5f);
}

// The glass draws only while drops show, its model packet at the pane's
// place inside the cab: the interior's placement relative to the view's
// origin, the pane's offset turned with it and its turn added.
TEST_F(visual_interior, the_glass_draws_while_drops_show_at_its_place_in_the_cab)
{
    ASSERT_TRUE(interior_->init(nullptr, cab_.get()));
    auto& glass = *static_cast<game_actor_glass_u*>(interior_->glasses.at(0));
    glass.placement = {{1.0f, 0.0f, 0.0f}, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, 0.5f)};
    test::recording_draw_context_t view;
    view.view_origin[0] = 10 * 256;
    view.view_origin[2] = -256;
    // A quarter turn about y takes the pane's +x offset to -z.
    const quat_t turn = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    const placement_t cab{{12.0f, 1.0f, 0.0f}, turn};

    glass.flags = core_interior_glass_u::wiper_moved;
    glass.render(view, cab);
    EXPECT_TRUE(view.added().empty());

    glass.flags |= core_interior_glass_u::drops_active;
    glass.render(view, cab);
    ASSERT_EQ(view.added().size(), 1u);
    EXPECT_EQ(view.added()[0], glass.mesh()->proto.get());
    const mat4_t& m = glass.model_packet->get_matrix();
    EXPECT_NEAR(m[3], 2.0f, 1e-5f);
    EXPECT_NEAR(m[7], 1.0f, 1e-5f);
    EXPECT_NEAR(m[11], 0.0f, 1e-5f);
    const mat4_t rotation = quat_to_matrix(quat_product(turn, glass.placement.orientation));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(m[row * 4 + column], rotation[row * 4 + column], 1e-5f) << row << column;
}

}  // namespace
}  // namespace zarel
