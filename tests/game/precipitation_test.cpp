// The weather's rain and snow: the streaks and flakes made from a seeded
// generator, how many are drawn for an intensity, their fall and wrap
// checked by hand, the no-weather areas that hide them, the rain's sounds,
// and the weather feeding the effects from its units and transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/management/scene_packets.h"
#include "game/quiet_map_ctrl.h"
#include "game/rain_effect.h"
#include "game/snow_effect.h"
#include "game/weather.h"
#include "gamesup/world/world_fixture.h"
#include "render/game_effect_packets.h"
#include "sound/sound_unit.h"
#include "support/recording_draw_context.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t seed_value = 97;

vec3_t position_of(const pct_vertex_t& v) { return {v.position[0], v.position[1], v.position[2]}; }

void expect_near(const vec3_t& got, const vec3_t& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class precipitation : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        game_effects_init();
        create_global_packets();
        register_weather_unit_types(1);
        module_register_unit_types(registration_step_t{1}, &test::quiet_map_ctrl_u::descriptor);
        scene_.folder.put("material/environment/rain.mat", "material : \"dry.void.fx\" { }\n");
        scene_.folder.put("material/environment/snow.mat", "material : \"dry.void.fx\" { }\n");
        owner_ptr_ret_t<test::quiet_map_ctrl_u> made = create_default_unit<test::quiet_map_ctrl_u>();
        map_.adopt(made);
    }
    void TearDown() override
    {
        map_.reset();
        rain_unit_.reset();
        snow_unit_.reset();
        run_deferred_unit_destruction();
        module_register_unit_types(registration_step_t{2}, &test::quiet_map_ctrl_u::descriptor);
        register_weather_unit_types(2);
        destroy_global_packets();
        game_effects_shutdown();
        register_gamesup_unit_types(2);
    }

    const rain_u& rain(float intensity)
    {
        if (!rain_unit_)
            rain_unit_.move_assign(create_default_unit<rain_u>());
        rain_unit_->intensity = intensity;
        return *rain_unit_.get();
    }
    const snow_u& snow(float intensity, const vec4_t& colour = {255, 255, 255, 255})
    {
        if (!snow_unit_)
            snow_unit_.move_assign(create_default_unit<snow_u>());
        snow_unit_->intensity = intensity;
        snow_unit_->color = colour;
        return *snow_unit_.get();
    }
    // The camera at a world position looking down -z, the view's origin at
    // the world's zero point.
    void look_from(const vec3_t& at)
    {
        view_.camera = {at, {}};
        view_.camera_position = at;
    }
    // An area keeping the weather off everything below 50 m within 30 m of
    // the point, each way.
    void roof_over(const vec3_t& centre)
    {
        map_->add_no_weather_area(nullptr, {centre.x, 50.0f, centre.z}, {1, 0, 0}, 30.0f, 30.0f);
    }

    test::recording_draw_context_t view_;
    owner_ptr_t<test::quiet_map_ctrl_u> map_;
    owner_ptr_t<rain_u> rain_unit_;
    owner_ptr_t<snow_u> snow_unit_;
};

// Each streak from four fractions in the order x, shape, y, z: its first
// vertex in the box (higher than deep: y from -6 to 14), the other two 2 m
// down the fall, which is (0, 0, -1) pitched by -111 degrees.
TEST_F(precipitation, rain_streaks_are_made_from_the_seeded_fractions)
{
    rain_effect_t effect(seed_value);
    mt_random_t r;
    mt_random_t::seed(r, seed_value);
    const float sin111 = std::sin(111.0f * 3.14159265f / 180.0f);
    const float cos111 = std::cos(111.0f * 3.14159265f / 180.0f);
    expect_near(effect.fall_direction, {0.0f, -sin111, -cos111});
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const float x = random_float01(r);
        const float shape = random_float01(r);
        const float y = random_float01(r);
        const float z = random_float01(r);
        (void)shape;
        const vec3_t p = position_of(effect.vertex(3 * i));
        expect_near(p, {(2 * x - 1) * 10, (2 * y - 0.6f) * 10, (2 * z - 1) * 10});
        for (uint32_t k = 1; k < 3; ++k) {
            const vec3_t d = position_of(effect.vertex(3 * i + k)) - p;
            EXPECT_NEAR(vec3_t::dot(d, effect.fall_direction), 2.0f, 1e-4f);
            EXPECT_NEAR(vec3_length(d), std::sqrt(4.0f + 2e-4f), 1e-4f);
        }
        EXPECT_EQ(effect.vertex(3 * i).color, 0xFFFFFFFFu);
        EXPECT_EQ(effect.vertex(3 * i).tex_coord[0], 0.5f);
        EXPECT_EQ(effect.vertex(3 * i + 2).tex_coord[1], 1.0f);
    }
}

