/*
 * Lets the player pick a location, either to move the career there or to unlock it. A click goes
 * through on_event to ask_location, which asks for confirmation with the button's id as the
 * action, and on_confirmed turns that id back into a location and changes the job manager. The
 * mode is not stored: each step asks unlock_mode again, so the buttons need refresh_locations
 * after the career changes. Meanwhile update drives the pulse by rewriting the values of the
 * buttons that can be chosen.
 */
#include "game/screens/travel_hdl.h"

#include <cstdio>
#include <cstring>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/screens/career_access.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "input/input_events.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/localizer.h"
#include "ui/text_common.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(travel_hdl_u, "travel_hdl")

namespace {

void replace_every(std::string& text, const char* what, const std::string& with)
{
    const size_t length = std::strlen(what);
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not expanded again and the loop ends. `what` must not be empty, since an empty
    // pattern matches at every position.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, length, with);
}

}  // namespace

const travel_location_t* travel_hdl_u::find_travel_location(uint32_t button_id)
{
    for (const travel_location_t& row : travel_locations)
        if (row.button == button_id)
            return &row;
    return nullptr;
}

// Rises up to phase 0.5 and falls back after it: 0.25 and 0.75 both give 63 (3f), 0.5 gives 127
// (7f), and 0 and 1 give 0.
uint32_t travel_hdl_u::pulse_value(float phase)
{
    const float v = phase <= 0.5f ? phase : 1.0f - phase;
    const float a = 255.0f * v;
    return a <= 0.0f ? 0u : uint32_t(a);
}

// A career without any progress record has nothing to unlock from: the
// job manager answers "unlockable" for it so that a new career is led to
// the travel page, where its first choice is a journey.
bool travel_hdl_u::unlock_mode(const job_manager_u& jobs, const job_world_t& world)
{
    return jobs.find_unlockable_location(world);
}

void travel_hdl_u::attached()
{
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
    // A location's name lies over the middle of its button, whose values
    // the pulse takes: the name takes no pointer, so that a click on it
    // reaches the button beneath.
    for (const travel_location_t& row : travel_locations)
        if (ui::view_u* name = find_view(row.button + name_offset))
            name->set_enabled(false);
}

void travel_hdl_u::detached() { current_location_button.reset(); }

void travel_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    refresh_locations();
    job_manager_u* jobs = career_job_manager();
    // A career without progress records also answers true to unlock_mode, so it is sorted out
    // first and gets no unlock notice.
    if (!jobs || jobs->progress.empty() || !unlock_mode(*jobs, career_job_world()))
        return;
    if (game_proc_t* game = game_process())
        game->show_message_box(msgbox_hdl_u::kind_close, "", "@@ui_event_loc_unlock@@", msgbox_hdl_u::result_second,
                               -1);
}

void travel_hdl_u::refresh_locations()
{
    // Cleared up front because unlock mode assigns no current button, and the link would otherwise
    // keep the one from the last travel layout.
    current_location_button.reset();
    job_manager_u* jobs = career_job_manager();
    const bool unlocking = jobs && unlock_mode(*jobs, career_job_world());
    if (auto* title = dynamic_cast<ui::text_common_u*>(find_view(title_view)))
        title->set_value(unlocking ? "@@ui_unlock_loc_title@@" : "@@ui_travel@@");
    for (const travel_location_t& row : travel_locations) {
        auto* button = dynamic_cast<ui::button_common_u*>(find_view(row.button));
        ui::view_u* marker = find_view(row.button + marker_offset);
        // The pulse starts again from zero.
        if (button)
            button->set_value("0", "");
        const bool unlocked = jobs && jobs->is_location_unlocked(row.unit_name);
        if (unlocking) {
            if (button) {
                // In unlock mode a checked button is a location already unlocked. All buttons are
                // enabled, so the pulse, which skips checked ones, runs on just the locations
                // still locked.
                button->checked = unlocked;
                button->uncheck_radio_group(false);
                button->set_enabled(true);
            }
            if (marker)
                marker->set_visible(false);
            continue;
        }
        const bool current = jobs && std::strcmp(jobs->location.c_str(), row.unit_name) == 0;
        if (button) {
            // In travel mode the check marks the current location and locked ones are disabled,
            // which leaves the pulse to the unlocked locations the career is not in. Without a job
            // manager every button ends up disabled and unchecked.
            button->checked = current;
            button->uncheck_radio_group(false);
            button->set_enabled(unlocked);
            if (current)
                current_location_button.assign(button);
        }
        if (marker)
            marker->set_visible(current);
    }
}

void travel_hdl_u::update()
{
    base_menu_hdl_u::update();
    pulse_step(float(clamped_frame_time()));
}

