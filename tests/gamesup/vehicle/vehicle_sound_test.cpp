// Vehicle sound sets: the engine bands' cross-fade, the instances made for a
// set, and the player actor's sound players on a truck without bodies,
// checked on the sound records (no device plays them).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_actor_fixture.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A whole set: two overlapping bands below two that do not overlap.
const char* const full_set =
    "sound_group_data : snd.ext {\n"
    " start: .start\n start_no_fuel: .nofuel\n stop: .stop\n"
    " idle: .idle\n low_freq: .low\n mid_freq: .mid\n high_freq: .high\n motor_brake: .mb\n"
    " horn: .horn\n reverse: .rev\n beacon: .beacon\n"
    " air_brake[]: .air1\n air_brake[]: .air2\n"
    " crash_soft[]: .soft\n crash_metal[]: .metal\n crash_scratch[]: .scr1\n crash_scratch[]: .scr2\n"
    " blinker_on: .bon\n blinker_off: .boff\n wipers_up: .wup\n wipers_down: .wdown\n"
    "}\n"
    "sound_data : .start { name: \"/sound/start.ogg\" is_2d: true }\n"
    "sound_data : .nofuel { name: \"/sound/nofuel.ogg\" }\n"
    "sound_data : .stop { name: \"/sound/stop.ogg\" }\n"
    "sound_engine_data : .idle { name: \"/sound/idle.ogg\" looped: true min_rpm: 0 max_rpm: 1000 volume: 0.8 }\n"
    "sound_engine_data : .low { name: \"/sound/low.ogg\" looped: true min_rpm: 800 max_rpm: 2000\n"
    "  min_frequency: 0.8 max_frequency: 1.4 }\n"
    "sound_engine_data : .mid { name: \"/sound/mid.ogg\" looped: true min_rpm: 2500 max_rpm: 3000 }\n"
    "sound_engine_data : .high { name: \"/sound/high.ogg\" looped: true stream: true min_rpm: 3500\n"
    "  max_rpm: 4000 }\n"
    "sound_engine_data : .mb { name: \"/sound/mb.ogg\" looped: true min_rpm: 0 max_rpm: 3000 }\n"
    "sound_data : .horn { name: \"/sound/horn.ogg\" looped: true }\n"
    "sound_data : .rev { name: \"/sound/rev.ogg\" looped: true }\n"
    "sound_data : .beacon { name: \"/sound/beacon.ogg\" looped: true }\n"
    "sound_data : .air1 { name: \"/sound/air1.ogg\" }\n"
    "sound_data : .air2 { name: \"/sound/air2.ogg\" }\n"
    "sound_data : .soft { name: \"/sound/soft.ogg\" }\n"
    "sound_data : .metal { name: \"/sound/metal.ogg\" }\n"
    "sound_data : .scr1 { name: \"/sound/scr1.ogg\" looped: true }\n"
    "sound_data : .scr2 { name: \"/sound/scr2.ogg\" looped: true }\n"
    "sound_data : .bon { name: \"/sound/bon.ogg\" }\n"
    "sound_data : .boff { name: \"/sound/boff.ogg\" }\n"
    "sound_data : .wup { name: \"/sound/wup.ogg\" }\n"
    "sound_data : .wdown { name: \"/sound/wdown.ogg\" }\n";

bool requested(const sound_data_u* unit)
{
    const sound_u* sound = unit ? unit->live_instance() : nullptr;
    return sound && (sound->flags & SOUND_PLAY_REQUESTED);
}

int32_t draw_zero() { return 0; }
int32_t draw_top() { return 32767; }

class vehicle_sounds : public test::vehicle_actor_fixture {
protected:
    void SetUp() override
    {
        vehicle_actor_fixture::SetUp();
        sound_add_default_unit_classes();
        definition_.move_assign(create_default_unit<driveable_vehicle_data_u>());
    }

    void TearDown() override
    {
        actor_.reset();
        definition_.reset();
        vehicle_actor_fixture::TearDown();
    }

    sound_group_data_u* load_set(const std::string& text)
    {
        sound_group_data_u* set = load_tree<sound_group_data_u>("/sound/set.kul", text);
        EXPECT_NE(set, nullptr);
        return set;
    }