// 3 x trunc(1000 i) vertices, never more than the mesh holds, none for
// rain of 0.01 or less (which is no rain to the sounds either); the sounds
// at 0.8 i + 0.2.
TEST_F(precipitation, rain_intensity_sets_the_vertices_drawn)
{
    const struct {
        float intensity;
        uint32_t vertices;
    } cases[] = {{0.5f, 1500}, {0.001f, 0}, {0.01f, 0}, {0.02f, 60}, {1.0f, 3000}, {1.5f, 3000}, {0.0f, 0}, {-0.5f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    rain_effect_t effect(seed_value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        effect.apply(rain(c.intensity), {0, 0, 0});
        EXPECT_EQ(effect.vertices_to_draw(), c.vertices);
        test::recording_draw_context_t view;
        effect.draw(view, false, false, nullptr);
        EXPECT_EQ(view.added().size(), c.vertices ? 1u : 0u);
        if (c.vertices) {
            EXPECT_EQ(effect.drawn_element_count(), c.vertices);
        }
    }
    effect.apply(rain(0.5f), {0, 0, 0});
    EXPECT_FLOAT_EQ(effect.outside_sound->volume, 0.6f);
}

// Rain that starts with the camera in the cab is heard inside; rain that
// ends (0.01 or less) stops both; rain that starts under cover is not heard.
TEST_F(precipitation, rain_starts_and_stops_its_sounds)
{
    rain_effect_t effect(seed_value);
    effect.interior_view = true;
    effect.apply(rain(0.3f), {0, 0, 0});
    EXPECT_TRUE(rain_effect_t::is_playing(effect.inside_sound.get()));
    EXPECT_FALSE(rain_effect_t::is_playing(effect.outside_sound.get()));
    effect.set_interior_view(false);
    EXPECT_TRUE(rain_effect_t::is_playing(effect.outside_sound.get()));
    effect.apply(rain(0.01f), {0, 0, 0});
    EXPECT_FALSE(rain_effect_t::is_playing(effect.inside_sound.get()));
    EXPECT_FALSE(rain_effect_t::is_playing(effect.outside_sound.get()));

    effect.viewer_covered = true;
    effect.apply(rain(0.8f), {0, 0, 0});
    EXPECT_FALSE(rain_effect_t::is_playing(effect.outside_sound.get())) << "under cover";
}

// One step by hand: straight down at 120 m/s for 0.1 s is A = (0, -12, 0);
// the odd streaks move by A, the even ones by m A with m = 0.7 r + 0.6 from
// the step's one fraction; whatever leaves the box comes back a box width
// higher.
TEST_F(precipitation, a_rain_step_moves_odd_and_even_streaks_and_wraps_them)
{
    rain_effect_t effect(seed_value);
    effect.fall_direction = {0.0f, -1.0f, 0.0f};
    mt_random_t r;
    mt_random_t::seed(r, seed_value);
    for (uint32_t i = 0; i < 4 * rain_effect_t::streak_count; ++i)
        random_float01(r);
    const float m = 0.7f * random_float01(r) + 0.6f;
    const auto wrapped = [](float y) { return y <= -10.0f ? y + 20.0f : y; };
    const vec3_t before[2] = {position_of(effect.vertex(0)), position_of(effect.vertex(3))};
    effect.step(0.1f, {0, 0, 0}, nullptr);
    const vec3_t even = position_of(effect.vertex(0));
    const vec3_t odd = position_of(effect.vertex(3));
    expect_near(odd, {before[1].x, wrapped(before[1].y - 12.0f), before[1].z});
    expect_near(even, {before[0].x, wrapped(before[0].y - 12.0f * m), before[0].z});
}

// A jump of 100 m in one frame moves the streaks by the clamped 20 m, and
// every streak ends inside the box again.
TEST_F(precipitation, a_viewer_jump_is_clamped_and_rewrapped)
{
    rain_effect_t effect(seed_value);
    effect.apply(rain(1.0f), {0, 0, 0});
    look_from({0, 0, 0});
    effect.set_frame_time(0.0f);
    effect.draw(view_, false, false, nullptr);
    const vec3_t before = position_of(effect.vertex(3));
    look_from({100, 0, 0});
    effect.draw(view_, false, false, nullptr);
    const vec3_t after = position_of(effect.vertex(3));
    const float moved = before.x - 20.0f;
    EXPECT_NEAR(after.x, moved < -10.0f ? moved + 20.0f : moved, 1e-4f);
    for (uint32_t i = 0; i < rain_effect_t::streak_count; ++i) {
        const vec3_t p = position_of(effect.vertex(3 * i));
        ASSERT_LE(std::fabs(p.x), 10.0f) << i;
        ASSERT_LE(std::fabs(p.y), 10.0f) << i;
        ASSERT_LE(std::fabs(p.z), 10.0f) << i;
    }
    EXPECT_EQ(effect.last_viewer, (vec3_t{100, 0, 0}));
    expect_near(effect.packet_offset(), {100, 0, 0});
}

// Under a roof the streaks drop 10000 m out of sight and the sound stops;
// out in the open again they come back and the sound starts.
TEST_F(precipitation, a_no_weather_area_hides_the_streaks_and_the_sound)
{
    rain_effect_t effect(seed_value);
    effect.apply(rain(1.0f), {0, 0, 0});
    ASSERT_TRUE(rain_effect_t::is_playing(effect.outside_sound.get()));
    // A still frame in the open first wraps the streaks made above the box.
    look_from({0, 0, 0});
    effect.draw(view_, false, false, map_.get());
    const vec3_t open_air = position_of(effect.vertex(0));
    roof_over({0, 0, 0});
    effect.draw(view_, false, false, map_.get());
    EXPECT_TRUE(effect.viewer_covered);
    EXPECT_FALSE(rain_effect_t::is_playing(effect.outside_sound.get()));
    for (uint32_t i = 0; i < rain_effect_t::streak_count; ++i)
        ASSERT_TRUE(effect.covered[i]) << i;
    EXPECT_NEAR(position_of(effect.vertex(0)).y, open_air.y - 10000.0f, 0.01f);

    map_->remove_no_weather_area(nullptr);
    effect.draw(view_, false, false, map_.get());
    EXPECT_FALSE(effect.viewer_covered);
    EXPECT_TRUE(rain_effect_t::is_playing(effect.outside_sound.get()));
    EXPECT_NEAR(position_of(effect.vertex(0)).y, open_air.y, 0.01f);
    EXPECT_FALSE(effect.covered[0]);
}

// A reflection pass places the streaks around its own eye and moves none.
TEST_F(precipitation, a_reflection_pass_only_places_the_streaks)
{
    rain_effect_t effect(seed_value);
    effect.apply(rain(1.0f), {0, 0, 0});
    effect.set_frame_time(0.5f);
    const vec3_t before = position_of(effect.vertex(0));
    look_from({5, -3, 0});
    effect.draw(view_, true, false, map_.get());
    EXPECT_EQ(position_of(effect.vertex(0)), before);
    EXPECT_EQ(effect.last_viewer, (vec3_t{0, 0, 0}));
    expect_near(effect.packet_offset(), {5, -3, 0});
    EXPECT_EQ(view_.added().size(), 1u);
}

// 2000 flakes at 1.0, the first 500 at 0.25; the colour on 0-255 cut to
// bytes after clamping; the flakes made from the seeded fractions and the
// ten wobbles summing to nothing.
TEST_F(precipitation, snow_intensity_colour_and_flakes)
{
    snow_effect_t effect(seed_value);
    mt_random_t r;
    mt_random_t::seed(r, seed_value);
    const float x = random_float01(r), y = random_float01(r), z = random_float01(r);
    const float angle = random_float01(r), size = random_float01(r);
    expect_near(effect.flakes[0].position, {(2 * x - 1) * 7.5f, (2 * y - 1) * 4.0f, (2 * z - 1) * 7.5f});
    EXPECT_NEAR(effect.flakes[0].angle, 360.0f * angle, 1e-3f);
    EXPECT_NEAR(effect.flakes[0].half_size, (0.5f * size + 0.6f) * 0.04f, 1e-6f);
    vec3_t sum{0, 0, 0};
    for (const vec3_t& j : effect.jitter)
        sum += j;
    expect_near(sum, {0, 0, 0}, 1e-6f);
    expect_near(effect.fall_direction, {0, -1, 0});

    const struct {
        float intensity;
        vec4_t colour;
        uint32_t flakes;
        uint8_t bytes[4];
    } cases[] = {{1.0f, {255, 255, 255, 255}, 2000, {255, 255, 255, 255}},
                 {0.25f, {255, 0, 0, 128}, 500, {255, 0, 0, 128}},
                 {1.5f, {300, -5, 12.9f, 128}, 2000, {255, 0, 12, 128}},
                 {std::numeric_limits<float>::quiet_NaN(), {1, 2, 3, 4}, 0, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        effect.apply(snow(c.intensity, c.colour), {0, 0, 0});
        EXPECT_EQ(effect.active_flakes(), c.flakes);
        uint32_t packed;
        std::memcpy(&packed, c.bytes, 4);
        EXPECT_EQ(effect.packed_colour(), packed);
        if (c.flakes) {
            EXPECT_EQ(effect.vertices()[6 * 1999 + 5].color, packed);
            test::recording_draw_context_t view;
            effect.draw(view, false, false, nullptr);
            EXPECT_EQ(effect.drawn_element_count(), 6 * c.flakes);
        }
    }
}

// One step by hand: 0.5 s straight down at 1.9 m/s plus half the wobble of
// the flake's group; only the active flakes move.
TEST_F(precipitation, a_snow_step_moves_the_active_flakes_by_their_group)
{
    snow_effect_t effect(seed_value);
    effect.apply(snow(0.25f), {0, 0, 0});
    const snow_effect_t::flake_t first = effect.flakes[3];
    const snow_effect_t::flake_t idle = effect.flakes[500];
    effect.step(0.5f, {0, 0, 0}, nullptr);
    const uint32_t g = uint32_t(effect.group_index[3]);
    vec3_t want = first.position + vec3_t{0, -0.95f, 0} + effect.jitter[g] * 0.5f;
    if (want.y < -4.0f)
        want.y += 8.0f;
    expect_near(effect.flakes[3].position, want);
    EXPECT_NEAR(effect.flakes[3].angle, std::fmod(first.angle + 0.5f * effect.spin_speed[g], 360.0f), 1e-3f);
    EXPECT_EQ(effect.flakes[500].position, idle.position);
}

// A flake turned a quarter becomes a square in the eye's frame: C = (0, h,
// 0) and E = (-h, 0, 0), corners p - C + E, p + C + E, p + C - E, p - C - E.
TEST_F(precipitation, snow_flakes_are_squares_facing_the_eye)
{
    snow_effect_t effect(seed_value);
    effect.apply(snow(1.0f), {0, 0, 0});
    effect.flakes[0].position = {1, 2, -3};
    effect.flakes[0].angle = 90.0f;
    effect.flakes[0].half_size = 0.5f;
    look_from({0, 0, 0});
    effect.draw(view_, true, false, nullptr);
    const vec3_t c{0, 0.5f, 0}, e{-0.5f, 0, 0};
    const vec3_t p{1, 2, -3};
    // The reflection pass turns C round.
    expect_near(position_of(effect.vertices()[0]), p + c + e);
    expect_near(position_of(effect.vertices()[1]), p - c + e);
    expect_near(position_of(effect.vertices()[2]), p - c - e);
    expect_near(position_of(effect.vertices()[5]), p + c - e);
    effect.draw(view_, false, false, nullptr);
    expect_near(position_of(effect.vertices()[0]), p - c + e);
    expect_near(position_of(effect.vertices()[2]), p + c - e);
}

TEST_F(precipitation, a_no_weather_area_hides_the_flakes)
{
    snow_effect_t effect(seed_value);
    effect.apply(snow(1.0f), {0, 0, 0});
    roof_over({0, 0, 0});
    look_from({0, 0, 0});
    effect.draw(view_, false, false, map_.get());
    EXPECT_TRUE(effect.flakes[7].covered);
    EXPECT_LT(effect.flakes[7].position.y, -9000.0f);
    map_->remove_no_weather_area(nullptr);
    effect.draw(view_, false, false, map_.get());
    EXPECT_FALSE(effect.flakes[7].covered);
    EXPECT_LE(std::fabs(effect.flakes[7].position.y), 4.0f);
}

// Slot a (an hour of heavy rain, 1.5 in the file) blends over ten minutes
// into slot b (an hour of red snow at 0.8, no rain).
constexpr const char* rain_into_snow =
    "weather_flow : .flow {\n profiles[]: .p\n}\n"
    "weather_profile : .p {\n wstates[]: .a\n wstates[]: .b\n}\n"
    "weather_profile_state : .a {\n duration: 60\n transition_time: 10\n states[]: .wa\n}\n"
    "weather_profile_state : .b {\n duration: 60\n transition_time: 10\n states[]: .wb\n}\n"
    "weather_state : .wa {\n precipitation[]: .rain\n}\n"
    "weather_state : .wb {\n precipitation[]: .snow\n}\n"
    "rain : .rain {\n intensity: 1.5\n}\n"
    "snow : .snow {\n intensity: 0.8\n color: (255, 0, 0, 128)\n}\n";

// The weather hands its units to the effects: rain above 1 draws the whole
// mesh; halfway through the blend the rain has half its strength and the
// snow, which only the entered weather has, half of the entered strength in
// the entered colour; once the rain's weather is gone its sound stops.
TEST_F(precipitation, the_weather_feeds_and_blends_its_effects)
{
    owner_ptr_t<weather_u> weather;
    weather.move_assign(create_default_unit<weather_u>());
    weather_u& w = *weather.get();
    put_units("/flow.kul", rain_into_snow);
    owner_ptr_ret_t<weather_flow_u> flow = load_unit_tree<weather_flow_u>("/flow.kul");
    w.flow.adopt(flow);
    ASSERT_TRUE(w.flow);
    w.seed(1);

    weather_set_time(w, "", 30, 1, 1);
    EXPECT_EQ(w.get_rain_intensity(), 1.5f);
    EXPECT_EQ(w.get_snow_intensity(), 0.0f);
    EXPECT_EQ(w.rain_effect->vertices_to_draw(), 3000u);
    EXPECT_TRUE(rain_effect_t::is_playing(w.rain_effect->outside_sound.get()));
    test::recording_draw_context_t view;
    weather_draw_precipitation(w, view, false, map_.get());
    EXPECT_EQ(view.added().size(), 1u);

    weather_set_time(w, "", 65, 1, 1);
    weather_update(w, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(w.get_rain_intensity(), 0.75f);
    EXPECT_FLOAT_EQ(w.get_snow_intensity(), 0.4f);
    EXPECT_EQ(w.snow_effect->active_flakes(), 800u);
    EXPECT_EQ(w.snow_effect->packed_colour(), 0x800000FFu);
    test::recording_draw_context_t both;
    weather_draw_precipitation(w, both, false, map_.get());
    EXPECT_EQ(both.added().size(), 2u);

    weather_update(w, 301.0f, 1.0f);
    EXPECT_EQ(w.get_rain_intensity(), 0.0f);
    EXPECT_FLOAT_EQ(w.get_snow_intensity(), 0.8f);
    EXPECT_FALSE(rain_effect_t::is_playing(w.rain_effect->outside_sound.get()));
    EXPECT_FALSE(rain_effect_t::is_playing(w.rain_effect->inside_sound.get()));
    weather.reset();
}

}  // namespace
}  // namespace zarel
