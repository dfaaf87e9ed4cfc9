// The preview drive as a player has it, with the program started as
// `trovik -preview sample` starts it and its main loop stepped here: a drive
// the data refuses says so and stops before the map, the drive is heard
// through the sound output, and the pointer the drive captures is let go
// while the window is without the focus.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "platform/dsound.h"
#include "platform/native_window.h"
#include "sound/ds8_device.h"
#include "sound/sound_system.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "system/application.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ufs/zip_writer.h"

namespace zarel {
namespace {

class preview_drive_player : public testing::Test {
protected:
    void SetUp() override
    {
        set_application_callbacks(game_init_callback, game_shutdown_callback);
        set_engine_services(game_engine_services());
    }
    void TearDown() override { stop(); }

    game_proc_t* start(std::initializer_list<const char*> options)
    {
        words_ = {TROVIK_EXE};
        words_.insert(words_.end(), options.begin(), options.end());
        application_start(uint32_t(words_.size()), words_.data());
        started_ = true;
        return static_cast<game_proc_t*>(find_process("game"));
    }

    void stop()
    {
        if (!started_)
            return;
        if (find_process("game"))
            post_command(command_queue_game, "quit");
        step_until([] { return false; }, 200);
        application_stop();
        started_ = false;
    }

    template <typename condition_t>
    static bool step_until(condition_t done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            if (scheduler_tick() == 0)
                return false;
        }
        return done();
    }

    static game_ctrl_u* drive(game_proc_t* game)
    {
        core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
        return controller ? dynamic_cast<game_ctrl_u*>(controller) : nullptr;
    }

    static void game_seconds(const game_proc_t& game, float seconds)
    {
        for (float passed = 0.0f; passed < seconds; passed += float(game.frame_time) * game.time_scale)
            if (scheduler_tick() == 0)
                return;
    }

    // A mod package in the player's mod folder with one file.
    void put_mod(const char* path, const char* text)
    {
        std::filesystem::create_directories(home_ / "Documents/Trovik/mod");
        zip_writer_t mod;
        mod.add_file(path, text);
        ASSERT_TRUE(mod.write((home_ / "Documents/Trovik/mod/broken.vkp").c_str()));
    }

    // The loaded drive through its warm-up, the camera behind the truck.
    game_ctrl_u* warmed_up_drive(game_proc_t* game)
    {
        if (!game || !step_until([&] { return drive(game) != nullptr; }, 20))
            return nullptr;
        game->time_scale = 8.0f;
        if (!step_until([&] { return !drive(game)->warming; }, 20000))
            return nullptr;
        game->time_scale = 1.0f;
        return drive(game);
    }

    std::vector<const char*> words_;
    bool started_ = false;
    test::temp_folder_t home_;
    test::scoped_env_t home_env_{"HOME", home_.path().c_str()};
    test::scoped_env_t config_env_{"XDG_CONFIG_HOME", nullptr};
    test::scoped_env_t driver_{"SDL_VIDEODRIVER", "offscreen"};
};

// The reader names what is wrong with the mod's game state; one more line
// says that the drive was refused, and the map is not even opened.
TEST_F(preview_drive_player, a_broken_game_state_refuses_the_drive_before_the_map)
{
    put_mod("def/initial_save/preview/game_state.kul", "KulNunit\n{\ngame_state : .state {\n\tgame_time: 660\n");
    test::recording_handler_t log;
    game_proc_t* game = start({"-preview", "sample"});
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(step_until([&] { return log.has_prefix("The drive was refused: "); }, 10));
    EXPECT_TRUE(log.has(
        "The drive was refused: its game state \"/def/initial_save/preview/game_state.kul\" could not be read.",
        LOG_ERROR));
    step_until([] { return false; }, 3);
    EXPECT_FALSE(log.has_prefix("Map '"));
    EXPECT_EQ(game->active_controller.get(), nullptr);
    EXPECT_EQ(game->game_mode, 0);
    // The reader's error comes first, then the refusal.
    size_t errors = 0;
    for (const auto& [text, level] : log.messages)
        errors += level == LOG_ERROR;
    EXPECT_GE(errors, 2u);
}

// Root mean square and zero crossings a second of a channel of interleaved
// stereo floats.
struct heard_t {
    double level = 0.0;
    double crossings = 0.0;
};

heard_t listen(dsound::sound_t* output, uint32_t frames)
{
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_TRUE(dsound::platform_dsound_render(output, out.data(), frames));
    heard_t heard;
    double sum = 0.0;
    uint32_t crossings = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const float left = out[size_t(i) * 2];
        sum += double(left) * left;
        if (i > 0 && (left >= 0.0f) != (out[size_t(i - 1) * 2] >= 0.0f))
            ++crossings;
    }
    heard.level = std::sqrt(sum / frames);
    heard.crossings = double(crossings) * 44100.0 / frames;
    return heard;
}

