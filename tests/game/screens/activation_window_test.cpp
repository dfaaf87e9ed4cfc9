// The service and job offer windows over their sample scripts: the close
// button and ESC hide them and give the paused drive back.
#include "game/screens/activation_hdl.h"

#include <gtest/gtest.h>

#include "support/menu_screens_fixture.h"

namespace zarel {
namespace {

constexpr uint16_t activation_window_test_esc = 1;

class activation_window_test : public test::menu_screens_fixture {
protected:
    activation_window_test() : menu_screens_fixture({&activation_hdl_u::descriptor}) {}
};

TEST_F(activation_window_test, close_and_esc_hide_the_window_and_resume_the_drive)
{
    for (const char* path : {"/ui/service.kul", "/ui/job_offer.kul"}) {
        for (const bool by_key : {false, true}) {
            activation_hdl_u* window = load_screen<activation_hdl_u>(path, "activation", "service", 0);
            ASSERT_NE(window, nullptr) << path;
            // As the HUD opens it: the drive paused by one.
            for (int32_t& counter : game_->pause_counts)
                counter = 1;
            ui::show_window(screen_.get(), 0);
            frames(*window, 0.5f);
            if (by_key)
                EXPECT_TRUE(key(screen_.get(), activation_window_test_esc));
            else
                EXPECT_TRUE(click(screen_.get(), activation_hdl_u::close_button));
            frames(*window, 0.5f);
            EXPECT_FALSE(ui::window_shown(screen_.get())) << path << by_key;
            for (const int32_t counter : game_->pause_counts)
                EXPECT_EQ(counter, 0) << path << by_key;
        }
    }
}

}  // namespace
}  // namespace zarel
