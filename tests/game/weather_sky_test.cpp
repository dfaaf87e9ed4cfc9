#include "game/weather_sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/management/scene_light.h"
#include "game/management/scene_packets.h"
#include "game/quiet_map_ctrl.h"
#include "game/weather.h"
#include "gamesup/gamesup_unit_types.h"
#include "support/model_scene.h"
#include "support/recording_draw_context.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {

// A map controller that keeps what is handed to its model draw.
class sky_ctrl_u : public quiet_map_ctrl_u {
    ZL_UNIT_CLASS(sky_ctrl_u, quiet_map_ctrl_u)

    struct draw_t {
        model_template_u* model;
        placement_t at;
        uint32_t kind;
        float scale;
        uint32_t colour;
    };
    void add_light_sprite(const r_draw_context_t&, model_template_u* model, const placement_t& at, uint32_t kind,
                          float scale, uint32_t colour) override
    {
        draws.push_back({model, at, kind, scale, colour});
    }
    const draw_t* find(const model_object_u* model) const
    {
        for (const draw_t& d : draws)
            if (model && d.model == model)
                return &d;
        return nullptr;
    }

    std::vector<draw_t> draws;
};

ZL_UNIT_ATTRIBUTES(sky_ctrl_u, "test::sky_ctrl")

namespace {

constexpr float r = celestial_distance;

// One weather all day with a sun and a moon; a second slot (a) of a sky
// that turns in 100 s, blending in 60 minutes into (b) of 300 s.
constexpr const char* sun_and_moon =
    "weather_flow : .flow {\n profiles[]: .p\n}\n"
    "weather_profile : .p {\n wstates[]: .all\n}\n"
    "weather_profile_state : .all {\n duration: 1440\n states[]: .w\n}\n"
    "weather_state : .w {\n skybox_spr: 100\n sun: .sun\n moon: .moon\n light_diffuse: (204, 204, 204)\n"
    " skylight_ambient: (51, 0, 0)\n skylight_diffuse: (0, 51, 0)\n}\n"
    "sun_state : .sun {\n body_look: default\n halo_look: default\n overbright_look: default\n"
    " body_color: (255, 0, 0, 255)\n halo_color: (0, 255, 0, 51)\n overbright_color: (0, 0, 255, 102)\n}\n"
    "moon_state : .moon {\n body_look: default\n halo_look: default\n shine_look: default\n}\n";

constexpr const char* two_skies =
    "weather_flow : .flow {\n profiles[]: .p\n}\n"
    "weather_profile : .p {\n wstates[]: .a\n wstates[]: .b\n}\n"
    "weather_profile_state : .a {\n duration: 660\n transition_time: 60\n states[]: .wa\n}\n"
    "weather_profile_state : .b {\n duration: 660\n transition_time: 60\n states[]: .wb\n}\n"
    "weather_state : .wa {\n skybox_spr: 100\n}\n"
    "weather_state : .wb {\n skybox_spr: 300\n}\n";

class weather_sky : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        register_gamesup_unit_types(1);
        for (const unit_descriptor_t* descriptor : weather_unit_types())
            register_unit_type(scene_.units()->bank(), descriptor);
        for (const unit_descriptor_t* d : {&quiet_map_ctrl_u::descriptor, &sky_ctrl_u::descriptor})
            module_register_unit_types(registration_step_t{1}, d);
        create_global_packets();
        put_settings(600);
        owner_ptr_ret_t<sky_ctrl_u> made = create_default_unit<sky_ctrl_u>();
        controller_.adopt(made);
        ASSERT_TRUE(controller_);
    }
    void TearDown() override
    {
        weather_.reset();
        controller_.reset();
        weather_shutdown();
        run_deferred_unit_destruction();
        destroy_global_packets();
        for (const unit_descriptor_t* d : {&sky_ctrl_u::descriptor, &quiet_map_ctrl_u::descriptor})
            module_register_unit_types(registration_step_t{2}, d);
        register_gamesup_unit_types(2);
    }
    void put_settings(float skybox_spr_default)
    {
        scene_.folder.put("def/weather/def.kul", "KulNunit {\nweather_def : .def {\n skybox_spr_default: " +
                                                     std::to_string(skybox_spr_default) +
                                                     "\n light_fade_duration: 30\n}\n}\n");
    }

    // A started weather over the flow, daylight 06:00 to 20:00, at the minute.
    weather_u& weather_at(const char* flow, uint32_t minute, float inclination_degrees = 0.0f)
    {
        weather_.reset();
        EXPECT_TRUE(weather_init());
        scene_.folder.put("flow.kul", std::string("KulNunit {\n") + flow + "}\n");
        owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
        weather_.adopt(made);
        weather_u& w = *weather_.get();
        owner_ptr_ret_t<weather_flow_u> read = load_unit_tree<weather_flow_u>("/flow.kul");
        w.flow.adopt(read);
        EXPECT_TRUE(w.flow);
        w.day_start = 360;
        w.day_end = 1200;
        w.celestial_inclination = inclination_degrees * float(M_PI / 180.0);
        w.seed(3);
        weather_set_time(w, "", minute, 1, 1);
        return w;
    }
    void draw(weather_u& w, float k = 1.0f)
    {
        controller_->draws.clear();
        weather_draw_sky(w, *controller_.get(), view_, k);
    }

    model_scene_t scene_;
    recording_handler_t log_;
    recording_draw_context_t view_;
    owner_ptr_t<sky_ctrl_u> controller_;
    owner_ptr_t<weather_u> weather_;
};

