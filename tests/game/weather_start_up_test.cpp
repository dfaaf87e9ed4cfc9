/*
 * Checks that weather_init either completes or leaves nothing behind. The fixture moves the skybox
 * models into a second temporary folder, and the single test copies them back in steps, calling
 * weather_init after each one. A failed call must log the line of the first part still absent and
 * expose no sky layer or sky light. Once the settings file is there too, the same call succeeds,
 * and weather_shutdown must then clear the settings and models again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "support/model_scene.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

// The start-up over the sky and body models our model tool makes: the
// models are taken away and given back one by one in the order the start-up
// reads them, so each is missing when it is first asked for.
class weather_start_up : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        for (const unit_descriptor_t* descriptor : weather_unit_types())
            register_unit_type(scene_.units()->bank(), descriptor);
        create_global_packets();
        // Moves the whole directory, so model/skybox is gone until the test creates it again. A
        // rename can't move a directory across file systems, so both temporary folders must share
        // one.
        std::filesystem::rename(scene_.folder / "model/skybox", aside_ / "skybox");
    }
    void TearDown() override
    {
        // Runs a second time after the test's own shutdown, and is the only one if an ASSERT ends
        // the test early.
        weather_shutdown();
        destroy_global_packets();
    }
    void give_back(const std::string& model)
    {
        for (const char* extension : {".zmd", ".zmg", ".zma"}) {
            const std::string from = aside_ / ("skybox/" + model + extension);
            // A model need not have all three files, and copy_file throws on an absent source. It
            // also throws on an existing target, so a model can be given back only once.
            if (std::filesystem::exists(from))
                std::filesystem::copy_file(from, scene_.folder / ("model/skybox/" + model + extension));
        }
    }

    test::model_scene_t scene_;
    test::temp_folder_t aside_;
    test::recording_handler_t log_;
};

TEST_F(weather_start_up, each_missing_part_stops_it_with_its_line_until_all_are_there)
{
    // copy_file doesn't create parent directories.
    std::filesystem::create_directories(scene_.folder / "model/skybox");
    const struct {
        // Steps build on each other: with "sun" back, skybox and sun load and the halo is the next
        // to fail. Null copies nothing.
        const char* given_back;
        std::string line;
    } steps[] = {
        {nullptr, "[weather] Cannot load skybox ['/model/skybox/skybox.zmd'; look='default'; variant='background'] "
                  "- initialization aborted!"},
        {"skybox", "[weather] Cannot load sun model description: '/model/skybox/sun.zmd'! - initialization aborted!"},
        {"sun", "[weather] Cannot load sun halo model description: '/model/skybox/sun_halo.zmd'! - initialization "
                "aborted!"},
        {"sun_halo", "[weather] Cannot load sun overbright model description: '/model/skybox/sun_overbright.zmd'! - "
                     "initialization aborted!"},
        {"sun_overbright",
         "[weather] Cannot load moon model description: '/model/skybox/moon.zmd'! - initialization aborted!"},
        {"moon", "[weather] Cannot load moon halo model description: '/model/skybox/moon_halo.zmd'! - "
                 "initialization aborted!"},
        {"moon_halo", "[weather] Cannot load moon shine model description: '/model/skybox/moon_shine.zmd'! - "
                      "initialization aborted!"},
        {"moon_shine", "[weather] Can't load global weather settings - initialization aborted!"},
    };
    for (const auto& step : steps) {
        if (step.given_back)
            give_back(step.given_back);
        // Otherwise a line logged by an earlier step could satisfy this one.
        log_.messages.clear();
        EXPECT_FALSE(weather_init()) << step.line;
        EXPECT_TRUE(log_.has(step.line, LOG_ERROR)) << step.line;
        EXPECT_FALSE(weather_started()) << step.line;
        // From the second step on the skybox files are present, so null here shows that a later
        // failure drops the layer too.
        EXPECT_EQ(weather_sky_layer(false), nullptr) << step.line;
        EXPECT_EQ(weather_sky_light(), nullptr) << step.line;
    }

    scene_.folder.put("def/weather/def.kul", "KulNunit {\nweather_def : .def {\n light_fade_duration: 30\n}\n}\n");
    log_.messages.clear();
    ASSERT_TRUE(weather_init());
    EXPECT_TRUE(log_.has("[weather] Weather subsystem inited (defs loaded).", LOG_INFO));
    // A nonzero value, so the 0 expected after shutdown proves a reset.
    EXPECT_EQ(weather_global_settings().light_fade_duration, 30u);
    EXPECT_NE(weather_sky_layer(false), nullptr);
    EXPECT_NE(weather_sky_layer(true), nullptr);
    EXPECT_GT(weather_sky_animation_seconds(), 0.0f);
    for (uint32_t body = 0; body < weather_body_count; ++body)
        EXPECT_NE(weather_body_model(weather_body_t(body)), nullptr) << body;

    // The lightning's white and the weather's own ambient reach the sky.
    weather_set_sky_ambient({1.5f, 1.5f, 1.5f, 1.0f});
    // Components above 1 must arrive unclamped.
    EXPECT_EQ(weather_sky_light()->ambient, (vec4_t{1.5f, 1.5f, 1.5f, 1.0f}));

    weather_shutdown();
    EXPECT_FALSE(weather_started());
    EXPECT_EQ(weather_global_settings().light_fade_duration, 0u);
    EXPECT_EQ(weather_body_model(weather_body_sun), nullptr);
}

}  // namespace
}  // namespace zarel