using preview_drive_player_death = preview_drive_player;

// The drive's sound comes out of the mix: silent before the first throttle
// (the engine is off), the engine from it on, louder and higher at full
// throttle than at idle. The game mixes into memory in place of a sound
// card, so the mix is rendered here, a second at a time. The drive runs in a
// child process for the reason the preview drive test gives.
TEST_F(preview_drive_player_death, the_engine_is_heard_from_the_first_throttle_and_follows_the_revs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dsound::platform_dsound_set_default_device(dsound::platform_dsound_memory_device());
            frame_clock_set_fixed_step(0.05);
            game_proc_t* game = start({"-preview", "sample", "-env", "g_actor_cam=1", "g_detail_veg=0"});
            game_ctrl_u* controller = warmed_up_drive(game);
            ASSERT_NE(controller, nullptr);
            auto* device = dynamic_cast<ds8_device_t*>(sound_current_device());
            ASSERT_NE(device, nullptr);
            ASSERT_NE(device->output(), nullptr);
            const uint32_t second = 44100;
            const heard_t before = listen(device->output(), second);

            const uint32_t window = platform_window_id(render_window()->handle);
            physics_vehicle_u& truck = *controller->actor->truck.get();
            test::push_sdl_key(window, true, SDL_SCANCODE_W);
            game_seconds(*game, 1.0f);
            test::push_sdl_key(window, false, SDL_SCANCODE_W);
            game_seconds(*game, 3.0f);
            const float idle_rpm = truck.engine_rpm;
            const heard_t idle = listen(device->output(), second);
            test::push_sdl_key(window, true, SDL_SCANCODE_W);
            game_seconds(*game, 3.0f);
            const float full_rpm = truck.engine_rpm;
            const heard_t full = listen(device->output(), second);
            test::push_sdl_key(window, false, SDL_SCANCODE_W);
            std::printf("[engine heard] before %.4f; idle %.0f rpm: %.4f rms, %.0f crossings/s; "
                        "throttle %.0f rpm: %.4f rms, %.0f crossings/s\n",
                        before.level, idle_rpm, idle.level, idle.crossings, full_rpm, full.level, full.crossings);
            EXPECT_LT(before.level, 1e-4);
            EXPECT_GT(idle.level, 0.01);
            EXPECT_GT(full_rpm, idle_rpm + 300.0f);
            EXPECT_GT(full.level, idle.level * 1.05);
            EXPECT_GT(full.crossings, idle.crossings * 1.05);
            stop();
            frame_clock_set_fixed_step(0.0);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Alt+Tab or a click elsewhere takes the focus: the pointer is let go and
// shown, and it is captured again when the focus comes back.
TEST_F(preview_drive_player_death, the_pointer_is_let_go_while_the_window_is_without_the_focus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            game_proc_t* game = start({"-preview", "sample", "-env", "g_detail_veg=0"});
            ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
            oswindow_t* window = render_window();
            const uint32_t id = platform_window_id(window->handle);
            test::push_sdl_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
            step_until([] { return false; }, 2);
            EXPECT_EQ(window->capture_count, 1);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
            test::push_sdl_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST);
            step_until([] { return false; }, 2);
            EXPECT_EQ(window->capture_count, 0);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
            test::push_sdl_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
            step_until([] { return false; }, 2);
            EXPECT_EQ(window->capture_count, 1);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
            stop();
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarel
