// The state every wheeled vehicle shares: wheel loads and alignment worked
// out by hand, the effect flags, the recorder over its streams, and the
// suspension carrying a body on an ODE ground.
#include "gamesup/vehicle/vehicle_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/map_test_support.h"
#include "gamesup/physics/ode_fixture.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

// A vehicle placed without a body, its wheels at fixed offsets; it keeps
// what playback gives its wheels.
class recorded_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(recorded_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    void set_placement(const placement_t& p) override { placement = p; }
    uint32_t get_wheel_count() const override { return wheels; }
    placement_t get_history_wheel_placement(uint32_t wheel) const override
    {
        placement_t local;
        local.position = {float(wheel), -0.5f, 0.0f};
        return placement_compose(local, placement);
    }
    void set_history_wheel_placement(uint32_t wheel, const placement_t* p) override
    {
        played.push_back(p ? std::to_string(wheel) + " " + std::to_string(p->position.x) : "none");
    }

    placement_t placement;
    uint32_t wheels = 2;
    std::vector<std::string> played;
};
ZL_UNIT_ATTRIBUTES(recorded_vehicle_u, "recorded_vehicle")

// A vehicle standing on the item a test gives.
class grounded_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(grounded_vehicle_u, vehicle_shared_u)

    kdop_item_u* get_ground_item() const override { return ground; }

    kdop_item_u* ground = nullptr;
};
ZL_UNIT_ATTRIBUTES(grounded_vehicle_u, "grounded_vehicle")

// The rain and the no-weather answer a test sets.
class weather_ctrl_u : public test::test_ctrl_u {
    ZL_UNIT_CLASS(weather_ctrl_u, test::test_ctrl_u)

    float get_rain_intensity() const override { return rain; }
    bool is_in_no_weather_area(const vec3_t&) const override { return sheltered; }

    float rain = 0.0f;
    bool sheltered = false;
};
ZL_UNIT_ATTRIBUTES(weather_ctrl_u, "weather_ctrl")

class vehicle_shared : public test::world_fixture {
protected:
    // A definition with the wheels given, made in memory.
    driveable_vehicle_data_u* definition(const std::vector<vec3_t>& front, const std::vector<vec3_t>& rear)
    {
        data_.move_assign(create_default_unit<driveable_vehicle_data_u>());
        for (const vec3_t& w : front)
            data_->fwheel_positions.append_copy(data_->fwheel_positions.count() - 1, w);
        for (const vec3_t& w : rear)
            data_->rwheel_positions.append_copy(data_->rwheel_positions.count() - 1, w);
        return data_.get();
    }

    owner_ptr_t<driveable_vehicle_data_u> data_;
};

TEST_F(vehicle_shared, wheel_loads_by_hand)
{
    const struct {
        std::vector<vec3_t> front, rear;
        float hook_z, extra, distance, front_load, rear_load;
        float carried_mass = 0.0f, carried_z = 0.0f;
    } cases[] = {
        {{{-1, 0, 2}, {1, 0, 2}}, {{-1, 0, -1.5f}, {1, 0, -1.5f}, {-1, 0, -3}, {1, 0, -3}}, 0, 0, 0, 3910.73f,
         1738.10f},
        {{{-1, 0, 2}, {1, 0, 2}}, {{-1, 0, -1.5f}, {1, 0, -1.5f}, {-1, 0, -3}, {1, 0, -3}}, 0, 1000, 2, 3940.14f,
         1973.40f},
        // No front wheels: one virtual pair at the hook's |z|.
        {{}, {{-1, 0, -1.5f}, {1, 0, -1.5f}}, 4, 0, 0, 1506 * 9.81f * 1.5f / 11.0f,
         (1506 * 9.81f - 2 * 1506 * 9.81f * 1.5f / 11.0f) / 2.0f},
        // The sample truck's wheels with its 250 kg cabin at z = -2.4: the
        // weight 1756 x 9.81 N balanced about z = 0, F = (W x 3.3 + 250 x
        // 9.81 x 2.4 x 2) / 17 and R = (W - 2F) / 4.
        {{{-1.1f, 0, -2.6f}, {1.1f, 0, -2.6f}},
         {{-1.1f, 0, 1.0f}, {1.1f, 0, 1.0f}, {-1.1f, 0, 2.3f}, {1.1f, 0, 2.3f}},
         0, 0, 0, 4036.41f, 2288.38f, 250.0f, -2.4f},
    };
    for (const auto& c : cases) {
        driveable_vehicle_data_u* data = definition(c.front, c.rear);
        data->thook_position = {0, 0, c.hook_z};
        const wheel_loads_t loads = compute_wheel_loads(*data, 1506.0f, c.extra, c.distance, c.carried_mass, c.carried_z);
        EXPECT_NEAR(loads.front, c.front_load, 0.02f) << c.extra;
        EXPECT_NEAR(loads.rear, c.rear_load, 0.02f) << c.extra;
    }
}

// Every wheel on the line through the first front and the last rear
// wheel, the even ones mirrored; one z for both keeps the heights.
TEST_F(vehicle_shared, wheels_align_on_one_line)
{
    driveable_vehicle_data_u* data = definition({{-1, 0.5f, -3}, {1.2f, 0.6f, -3}},
                                                {{-1, 0.4f, 2}, {1, 0.7f, 2}, {-1, 0.3f, 4}, {1.1f, 0.9f, 4}});
    align_wheel_positions(*data);
    const float k = (0.9f - 0.5f) / 7.0f;
    const float c = 0.9f - 4.0f * k;
    EXPECT_NEAR(data->fwheel_positions[1].y, c - 3 * k, 1e-6f);
    EXPECT_EQ(data->fwheel_positions[0], (vec3_t{-1.2f, data->fwheel_positions[1].y, -3}));
    EXPECT_NEAR(data->rwheel_positions[1].y, c + 2 * k, 1e-6f);
    EXPECT_EQ(data->rwheel_positions[0], (vec3_t{-1, data->rwheel_positions[1].y, 2}));
    EXPECT_NEAR(data->rwheel_positions[3].y, 0.9f, 1e-6f);
    EXPECT_EQ(data->rwheel_positions[2].x, -1.1f);

    data = definition({{-1, 0.5f, 2}, {1, 0.6f, 2}}, {{-1, 0.4f, 2}, {1, 0.7f, 2}});
    align_wheel_positions(*data);
    EXPECT_EQ(data->fwheel_positions[1].y, 0.6f);
    EXPECT_EQ(data->fwheel_positions[0], (vec3_t{-1, 0.6f, 2}));
    EXPECT_EQ(data->rwheel_positions[0], (vec3_t{-1, 0.7f, 2}));
    EXPECT_TRUE(log_.has_prefix("Wheels of "));
    for (const vec3_t& w : {data->fwheel_positions[0], data->rwheel_positions[1]})
        EXPECT_TRUE(std::isfinite(w.y));
}

// Spray in the wet above 15 km/h outside shelter; else one surface bit by
// code above 15 km/h; never both.
TEST_F(vehicle_shared, effect_flags_by_surface_speed_and_rain)
{
    owner_ptr_t<weather_ctrl_u> controller(create_default_unit<weather_ctrl_u>());
    ASSERT_TRUE(controller);
    owner_ptr_t<recorded_vehicle_u> vehicle(create_default_unit<recorded_vehicle_u>());
    const struct {
        int32_t surface;
        float kmh, rain;
        bool sheltered;
        uint32_t flags;
    } cases[] = {
        {16, 20, 0, false, 0x40},    {17, 20, 0, false, 0x2},   {18, 20, 0, false, 0x4},
        {19, 20, 0, false, 0x80},    {20, 20, 0, false, 0x20},  {21, 20, 0, false, 0x100},
        {14, 20, 0, false, 0},       {13, 20, 0, false, 0},     {16, 14, 0, false, 0},
        {16, 20, 0.5f, false, 0x8},  {16, 20, 0.3f, false, 0x40}, {16, 20, 0.5f, true, 0x40},
        {16, 10, 0.5f, false, 0},
    };
    for (const auto& c : cases) {
        vehicle->effect_flags = 0x1E6 | 0x8 | 0x10000;
        vehicle->surface_code = c.surface;
        vehicle->speed = c.kmh / 3.6f;
        controller->rain = c.rain;
        controller->sheltered = c.sheltered;
        vehicle->placement.position = {1, 2, 3};
        vehicle->update_effects(controller.get(), 1.0f / 60.0f);
        EXPECT_EQ(vehicle->effect_flags, c.flags | 0x10000) << c.surface << " " << c.kmh << " " << c.rain;
        EXPECT_EQ(vehicle->last_placement.position, (vec3_t{1, 2, 3}));
    }
}