void expect_near(const vec3_t& a, const vec3_t& b, const char* what);

// Directions compared whatever their lengths.
void expect_along(vec3_t a, vec3_t b, const char* what)
{
    vec3_t::normalize(a);
    vec3_t::normalize(b);
    expect_near(a, b, what);
}

void expect_near(const vec3_t& a, const vec3_t& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(weather_colour, hsl_conversions_and_packing_follow_the_common_model)
{
    const float third = float(M_PI / 3.0);
    const struct {
        vec3_t rgb;
        vec3_t hsl;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.5f}},
        {{0.0f, 1.0f, 0.0f}, {2 * third, 1.0f, 0.5f}},
        {{0.0f, 0.0f, 1.0f}, {4 * third, 1.0f, 0.5f}},
        {{1.0f, 0.5f, 0.0f}, {0.5f * third, 1.0f, 0.5f}},
        {{1.0f, 0.0f, 0.5f}, {5.5f * third, 1.0f, 0.5f}},  // a negative hue wraps
        {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {{0.2f, 0.4f, 0.4f}, {3 * third, 1.0f / 3.0f, 0.3f}},
        {{0.9f, 0.8f, 0.6f}, {(1.0f / 3.0f + 0.0f) * third * 2.0f, 0.6f, 0.75f}},
    };
    for (const auto& c : cases) {
        const vec3_t hsl = rgb_to_hsl(c.rgb);
        expect_near(hsl, c.hsl, "to hsl");
        expect_near(hsl_to_rgb(hsl), c.rgb, "and back");
    }

    EXPECT_EQ(pack_colour({1.0f, 0.0f, 0.0f, 0.5f}), 0x800000FFu);
    EXPECT_EQ(pack_colour({0.0f, 1.0f, 0.2f, 1.0f}), 0xFF33FF00u);
    EXPECT_EQ(pack_colour({2.0f, -1.0f, 0.0f, 0.0f}), 0x000000FFu);
}

TEST(weather_arc, the_body_rises_at_plus_x_tops_the_sky_and_sets_at_minus_x)
{
    expect_near(celestial_arc_position(1.0f, 0.0f), {r, 0, 0}, "rise");
    expect_near(celestial_arc_position(0.5f, 0.0f), {0, r, 0}, "zenith");
    expect_near(celestial_arc_position(0.0f, 0.0f), {-r, 0, 0}, "set");
    // 30 degrees: the highest point lies 30 degrees off the vertical.
    const vec3_t top = celestial_arc_position(0.5f, float(M_PI / 6.0));
    EXPECT_NEAR(top.x, 0.0f, 1e-3f);
    EXPECT_NEAR(top.y, r * std::cos(float(M_PI / 6.0)), 1e-3f);
    EXPECT_NEAR(std::fabs(top.z), r * 0.5f, 1e-3f);
}

// At sunrise the sun stands at +x; half a day of body steps later it is in
// the zenith, the moon opposite, each light shining from its body.
TEST_F(weather_sky, the_sun_climbs_from_sunrise_to_the_zenith_by_midday)
{
    weather_u& w = weather_at(sun_and_moon, 360);
    ASSERT_TRUE(w.is_day);
    expect_near(w.celestial.sun_position, {r, 0, 0}, "sunrise");
    for (int step = 0; step < 420; ++step)
        weather_update_celestial(w, 60.0f, 1.0f);
    expect_near(w.celestial.sun_position, {0, r, 0}, "midday");
    expect_near(w.celestial.moon_position, {0, -r, 0}, "moon");
    expect_near(w.celestial.sun_light_direction, {0, -r, 0}, "sun light");

    weather_u& tilted = weather_at(sun_and_moon, 780, 30.0f);
    EXPECT_NEAR(tilted.celestial.sun_position.y, r * std::cos(float(M_PI / 6.0)), 1e-3f);
    weather_apply_lights(tilted);
    const pp_scene_light_u* light = global_packets()->master_scene_light.get();
    expect_along(light->world_direction, tilted.celestial.sun_light_direction, "scene light by day");
}

