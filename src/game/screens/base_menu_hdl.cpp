/*
 * Drives a menu window from one per-frame step(): the slide or zoom of its view, the answer to a
 * yes/no question, the change from one sub-window to the next and the frames of a pressed button.
 * Calls such as close(), ask_confirmation(), open_sub_window() and start_press() mostly record
 * what is wanted and later steps finish it, so a window that is animated out is hidden only when
 * its animation ends. The free helpers write console variables, restart the drive and fill in the
 * rank display.
 */
#include "game/screens/base_menu_hdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/world/job_data.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/msgbox_hdl.h"
#include "input/input_events.h"
#include "platform/desktop_open.h"
#include "sound/sound_system.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "ui/button_common.h"
#include "ui/frame_common.h"
#include "ui/localizer.h"
#include "ui/text_common.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_menu_hdl_u, "base_menu_hdl")

float ease_overshoot(float from, float to, float t)
{
    // Dividing by sin 2 makes t = 1 land on the target. The sine peaks earlier, at t of about
    // 0.785, where the value is some 10% past it: from 0 to 100 it reaches about 110 and comes
    // back.
    static const float sin2 = std::sin(2.0f);
    return from + (to - from) * std::sin(2.0f * t) / sin2;
}

uint32_t press_frame(float press_time)
{
    // Halfway through the press x is 0.5, which gives 4.5 and so frame 4. The frames run from 2 to
    // 6 while x is below 1; press_step() puts the rest frame in place of the 7 that x = 1 would
    // give.
    const float x = press_time * base_menu_hdl_u::press_rate;
    return uint32_t(2.0f + 5.0f * x);
}

ui::view_u* base_menu_hdl_u::find_view(uint32_t id) const
{
    ui::window_u* window = window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    return view && view->is_live() ? view : nullptr;
}

void base_menu_hdl_u::update() { step(float(clamped_frame_time())); }

void base_menu_hdl_u::shown() { input_clear_key_queue(); }

void base_menu_hdl_u::hidden()
{
    // Lets go of the sub-window, so the next open_sub_window() with the same window opens it again
    // instead of returning early.
    sub_window.reset();
    input_clear_key_queue();
}

// Asked when an opening animation ends: only a live, visible window shown topmost keeps the focus
// then, whereas take_focus() yields to any other live, visible window.
bool focus_kept_on_top(const ui::window_manager_t& manager)
{
    const ui::window_u* held = manager.focus_window();
    return held && held->is_live() && held->is_visible() && (held->show_flags & ui::UI_SHOW_TOPMOST);
}

void base_menu_hdl_u::take_focus()
{
    ui::window_u* window = window_link.get();
    ui::window_manager_t* manager = ui::get_window_manager();
    if (!window || !manager)
        return;
    const ui::window_u* held = manager->focus_window();
    if (!held || held == window || !held->is_live() || !held->is_visible())
        manager->set_focus(window);
}

void base_menu_hdl_u::open()
{
    ui::window_u* window = window_link.get();
    if (!window)
        return;
    ui::show_window(window, 0);
    start_animation();
    // Without an animation nothing would focus the window: a page lies below
    // every dialog (shown bottommost), where the manager gives it no focus
    // of its own, so it takes the keys unless a shown window (the console
    // opened during the load) has them.
    if (anim_state == 0)
        take_focus();
}

void base_menu_hdl_u::start_animation()
{
    if (anim_view_id == -1)
        return;
    ui::view_u* view = find_view(uint32_t(anim_view_id));
    if (!view)
        return;
    anim_time = 0.0f;
    anim_speed = slide_speed;
    anim_state = anim_opening;
    const ui::ui_globals_t& screen = ui::ui_globals();
    const float width = float(screen.reference_width);
    const float height = float(screen.reference_height);
    const ui::ui_rect_t at = view->coords();
    switch (anim_type) {
    case anim_from_below:
        // Puts the view's top edge at 0, just under the screen: one with bottom 100 and top 400 is
        // 300 high and moves to bottom -300.
        view->move_to(at.left, -(at.top - at.bottom));
        break;
    case anim_from_above:
        view->move_to(at.left, height);
        break;
    case anim_zoom:
        view->set_coords({width / 2, width / 2, height / 2, height / 2});
        anim_state |= anim_whole_rect;
        anim_speed = zoom_speed;
        break;
    default:
        break;
    }
    // Read back after the move: opening starts from here and closing returns here. home_rect is
    // not touched and must already hold the resting place.
    away_rect = view->coords();
}