    // The actor on the truck whose both sets are this one, instances made.
    physics_vehicle_actor_u& actor_with(sound_group_data_u* set)
    {
        physics_vehicle_actor_u& actor = make_actor();
        definition_->sdata_int.assign(set);
        definition_->sdata_ext.assign(set);
        truck().vehicle_definition.assign(definition_.get());
        actor.create_sound_instances();
        return actor;
    }

    owner_ptr_t<driveable_vehicle_data_u> definition_;
};

// Bands idle 0-1000 (volume 0.8) and low 800-2000 fade into each other over
// 800-1000; mid and high have no neighbour that overlaps them.
TEST_F(vehicle_sounds, engine_bands_cross_fade_by_engine_speed)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    // The band's own volume key hides the inherited one, which stays 1.
    EXPECT_FLOAT_EQ(set->idle->volume, 0.8f);
    EXPECT_FLOAT_EQ(set->idle->sound_data_u::volume, 1.0f);
    // Loading leaves the band's ends as its fades.
    EXPECT_FLOAT_EQ(set->low_freq->fade_in_end, 800.0f);
    EXPECT_FLOAT_EQ(set->low_freq->band_width, 1200.0f);
    set_up_engine_bands(*set);
    const float half = std::sqrt(0.5f);
    const struct {
        float rpm;
        float idle;
        float low;
        float mid;
    } cases[] = {
        {700.0f, 0.8f, 0.0f, 0.0f},      {900.0f, 0.8f * half, half, 0.0f}, {1000.0f, 0.0f, 1.0f, 0.0f},
        {2499.0f, 0.0f, 0.0f, 0.0f},     {2500.0f, 0.0f, 0.0f, 1.0f},       {3000.0f, 0.0f, 0.0f, 1.0f},
        {3001.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(set->idle->band_volume(c.rpm), c.idle, 1e-5f) << c.rpm;
        EXPECT_NEAR(set->low_freq->band_volume(c.rpm), c.low, 1e-5f) << c.rpm;
        EXPECT_NEAR(set->mid_freq->band_volume(c.rpm), c.mid, 1e-5f) << c.rpm;
    }
    EXPECT_NEAR(set->low_freq->band_frequency(1400.0f), 1.1f, 1e-6f);
    EXPECT_FLOAT_EQ(set->low_freq->band_frequency(500.0f), 0.8f);
    EXPECT_FLOAT_EQ(set->low_freq->band_frequency(2500.0f), 1.4f);
}

// Moved to idle 600-1200 and low 1000-2000, the bands' fades are worked out
// again from their own ends: idle fades out over 1000-1200, low fades in
// over the same span (the fades of the first set-up, 800-1000, would leave
// low at full volume at 1100).
TEST_F(vehicle_sounds, moved_bands_recompute_their_fades)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    set_up_engine_bands(*set);
    sound_engine_data_u& idle = *set->idle.get();
    sound_engine_data_u& low = *set->low_freq.get();
    idle.min_rpm = 600.0f;
    idle.max_rpm = 1200.0f;
    idle.min_frequency = 0.5f;
    idle.max_frequency = 1.5f;
    low.min_rpm = 1000.0f;
    set_up_engine_bands(*set);
    EXPECT_FLOAT_EQ(idle.fade_in_end, 600.0f);
    EXPECT_FLOAT_EQ(idle.fade_out_start, 1000.0f);
    EXPECT_FLOAT_EQ(low.fade_in_end, 1200.0f);
    EXPECT_FLOAT_EQ(low.fade_out_start, 2000.0f);
    const float half = std::sqrt(0.5f);
    const struct {
        float rpm;
        float idle_volume, low_volume;
        float idle_frequency, low_frequency;
    } cases[] = {
        {500.0f, 0.0f, 0.0f, 0.5f, 0.8f},                      // below both
        {800.0f, 0.8f, 0.0f, 0.5f + 200.0f / 600.0f, 0.8f},    // idle alone
        {1100.0f, 0.8f * half, half, 0.5f + 500.0f / 600.0f, 0.86f},  // inside both fades
        {1200.0f, 0.0f, 1.0f, 1.5f, 0.92f},                    // the fades' far ends
        {1500.0f, 0.0f, 1.0f, 1.5f, 1.1f},                     // low alone
        {2100.0f, 0.0f, 0.0f, 1.5f, 1.4f},                     // above both
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(idle.band_volume(c.rpm), c.idle_volume, 1e-5f) << c.rpm;
        EXPECT_NEAR(low.band_volume(c.rpm), c.low_volume, 1e-5f) << c.rpm;
        EXPECT_NEAR(idle.band_frequency(c.rpm), c.idle_frequency, 1e-5f) << c.rpm;
        EXPECT_NEAR(low.band_frequency(c.rpm), c.low_frequency, 1e-5f) << c.rpm;
    }
}

