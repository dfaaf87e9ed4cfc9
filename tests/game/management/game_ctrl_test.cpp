#include "game/management/game_ctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller_fixture.h"
#include "input/input_events.h"
#include "media/radio.h"
#include "sound/sound_system.h"

namespace zarel {
namespace {

// A player that ends when the test says; the test sees when it is gone.
class drive_player_t : public media::media_player_t {
public:
    ~drive_player_t() override { ++released(); }
    bool open_file(const char*, std::string&) override { return true; }
    bool open_url(const char*, std::string&) override { return true; }
    media::media_open_t poll_open(std::string&) override { return media::media_open_t::ready; }
    bool run() override { return running = true; }
    bool pause() override
    {
        running = false;
        return true;
    }
    bool is_running() const override { return running; }
    media::media_completion_t poll_completion() override
    {
        return ended ? media::media_completion_t::ended : media::media_completion_t::none;
    }
    void set_volume(int32_t) override {}
    std::string chain() const override { return "source -> sink"; }
    uint64_t frames_delivered() const override { return 0; }

    static int& released()
    {
        static int count = 0;
        return count;
    }
    bool running = false;
    bool ended = false;
};

std::unique_ptr<media::media_player_t> make_drive_player(dsound::sound_t*, std::chrono::milliseconds)
{
    return std::make_unique<drive_player_t>();
}

class game_ctrl_test : public test::controller_fixture<game_ctrl_u> {
protected:
    void SetUp() override
    {
        sound_register_cvars(1);
        controller_fixture::SetUp();
        drive_player_t::released() = 0;
    }
    void TearDown() override
    {
        input_window_state().render_window_active = true;
        controller_fixture::TearDown();
        sound_register_cvars(2);
    }
    drive_player_t* player() const { return dynamic_cast<drive_player_t*>(controller_->radio->player.get()); }
};

// The drive's frame runs the radio: the next entry when one ends, and a
// player that waits while the game's window is not active.
TEST_F(game_ctrl_test, a_drive_makes_its_radio_and_runs_it_every_frame)
{
    EXPECT_EQ(controller_->prepare_budget_ms, 10.0f);
    radio_u* radio = controller_->radio.get();
    ASSERT_NE(radio, nullptr);
    radio->player_factory = &make_drive_player;
    radio->playlist = {"http://a|A", "http://b|B"};
    radio->play("http://a|A");
    ASSERT_TRUE(player()->running);

    input_window_state().render_window_active = false;
    controller_->update(0.02f);
    EXPECT_FALSE(player()->running);
    EXPECT_TRUE(radio->paused_while_inactive);
    input_window_state().render_window_active = true;
    controller_->update(0.02f);
    EXPECT_TRUE(player()->running);

    player()->ended = true;
    controller_->update(0.02f);
    EXPECT_EQ(radio->current_entry, "http://b|B");
    EXPECT_EQ(drive_player_t::released(), 1);

    // The radio goes with its drive, and what it played with it.
    controller_.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(drive_player_t::released(), 2);
}

}  // namespace
}  // namespace zarel