void base_menu_hdl_u::close()
{
    if (anim_view_id == -1) {
        if (ui::window_u* window = window_link.get())
            ui::hide_window(window);
        return;
    }
    // Only starts the way out: the window stays visible until animation_step() reaches the end. A
    // second call restarts the movement from home_rect.
    anim_time = 0.0f;
    anim_state = anim_closing;
    anim_speed = slide_speed;
    if (anim_type == anim_zoom) {
        anim_state = anim_closing | anim_whole_rect;
        anim_speed = zoom_speed;
    }
}

void base_menu_hdl_u::step(float dt)
{
    if (key_delay > 0.0f) {
        key_delay -= dt;
        if (key_delay <= 0.0f)
            key_delay = 0.0f;
    }
    // Bit 0 means the box is still up and bit 1 that the answer was yes. A refused question reads
    // as 0 and so is declined on the next step.
    if (confirm_pending && (confirmation_state() & 1) == 0) {
        // Read before the flags are cleared: once confirm_refused is false, confirmation_state()
        // reports the shared message box, which may be showing another question.
        const bool yes = !confirm_refused && (confirmation_state() & 2) != 0;
        // Cleared ahead of the callbacks, so that either of them can ask a further question;
        // ask_confirmation() ignores calls while one is pending.
        confirm_pending = false;
        confirm_refused = false;
        if (yes)
            on_confirmed(confirm_action);
        else
            on_declined(confirm_action);
    }
    if (anim_state != 0)
        animation_step(dt);
    if (next_sub_window)
        sub_window_step();
    if (press_view_id != 0)
        press_step(dt);
}

void base_menu_hdl_u::animation_step(float dt)
{
    ui::view_u* view = anim_view_id == -1 ? nullptr : find_view(uint32_t(anim_view_id));
    anim_time += dt;
    const float t = std::max(0.0f, anim_time * anim_speed);
    const bool opening = (anim_state & anim_opening) != 0;
    const bool whole = (anim_state & anim_whole_rect) != 0;
    const ui::ui_rect_t& from = opening ? away_rect : home_rect;
    const ui::ui_rect_t& to = opening ? home_rect : away_rect;
    // A view gone mid-way ends the animation as if it had run out, so the
    // window is still hidden or focused.
    if (t >= 1.0f || !view) {
        if (view) {
            // The end is set outright, since the last step usually runs past t = 1 and the eased
            // values would miss the target.
            view->move_to(to.left, to.bottom);
            if (whole)
                view->set_coords(to);
        }
        // Cleared before the window calls, so an animation begun from within them is not wiped
        // out.
        anim_state = 0;
        if (ui::window_u* window = window_link.get()) {
            if (!opening)
                ui::hide_window(window);
            else if (ui::window_manager_t* manager = ui::get_window_manager(); manager && !focus_kept_on_top(*manager))
                manager->set_focus(window);
        }
        return;
    }
    const ui::ui_rect_t now{ease_overshoot(from.left, to.left, t), ease_overshoot(from.right, to.right, t),
                            ease_overshoot(from.top, to.top, t), ease_overshoot(from.bottom, to.bottom, t)};
    if (whole)
        view->set_coords(now);
    else
        view->move_to(now.left, now.bottom);
}

void base_menu_hdl_u::sub_window_step()
{
    ui::window_u* current = sub_window.get();
    // The old sub-window may still be on its way out; the next one waits until it is hidden, so
    // that the two do not overlap.
    if (current && current->is_visible())
        return;
    ui::window_u* next = next_sub_window.get();
    if (next)
        if (auto* handler = dynamic_cast<base_menu_hdl_u*>(next->handler()))
            handler->open();
    sub_window.assign(next);
    next_sub_window.reset();
}

