// The preview drive heard: the whole program started as `trovik -preview
// sample` starts it, its sound output the OpenAL stand-in's rendering into
// memory, which the test mixes after every frame for that frame's game time.
// The engine starts on the first throttle; at idle it drones low, and with
// the throttle held the revs rise and so do its level and pitch.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/weather.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "platform/dsound.h"
#include "platform/native_window.h"
#include "render/render_device.h"
#include "sound/ds8_device.h"
#include "sound/sound_system.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/sdl_events.h"
#include "system/frame_clock.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

// The stand-in's memory output mixes at ds8's default format: 44,100 frames
// a second, two channels of floats.
constexpr uint32_t mix_rate = 44100;

// What was heard over a stretch of the drive.
struct heard_t {
    float rms = 0.0f;
    // Crossings of zero of the two ears' sum, half of them a second: for a
    // drone of falling harmonics, about its fundamental.
    float pitch_hz = 0.0f;
    float rpm = 0.0f;
};

class preview_drive_heard : public testing::Test {
protected:
    void hear_the_drive();

    // Frames of the program for seconds of game time, the output mixed
    // after each frame for as long as that frame lasted in the game.
    std::vector<float> frames_heard(game_proc_t& game, float seconds)
    {
        std::vector<float> samples;
        for (float passed = 0.0f; passed < seconds;) {
            if (scheduler_tick() == 0)
                break;
            const float frame = float(game.frame_time) * game.time_scale;
            passed += frame;
            const auto* device = dynamic_cast<const ds8_device_t*>(sound_current_device());
            if (!device)
                break;
            const size_t start = samples.size();
            const uint32_t count = uint32_t(std::lround(frame * float(mix_rate)));
            samples.resize(start + size_t(count) * 2);
            EXPECT_TRUE(dsound::platform_dsound_render(device->output(), samples.data() + start, count));
        }
        return samples;
    }

    static heard_t measure(const std::vector<float>& samples, float rpm)
    {
        heard_t heard;
        heard.rpm = rpm;
        const size_t count = samples.size() / 2;
        if (count == 0)
            return heard;
        double sum = 0.0;
        uint32_t crossings = 0;
        float before = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            const float mono = samples[i * 2] + samples[i * 2 + 1];
            sum += double(samples[i * 2]) * samples[i * 2] + double(samples[i * 2 + 1]) * samples[i * 2 + 1];
            if (i > 0 && (before < 0.0f) != (mono < 0.0f))
                ++crossings;
            before = mono;
        }
        heard.rms = float(std::sqrt(sum / double(count * 2)));
        heard.pitch_hz = float(crossings) / 2.0f / (float(count) / float(mix_rate));
        return heard;
    }

    test::game_program_t program_;
};

using preview_drive_heard_death = preview_drive_heard;

// In a child of its own, as the other whole-program drives.
TEST_F(preview_drive_heard_death, the_engine_is_louder_and_higher_with_the_throttle_held_than_at_idle)
{
    test::expect_drive_in_child([this] { hear_the_drive(); });
}

void preview_drive_heard::hear_the_drive()
{
    // The system's own choice of output, as the game finds it, is the memory
    // output here; each frame a 20th of a second of game time.
    dsound::platform_dsound_set_default_device(dsound::platform_dsound_memory_device());
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-preview", "sample", "-env", "g_actor_cam=1", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game_ctrl_u& controller = *drive(game);
    ASSERT_TRUE(controller.actor && controller.actor->truck);
    game->time_scale = 8.0f;
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    game->time_scale = 1.0f;
    // A clear day: the sample flow's rain would be heard over the engine.
    ASSERT_TRUE(controller.weather);
    controller.weather->seed(1);
    weather_set_time(*controller.weather.get(), "sample.clear", 660, 1.0f, 1.0f);
    const auto* device = dynamic_cast<const ds8_device_t*>(sound_current_device());
    ASSERT_NE(device, nullptr) << "the game chose no ds8 output";
    ASSERT_NE(device->output(), nullptr);

    physics_vehicle_u& truck = *controller.actor->truck.get();
    const uint32_t window = platform_window_id(render_window()->handle);
    // Before the first throttle the engine is off, and nothing else of the
    // start area sounds: what is heard after it is the engine.
    const heard_t off = measure(frames_heard(*game, 0.5f), truck.engine_rpm);
    // A tap of the throttle starts the engine (it takes a second and a
    // quarter); then it idles.
    test::push_sdl_key(window, true, SDL_SCANCODE_W);
    frames_heard(*game, 0.2f);
    test::push_sdl_key(window, false, SDL_SCANCODE_W);
    frames_heard(*game, 2.8f);
    const heard_t idle = measure(frames_heard(*game, 1.0f), truck.engine_rpm);
    // The throttle held: the revs climb in the low gears.
    test::push_sdl_key(window, true, SDL_SCANCODE_W);
    frames_heard(*game, 2.0f);
    const heard_t throttle = measure(frames_heard(*game, 1.0f), truck.engine_rpm);
    test::push_sdl_key(window, false, SDL_SCANCODE_W);

    std::printf("[drive heard] engine off: rms %.4f; idle: %.0f rpm, rms %.4f, %.0f Hz; "
                "throttle: %.0f rpm, rms %.4f, %.0f Hz\n",
                off.rms, idle.rpm, idle.rms, idle.pitch_hz, throttle.rpm, throttle.rms, throttle.pitch_hz);
    EXPECT_GT(throttle.rpm, idle.rpm * 1.2f);
    // The engine is in the output at idle (about 0.085 of full scale, 44 Hz,
    // at 575 rpm), and both louder and higher with the revs (0.105, 89 Hz at
    // 2,083 rpm).
    EXPECT_LT(off.rms, 0.001f);
    EXPECT_GT(idle.rms, 0.01f);
    EXPECT_GT(idle.pitch_hz, 20.0f);
    EXPECT_GT(throttle.rms, idle.rms * 1.1f);
    EXPECT_GT(throttle.pitch_hz, idle.pitch_hz * 1.2f);

    program_.stop();
    frame_clock_set_fixed_step(0.0);
    dsound::platform_dsound_set_default_device(nullptr);
}

}  // namespace
}  // namespace zarel
