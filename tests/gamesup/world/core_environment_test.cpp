/*
 * Checks how the environment unit turns sun profile files into hour tables for fine and bad
 * weather, scales colours and coefficients, draws sky textures and loads the sun and sky models.
 * The tests write definition files or models into the fixture's scene, call load_environment_data
 * or load, then read the unit's arrays and, in some cases, the log. Files must be in place before
 * the load call, and a file left out on purpose is part of what a test checks. The generator is
 * seeded in set-up, ahead of any load, so the texture draws can be predicted.
 */
#include "gamesup/world/core_environment.h"

#include <gtest/gtest.h>

#include <string>

#include "world_fixture.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

// Holds one environment unit per test, along with helpers that write profile text and count log
// lines. Pointers the tests take from the unit's arrays are borrowed and end with the unit.
class core_environment : public test::world_fixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the unit is created in the world it prepares. The
        // seed is fixed here so that a second generator given 5489 can replay the same draws.
        world_fixture::SetUp();
        environment_.move_assign(create_default_unit<core_environment_u>());
        ASSERT_NE(environment_.get(), nullptr);
        environment_->seed_random(5489u);
    }
    void TearDown() override { environment_.reset(); }

    // A profile block: its name, hours and further keys.
    static std::string profile(const char* name, int start, int end, const std::string& keys = "")
    {
        // The closing brace follows the extra keys directly, so a caller passing keys must end
        // them with a newline.
        return std::string("sun_profile : ") + name + " {\n start_hour: " + std::to_string(start) +
               "\n end_hour: " + std::to_string(end) + "\n" + keys + "}\n";
    }
    int count_prefix(const std::string& prefix) const
    {
        // Counts matches instead of just finding one, so a test can prove that a message came
        // exactly once. Each comparison adds 1 for a message that starts with the prefix and 0
        // otherwise.
        int n = 0;
        for (const auto& m : log_.messages)
            n += m.first.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    owner_ptr_t<core_environment_u> environment_;
};

// A span past midnight wraps; a later profile takes an hour from an earlier
// one with a message; an hour nobody covers is named.
TEST_F(core_environment, hour_tables_follow_the_spans)
{
    // Both ends of a span count: night covers 22, 23 and 0 to 3, day covers 4 to 20, and noon
    // takes only 12 from day. That leaves 21 as the single hour without a profile.
    put_units("/def/nice_weather.kul", profile("night", 22, 3) + profile("day", 4, 20) + profile("noon", 12, 12));
    put_units("/def/bad_weather.kul", profile("storm", 0, 23));
    environment_->load_environment_data();

    ASSERT_EQ(environment_->fine_profiles.count(), 3u);
    sun_profile_u* night = environment_->fine_profiles.at(0);
    sun_profile_u* day = environment_->fine_profiles.at(1);
    sun_profile_u* noon = environment_->fine_profiles.at(2);
    for (uint32_t hour : {22u, 23u, 0u, 1u, 2u, 3u})
        EXPECT_EQ(environment_->fine_profile(hour), night) << hour;
    EXPECT_EQ(environment_->fine_profile(11), day);
    EXPECT_EQ(environment_->fine_profile(12), noon);
    EXPECT_EQ(environment_->fine_profile(21), nullptr);
    EXPECT_TRUE(log_.has("Sun data for 12 hour is overwritten by noon !", LOG_ERROR));
    EXPECT_EQ(count_prefix("Sun data for 12 hour is overwritten"), 1);
    EXPECT_TRUE(log_.has("Sun data for 21 hour is not defined !", LOG_ERROR));
    // One line for the overwritten hour 12 and one for the empty hour 21. The storm profile spans
    // 0 to 23, so the bad weather adds none.
    EXPECT_EQ(count_prefix("Sun data for"), 2);
    for (uint32_t hour = 0; hour < 24; ++hour)
        EXPECT_EQ(environment_->bad_profile(hour), environment_->bad_profiles.at(0)) << hour;
    // No env_data.kul was written, so its load fails with a message, yet both hour tables are
    // filled.
    EXPECT_TRUE(log_.has("load_unit_tree() - Failed to open file (/def/env_data.kul)", LOG_ERROR));
}

// Without the fine-weather file the bad weather is not read either, and
// every hour stays empty.
TEST_F(core_environment, a_missing_fine_weather_file_skips_the_bad_weather)
{
    put_units("/def/bad_weather.kul", profile("storm", 0, 23));
    environment_->load_environment_data();
    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to open file (/def/nice_weather.kul)", LOG_ERROR));
    EXPECT_TRUE(log_.has("/def/nice_weather.kul read failed !", LOG_ERROR));
    EXPECT_EQ(environment_->bad_profiles.count(), 0u);
    // The table has its 24 slots even though nothing was read, so a lookup by hour gives null and
    // does not run past the end.
    EXPECT_EQ(environment_->bad_hours.count(), 24u);
    for (uint32_t hour = 0; hour < 24; ++hour)
        EXPECT_EQ(environment_->bad_profile(hour), nullptr);
    // Empty hours are reported one by one only when the profiles were read; here the failed file
    // is the whole report.
    EXPECT_FALSE(log_.has_prefix("Sun data for"));
}

// Files hold 0..255 and thousandths; memory 0..1 and the plain coefficient;
// a save writes the file's scale back and the profile stays as it was.
TEST_F(core_environment, profiles_convert_to_and_from_the_file_scale)
{
    // Colours are divided by 255 and coefficients by 1000: 128 becomes 0.50196 and 500 becomes
    // 0.5.
    put_units("/def/nice_weather.kul",
              profile("dawn", 5, 7, " ambient[]: (255, 128, 0)\n speed_coef[]: 500\n"));
    put_units("/def/env_data.kul",
              "env_profile : env {\n tunnel_light_ambient[]: (255, 51, 0)\n tunnel_light_direction[]: (0, -1, 0)\n}\n");
    environment_->load_environment_data();
    ASSERT_EQ(environment_->fine_profiles.count(), 1u);
    sun_profile_u* dawn = environment_->fine_profiles.at(0);
    ASSERT_EQ(dawn->ambient.count(), 1u);
    EXPECT_FLOAT_EQ(dawn->ambient[0].x, 1.0f);
    EXPECT_NEAR(dawn->ambient[0].y, 0.50196f, 1e-5f);
    EXPECT_EQ(dawn->ambient[0].z, 0.0f);
    EXPECT_FLOAT_EQ(dawn->speed_coef[0], 0.5f);

    env_profile_u* env = environment_->environment_data.get();
    ASSERT_NE(env, nullptr);
    // The file names neither lamp hour, so these are the defaults.
    EXPECT_EQ(env->lamps_on_hour, 20u);
    EXPECT_EQ(env->lamps_off_hour, 6u);
    // The tunnel colour is scaled, 51 / 255 = 0.2, but the direction is a plain vector and keeps
    // its -1.
    EXPECT_FLOAT_EQ(env->tunnel_light_ambient[0].y, 0.2f);
    EXPECT_EQ(env->tunnel_light_direction[0].y, -1.0f);

    ASSERT_TRUE(save_unit_tree("/saved/dawn.kul", dawn));
    ASSERT_TRUE(save_unit_tree("/saved/env.kul", env));
    // Checked after the saves: a conversion left behind in memory would show 255 here, and a
    // second save would scale it again.
    EXPECT_FLOAT_EQ(dawn->ambient[0].x, 1.0f);
    EXPECT_FLOAT_EQ(env->tunnel_light_ambient[0].x, 1.0f);

    const std::string text = test::read_text_file(scene_.folder / "saved/dawn.kul");
    EXPECT_NE(text.find("ambient[0]: (255, 128, 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("speed_coef[0]: 500"), std::string::npos) << text;
    EXPECT_NE(test::read_text_file(scene_.folder / "saved/env.kul").find("tunnel_light_ambient[0]: (255, 51, 0)"),
              std::string::npos);

    // Read back (once the originals have given their names up) they hold
    // what they held.
    const vec3_t colour = dawn->ambient[0];
    // dawn and env belong to this unit and must not be used after the reset, which is why the
    // colour was copied by value first.
    environment_.reset();
    owner_ptr_t<sun_profile_u> again(load_unit_tree<sun_profile_u>("/saved/dawn.kul"));
    ASSERT_NE(again.get(), nullptr);
    // Compared exactly, since 128 written to the file and divided again must give the same float.
    EXPECT_EQ(again->ambient[0].x, colour.x);
    EXPECT_EQ(again->ambient[0].y, colour.y);
    EXPECT_FLOAT_EQ(again->speed_coef[0], 0.5f);
    owner_ptr_t<env_profile_u> env_again(load_unit_tree<env_profile_u>("/saved/env.kul"));
    ASSERT_NE(env_again.get(), nullptr);
    EXPECT_FLOAT_EQ(env_again->tunnel_light_ambient[0].y, 0.2f);
    EXPECT_EQ(env_again->tunnel_light_direction[0].y, -1.0f);
}

// Each defined hour draws its profile's sky texture from the seeded
// generator; a profile over several hours keeps the last draw.
TEST_F(core_environment, sky_textures_come_from_the_seeded_generator)
{
    // The second profile takes hour 10 and has no textures, which shows what an hour without a
    // choice does to the sequence of draws.
    put_units("/def/nice_weather.kul",
              profile("all", 0, 23,
                      " skybox_texture[]: \"/sky/a.tobj\"\n skybox_texture[]: \"/sky/b.tobj\"\n"
                      " skybox_texture[]: \"/sky/c.tobj\"\n") +
                  profile("none", 10, 10));
    for (const char* name : {"/sky/a.tobj", "/sky/b.tobj", "/sky/c.tobj"})
        put_texture_object(name);
    environment_->load_environment_data();
    ASSERT_EQ(environment_->fine_profiles.count(), 2u);
    // A separate generator with the seed from set-up replays the words the load consumed.
    mt_random_t expected;
    mt_random_t::seed(expected, 5489u);
    uint32_t last = 0;
    for (uint32_t hour = 0; hour < 24; ++hour) {
        // A word is taken for hour 10 too, although its profile has nothing to choose from.
        // Skipping it would shift the later draws by one.
        const uint32_t word = mt_random_t::next(expected);
        if (hour != 10)
            last = uint32_t((uint64_t(word) * 3) >> 32);
    }
    EXPECT_EQ(environment_->fine_profiles.at(0)->skybox_index, last);
    EXPECT_EQ(environment_->fine_profiles.at(1)->skybox_index, 0u);
}

// The sun models load when present (the halo and the glow only then); the
// sky is two objects of its model.
TEST_F(core_environment, sun_and_sky_models)
{
    // One description serves both models. Its two variants are what lets the sky's two objects
    // show different parts of the same model.
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"background", "foreground"};
    desc.parts = {{}};
    desc.material_paths = {{"/model/test/cube.mat"}};
    model_geom_source_t geom;
    geom.radius = 2;
    geom.parts = {{"sky", 0, 1, 0, 0}};
    geom.pieces = {test::quad_piece(0)};
    ASSERT_TRUE(scene_.put_model("skybox/skybox", desc, geom));
    ASSERT_TRUE(scene_.put_model("skybox/sun", desc, geom));
    // Two frames of 0.5 s add up to the length of 1 s. The animation is stored for the skybox
    // only.
    model_anim_source_t turn;
    turn.length = 1.0f;
    turn.durations = {0.5f, 0.5f};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_anim(turn, bytes, error)) << error;
    scene_.put("/model/skybox/skybox.zma", bytes);
    environment_->load();
    EXPECT_NE(environment_->sun.get(), nullptr);
    // No halo or glow model was put in the scene, so both stay null while the sun itself loads.
    EXPECT_EQ(environment_->sun_halo.get(), nullptr);
    EXPECT_EQ(environment_->sun_overbright.get(), nullptr);
    ASSERT_NE(environment_->sky_background.get(), nullptr);
    ASSERT_NE(environment_->sky_foreground.get(), nullptr);
    EXPECT_EQ(test::model_token_text(environment_->sky_background->variant), "background");
    EXPECT_EQ(test::model_token_text(environment_->sky_foreground->variant), "foreground");
    for (model_object_u* sky : {environment_->sky_background.get(), environment_->sky_foreground.get()}) {
        // Each sky object has its own slot for the animation, and it must be running after the
        // load, with no further call to start it.
        ASSERT_EQ(sky->anim_slots.count(), 1u);
        EXPECT_TRUE(sky->anim_slots[0].in_use);
        EXPECT_EQ(sky->get_animation_flags(0) & anim_paused, 0u);
    }
}

}  // namespace
}  // namespace zarel