// Items under the vehicle: a live kind 18 and roads without tunnels.
TEST_F(vehicle_shared, the_base_answers)
{
    owner_ptr_t<vehicle_shared_u> vehicle(create_default_unit<vehicle_shared_u>());
    EXPECT_EQ(vehicle->surface_code, 14);
    EXPECT_EQ(vehicle->rolling_resistance, 0.02f);
    EXPECT_EQ(vehicle->get_gear(), 1);
    EXPECT_FALSE(vehicle->is_in_tunnel());
    EXPECT_FALSE(vehicle->is_on_item_18());
    EXPECT_FALSE(vehicle->is_attached());
    EXPECT_EQ(vehicle->get_wheel_count(), 0u);
    EXPECT_EQ(vehicle->get_box_size(), (vec3_t{-2 * 3.4028235e38f, -2 * 3.4028235e38f, -2 * 3.4028235e38f}));
    EXPECT_DEATH(vehicle->get_history_wheel_placement(0), "Unsupported");
    EXPECT_DEATH(vehicle->set_history_wheel_placement(0, nullptr), "Unsupported");
}

// A road whose right railing is a tunnel's puts the vehicle in a tunnel; a
// live item of kind 18 is one, a road is not.
TEST_F(vehicle_shared, tunnels_and_kind_18_come_from_the_ground_item)
{
    owner_ptr_t<grounded_vehicle_u> vehicle(create_default_unit<grounded_vehicle_u>());
    owner_ptr_t<core_road_item_u> road(create_default_unit<core_road_item_u>());
    owner_ptr_t<railing_model_u> plain(create_default_unit<railing_model_u>());
    owner_ptr_t<railing_model_u> tunnel(create_default_unit<railing_model_u>());
    tunnel->tunnel_type = 2;
    owner_ptr_t<test::test_item_u> odd(create_default_unit<test::test_item_u>());
    odd->kind = kdop_item_type_t(18);
    vehicle->ground = road.get();
    EXPECT_FALSE(vehicle->is_in_tunnel());
    road->left.railing.assign(plain.get());
    EXPECT_FALSE(vehicle->is_in_tunnel());
    road->right.railing.assign(tunnel.get());
    EXPECT_TRUE(vehicle->is_in_tunnel());
    EXPECT_FALSE(vehicle->is_on_item_18());
    vehicle->ground = odd.get();
    EXPECT_TRUE(vehicle->is_on_item_18());
    EXPECT_FALSE(vehicle->is_in_tunnel());
    road->left.railing.reset();
    road->right.railing.reset();
}

TEST_F(vehicle_shared, the_recorder_writes_and_plays_its_streams)
{
    owner_ptr_t<history_stream_set_u> set(create_default_unit<history_stream_set_u>());
    owner_ptr_t<recorded_vehicle_u> vehicle(create_default_unit<recorded_vehicle_u>());
    vehicle->history_begin(set.get(), "car");
    EXPECT_EQ(set->index_of_name.count("car.placement"), 1u);
    EXPECT_EQ(set->index_of_name.count("car.wheel.0"), 1u);
    EXPECT_EQ(set->index_of_name.count("car.wheel.1"), 1u);
    for (uint64_t t = 0; t <= 40; t += 10) {
        for (auto& stream : set->streams)
            stream->set_record_time(t);
        vehicle->placement.position = {float(t), 0, 0};
        // Interval 20: every second call records.
        vehicle->history_record(20, false);
    }
    history_stream_base_t* body = set->stream(set->index_of_name["car.placement"]);
    ASSERT_EQ(body->keyframes().size(), 3u);
    EXPECT_EQ(body->keyframes()[2].time, 40u);
    vehicle->history_record(20, true);
    EXPECT_EQ(body->keyframes().size(), 3u);  // at 40 again: replaced

    for (auto& stream : set->streams)
        stream->set_play_time(30);
    EXPECT_TRUE(vehicle->history_play());
    EXPECT_FLOAT_EQ(vehicle->placement.position.x, 30.0f);
    const std::vector<std::string> wheels = {"0 30.000000", "1 31.000000"};
    EXPECT_EQ(vehicle->played, wheels);
    vehicle->history_end();
    EXPECT_FALSE(vehicle->history_play());

    // Ten wheels: no wheel streams, the body still records and plays.
    vehicle->wheels = 10;
    vehicle->played.clear();
    vehicle->history_begin(set.get(), "bus");
    EXPECT_TRUE(log_.has_prefix("A vehicle of 10 wheels records no wheel streams"));
    EXPECT_EQ(vehicle->wheel_streams.size(), 0u);
    vehicle->history_record(0, true);
    EXPECT_TRUE(vehicle->history_play());
    EXPECT_TRUE(vehicle->played.empty());
}