TEST_F(vehicle_sounds, instances_take_flags_distances_and_groups)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    create_set_instances(*set);
    const struct {
        const sound_data_u* unit;
        uint32_t flags;
        bool crash_group;
    } cases[] = {
        {set->start.get(), 0u, false},
        {set->stop.get(), SOUND_3D, false},
        {set->idle.get(), SOUND_3D | SOUND_LOOPED, false},
        {set->high_freq.get(), SOUND_3D | SOUND_LOOPED | SOUND_STREAMED, false},
        {set->air_brake.at(1), SOUND_3D, false},
        {set->crash_soft.at(0), SOUND_3D, true},
        {set->crash_scratch.at(1), SOUND_3D | SOUND_LOOPED, true},
        {set->wipers_down.get(), SOUND_3D, false},
    };
    for (const auto& c : cases) {
        const sound_u* sound = c.unit->live_instance();
        ASSERT_NE(sound, nullptr) << c.unit->name.c_str();
        EXPECT_EQ(sound->flags & (SOUND_3D | SOUND_LOOPED | SOUND_STREAMED), c.flags) << c.unit->name.c_str();
        EXPECT_EQ(sound->group_key, vehicle_sound_group);
        EXPECT_EQ(sound->min_distance, 15.0f);
        EXPECT_EQ(sound->max_distance, 100.0f);
        EXPECT_EQ(sound->sample_name, c.unit->name.c_str());
        if (c.crash_group) {
            ASSERT_NE(sound->volume_group, nullptr);
            EXPECT_EQ(sound->volume_group->key, crash_volume_group);
        } else {
            EXPECT_EQ(sound->volume_group, nullptr);
        }
    }
    // An engine band's instance takes the inherited volume, not the band's.
    EXPECT_FLOAT_EQ(set->idle->live_instance()->volume, 1.0f);
    // Made again, the old instance is let go.
    const sound_u* first = set->horn->live_instance();
    ASSERT_TRUE(set->horn->create_instance(-1));
    EXPECT_NE(set->horn->live_instance(), first);
    // No name, no instance.
    owner_ptr_t<sound_data_u> unnamed(create_default_unit<sound_data_u>());
    EXPECT_FALSE(unnamed->create_instance(-1));
    EXPECT_EQ(unnamed->live_instance(), nullptr);
    stop_set(*set);
}

