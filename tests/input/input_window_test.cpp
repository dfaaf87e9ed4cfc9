// The input manager with the game window: the cursor, the mouse capture that
// follows activation, and the window's messages as the legacy source.
#include <SDL.h>

#include <gtest/gtest.h>

#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "platform/native_window.h"
#include "support/input_test_support.h"
#include "support/sdl_events.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

class input_window_test : public test::input_fixture {
protected:
    void SetUp() override
    {
        input_fixture::SetUp();
        set_cvar("i_device", "os");
        ASSERT_TRUE(create_application_window(nullptr, "Trovik"));
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, 800, 600, false);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override
    {
        destroy_all_windows();
        input_fixture::TearDown();
    }

    // The window takes the foreground: the activation switches input on.
    void activate()
    {
        activate_render_window();
        pump_messages();
        input_clear_events();
    }

    void push_key(uint32_t type, SDL_Scancode scan_code)
    {
        test::push_sdl_key(platform_window_id(window_->handle), type == SDL_KEYDOWN, scan_code);
    }

    test::scoped_env_t driver_{"SDL_VIDEODRIVER", "offscreen"};
    oswindow_t* window_ = nullptr;
};

TEST_F(input_window_test, the_cursor_stays_in_the_window_and_its_rows_span_minus_one_to_one)
{
    input_select_device();
    float x = 0.0f;
    float y = 0.0f;
    input_cursor_position(x, y);
    EXPECT_FLOAT_EQ(x, 400.0f);
    EXPECT_FLOAT_EQ(y, 300.0f);

    struct case_t {
        float dx, dy;
        float x, y;
        float cursor_x, cursor_y;
    } cases[] = {
        {-1000.0f, -1000.0f, 0.0f, 0.0f, -1.0f, 1.0f},
        {2000.0f, 2000.0f, 800.0f, 600.0f, 1.0f, -1.0f},
        {-200.0f, -150.0f, 600.0f, 450.0f, 0.5f, -0.5f},
    };
    for (const case_t& c : cases) {
        frame({test::motion_event(c.dx, c.dy)});
        input_cursor_position(x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(test::trigger_named("cursorx").value, c.cursor_x);
        EXPECT_FLOAT_EQ(test::trigger_named("cursory").value, c.cursor_y);
    }
}

TEST_F(input_window_test, a_capture_wanted_while_input_is_off_waits_for_the_activation)
{
    input_set_active(false);
    input_select_device();
    EXPECT_TRUE(input_window_state().relative_mouse);
    EXPECT_EQ(window_->capture_count, 0);

    activate();
    EXPECT_TRUE(input_window_state().window_input_enabled);
    EXPECT_EQ(window_->capture_count, 1);
    // The activation update runs on every focus message: one capture only.
    input_set_active(true);
    EXPECT_EQ(window_->capture_count, 1);

    input_suspend();
    EXPECT_EQ(window_->capture_count, 0);
    EXPECT_FALSE(input_window_state().relative_mouse);
    input_resume();
    EXPECT_EQ(window_->capture_count, 1);
    EXPECT_TRUE(input_window_state().relative_mouse);
    EXPECT_TRUE(input_window_state().window_input_enabled);

    input_set_active(false);
    EXPECT_EQ(window_->capture_count, 0);
}

// The window's key messages number num lock 197 and pause 69, as the
// trigger table does.
TEST_F(input_window_test, the_window_messages_drive_the_triggers_with_legacy_input)
{
    activate();
    input_select_device();
    ASSERT_TRUE(input_window_state().window_events_wanted);
    run("bind_imp pause cancel");
    run("bind_cmd numlock \"probe numlock\"");

    push_key(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    pump_messages();
    input_update();
    EXPECT_TRUE(test::trigger_named("numlock").down);
    EXPECT_TRUE(test::trigger_named("pause").down);
    EXPECT_TRUE(test::impulse_named("cancel").pressed);
    EXPECT_EQ(probe_lines(), std::vector<std::string>{"numlock"});

    push_key(SDL_KEYUP, SDL_SCANCODE_NUMLOCKCLEAR);
    pump_messages();
    input_update();
    EXPECT_FALSE(test::trigger_named("numlock").down);
    EXPECT_TRUE(test::trigger_named("pause").down);
}

}  // namespace
}  // namespace zarel
