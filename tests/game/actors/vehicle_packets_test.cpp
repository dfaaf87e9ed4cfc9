// The player's truck as it is lit and shaded: its models' packets, the head
// lights' packet, the road's scene light and areas, and the shadows of the
// truck and the trailers.
#include <gtest/gtest.h>

#include "game/actors/game_actor_fixture.h"
#include "game/actors/game_traffic.h"
#include "game/management/scene_packets.h"
#include "game/world/location.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/world/road_defs.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "render/render_pipeline.h"
#include "support/model_world.h"
#include "support/open_draw_context.h"
#include "support/temp_folder.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel {
namespace {

using test::posed_trailer_u;

const parameter_packet_u* vehicle_slot(const model_object_u& model, packet_slot_t index)
{
    return (*model.packets.array)[index].get();
}

size_t lines_containing(const test::recording_handler_t& log, const std::string& text)
{
    size_t n = 0;
    for (const auto& message : log.messages)
        n += message.first.find(text) != std::string::npos;
    return n;
}

class vehicle_packets : public test::game_actor_fixture {
protected:
    void SetUp() override
    {
        game_actor_fixture::SetUp();
        game_effects_init();
        create_global_packets();
        for (const unit_descriptor_t* type :
             {&traffic_u::descriptor, &location_u::descriptor, &road_look_u::descriptor})
            module_register_unit_types(registration_step_t{1}, type);
    }
    void TearDown() override
    {
        game_.reset();
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* type :
             {&traffic_u::descriptor, &location_u::descriptor, &road_look_u::descriptor})
            module_register_unit_types(registration_step_t{2}, type);
        destroy_global_packets();
        game_effects_shutdown();
        game_actor_fixture::TearDown();
    }

    owner_ptr_t<model_object_u> test_model()
    {
        EXPECT_TRUE(test::make_model_fixtures(scene_.folder.path()));
        resource_tie_t<model_desc_u> desc(load_model_desc("/model/test/skinned.zmd"));
        owner_ptr_t<model_object_u> model;
        if (desc)
            model.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
        return model;
    }
};

// Each model has its own model packet; the truck's paint and scene light
// take their slots, and the head lights light everything but a display
// truck's models.
TEST_F(vehicle_packets, the_truck_models_draw_with_its_paint_light_and_the_head_lights)
{
    game_physics_vehicle_u& truck = posed_truck();
    truck.game_flag = 0;
    owner_ptr_t<model_object_u> model = test_model();
    ASSERT_TRUE(model);
    truck.chassis_model.assign(model.release());
    truck.set_up_packets();
    const global_packets_t& globals = *global_packets();
    ASSERT_TRUE(truck.paint);
    ASSERT_TRUE(truck.scene_light);
    // The truck's light follows the sun.
    EXPECT_EQ(truck.scene_light->master.get(), globals.master_scene_light.get());

    const model_object_u& main = *truck.chassis_model.get();
    ASSERT_NE(main.packets.array, nullptr);
    EXPECT_EQ(vehicle_slot(main, packet_slot_model), main.packets.extra.get());
    EXPECT_NE(vehicle_slot(main, packet_slot_model), globals.model.get());
    EXPECT_EQ(vehicle_slot(main, packet_slot_paint), truck.paint.get());
    EXPECT_EQ(vehicle_slot(main, packet_slot_light), truck.scene_light.get());
    EXPECT_EQ(vehicle_slot(main, packet_slot_truck_light), globals.truck_light.get());
    EXPECT_EQ(vehicle_slot(main, packet_slot_camera), globals.main_camera.get());

    truck.game_flag = 1;
    truck.set_up_packets();
    EXPECT_EQ(vehicle_slot(*truck.chassis_model.get(), packet_slot_truck_light), globals.unlit_truck_light.get());

    // The stored colour paints the default look only.
    truck.on_color_changed(0xff0000ffu, true);
    EXPECT_EQ(truck.paint->color.x, 1.0f);
    EXPECT_EQ(truck.paint->color.y, 0.0f);
    EXPECT_EQ(truck.paint->color.w, 1.0f);
    EXPECT_TRUE(truck.paint->use_color);
    truck.on_color_changed(0xff0000ffu, false);
    EXPECT_FALSE(truck.paint->use_color);
}

