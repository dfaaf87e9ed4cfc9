// What the camera sees and hears of the traffic: detail levels and removal
// by distance, lights, wheels, and the engine and horn samples.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../management/map_test_support.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/empty_resource_ties.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "sound/sound_device.h"
#include "support/recording_physics.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

using vehicle_t = core_traffic_vehicle_t;

class traffic_presentation : public map_fixture {
    // Installed before SetUp and removed after TearDown, around every
    // definition the test makes.
    empty_resource_ties_t ties;

public:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d : {&test_traffic_u::descriptor, &core_camera_u::descriptor,
                                           &core_vehicle_data_u::descriptor, &traffic_vehicle_data_u::descriptor})
            register_unit_type(bank, d);
        sound_add_default_unit_classes();
        traffic.move_assign(create_default_unit<test_traffic_u>());
        traffic->controller = controller;
        traffic->size_table(100);
    }
    void TearDown() override
    {
        traffic.reset();
        map_fixture::TearDown();
        camera.reset();
    }

    // The slots listed made active.
    void activate(std::initializer_list<uint32_t> slots)
    {
        traffic->active.assign(slots);
        traffic->active_count = uint32_t(slots.size());
    }
    void look_from(const vec3_t& at)
    {
        camera.move_assign(create_default_unit<core_camera_u>());
        controller->set_active_camera(camera.get());
        const int32_t cells[3] = {0, 0, 0};
        camera->set_anchor(at, cells);
        camera->view_offset = at;
    }
    vehicle_t& vehicle(uint32_t slot) { return traffic->records[slot]; }

    owner_ptr_t<test_traffic_u> traffic;
    owner_ptr_t<core_camera_u> camera;
};

// Strictly beyond each limit; around the far limit a level holds until the
// distance passes it by 10 %.
TEST_F(traffic_presentation, detail_levels_and_their_hysteresis)
{
    struct case_t {
        uint32_t before;
        float d;
        uint32_t after;
    };
    const case_t cases[] = {
        {3, 2500.0f, 2},   {3, 2501.0f, 1},   {3, 1600.0f, 3},   {1, 1601.0f, 2},
        // far 360000: leaving needs 396000, coming back 324000.
        {0, 330000.0f, 0}, {1, 390000.0f, 1}, {1, 396001.0f, 0}, {0, 323999.0f, 1},
    };
    for (const case_t& c : cases) {
        vehicle_t v;
        v.detail = c.before;
        v.update_detail_level(c.d, 360000.0f);
        EXPECT_EQ(v.detail, c.after) << c.before << " at " << c.d;
    }
}

// Driving vehicles go beyond 750 m, wrecks beyond 200 m; the distance and
// detail are kept for the rest.
TEST_F(traffic_presentation, far_vehicles_and_far_wrecks_are_removed)
{
    look_from({0.0f, 0.0f, 0.0f});
    const struct {
        uint32_t mode;
        float x;
        bool removed;
    } cases[] = {{vehicle_t::mode_driving, 749.0f, false},
                 {vehicle_t::mode_driving, 751.0f, true},
                 {vehicle_t::mode_crashed, 199.0f, false},
                 {vehicle_t::mode_crashed, 201.0f, true},
                 {vehicle_t::mode_driving, 45.0f, false}};
    for (uint32_t i = 0; i < 5; ++i) {
        vehicle(i).mode = cases[i].mode;
        vehicle(i).physics_position = {cases[i].x, 0.0f, 0.0f};
        vehicle(i).remove = 0;
    }
    activate({0, 1, 2, 3, 4});
    traffic->update_distances();
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(vehicle(i).remove != 0, cases[i].removed) << i;
        EXPECT_FLOAT_EQ(vehicle(i).camera_dist_sq, cases[i].x * cases[i].x) << i;
    }
    EXPECT_EQ(vehicle(4).detail, 2u);
    EXPECT_EQ(vehicle(1).detail, 0u);
}

// Head lights by each driver's clock and the fog, each slot 0.00001 of fog
// more: at noon in a fog of 0.0025 vehicle 90 lights up, vehicle 0 does
// not; in 0.0032 both do, and at 22:00 both do without fog. A driver of
// temper 1 with a spread of 60 minutes is 30 minutes ahead.
TEST_F(traffic_presentation, head_lights_follow_the_clock_and_the_fog)
{
    struct case_t {
        int64_t minutes;
        float fog;
        float spread;
        float temper;
        uint32_t slot;
        bool lit;
    };
    const case_t cases[] = {
        {720, 0.0025f, 0.0f, 0.0f, 90, true},  {720, 0.0025f, 0.0f, 0.0f, 0, false},
        {720, 0.0022f, 0.0f, 0.0f, 90, false}, {720, 0.0032f, 0.0f, 0.0f, 0, true},
        {1320, 0.0f, 0.0f, 0.0f, 0, true},     {1140, 0.0f, 60.0f, 1.0f, 0, true},
        {1140, 0.0f, 60.0f, 0.0f, 0, false},   {720 + 1440, 0.0f, 0.0f, 0.0f, 0, false},
    };
    for (const case_t& c : cases) {
        controller->game_minutes = c.minutes;
        controller->fog_density = c.fog;
        controller->lighting_time_spread = c.spread;
        vehicle_t& v = vehicle(c.slot);
        v.lights = 0;
        v.temper = c.temper;
        v.update_lights(*traffic.get(), 0.016f);
        EXPECT_EQ((v.lights & vehicle_t::light_head) != 0, c.lit) << c.minutes << " fog " << c.fog << " slot " << c.slot;
    }
}

