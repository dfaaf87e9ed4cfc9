// The developer console: a window with the log, an input line with history
// and completion and the version text, and a small always-on-top window (the
// mini console) with the frame-rate line and two render counters, shown while
// the console is hidden and "g_minicon" asks for it. One handler class drives
// both. "g_console" opens the console window at the start.
#pragma once

#include <cstdint>
#include <string>

#include "system/console.h"
#include "ui/ui_handler.h"
#include "zlcore/units/unit_class.h"

namespace zarel::ui {

class text_u;

constexpr const char* console_script_path = "/system/console/console.kul";
constexpr const char* minicon_script_path = "/system/console/minicon.kul";
constexpr const char* console_version_format = "<align hstyle=right>ver. %s (%s)</align>";
// Show flags: the console is modal and topmost; the mini console takes no
// focus, stays on top and locks no input.
constexpr uint32_t console_show_flags = 0x9;
constexpr uint32_t minicon_show_flags = 0x2C;
// Seconds between two scroll steps while a page key is held.
constexpr float console_scroll_repeat = 0.05f;

// The views the handler looks for.
constexpr uint32_t console_input_line_id = 1;
constexpr uint32_t console_log_view_id = 2;
constexpr uint32_t console_version_id = 99;
constexpr uint32_t minicon_fps_id = 1000;
constexpr uint32_t minicon_tc_id = 1001;
constexpr uint32_t minicon_dc_id = 1002;

// What the game keeps of its console: the window (owned), the texts its
// version line shows, and the queue the typed lines go to.
struct console_record_t {
    owner_ptr_t<window_u> window;
    std::string version;
    std::string revision;
    int32_t command_queue_id = command_queue_game;
};

// The game's record while it lives, else null: the handler reads it, also
// while the console window is loaded, so the game sets it first.
console_record_t* console_record();
void set_console_record(console_record_t* record);

class consolehdl_u : public handler_u {
    ZL_UNIT_CLASS_CUSTOM(consolehdl_u, handler_u)
    // The mini console goes with its handler.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void update() override;
    bool on_event(view_u* sender, int32_t code, const void* parameter) override;
    void attached() override;
    void shown() override;
    void hidden() override;

    // The mini console's three texts: empty while "g_fps" is 0 or below.
    void update_fps_line(float frame_time, int32_t tc, uint32_t dc);

    window_u* mini_console() const { return mini_console_.get(); }
    bool scrolling() const { return scrolling_; }
    int32_t scroll_step() const { return scroll_step_; }

private:
    void show_mini_console_if_wanted();

    float repeat_timer_ = 0.0f;
    int32_t scroll_step_ = 0;
    bool scrolling_ = false;
    // The first step of a press not taken yet.
    bool step_pending_ = false;
    owner_ptr_t<window_u> mini_console_;
    link_ptr_t<text_u> fps_text_;
    link_ptr_t<text_u> tc_text_;
    link_ptr_t<text_u> dc_text_;
};

// With "g_console" set, loads the console window into the record (an older
// one is destroyed); otherwise leaves it. True either way.
bool ui_open_console(console_record_t& record);

// Phase 1 registers "g_console" and "g_minicon", 2 unregisters them, other
// values leave them alone; the handler's class with them.
void ui_register_console(int32_t phase);

}  // namespace zarel::ui
