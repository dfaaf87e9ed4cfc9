// The console window's handler: the version line and the mini console when
// it is attached, the focus on its input line when shown, typed lines to the
// game's queue, the log scrolled while a page key is held, and the
// mini console's frame-rate line.
#include "ui/console_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/message_history.h"
#include "ui/input_line.h"
#include "ui/log_view.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(consolehdl_u, "ui::consolehdl")

namespace {

constinit cvar_t g_console = make_cvar("g_console", "0", CVAR_INT, 1, 0);
constinit cvar_t g_minicon = make_cvar("g_minicon", "0", CVAR_INT, 1, 0);

console_record_t* the_console_record = nullptr;
// Set while a mini console loads: a script that gives the mini console this
// handler too would otherwise load mini consoles without end.
bool loading_mini_console = false;

constexpr uint16_t key_page_up = 201;
constexpr uint16_t key_page_down = 209;
// Modifier bits of a key record: the two shift keys, the two control keys.
constexpr uint8_t shift_bits = 0x3;
constexpr uint8_t control_bits = 0x30;

bool console_variable_set(const char* name)
{
    const cvar_t* variable = find_cvar(name);
    return variable && cvar_get_int(variable) != 0;
}

logview_u* console_log_view(const window_u* window)
{
    return window ? dynamic_cast<logview_u*>(window->find_view_by_id(console_log_view_id, true)) : nullptr;
}

text_u* console_text(const window_u* window, uint32_t id)
{
    return window ? dynamic_cast<text_u*>(window->find_view_by_id(id, true)) : nullptr;
}

}  // namespace

console_record_t* console_record() { return the_console_record; }

void set_console_record(console_record_t* record) { the_console_record = record; }

void consolehdl_u::destroy_attributes()
{
    fps_text_.reset();
    tc_text_.reset();
    dc_text_.reset();
    mini_console_.reset();
    destroy_unit_table(&descriptor, this);
    handler_u::destroy_attributes();
}

unit_base_t* consolehdl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void consolehdl_u::attached()
{
    window_u* window = window_link.get();
    if (text_u* version = console_text(window, console_version_id)) {
        const console_record_t* record = console_record();
        char line[256];
        std::snprintf(line, sizeof line, console_version_format, record ? record->version.c_str() : "",
                      record ? record->revision.c_str() : "");
        version->set_text(line);
        version->refresh(4);
    }

    fps_text_.reset();
    tc_text_.reset();
    dc_text_.reset();
    mini_console_.reset();
    if (loading_mini_console) {
        log_error("[ui] '%s' gives the mini console a console handler; it gets no mini console of its own.",
                  minicon_script_path);
        return;
    }
    loading_mini_console = true;
    mini_console_.move_assign(load_ui_script("minicon", "system_03", minicon_show_flags, minicon_script_path));
    loading_mini_console = false;
    window_u* mini = mini_console_.get();
    fps_text_.assign(console_text(mini, minicon_fps_id));
    tc_text_.assign(console_text(mini, minicon_tc_id));
    dc_text_.assign(console_text(mini, minicon_dc_id));
    show_mini_console_if_wanted();
}

void consolehdl_u::show_mini_console_if_wanted()
{
    window_u* mini = mini_console_.get();
    if (mini && console_variable_set("g_minicon") && !window_shown(mini))
        show_window(mini, 0);
}

void consolehdl_u::shown()
{
    window_u* window = window_link.get();
    if (logview_u* log = console_log_view(window))
        log->offset = 0;
    if (window_u* mini = mini_console_.get(); mini && window_shown(mini))
        hide_window(mini);
    view_u* line = window ? window->find_view_by_id(console_input_line_id, true) : nullptr;
    if (!line)
        return;
    if (window_manager_t* manager = get_window_manager())
        manager->set_focus(window);
    if (!line->selected) {
        line->selected = true;
        line->on_hover_changed(false);
    }
}