// Frames of one length reuse their turn; a frame of another length (a
// slower one, a paused one, one of -0) turns by its own angle, exactly as a
// turn built afresh for it would.
TEST_F(weather_sky, each_frame_turns_the_bodies_by_its_own_length)
{
    weather_u& w = weather_at(sun_and_moon, 480);
    const float period = weather_period_seconds(w);
    vec3_t sun = w.celestial.sun_position;
    vec3_t moon = w.celestial.moon_position;
    for (const float g : {60.0f, 60.0f, 30.0f, 30.0f, 0.0f, -0.0f, 60.0f, 90.0f}) {
        weather_update_celestial(w, g, 1.0f);
        const quat_t turn = quat_from_axis_angle({0.0f, 0.0f, 1.0f}, float(M_PI) * g / period);
        sun = quat_rotate_vector(turn, sun);
        moon = quat_rotate_vector(turn, moon);
        EXPECT_EQ(w.celestial.sun_position, sun) << "frame of " << g << " s";
        EXPECT_EQ(w.celestial.moon_position, moon) << "frame of " << g << " s";
    }
}

TEST_F(weather_sky, bodies_are_largest_and_halos_smallest_at_the_horizon)
{
    const float b = std::sin(0.25f * float(M_PI));  // a quarter into the day: |s| = 0.25
    const struct {
        uint32_t minute;
        float sun, halo, overbright, moon, moon_halo;
    } cases[] = {
        {780, 1.5f, 2.0f, 3.0f, 1.2f, 0.8f},   // midday: B = 0
        {360, 4.0f, 0.5f, 1.0f, 2.2f, 0.3f},   // sunrise: B = 1
        {1200, 4.0f, 0.5f, 1.0f, 2.2f, 0.3f},  // sunset, the night begun
        {570, 1.5f + 2.5f * b, 2.0f - 1.5f * b, 3.0f - 2.0f * b, 1.2f + b, 0.8f - 0.5f * b},
    };
    for (const auto& c : cases) {
        weather_u& w = weather_at(sun_and_moon, c.minute);
        w.sun_scale_base = 1.5f;
        w.sun_scale_max = 4.0f;
        w.sun_halo_scale_base = 2.0f;
        w.sun_halo_scale_min = 0.5f;
        w.sun_overbright_scale_base = 3.0f;
        w.sun_overbright_scale_min = 1.0f;
        w.moon_scale_base = 1.2f;
        w.moon_scale_max = 2.2f;
        w.moon_halo_scale_base = 0.8f;
        w.moon_halo_scale_min = 0.3f;
        weather_update_celestial(w, 0.0f, 1.0f);
        const celestial_state_t& s = w.celestial;
        EXPECT_FLOAT_EQ(s.sun_scale, c.sun) << c.minute;
        EXPECT_FLOAT_EQ(s.sun_halo_scale, c.halo) << c.minute;
        EXPECT_FLOAT_EQ(s.sun_overbright_scale, c.overbright) << c.minute;
        EXPECT_FLOAT_EQ(s.moon_scale, c.moon) << c.minute;
        EXPECT_FLOAT_EQ(s.moon_halo_scale, c.moon_halo) << c.minute;
    }
}

// The sky shows the period's body, and the other one for an hour around
// sunrise and sunset: each part through the model draw in view space, its
// colour packed, its scale times the view's factor.
TEST_F(weather_sky, the_sun_is_drawn_until_an_hour_after_sunset)
{
    weather_u& w = weather_at(sun_and_moon, 780);
    const celestial_state_t& s = w.celestial;
    ASSERT_TRUE(s.current[0][celestial_body]);
    EXPECT_FALSE(s.current[1][celestial_body]) << "the moon is made at night";
    w.sun_scale_base = 2.0f;
    weather_update_celestial(w, 0.0f, 1.0f);
    draw(w, 0.5f);
    const auto* sun = controller_->find(s.current[0][celestial_body].get());
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->kind, uint32_t(LIGHT_SPRITE_view_space));
    EXPECT_FLOAT_EQ(sun->scale, 1.0f);
    EXPECT_EQ(sun->colour, 0xFF0000FFu);
    // No camera turn: the view-space point is the arc's, 0.4 lower.
    expect_near(sun->at.position, {0.0f, r - 0.4f, 0.0f}, "placement");
    ASSERT_NE(controller_->find(s.current[0][celestial_halo].get()), nullptr);
    EXPECT_EQ(controller_->find(s.current[0][celestial_halo].get())->colour, 0x3300FF00u);
    EXPECT_EQ(controller_->find(s.current[0][celestial_glare].get()), nullptr) << "the glare has its own pass";
    EXPECT_EQ(controller_->draws.size(), 2u);

    controller_->draws.clear();
    weather_draw_celestial_body(w, *controller_.get(), view_, 0.5f);
    ASSERT_EQ(controller_->draws.size(), 1u);
    EXPECT_EQ(controller_->draws[0].colour, 0x33FF0000u);

    // 30 minutes after sunset the sun is still drawn beside the moon; 90
    // minutes after it only the moon.
    weather_set_time(w, "", 1230, 1, 1);
    ASSERT_FALSE(w.is_day);
    draw(w);
    EXPECT_NE(controller_->find(s.current[1][celestial_body].get()), nullptr);
    EXPECT_NE(controller_->find(s.current[1][celestial_glare].get()), nullptr) << "the moon's shine";
    EXPECT_NE(controller_->find(s.current[0][celestial_body].get()), nullptr);
    weather_set_time(w, "", 1290, 1, 1);
    draw(w);
    EXPECT_NE(controller_->find(s.current[1][celestial_body].get()), nullptr);
    EXPECT_EQ(controller_->find(s.current[0][celestial_body].get()), nullptr);

    // An initialising weather draws nothing at all.
    w.initialising = true;
    view_.recorded.added.clear();
    draw(w);
    EXPECT_TRUE(controller_->draws.empty());
    EXPECT_TRUE(view_.added().empty());
}

TEST_F(weather_sky, a_weather_without_a_moon_leaves_the_moon_models_alone)
{
    weather_u& w = weather_at(sun_and_moon, 0);
    model_object_u* moon = w.celestial.current[1][celestial_body].get();
    ASSERT_NE(moon, nullptr);
    owner_ptr_t<weather_state_u> moonless;
    moonless.assign(static_cast<weather_state_u*>(w.state_current->clone()));
    moonless->moon.reset();
    weather_set_state(w, *moonless.get());
    EXPECT_EQ(w.celestial.current[1][celestial_body].get(), moon);
    draw(w);
    EXPECT_EQ(controller_->find(moon), nullptr);
}

TEST_F(weather_sky, each_look_the_models_lack_logs_its_line)
{
    std::string text = sun_and_moon;
    for (const char* key : {"body_look: default", "halo_look: default", "overbright_look: default",
                            "body_look: default", "halo_look: default", "shine_look: default"})
        text.replace(text.find(key), std::string(key).size(), std::string(key).substr(0, std::string(key).find(':')) +
                                                                ": nolook");
    weather_u& w = weather_at(text.c_str(), 780);
    weather_set_time(w, "", 0, 1, 1);
    const struct {
        const char* what;
        const char* file;
    } lines[] = {{"sun", "sun"},   {"sun halo", "sun_halo"},   {"sun overbright", "sun_overbright"},
                 {"moon", "moon"}, {"moon halo", "moon_halo"}, {"moon shine", "moon_shine"}};
    for (const auto& line : lines)
        EXPECT_TRUE(log_.has(std::string("[weather] Cannot load ") + line.what + " model ['/model/skybox/" +
                                 line.file + ".zmd'; look='nolook'; variant='default']!",
                             LOG_ERROR))
            << line.what;
}

