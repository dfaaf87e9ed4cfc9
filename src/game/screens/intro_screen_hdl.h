// The intro: screens that fade in, stay and fade out one after the other
// before the main menu, read from "/def/intro_data.kul". Each screen is a
// mark-up text put into one text view of the intro window; the fade rewrites
// the text with the alpha wherever it holds "$ALPHA$". A skippable screen is
// cut short by ESC.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/ui_handler.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class menu_ctrl_u;

// One screen of the intro, its times in seconds.
class intro_screen_item_u : public unit_t {
    ZL_UNIT_CLASS(intro_screen_item_u, unit_t)

    // A time that is no number or below 0 takes its default, logged.
    bool on_loaded() override;

    string_dyn_t zml;
    // Read and kept; the intro plays no sound of its own.
    string_dyn_t sound;
    static constexpr float default_fade_time = 3.5f;
    static constexpr float default_show_time = 5.0f;

    float fade_in_time = default_fade_time;
    float show_time = default_show_time;
    float fade_out_time = default_fade_time;
    bool skippable = true;
};

class intro_screen_data_u : public unit_t {
    ZL_UNIT_CLASS(intro_screen_data_u, unit_t)

    owner_array_t<intro_screen_item_u> item;
    // The text view of the intro window that shows the screens.
    uint32_t text_id = 0;
};

class intro_screen_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(intro_screen_hdl_u, ui::handler_u)

    static constexpr const char* data_path = "/def/intro_data.kul";

    enum state_t : int32_t {
        fading_in = 0,
        fading_out = 1,
        showing = 2,
        finishing = 3,
        done = 4,
        not_started = 5,
    };

    // Replaces the sequence; true when a live one was read.
    bool load_data();
    // Shows the window with the first screen; false (nothing done) without
    // screens or once the intro is over.
    bool start();
    // Plays the sequence on the intro's own clock, not the frame clock.
    void update() override;

    // The screen being played; null between sequences.
    intro_screen_item_u* current_item() const;
    // The view the screens are shown in; null when the data names none.
    ui::view_u* text_view() const;
    // Puts the alpha (0..1) into the screen's text as two hexadecimal digits.
    void set_alpha(float alpha);

    owner_ptr_t<intro_screen_data_u> data;
    float time = 0.0f;
    int32_t state = not_started;
    int32_t item_index = -1;
    bool show_pending = true;
    std::string text_template;
    uint64_t last_time_us = 0;
    bool skip_latch = false;
    // The controller the reports go to, set by the menu that loads the
    // intro; none once that menu is gone.
    link_ptr_t<menu_ctrl_u> menu;
    // Tests put a listener of their own here, and a clock (microseconds)
    // for every intro; null is the timer's.
    std::function<void(int32_t)> listener;
    static uint64_t (*clock_us)();

private:
    bool advance();
    void skip_check(const intro_screen_item_u& screen);
    void report(int32_t event);
    uint64_t now_us() const;
};

}  // namespace zarel