// The driver is lit by the truck's light, not the sun's, and the head lights.
TEST_F(vehicle_packets, the_driver_draws_with_the_trucks_light)
{
    posed_truck().set_up_packets();
    owner_ptr_t<model_object_u> model = test_model();
    ASSERT_TRUE(model);
    game_->driver_model.assign(model.release());
    game_->setup_driver_packets();
    const model_object_u& driver = *game_->driver_model.get();
    ASSERT_NE(driver.packets.array, nullptr);
    EXPECT_EQ(vehicle_slot(driver, packet_slot_light), posed_truck().scene_light.get());
    EXPECT_EQ(vehicle_slot(driver, packet_slot_truck_light), global_packets()->truck_light.get());
    EXPECT_EQ(vehicle_slot(driver, packet_slot_model), driver.packets.extra.get());
}

// The head lights shine with the stored beam only while the lights and the
// ignition are on; the views show it.
TEST_F(vehicle_packets, the_head_lights_take_the_stored_beam_only_with_the_ignition)
{
    const pp_truck_light_u& lamps = *global_packets()->truck_light.get();
    const struct {
        bool lights;
        bool ignition;
        bool dipped;
        float diffuse;
        bool view_140;
        bool view_150;
    } cases[] = {
        {true, true, true, 4.0f, true, false},
        {true, true, false, 6.0f, true, true},
        {true, false, false, 0.0f, false, false},
        {false, true, true, 0.0f, false, false},
    };
    for (const auto& c : cases) {
        game_->lights_on = c.lights;
        game_->ignition = c.ignition;
        game_->dipped_beam = c.dipped;
        game_->apply_lights();
        EXPECT_EQ(lamps.diffuse.x, c.diffuse) << c.lights << c.ignition << c.dipped;
        EXPECT_EQ(lamps.specular.x, 0.0f);
        EXPECT_EQ(hud().is_view_visible(140), c.view_140) << c.lights << c.ignition << c.dipped;
        EXPECT_EQ(hud().is_view_visible(150), c.view_150) << c.lights << c.ignition << c.dipped;
    }
}