// The sky turns once every skybox_spr real seconds; in a transition the
// time blends from the left weather's to the entered one's (a 0 taking the
// default) and the paint mixes the two textures by t.
TEST_F(weather_sky, the_sky_turns_at_the_blended_speed_and_stands_with_no_speed)
{
    weather_u& w = weather_at(two_skies, 690);  // half-way through the blend of a into b
    ASSERT_TRUE(w.transition_current);
    model_object_u* sky = weather_sky_layer(false);
    ASSERT_NE(sky, nullptr);
    const float length = weather_sky_animation_seconds();
    ASSERT_GT(length, 0.0f);
    const float before = sky->anim_slots[0].animation_time;
    weather_update_sky(w, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(w.state_current->skybox_spr, 200.0f);
    EXPECT_FLOAT_EQ(weather_sky_paint()->color.w, 0.5f);
    EXPECT_NEAR(std::fmod(sky->anim_slots[0].animation_time - before + length, length), length / 200.0f, 1e-4f);

    // A zero on one side takes the default of 600.
    const_cast<weather_state_u*>(w.transition_current->stop_state->states.at(0))->skybox_spr = 0.0f;
    weather_update_sky(w, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(w.state_current->skybox_spr, 100.0f + 0.25f * 500.0f);

    // Without any revolution time the sky stands still.
    w.settings.skybox_spr_default = 0.0f;
    const_cast<weather_state_u*>(w.transition_current->start_state->states.at(0))->skybox_spr = 0.0f;
    const float still = sky->anim_slots[0].animation_time;
    weather_update_sky(w, 1.0f, 0.5f);
    EXPECT_EQ(w.state_current->skybox_spr, 0.0f);
    EXPECT_EQ(sky->anim_slots[0].animation_time, still);
}

// Half-way into a fade-in the diffuse lightness is cut to the fade level
// and the specular and environment follow by the same ratio; a black diffuse
// light blacks them out; a light already below the level keeps its colour.
TEST_F(weather_sky, the_fade_cuts_the_lightness_of_the_scene_light)
{
    weather_u& w = weather_at(sun_and_moon, 780);
    w.light_fade_duration = 30;
    w.light_fade_timer->decumulator = 900.0f;
    w.light_fade_in = true;
    const pp_scene_light_u& light = *global_packets()->master_scene_light.get();
    const struct {
        vec3_t diffuse, specular;
        vec3_t diffuse_after, specular_after;
    } cases[] = {
        {{1.6f, 1.6f, 1.6f}, {0.8f, 0.8f, 0.8f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}},
        {{0.0f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.2f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.6f, 0.6f, 0.6f}, {0.8f, 0.4f, 0.2f}, {0.6f, 0.6f, 0.6f}, {0.8f, 0.4f, 0.2f}},
    };
    for (const auto& c : cases) {
        w.state_current->light_diffuse = c.diffuse;
        w.state_current->light_specular = c.specular;
        w.state_current->light_env = c.specular;
        weather_update_lights(w, 1.0f);
        expect_near({light.diffuse.x, light.diffuse.y, light.diffuse.z}, c.diffuse_after, "diffuse");
        expect_near({light.specular.x, light.specular.y, light.specular.z}, c.specular_after, "specular");
        expect_near({light.environment.x, light.environment.y, light.environment.z}, c.specular_after, "env");
        EXPECT_EQ(light.diffuse.w, 0.0f);
    }

    // A fade of no length leaves the light whole.
    w.light_fade_duration = 0;
    w.state_current->light_diffuse = {1.6f, 1.6f, 1.6f};
    weather_update_lights(w, 1.0f);
    expect_near({light.diffuse.x, light.diffuse.y, light.diffuse.z}, {1.6f, 1.6f, 1.6f}, "no fade");

    // The sky's own light takes the sky colours and shines from the sun.
    const pp_scene_light_u& sky = *weather_sky_light();
    expect_near({sky.ambient.x, sky.ambient.y, sky.ambient.z}, {0.2f, 0.0f, 0.0f}, "sky ambient");
    expect_near({sky.diffuse.x, sky.diffuse.y, sky.diffuse.z}, {0.0f, 0.2f, 0.0f}, "sky diffuse");
    expect_along(sky.world_direction, w.celestial.sun_position, "sky light");
}

// Daylight starting and ending at the same minute: the day has no length,
// and its sun stands at its horizon without turning rather than at a place
// no number gives.
TEST_F(weather_sky, a_day_of_no_length_puts_the_sun_at_its_horizon)
{
    weather_u& w = weather_at(sun_and_moon, 600);
    w.day_start = w.day_end = 0;
    w.is_day = true;
    w.daylight_timer->decumulator = 0.0f;
    EXPECT_EQ(weather_period_seconds(w), 0.0f);
    weather_apply_celestial(w);
    expect_near(w.celestial.sun_position, {-r, 0, 0}, "set");
    weather_update_celestial(w, 30.0f, 1.0f);
    expect_near(w.celestial.sun_position, {-r, 0, 0}, "not turned");
    EXPECT_FLOAT_EQ(w.celestial.sun_scale, w.sun_scale_max);
    // The night after it is a whole day long.
    weather_update(w, 1.0f, 1.0f);
    EXPECT_FALSE(w.is_day);
    EXPECT_EQ(weather_period_seconds(w), 86400.0f);
    EXPECT_TRUE(std::isfinite(w.celestial.moon_position.x));
}

}  // namespace
}  // namespace zarel::test
