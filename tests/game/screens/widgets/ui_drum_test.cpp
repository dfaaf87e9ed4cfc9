// Odometer drums: the turn the HUD writes picks the window onto the drum
// picture, held inside the picture; a turn that is no usable number shows
// the first digit and is reported once.
#include "game/screens/widgets/ui_drum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

std::string markup(double top, double bottom)
{
    char text[160];
    std::snprintf(text, sizeof text, "<img src=/d.mat top=%.6f bottom=%.6f xscale=stretch yscale=stretch>", top, bottom);
    return text;
}

class drum : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(acquire_default_unit_system()); }
    void TearDown() override
    {
        drum_.reset();
        run_deferred_unit_destruction();
        release_default_unit_system();
    }
    ui_drum_u* make()
    {
        drum_.move_assign(create_default_unit<ui_drum_u>());
        drum_->material.assign_cstr("/d.mat");
        drum_->id = 1003;
        return drum_.get();
    }
    owner_ptr_t<ui_drum_u> drum_;
};

TEST_F(drum, the_turn_centres_the_window_and_bad_turns_show_the_first_digit)
{
    const double cell = 15.0 / 512.0;
    const double half = cell / 2.0;
    struct turn_case_t {
        const char* turn;
        double middle;
    };
    // Digit d stands at (d + 1) cells; 9 rolling on reaches the repeated 0
    // at 11 cells. A window past either end of the picture is held inside.
    const turn_case_t cases[] = {
        {"0.029297", 0.029297}, {"0.058594", 0.058594}, {"0.307617", 0.307617}, {"0.322266", 0.322266},
        {"0.000000", half},     {"1.000000", 1.0 - half}, {"nan", cell},     {"inf", cell},
        {"-0.5", cell},         {"2", cell},              {"0.1x", cell},    {"", cell},
    };
    for (const turn_case_t& c : cases) {
        ui_drum_u* d = make();
        d->set_text(c.turn);
        EXPECT_EQ(std::string(d->text.c_str()), markup(c.middle - half, c.middle + half)) << c.turn;
    }
}

TEST_F(drum, a_bad_turn_is_reported_once_a_drum)
{
    ui_drum_u* d = make();
    test::recording_handler_t log;
    d->set_text("nan");
    d->set_text("abc");
    d->set_text("0.058594");
    size_t reports = 0;
    for (const std::string& line : log.above_info())
        reports += line.find("[ui_drum] drum 1003") == 0 ? 1 : 0;
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(std::string(d->text.c_str()), markup(0.058594 - 7.5 / 512.0, 0.058594 + 7.5 / 512.0));
}

}  // namespace
}  // namespace zarel