void travel_hdl_u::pulse_step(float dt)
{
    // At 1.5 cycles a second a frame of 0.1 s adds 0.15, so a phase of 0.95 becomes 1.10 and wraps
    // to 0.10. The loop rather than a single subtraction covers a step longer than a whole cycle.
    pulse_phase += dt * pulse_rate;
    while (pulse_phase > 1.0f)
        pulse_phase -= 1.0f;
    char text[8];
    std::snprintf(text, sizeof text, "%02x", pulse_value(pulse_phase));
    for (const travel_location_t& row : travel_locations) {
        auto* button = dynamic_cast<ui::button_common_u*>(find_view(row.button));
        // Disabled and checked buttons keep the "0" that refresh_locations gave them.
        if (!button || !button->is_enabled() || button->checked)
            continue;
        // A value laid out again only when it changes: most frames keep it.
        if (std::strcmp(button->value.c_str(), text) != 0 || std::strcmp(button->value2.c_str(), text) != 0)
            button->set_value(text, text);
    }
}

bool travel_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (pass_escape_to_jobs_window(code, parameter))
        return true;
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    const travel_location_t* row = find_travel_location(sender->id);
    if (!row)
        return false;
    // Rewrites each button's `checked` from the job manager, so that the test below reads whether
    // the location is unlocked and not what the click left in the button.
    refresh_locations();
    job_manager_u* jobs = career_job_manager();
    if (!jobs)
        return false;
    if (unlock_mode(*jobs, career_job_world())) {
        const auto* button = dynamic_cast<const ui::button_u*>(find_view(row->button));
        // An unlocked location in unlock mode, like the current one in travel mode, asks nothing.
        if (!button || !button->checked)
            ask_location(row->button);
    } else if (std::strcmp(jobs->location.c_str(), row->unit_name) != 0) {
        ask_location(row->button);
    }
    return false;
}

void travel_hdl_u::ask_location(uint32_t button_id)
{
    const travel_location_t* row = find_travel_location(button_id);
    if (!row)
        return;
    // The location unit is needed for its display name; when it is missing, not live or of another
    // class, no question is put.
    unit_t* found = find_unit_by_name(row->unit_name);
    const auto* location = found && found->is_live() ? dynamic_cast<const location_u*>(found) : nullptr;
    if (!location) {
        log_error("Cannot find given location: %s", row->unit_name);
        return;
    }
    job_manager_u* jobs = career_job_manager();
    const bool unlocking = jobs && unlock_mode(*jobs, career_job_world());
    // The placeholder is not part of the key, so the text has to be localized before the name can
    // go in.
    std::string text = localize(unlocking ? "@@ui_unlock@@" : "@@ui_travel_to@@");
    replace_every(text, "$LOCATION_NAME$", location->name.c_str());
    ask_confirmation(text.c_str(), int32_t(button_id));
}

void travel_hdl_u::on_confirmed(int32_t action)
{
    // Negative actions are turned away before the cast, which would make large ids of them.
    const travel_location_t* row = action >= 0 ? find_travel_location(uint32_t(action)) : nullptr;
    const char* unit_name = row ? row->unit_name : "";
    job_manager_u* jobs = career_job_manager();
    if (!jobs)
        return;
    const job_world_t world = career_job_world();
    const bool unlockable = unlock_mode(*jobs, world);
    // The mode is decided again at this point and not taken from the question. A career without
    // progress records takes the travel branch although unlock_mode answers true for it, because
    // it has no record to unlock.
    if (!unlockable || jobs->progress.empty()) {
        // The job list is emptied along with the move, and both are saved before the exit command
        // is queued.
        jobs->location.assign_cstr(unit_name);
        jobs->job_list.clear();
        save_career(*jobs);
        if (game_proc_t* game = game_process())
            game->game_mode = GAME_MODE_job_screens;
        // The menu starts again in the new location.
        post_command(command_queue_game, "exit");
        return;
    }
    // Without a progress record for the location nothing is unlocked, but the save and the refresh
    // still follow.
    if (location_progress_u* progress = jobs->get_location_progress(unit_name))
        progress->unlocked = true;
    save_career(*jobs);
    refresh_locations();
    // Asked again after the unlock, as the experience may allow yet another location; the jobs
    // window leaves its unlock layout only once none is left.
    if (!unlock_mode(*jobs, world))
        if (ui::window_u* frame = ui::ui_find_window("menu", "jobs", false))
            if (auto* jobs_window = dynamic_cast<jobs_menu_hdl_u*>(frame->handler()))
                jobs_window->set_unlock_layout(false);
    ui::view_u* panel = find_view(panel_view);
    ui::window_u* window = window_link.get();
    if (!panel || !window)
        return;
    if (ui::window_manager_t* manager = ui::get_window_manager())
        manager->set_focus(window);
    // The panel is selected directly, and the hover change is announced only if it was not
    // selected before, with the old state as the argument.
    const bool was = panel->selected;
    panel->selected = true;
    if (!was)
        panel->on_hover_changed(was);
}

void travel_hdl_u::on_declined(int32_t action)
{
    (void)action;
    // Declining changes nothing in the career; it only puts the hover back on the panel.
    if (ui::window_u* window = window_link.get())
        window->set_hovered_view(find_view(panel_view), true);
}

}  // namespace zarel