// The head lights follow the truck while the ignition is on, and only a
// truck whose placement can be drawn: a bad one leaves them where they were.
TEST_F(vehicle_packets, the_head_lights_follow_only_a_truck_with_sound_numbers)
{
    game_physics_vehicle_u& truck = posed_truck();
    const pp_truck_light_u& lamps = *global_packets()->truck_light.get();
    test::open_draw_context_t view;
    game_->ignition = true;
    truck.set_placement(placement_t{{10.0f, 2.0f, -30.0f}, quat_t{}});
    game_->draw(view);
    const vec3_t lamps_at = lamps.light_placement.position;
    EXPECT_NEAR(lamps_at.x, 10.0f + game_actor_u::head_light_offset.x, 1e-4f);
    EXPECT_NEAR(lamps_at.z, -30.0f + game_actor_u::head_light_offset.z, 1e-4f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    truck.set_placement(placement_t{{nan, 2.0f, -30.0f}, quat_t{}});
    game_->draw(view);
    EXPECT_EQ(lamps.light_placement.position, lamps_at);
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(std::isfinite(lamps.projection_left[k])) << k;
    // Without the ignition they stay put too.
    game_->ignition = false;
    truck.set_placement(placement_t{{50.0f, 2.0f, -30.0f}, quat_t{}});
    game_->draw(view);
    EXPECT_EQ(lamps.light_placement.position, lamps_at);
}

// A road look's light n is the scene's extra light n - 1; a number past the
// two extra lights is the sun's, said once for the look.
TEST_F(vehicle_packets, a_road_looks_scene_light_names_an_extra_light_or_none)
{
    owner_ptr_t<road_look_u> look;
    look.move_assign(create_default_unit<road_look_u>());
    look->name.assign_cstr("tunnel");
    test::recording_handler_t log;
    const struct {
        int32_t number;
        int32_t extra;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {-1, -1}, {3, -1}};
    for (const auto& c : cases) {
        look->scene_light = c.number;
        EXPECT_EQ(game_->road_scene_light(look.get()), c.extra) << c.number;
    }
    EXPECT_EQ(game_->road_scene_light(look.get()), -1);
    EXPECT_EQ(lines_containing(log, "'tunnel' names scene light 3"), 1u);
    EXPECT_EQ(game_->road_scene_light(nullptr), -1);
}

// On a road whose look names light 1 the truck's light blends into the
// scene's extra light 0 over 1 - clamp(km/h / 100, 0.2, 0.9) s, and back to
// the sun off it; a blend is not restarted while it runs.
TEST_F(vehicle_packets, the_trucks_light_blends_into_the_roads_light_and_back)
{
    posed_truck().set_up_packets();
    pp_scene_light_u& light = *posed_truck().scene_light.get();
    const global_packets_t& globals = *global_packets();
    owner_ptr_t<road_look_u> tunnel;
    tunnel.move_assign(create_default_unit<road_look_u>());
    tunnel->scene_light = 1;

    set_speed_kmh_on(50.0f);
    game_->update_truck_scene_light(0.125f, tunnel.get());
    ASSERT_TRUE(light.blending);
    EXPECT_EQ(light.blend_target.get(), globals.extra_scene_lights[0].get());
    EXPECT_FLOAT_EQ(light.blend_duration, 0.5f);
    for (int i = 0; i < 3; ++i)
        game_->update_truck_scene_light(0.125f, tunnel.get());
    EXPECT_TRUE(light.blending);
    game_->update_truck_scene_light(0.125f, tunnel.get());
    EXPECT_FALSE(light.blending);
    EXPECT_EQ(light.master.get(), globals.extra_scene_lights[0].get());
    // Nothing more while the light already is the road's.
    game_->update_truck_scene_light(0.125f, tunnel.get());
    EXPECT_FALSE(light.blending);

    // Out of the tunnel at 95 km/h: back to the sun over the shortest 0.1 s.
    set_speed_kmh_on(95.0f);
    game_->update_truck_scene_light(0.1f, nullptr);
    ASSERT_TRUE(light.blending);
    EXPECT_EQ(light.blend_target.get(), globals.master_scene_light.get());
    EXPECT_NEAR(light.blend_duration, 0.1f, 1e-6f);
    EXPECT_EQ(light.blend_intensity, 1.0f);
}

// Entering a city brings the traffic's detail distance to 250 m and its
// spawn distances to the location's city ones; leaving restores the open
// road's.
// A traffic vehicle's scene light follows the truck's rule: on a road whose
// look names light 1 it blends there at the truck's rate; a look naming
// light 3 (the scene has two) keeps the sun's, said once for the look.
TEST_F(vehicle_packets, a_traffic_vehicles_light_follows_its_roads_look)
{
    test::recording_handler_t log;
    owner_ptr_t<traffic_u> traffic;
    traffic.move_assign(create_default_unit<traffic_u>());
    traffic->init(3);
    traffic->frame_dt = 0.125f;
    traffic_vehicle_t& car = traffic->vehicles[0];
    owner_ptr_t<model_object_u> model = test_model();
    ASSERT_TRUE(model);
    car.model.assign(model.release());
    car.speed = 50.0f / 3.6f;
    owner_ptr_t<road_look_u> look;
    look.move_assign(create_default_unit<road_look_u>());
    look->name = string_dyn_t("bright_tunnel");
    owner_ptr_t<core_road_item_u> road;
    road.move_assign(create_default_unit<core_road_item_u>());
    ASSERT_TRUE(road);
    road->look.assign(look.get());
    car.current_item.assign(road.get());
    const global_packets_t& globals = *global_packets();

    look->scene_light = 1;
    car.scene_light_packet.move_assign(create_vehicle_scene_light());
    traffic->update_scene_light(car);
    ASSERT_TRUE(car.scene_light_packet->blending);
    EXPECT_EQ(car.scene_light_packet->blend_target.get(), globals.extra_scene_lights[0].get());
    EXPECT_FLOAT_EQ(car.scene_light_packet->blend_duration, 0.5f);

    look->scene_light = 3;
    car.scene_light_packet.move_assign(create_vehicle_scene_light());
    for (int i = 0; i < 3; ++i)
        traffic->update_scene_light(car);
    EXPECT_FALSE(car.scene_light_packet->blending);
    EXPECT_EQ(car.scene_light_packet->master.get(), globals.master_scene_light.get());
    EXPECT_EQ(lines_containing(log, "'bright_tunnel' names scene light 3"), 1u);

    // Without a live model nothing changes.
    look->scene_light = 1;
    car.model.reset();
    traffic->update_scene_light(car);
    EXPECT_FALSE(car.scene_light_packet->blending);
}

TEST_F(vehicle_packets, the_city_switches_the_traffics_three_distances_both_ways)
{
    owner_ptr_t<traffic_u> traffic;
    traffic.move_assign(create_default_unit<traffic_u>());
    owner_ptr_t<location_u> location;
    location.move_assign(create_default_unit<location_u>());
    location->min_spawn_distance_vehicle_city = 120.0f;
    location->min_spawn_actor_city_distance = 70.0f;
    location->min_spawn_distance_vehicle = 250.0f;
    location->min_spawn_actor_distance = 100.0f;

    set_traffic_area_distances(*traffic.get(), location.get(), true);
    EXPECT_EQ(traffic->detail_far_sq, 62500.0f);
    EXPECT_EQ(traffic->spawn_min_view_sq, 14400.0f);
    EXPECT_EQ(traffic->spawn_min_actor_sq, 4900.0f);
    set_traffic_area_distances(*traffic.get(), location.get(), false);
    EXPECT_EQ(traffic->detail_far_sq, 360000.0f);
    EXPECT_EQ(traffic->spawn_min_view_sq, 62500.0f);
    EXPECT_EQ(traffic->spawn_min_actor_sq, 10000.0f);
    // Without a location only the detail distance follows the area.
    set_traffic_area_distances(*traffic.get(), nullptr, true);
    EXPECT_EQ(traffic->detail_far_sq, 62500.0f);
    EXPECT_EQ(traffic->spawn_min_view_sq, 62500.0f);
}

// The trailer's and the truck's shadows are sized from their boxes; the
// trailer's has no depth fill. A segment freed leaves both shadows.
TEST_F(vehicle_packets, shadows_are_sized_from_the_vehicles_boxes)
{
    owner_ptr_ret_t<projected_texture_u> made =
        create_vehicle_shadow({-1.25f, -0.5f, -4.0f}, {1.25f, 3.0f, 2.0f}, "");
    ASSERT_TRUE(made.get());
    owner_ptr_t<projected_texture_u> shadow;
    shadow.adopt(made);
    EXPECT_EQ(shadow->extents.x, 1.25f);
    EXPECT_EQ(shadow->extents.y, 3.0f);
    EXPECT_EQ(shadow->extents.z, 3.0f);
    EXPECT_EQ(shadow->projector_offset.x, 0.0f);
    EXPECT_EQ(shadow->projector_offset.y, -2.0f);
    EXPECT_EQ(shadow->projector_offset.z, -1.0f);
    EXPECT_EQ(shadow->primary_material, "/material/decal/proj_shadow.mat");
    EXPECT_TRUE(shadow->secondary_material.empty());

    test::recording_handler_t log;
    const vec3_t empty_min{3.4e38f, 3.4e38f, 3.4e38f};
    const vec3_t empty_max{-3.4e38f, -3.4e38f, -3.4e38f};
    EXPECT_FALSE(create_vehicle_shadow(empty_min, empty_max, "").get());
    EXPECT_FALSE(create_vehicle_shadow({0.0f, 0.0f, NAN}, {1.0f, 1.0f, 1.0f}, "").get());
    EXPECT_EQ(lines_containing(log, "casts no shadow"), 2u);
}

// A trailer casts its shadow only while coupled and upright; the cab and
// bumper cameras leave the truck's shadow out.
TEST_F(vehicle_packets, the_shadows_are_drawn_by_coupling_tilt_and_camera)
{
    posed_trailer_u& trailer = add_trailer(true);
    owner_ptr_ret_t<projected_texture_u> made =
        create_vehicle_shadow({-1.0f, 0.0f, -6.0f}, {1.0f, 3.0f, 6.0f}, "");
    trailer.shadow.adopt(made);
    ASSERT_TRUE(trailer.shadow);
    test::open_draw_context_t view;
    scene_pipeline_t pipeline;
    view.pipeline = &pipeline;
    projection_frame_t frame;
    frame.viewport.right = 64.0f;
    frame.viewport.top = 64.0f;
    frame.camera_projection = make_perspective_projection(1.0f, 100.0f, 1.0f, 1.0f);
    // A render writes the projection packet, covered pieces or not.
    const mat4_t untouched{{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}};
    const struct {
        const char* what;
        bool attached;
        quat_t orientation;
        bool drawn;
    } cases[] = {
        {"coupled, upright", true, {}, true},
        {"left on the road", false, {}, false},
        {"tipped 55 degrees", true, test::turned(55.0f, {0.0f, 0.0f, 1.0f}), true},
        {"on its side", true, test::turned(70.0f, {0.0f, 0.0f, 1.0f}), false},
    };
    for (const auto& c : cases) {
        trailer.attached = c.attached;
        trailer.placement = {{0.0f, 0.0f, 0.0f}, c.orientation};
        trailer.shadow->projection->projection = untouched;
        trailer.draw_shadow(view, frame, 0.5f);
        EXPECT_EQ(trailer.shadow->projection->projection != untouched, c.drawn) << c.what;
    }
}

}  // namespace
}  // namespace zarel