// Four wheels on sliders under a 1506 kg body on a ground: the body
// settles at the rest compression, the springs carrying its weight.
TEST_F(vehicle_shared, the_suspension_carries_the_body_at_rest)
{
    test::ode_world_t world;
    world.ground(4.0f, 10);
    driveable_vehicle_data_u* data = definition({{-1, -0.6f, -2}, {1, -0.6f, -2}}, {{-1, -0.6f, 2}, {1, -0.6f, 2}});
    owner_ptr_t<core_vehicle_u> owned(create_default_unit<core_vehicle_u>());
    set_permanent_vehicle_data(*owned.get(), data);
    owner_ptr_t<vehicle_shared_u> vehicle(create_default_unit<vehicle_shared_u>());
    vehicle->owned_vehicle.assign(owned.get());
    vehicle->scene = world.scene.get();

    const float start_height = 1.05f;
    vehicle->chassis_body = world.scene->create_dynamic_actor();
    physics_actor_dynamic_t& chassis = *vehicle->chassis_body;
    chassis.set_mass_box(1506.0f, {2.0f, 0.5f, 5.0f});
    chassis.set_position({0, start_height, 0});
    vehicle->chassis_shapes.push_back(world.scene->create_shape());
    vehicle->chassis_shapes.back()->init_box(&chassis, {2.0f, 0.5f, 5.0f}, nullptr);
    // A body that sleeps loses its motion mid-swing; vehicles stay awake.
    chassis.set_auto_sleep(false);
    chassis.set_sleeping(false);
    for (uint32_t i = 0; i < 4; ++i) {
        const vec3_t at = vehicle->wheel_position(i) + vec3_t{0, 1.0f, 0};
        vehicle->wheel_bodies.push_back(world.scene->create_dynamic_actor());
        physics_actor_dynamic_t& wheel = *vehicle->wheel_bodies.back();
        wheel.set_mass_sphere(100.0f, 0.4f);
        wheel.set_position(at);
        vehicle->wheel_shapes.push_back(world.scene->create_shape());
        vehicle->wheel_shapes.back()->init_sphere(&wheel, 0.4f, nullptr);
        wheel.set_auto_sleep(false);
        wheel.set_sleeping(false);
        vehicle->wheel_joints.push_back(world.scene->create_joint());
        ASSERT_TRUE(create_world_slider(*vehicle->wheel_joints.back(), {0, 1, 0}, at, &chassis, &wheel));
        physics_suspension_t suspension;
        // The rest compression when the body stands 1 m up.
        suspension.length_offset = 0.6f + suspension.rest_compression;
        vehicle->suspensions.push_back(suspension);
        vehicle->wheel_contacts.push_back(1);
    }
    vehicle->set_mass_distribution(0.0f, 0.0f);
    EXPECT_NEAR(vehicle->static_loads.front, 1506.0f * 9.81f / 4.0f, 0.01f);

    for (int step = 0; step < 600; ++step) {
        vehicle->apply_suspension_forces();
        world.scene->frame_step(world.scene->step_length * 1.0001f);
    }
    float carried = 0.0f;
    for (const physics_suspension_t& s : vehicle->suspensions) {
        EXPECT_NEAR(s.compression, s.rest_compression, s.rest_compression * 0.02f);
        carried += s.spring(s.compression) * s.spring_scale;
    }
    EXPECT_NEAR(carried, 1506.0f * 9.81f, 1506.0f * 9.81f * 0.02f);
    EXPECT_NEAR(vehicle->get_placement().position.y, 1.0f, 0.01f);
}

}  // namespace
}  // namespace zarel