void base_menu_hdl_u::press_step(float dt)
{
    auto* button = dynamic_cast<ui::button_common_u*>(find_view(press_view_id));
    if (!button) {
        press_view_id = 0;
        return;
    }
    press_time += dt;
    uint32_t frame = press_frame(press_time);
    if (press_time * press_rate >= 1.0f) {
        // Clearing the id ends the press and, at the bottom, doubles as the sign to activate the
        // button.
        press_view_id = 0;
        frame = press_rest_frame;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u", frame);
    // A new value lays the button's looks out again: only a new frame does.
    if (std::strcmp(button->value.c_str(), text) != 0 || std::strcmp(button->value2.c_str(), text) != 0)
        button->set_value(text, text);
    // Activated after the last frame is written: the click it sends may
    // start another press of the same button.
    if (press_view_id == 0)
        button->activate();
}

void base_menu_hdl_u::start_press(uint32_t view_id)
{
    press_view_id = view_id;
    press_time = 0.0f;
    play_click_sound();
}

int32_t base_menu_hdl_u::confirmation_state() const
{
    return confirm_refused ? 0 : message_box_state();
}

void base_menu_hdl_u::ask_confirmation(const char* text, int32_t action)
{
    // One question at a time: a further one is dropped without an answer, so callbacks come only
    // for the action recorded here.
    if (confirm_pending)
        return;
    confirm_action = action;
    confirm_pending = true;
    game_proc_t* game = game_process();
    confirm_refused = !game || !game->show_message_box(msgbox_hdl_u::kind_yes_no, "@@ui_confirmation@@", text,
                                                       msgbox_hdl_u::result_third, -1);
    // Another box on screen holds another question's answer: this one is
    // declined, so the screen lets go of what it asked about.
    if (confirm_refused)
        log_info("[menu] The message box is busy; the question '%s' counts as declined.", text ? text : "");
}

// The new window is not opened here: the old one closes first, and sub_window_step() opens the
// next once it is out of sight. Null closes the current one and cancels a waiting one.
void base_menu_hdl_u::open_sub_window(ui::window_u* window)
{
    if (window == sub_window.get())
        return;
    if (ui::window_u* current = sub_window.get())
        if (auto* handler = dynamic_cast<base_menu_hdl_u*>(current->handler()))
            handler->close();
    if (!window)
        next_sub_window.reset();
    else
        next_sub_window.assign(window);
}

void play_click_sound()
{
    sound_u* click = sound_play_owned("/sound/ui/click.ogg", 0, 20);
    if (!click)
        return;
    sound_update();
}

bool open_with_shell(const char* target)
{
    oswindow_t* main_window = find_oswindow(OSWINDOW_MAIN);
    std::string error;
    if (desktop_open_url(main_window ? main_window->handle : nullptr, target, error))
        return true;
    log_error("Cannot open '%s': %s.", target ? target : "", error.c_str());
    return false;
}

void set_cvar_flag(const char* name, bool on)
{
    cvar_t* variable = find_cvar(name);
    if (!variable)
        return;
    const int32_t now = cvar_get_int(variable);
    if (on && now != 1)
        cvar_set_value(variable, "1");
    else if (!on && now != 0)
        cvar_set_value(variable, "0");
}

void set_cvar_percent(const char* name, float percent)
{
    cvar_t* variable = find_cvar(name);
    if (!variable)
        return;
    char text[128];
    // The format writes 35 percent as 0.35 and 100 as 1, without trailing zeros.
    std::snprintf(text, sizeof text, "%g", double(percent * 0.01f));
    cvar_set_value(variable, text);
    sound_refresh_all();
}

bool is_safe_preview_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.' || c == '/';
        if (!plain)
            return false;
    }
    return true;
}

game_ctrl_u* running_drive()
{
    const game_proc_t* game = game_process();
    return game ? dynamic_cast<game_ctrl_u*>(game->active_controller.get()) : nullptr;
}

void restart_drive()
{
    game_proc_t* game = game_process();
    if (!game)
        return;
    const game_ctrl_u* controller = running_drive();
    const game_state_u* state = controller ? controller->game_state.get() : nullptr;
    // The time driven so far is added to the location's progress before the fresh state is stored;
    // a drive without a state adds 0.
    if (job_manager_u* jobs = game->job_manager.get())
        if (location_progress_u* progress = jobs->get_location_progress(jobs->location.c_str()))
            progress->time_spent += state ? state->real_time_duration : 0;
    owner_ptr_t<game_state_u> fresh;
    fresh.move_assign(create_default_unit<game_state_u>());
    save_profile_unit_tree<game_state_u>(&game->profile_manager, fresh.get());
    if (game->game_mode != GAME_MODE_preview) {
        post_command(command_queue_immediate, "game");
        return;
    }
    // The name becomes part of a console line: blanks, ';' or quotes in it
    // would change the command or add others.
    const std::string name = std::filesystem::path(game->current_map_path).stem().string();
    // stem() leaves off the folders and the last extension, so /map/demo.ext becomes demo. An
    // empty map path gives an empty name, which is refused here too.
    if (!is_safe_preview_name(name)) {
        log_error("The map name '%s' cannot be previewed again: a name holds only letters, digits, '_', '-', "
                  "'.' and '/'.",
                  name.c_str());
        return;
    }
    post_command(command_queue_immediate, ("preview " + name).c_str());
}