// The brake lights stay on while their timer runs; blinkers light in the
// first half of each driver's own phase, so two tempers blink out of step.
TEST_F(traffic_presentation, brake_lights_and_blinkers)
{
    vehicle_t& v = vehicle(0);
    v.brake_light_timer = 0.05f;
    v.update_lights(*traffic.get(), 0.1f);
    EXPECT_TRUE(v.lights & vehicle_t::light_brake);
    v.update_lights(*traffic.get(), 0.1f);
    EXPECT_FALSE(v.lights & vehicle_t::light_brake);

    vehicle_t& calm = vehicle(1);
    vehicle_t& eager = vehicle(2);
    calm.temper = 0.0f;
    eager.temper = 0.5f;
    calm.indicators[vehicle_t::indicator_left] = 1;
    eager.indicators[vehicle_t::indicator_left] = 1;
    eager.indicators[vehicle_t::indicator_right] = 1;
    for (float clock : {0.2f, 0.7f}) {
        traffic->blink_clock = clock;
        calm.update_lights(*traffic.get(), 0.0f);
        eager.update_lights(*traffic.get(), 0.0f);
        const bool first_half = clock < 0.5f;
        EXPECT_EQ((calm.lights & vehicle_t::light_left_blinker) != 0, first_half) << clock;
        EXPECT_FALSE(calm.lights & vehicle_t::light_right_blinker);
        // Hazard lights: both sides together, half a period later.
        EXPECT_EQ((eager.lights & vehicle_t::light_left_blinker) != 0, !first_half) << clock;
        EXPECT_EQ((eager.lights & vehicle_t::light_right_blinker) != 0, !first_half) << clock;
    }
}

// 10 m/s for 0.1 s on wheels of 0.5 m: 2 rad = 114.591556 degrees. Rolling
// backwards wraps below 0 into [0, 360); a radius of 0 counts as 1.
TEST_F(traffic_presentation, the_wheel_angle_stays_within_a_turn)
{
    struct case_t {
        float start;
        float speed;
        float radius;
        float expected;
    };
    const case_t cases[] = {
        {10.0f, 10.0f, 0.5f, 124.591556f},
        {10.0f, -10.0f, 0.5f, 360.0f - 104.591556f},
        {300.0f, 10.0f, 0.5f, 414.591556f - 360.0f},
        {0.0f, 10.0f, 0.0f, 57.2957779f},
        {0.0f, -1e-6f, 1.0f, 0.0f},
    };
    for (const case_t& c : cases) {
        vehicle_t v;
        v.wheel_angle = c.start;
        v.speed = c.speed;
        v.wheel_radius = c.radius;
        v.update_wheel_angle(0.1f);
        EXPECT_GE(v.wheel_angle, 0.0f);
        EXPECT_LT(v.wheel_angle, 360.0f);
        EXPECT_NEAR(v.wheel_angle, c.expected, 1e-3f) << c.start << " " << c.speed << " " << c.radius;
    }
}

// A wreck turns its wheels by its body's speed along its nose (-z): rolling
// backwards at 5 m/s on 0.5 m wheels for 0.1 s takes 57.2957779 degrees off
// 10, wrapped to 312.704; below 0.1 m/s the wheels stand. Its distance is
// the body's.
TEST_F(traffic_presentation, a_wreck_turns_its_wheels_by_its_body)
{
    physics_record_t record;
    vehicle_t& wreck = vehicle(0);
    wreck.mode = vehicle_t::mode_crashed;
    auto body = std::make_unique<recording_actor_t>(record, "wreck");
    recording_actor_t& actor = *body;
    wreck.body = std::move(body);
    wreck.wheel_radius = 0.5f;
    wreck.wheel_angle = 10.0f;
    wreck.speed = 20.0f;
    actor.velocity = {0.0f, 0.0f, 5.0f};
    wreck.update_wheel_angle(0.1f);
    EXPECT_NEAR(wreck.wheel_angle, 360.0f + 10.0f - 57.2957779f, 1e-3f);
    actor.velocity = {0.0f, 0.0f, -0.09f};
    wreck.update_wheel_angle(0.1f);
    EXPECT_NEAR(wreck.wheel_angle, 360.0f + 10.0f - 57.2957779f, 1e-3f);

    look_from({0.0f, 0.0f, 0.0f});
    actor.set_position({201.0f, 0.0f, 0.0f});
    wreck.physics_position = {0.0f, 0.0f, 0.0f};
    wreck.remove = 0;
    activate({0});
    traffic->update_distances();
    EXPECT_FLOAT_EQ(wreck.camera_dist_sq, 201.0f * 201.0f);
    EXPECT_TRUE(wreck.remove);
    wreck.body.reset();
}