// Engine start and stop fade the bands over 1 s; the motor brake is silent
// below 10 km/h and full at 60; without fuel the start plays start_no_fuel.
TEST_F(vehicle_sounds, engine_fades_motor_brake_and_start_sounds)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    physics_vehicle_actor_u& actor = actor_with(set);
    EXPECT_EQ(actor.sound_set.get(), set);
    truck().engine_rpm = 900.0f;
    actor.smoothed_engine_rpm = 900.0f;
    ASSERT_TRUE(actor.set_engine(true, false));
    EXPECT_TRUE(requested(set->start.get()));
    EXPECT_FALSE(requested(set->start_no_fuel.get()));
    // The engine sounds start at volume 0.
    EXPECT_TRUE(requested(set->idle.get()));
    EXPECT_EQ(set->idle->live_instance()->volume, 0.0f);
    actor.update_sounds(0.5f);
    EXPECT_NEAR(set->low_freq->live_instance()->volume, 0.5f * std::sqrt(0.5f), 1e-5f);
    actor.update_sounds(0.75f);
    EXPECT_NEAR(set->low_freq->live_instance()->volume, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(set->low_freq->live_instance()->pitch, 0.8f + 0.6f * 100.0f / 1200.0f, 1e-5f);

    actor.engine_brake = true;
    for (const auto& c : {std::pair{5.0f, 0.0f}, std::pair{10.0f, 0.0f}, std::pair{35.0f, 0.5f},
                          std::pair{60.0f, 1.0f}, std::pair{90.0f, 1.0f}}) {
        set_speed_kmh(c.first);
        set->motor_brake->live_instance()->flags &= ~SOUND_PLAY_REQUESTED;
        actor.update_sounds(0.0f);
        EXPECT_EQ(requested(set->motor_brake.get()), c.second > 0.0f) << c.first;
        if (c.second > 0.0f)
            EXPECT_NEAR(set->motor_brake->live_instance()->volume, c.second, 1e-5f) << c.first;
    }
    actor.engine_brake = false;
    set_speed_kmh(0.0f);

    // Stopped, the bands fade out over 1 s; the stop sound plays.
    actor.engine_change_pending = false;
    ASSERT_TRUE(actor.set_engine(false, false));
    EXPECT_TRUE(requested(set->stop.get()));
    actor.update_sounds(0.5f);
    EXPECT_NEAR(set->low_freq->live_instance()->volume, 0.5f * std::sqrt(0.5f), 1e-5f);
    actor.update_sounds(0.5f);
    EXPECT_FALSE(requested(set->low_freq.get()));

    // Without fuel: start_no_fuel at the start, no stop sound.
    stop_set(*set);
    vehicle_->fuel_relative = 0.0f;
    ASSERT_TRUE(actor.set_engine(true, false));
    EXPECT_TRUE(requested(set->start_no_fuel.get()));
    EXPECT_FALSE(requested(set->start.get()));
    actor.engine_change_pending = false;
    ASSERT_TRUE(actor.set_engine(false, false));
    EXPECT_FALSE(requested(set->stop.get()));
}

// The air brake plays once, 1 s after the brake is let go, never while it is
// held and never from an empty array; the random choice is (r x n) >> 15.
TEST_F(vehicle_sounds, air_brake_and_random_choice)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    physics_vehicle_actor_u& actor = actor_with(set);
    actor.random_draw = &draw_top;
    EXPECT_EQ(actor.random_index(2), 1);
    EXPECT_EQ(actor.random_index(7), 6);
    actor.random_draw = &draw_zero;

    // The pedals would set the brake from the controls: the sounds run alone.
    const auto sound_frames = [&actor](float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f)
            actor.update_sounds(0.01f);
    };
    truck().service_brake = 0.5f;
    sound_frames(3.0f);
    EXPECT_FALSE(requested(set->air_brake.at(0)));
    truck().service_brake = 0.1f;
    sound_frames(0.95f);
    EXPECT_FALSE(requested(set->air_brake.at(0)));
    sound_frames(0.1f);
    EXPECT_TRUE(requested(set->air_brake.at(0)));
    EXPECT_FALSE(requested(set->air_brake.at(1)));
    set->air_brake.at(0)->live_instance()->stop();
    sound_frames(2.0f);
    EXPECT_FALSE(requested(set->air_brake.at(0)));

    // An empty array: the timer runs out and nothing plays.
    set->air_brake.clear();
    truck().service_brake = 1.0f;
    sound_frames(0.1f);
    truck().service_brake = 0.0f;
    sound_frames(1.5f);
    EXPECT_LE(actor.air_brake_timer, 0.0f);
}

// A contact at 10 km/h plays no crash but the scratch while the truck keeps
// moving within 0.25 s; faster contacts pick the soft or metal crash.
TEST_F(vehicle_sounds, contacts_play_crashes_and_the_scratch)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    physics_vehicle_actor_u& actor = actor_with(set);
    actor.random_draw = &draw_zero;
    actor.collision_sound_timer = 0.0f;
    set_speed_kmh(10.0f);
    const vec3_t point{1.0f, 2.0f, 3.0f};
    actor.on_contact(point);
    EXPECT_FALSE(requested(set->crash_soft.at(0)));
    actor.update_sounds(0.01f);
    ASSERT_TRUE(requested(set->crash_scratch.at(0)));
    EXPECT_EQ(set->crash_scratch.at(0)->live_instance()->position, point);
    // The scratch ends with the timer.
    actor.collision_sound_timer = 0.0f;
    actor.update_sounds(0.01f);
    EXPECT_FALSE(requested(set->crash_scratch.at(0)));

    for (const auto& c : {std::pair{30.0f, 0}, std::pair{60.0f, 1}}) {
        stop_set(*set);
        actor.collision_sound_timer = 0.0f;
        set_speed_kmh(c.first);
        actor.on_contact(point);
        EXPECT_EQ(requested(set->crash_soft.at(0)), c.second == 0) << c.first;
        EXPECT_EQ(requested(set->crash_metal.at(0)), c.second == 1) << c.first;
        // Within 0.25 s no second crash.
        stop_set(*set);
        actor.on_contact(point);
        EXPECT_FALSE(requested(set->crash_soft.at(0)) || requested(set->crash_metal.at(0))) << c.first;
    }
}

