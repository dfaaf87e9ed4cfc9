// The credits over their sample script: the text held below the portal and
// hidden through the slide-in, then rising at 60 units a second and starting
// over every 13 s; still through the slide-out; from the start again when
// reopened; back and ESC with its key delay.
#include "game/screens/credits_hdl.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/menu_screens_fixture.h"
#include "ui/portal.h"

namespace zarel {
namespace {

constexpr uint16_t credits_test_esc = 1;

class credits_screen_test : public test::menu_screens_fixture {
protected:
    credits_screen_test() : menu_screens_fixture({&credits_hdl_u::descriptor}) {}
    credits_hdl_u* load()
    {
        return load_screen<credits_hdl_u>("/ui/credits.kul", "credits", "credits", ui::UI_SHOW_EVENT_FILTER);
    }
    ui::portal_u* portal() const
    {
        return dynamic_cast<ui::portal_u*>(screen_->find_view_by_id(credits_hdl_u::portal_view, false));
    }
};

// The sample portal is 300 units high: the text starts 330 below it. It
// shows once the 0.35 s slide-in has ended and restarts when it passes 450,
// (450 + 330) / 60 = 13 s later, and again 13 s after that.
TEST_F(credits_screen_test, the_text_rises_after_the_slide_in_and_starts_over_every_13_seconds)
{
    credits_hdl_u* credits = load();
    ASSERT_NE(credits, nullptr);
    ASSERT_NE(portal(), nullptr);
    EXPECT_FLOAT_EQ(credits->start_offset, -330.0f);
    credits->open();
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    const float dt = 0.01f;
    float time = 0.0f;
    float shown_at = -1.0f;
    std::vector<float> restarts;
    float previous = credits->scroll_offset;
    while (time < 27.0f) {
        credits->step(dt);
        time += dt;
        if (shown_at < 0.0f) {
            if (!portal()->visible) {
                EXPECT_FLOAT_EQ(credits->scroll_offset, credits->start_offset) << time;
                continue;
            }
            shown_at = time;
        }
        if (credits->scroll_offset < previous)
            restarts.push_back(time);
        previous = credits->scroll_offset;
        // One screen pixel is one unit here: the portal snaps to it.
        EXPECT_NEAR(portal()->content_offset_y, credits->scroll_offset, 0.5f) << time;
    }
    EXPECT_NEAR(shown_at, 0.35f, 0.02f);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_NEAR(restarts[0] - shown_at, 13.0f, 0.03f);
    EXPECT_NEAR(restarts[1] - restarts[0], 13.0f, 0.03f);
}

// Back is pressed (0.2 s), then the panel slides out (0.35 s) with the text
// standing; reopened, the text waits below the portal again, hidden. ESC
// presses back too, and a second ESC within 0.5 s is not taken.
TEST_F(credits_screen_test, back_and_esc_close_and_reopening_starts_from_the_beginning)
{
    credits_hdl_u* credits = load();
    ASSERT_NE(credits, nullptr);
    for (const bool by_key : {false, true}) {
        credits->open();
        frames(*credits, 2.0f);
        ASSERT_TRUE(portal()->visible);
        const float risen = credits->scroll_offset;
        EXPECT_GT(risen, credits->start_offset + 90.0f);
        if (by_key) {
            EXPECT_TRUE(key(screen_.get(), credits_test_esc));
            frames(*credits, 0.1f);
            EXPECT_FALSE(key(screen_.get(), credits_test_esc));
        } else {
            EXPECT_TRUE(click(screen_.get(), credits_hdl_u::back_button));
            frames(*credits, 0.1f);
        }
        const float pressed = credits->scroll_offset;
        frames(*credits, 0.15f);
        EXPECT_NE(credits->anim_state, 0u) << by_key;
        const float sliding = credits->scroll_offset;
        frames(*credits, 0.2f);
        EXPECT_FLOAT_EQ(credits->scroll_offset, sliding) << by_key;
        EXPECT_GT(pressed, risen) << by_key;
        frames(*credits, 0.2f);
        EXPECT_FALSE(ui::window_shown(screen_.get())) << by_key;

        credits->open();
        EXPECT_FLOAT_EQ(credits->scroll_offset, credits->start_offset) << by_key;
        EXPECT_FALSE(portal()->visible) << by_key;
        EXPECT_NEAR(portal()->content_offset_y, credits->start_offset, 0.5f) << by_key;
        frames(*credits, 0.6f);
        ASSERT_TRUE(ui::window_shown(screen_.get()));
        credits->close();
        frames(*credits, 0.5f);
        credits->key_delay = 0.0f;
    }
}

}  // namespace
}  // namespace zarel