// Fast cars (speed class 1) draw engines 0 to 2 and horns 0 to 1, the
// others engines 3 to 5 and horns 2 to 3, with the settings of their kind;
// new sounds replace the old ones.
TEST_F(traffic_presentation, engine_and_horn_samples_by_speed_class)
{
    owner_ptr_t<traffic_vehicle_data_u> data;
    data.move_assign(create_default_unit<traffic_vehicle_data_u>());
    vehicle_t& v = vehicle(0);
    v.vehicle_data.assign(data.get());
    mt_random_t::seed(*traffic->rng, 7);
    for (uint32_t speed_class : {1u, 0u, 2u}) {
        data->speed_class = speed_class;
        std::set<std::string> engines;
        std::set<std::string> horns;
        for (int draw = 0; draw < 40; ++draw) {
            const uint32_t live_before = sound_live_count();
            traffic->create_vehicle_sounds(v);
            ASSERT_TRUE(v.engine_sound.get() && v.horn_sound.get());
            EXPECT_LE(sound_live_count(), live_before + 2);
            const sound_u& engine = *v.engine_sound.get();
            const sound_u& horn = *v.horn_sound.get();
            engines.insert(engine.sample_name);
            horns.insert(horn.sample_name);
            EXPECT_EQ(engine.flags & (SOUND_3D | SOUND_LOOPED), SOUND_3D | SOUND_LOOPED);
            EXPECT_TRUE(engine.flags & SOUND_CHANGED);
            EXPECT_EQ(horn.flags & (SOUND_3D | SOUND_LOOPED), SOUND_3D);
            EXPECT_EQ(engine.group_key, 10);
            EXPECT_EQ(horn.group_key, 10);
            EXPECT_EQ(engine.min_distance, 10.0f);
            EXPECT_EQ(engine.max_distance, 50.0f);
            EXPECT_EQ(horn.min_distance, 30.0f);
            EXPECT_EQ(horn.max_distance, 100.0f);
            EXPECT_GE(engine.volume, 0.75f);
            EXPECT_LE(engine.volume, 0.85f);
            EXPECT_GE(engine.pitch, 0.94f);
            EXPECT_LE(engine.pitch, 1.06f);
        }
        const bool fast = speed_class == 1;
        const std::set<std::string> expected_engines =
            fast ? std::set<std::string>{"/sound/ai/ai0.ogg", "/sound/ai/ai1.ogg", "/sound/ai/ai2.ogg"}
                 : std::set<std::string>{"/sound/ai/ai3.ogg", "/sound/ai/ai4.ogg", "/sound/ai/ai5.ogg"};
        const std::set<std::string> expected_horns =
            fast ? std::set<std::string>{"/sound/ai/aihorn0.ogg", "/sound/ai/aihorn1.ogg"}
                 : std::set<std::string>{"/sound/ai/aihorn2.ogg", "/sound/ai/aihorn3.ogg"};
        EXPECT_EQ(engines, expected_engines) << speed_class;
        EXPECT_EQ(horns, expected_horns) << speed_class;
    }

    // The cursor's vehicle: its engine asked to play while it drives in
    // sight, stopped when it is out of sight or a wreck.
    sound_u& engine = *v.engine_sound.get();
    engine.flags &= ~(SOUND_PLAY_REQUESTED | SOUND_CHANGED);
    v.detail = 1;
    traffic->update_engine_sound(v);
    EXPECT_EQ(engine.flags & (SOUND_PLAY_REQUESTED | SOUND_CHANGED), SOUND_PLAY_REQUESTED | SOUND_CHANGED);
    v.detail = 0;
    traffic->update_engine_sound(v);
    EXPECT_FALSE(engine.flags & SOUND_PLAY_REQUESTED);
    v.detail = 3;
    v.mode = vehicle_t::mode_crashed;
    engine.flags |= SOUND_PLAY_REQUESTED;
    traffic->update_engine_sound(v);
    EXPECT_FALSE(engine.flags & SOUND_PLAY_REQUESTED);

    // A reset lets both go from the sound system's list.
    const uint32_t live = sound_live_count();
    v.reset();
    EXPECT_EQ(sound_live_count(), live - 2);
    v.vehicle_data.reset();
}

}  // namespace zarel::test