// A page key let go while the console was hidden never reaches it: the
// scrolling would run on when the console shows again.
void consolehdl_u::hidden()
{
    scrolling_ = false;
    step_pending_ = false;
    show_mini_console_if_wanted();
}

bool consolehdl_u::on_event(view_u* sender, int32_t code, const void* parameter)
{
    window_u* window = window_link.get();
    if (code == UI_MSG_CLICKED && sender && sender->id == console_input_line_id) {
        if (const auto* line = dynamic_cast<const inputline_u*>(sender)) {
            const console_record_t* record = console_record();
            post_command(record ? record->command_queue_id : command_queue_game, line->get_text().c_str());
        }
        return true;
    }
    if (!window || sender != window || (code != UI_MSG_KEY_DOWN && code != UI_MSG_KEY_UP) || !parameter)
        return false;
    const auto& key = *static_cast<const ui_key_message_t*>(parameter);
    if (key.key != key_page_up && key.key != key_page_down)
        return false;
    if (code == UI_MSG_KEY_UP) {
        scrolling_ = false;
        return true;
    }
    scrolling_ = true;
    step_pending_ = true;
    repeat_timer_ = 0.0f;
    if (key.modifiers & control_bits) {
        const message_history_t* history = current_message_history();
        scroll_step_ = history ? int32_t(history->count()) : 0;
    } else {
        scroll_step_ = (key.modifiers & shift_bits) ? 5 : 2;
    }
    if (key.key == key_page_down)
        scroll_step_ = -scroll_step_;
    return true;
}

// The first step comes at the first update after the key went down, then one
// every console_scroll_repeat seconds; the log view keeps its offset within
// the messages there are. A key pressed and let go before that update (a tap
// in a slow frame: both arrive in one input step) still gets its one step.
void consolehdl_u::update()
{
    repeat_timer_ -= float(clamped_frame_time());
    if (!(scrolling_ || step_pending_) || repeat_timer_ > 0.0f)
        return;
    step_pending_ = false;
    // The log view holds the offset to its messages only while it lays out;
    // a step of the whole history must not run the count past its range.
    if (logview_u* log = console_log_view(window_link.get()))
        log->offset = int32_t(std::clamp<int64_t>(int64_t(log->offset) + scroll_step_, 0, INT32_MAX));
    repeat_timer_ = console_scroll_repeat;
}

void consolehdl_u::update_fps_line(float frame_time, int32_t tc, uint32_t dc)
{
    char fps[64] = "";
    char triangles[32] = "";
    char draws[32] = "";
    const cvar_t* g_fps = find_cvar("g_fps");
    if (g_fps && cvar_get_int(g_fps) > 0) {
        // A frame that took no time (or a broken clock) has no rate to show.
        const float rate = frame_time > 0.0f && std::isfinite(frame_time) ? 1.0f / frame_time : 0.0f;
        std::snprintf(fps, sizeof fps, "fps: %-5.1f", double(rate));
        std::snprintf(triangles, sizeof triangles, "tc:%d", tc);
        std::snprintf(draws, sizeof draws, "dc:%u", dc);
    }
    if (text_u* text = fps_text_.get())
        text->set_text(fps);
    if (text_u* text = tc_text_.get())
        text->set_text(triangles);
    if (text_u* text = dc_text_.get())
        text->set_text(draws);
}

bool ui_open_console(console_record_t& record)
{
    if (!console_variable_set("g_console"))
        return true;
    record.window.reset();
    record.window.move_assign(load_ui_script("console", "system_02", console_show_flags, console_script_path));
    return true;
}

void ui_register_console(int32_t phase)
{
    for (cvar_t* variable : {&g_console, &g_minicon}) {
        if (phase == 1)
            cvar_register(variable, false);
        else if (phase == 2)
            cvar_unregister(variable);
    }
    module_register_unit_types(registration_step_t{phase}, &consolehdl_u::descriptor);
}

}  // namespace zarel::ui