// Horn, beacon and reverse follow their controls; the sets are switched by
// the camera's choice.
TEST_F(vehicle_sounds, horn_beacon_reverse_and_set_choice)
{
    sound_group_data_u* set = load_set(full_set);
    ASSERT_NE(set, nullptr);
    owner_array_t<sound_group_data_u> inner;
    ASSERT_TRUE(load_list("/sound/inner.kul",
                          "sound_group_data : snd.int { horn: .inner_horn }\n"
                          "sound_data : .inner_horn { name: \"/sound/inner_horn.ogg\" }\n",
                          inner));
    ASSERT_EQ(inner.count(), 1u);
    sound_group_data_u* inside = inner.at(0);
    physics_vehicle_actor_u& actor = actor_with(set);
    definition_->sdata_int.assign(inside);
    actor.create_sound_instances();
    hold("horn");
    actor.beacon = true;
    actor.engine_running = true;
    truck().gear = -1;
    actor.update_sounds(0.01f);
    EXPECT_TRUE(requested(set->horn.get()));
    EXPECT_TRUE(requested(set->beacon.get()));
    EXPECT_TRUE(requested(set->reverse.get()));
    hold("horn", 0.0f);
    actor.beacon = false;
    truck().gear = 1;
    actor.update_sounds(0.01f);
    EXPECT_FALSE(requested(set->horn.get()));
    EXPECT_FALSE(requested(set->beacon.get()));
    EXPECT_FALSE(requested(set->reverse.get()));

    hold("horn");
    actor.update_sounds(0.01f);
    actor.select_sound_set(0);
    EXPECT_EQ(actor.sound_set.get(), inside);
    EXPECT_FALSE(requested(set->horn.get()));
    // The interior set has its instances too, and only its horn.
    actor.update_sounds(0.01f);
    EXPECT_TRUE(requested(inside->horn.get()));
    actor.select_sound_set(7);
    EXPECT_EQ(actor.sound_set.get(), inside);
    actor.select_sound_set(1);
    EXPECT_EQ(actor.sound_set.get(), set);
    hold("horn", 0.0f);
    actor_.reset();
}

// A set without the horn, the engine bands or scratch sounds is named with
// what it lacks; the players skip what is missing.
TEST_F(vehicle_sounds, a_set_missing_sounds_is_named_and_skipped)
{
    sound_group_data_u* set = load_set(
        "sound_group_data : snd.thin {\n idle: .idle\n reverse: .rev\n}\n"
        "sound_engine_data : .idle { name: \"/sound/idle.ogg\" min_rpm: 0 max_rpm: 1000 }\n"
        "sound_data : .rev { name: \"/sound/rev.ogg\" }\n");
    ASSERT_NE(set, nullptr);
    physics_vehicle_actor_u& actor = actor_with(set);
    EXPECT_TRUE(log_.has("[physics_vehicle_actor_u] The sound set snd.thin has no low_freq, mid_freq, high_freq, "
                         "motor_brake, horn, crash_scratch; those sounds are not played.",
                         log_.messages.empty() ? 0 : log_.messages.back().second));
    hold("horn");
    actor.engine_brake = true;
    actor.engine_running = true;
    actor.collision_sound_timer = 1.0f;
    set_speed_kmh(30.0f);
    ASSERT_TRUE(actor.set_engine(true, true));
    actor.swap_motor_brake_sound(true);
    actor.on_contact({0.0f, 0.0f, 0.0f});
    frames(1.5f);
    EXPECT_TRUE(requested(set->idle.get()));
    hold("horn", 0.0f);
}

}  // namespace
}  // namespace zarel