namespace {

ui::view_u* live_view(ui::window_u* window, uint32_t id)
{
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    return view && view->is_live() ? view : nullptr;
}

void set_view_value(ui::window_u* window, uint32_t id, const std::string& value)
{
    set_view_value(live_view(window, id), value.c_str());
}

void replace_all(std::string& text, const char* what, const std::string& with)
{
    const size_t length = std::strlen(what);
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder is not replaced again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, length, with);
}

}  // namespace

void set_view_value(ui::view_u* view, const char* value)
{
    if (!view)
        return;
    if (auto* button = dynamic_cast<ui::button_common_u*>(view))
        button->set_value(value, "");
    else if (auto* text = dynamic_cast<ui::text_common_u*>(view))
        text->set_value(value);
    else if (auto* frame = dynamic_cast<ui::frame_common_u*>(view))
        frame->set_value(value);
    else
        view->set_text(value);
}

void show_rank_progress(ui::handler_u& handler, const array_dyn_t<string_dyn_t>& rank_names, uint32_t level,
                        uint32_t points, uint32_t next_points, bool legend)
{
    ui::window_u* window = handler.window_link.get();
    if (!live_view(window, 300))
        return;
    // A location file may list fewer rank names than it has levels.
    const auto rank_name = [&](uint64_t index) -> std::string {
        return index < rank_names.count() ? std::string(rank_names[uint32_t(index)].c_str()) : std::string();
    };
    set_view_value(window, 308, std::to_string(level) + "|current");
    set_view_value(window, 303, legend ? "@@ui_level_max@@" : rank_name(level));
    const std::string points_text = std::to_string(points);
    set_view_value(window, 306, points_text);
    // 4.5 units a digit, in whole numbers: 250 has three digits, 27 / 2, so 13 units.
    const float points_width = float(points_text.size() * 9 / 2);
    set_view_value(window, 305, std::to_string(next_points));
    const bool finished = points >= next_points;
    if (!finished) {
        std::string info = localize("@@ui_next_level_info@@|center");
        // Widened before adding 1, so the highest possible level cannot wrap round to rank 0.
        replace_all(info, "$LEVEL$", rank_name(uint64_t(level) + 1));
        // points is below next_points in this branch, so the unsigned difference does not wrap.
        replace_all(info, "$POINTS$", std::to_string(next_points - points));
        set_view_value(window, 304, info);
    } else {
        std::string counter = localize("@@ui_point_counter@@");
        replace_all(counter, "$POINTS$", points_text);
        set_view_value(window, 307, counter);
        set_view_value(window, 304, legend ? "@@ui_legend_finished@@|top" : "@@ui_master_finished@@|top");
    }
    for (uint32_t id : {305u, 301u, 302u, 306u})
        if (ui::view_u* view = live_view(window, id))
            view->set_visible(!finished);
    if (ui::view_u* view = live_view(window, 307))
        view->set_visible(finished);
    if (ui::view_u* view = live_view(window, 304))
        view->set_visible(true);
    ui::view_u* bar = live_view(window, 301);
    if (!bar)
        return;
    const ui::ui_rect_t whole = bar->coords();
    // A next_points of 0 would divide by zero, so it counts as a full bar; the clamp keeps points
    // beyond the goal inside it.
    const float ratio = next_points == 0 ? 1.0f : std::clamp(float(points) / float(next_points), 0.0f, 1.0f);
    // With the bar from 100 to 300 and 250 of 1000 points, the ratio 0.25 gives 50 units and the
    // fill runs from 100 to 150.
    const float filled = std::floor(std::fabs(whole.left - whole.right) * ratio);
    if (ui::view_u* fill = live_view(window, 302))
        fill->set_coords({whole.left, whole.left + filled, whole.top, whole.bottom});
    if (ui::view_u* counter = live_view(window, 306)) {
        const ui::ui_rect_t at = counter->coords();
        // Places the number's left edge so that the text ends about where the fill does: 150 less
        // 13 for the text 250 gives 137. The right edge stays.
        counter->set_coords({whole.left + filled - points_width, at.right, at.top, at.bottom});
    }
}

}  // namespace zarel
