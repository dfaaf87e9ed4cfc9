#include "game/screens/debriefing_hdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/job_result_end.h"
#include "game/world/job_data.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debriefing_hdl_u, "debriefing_hdl")

namespace {

struct stage_t {
    uint32_t group;
    // Written with "%.2f" as the progress value.
    float fill;
    // Seconds until the next stage; 0 after the last.
    float next;
};
constexpr stage_t stages[debriefing_hdl_u::stage_count] = {
    {debriefing_hdl_u::distance_group, 0.25f, 0.5f}, {debriefing_hdl_u::reward_group, 0.4f, 0.5f},
    {debriefing_hdl_u::time_group, 0.56f, 2.0f},     {debriefing_hdl_u::damage_group, 0.71f, 2.0f},
    {debriefing_hdl_u::points_group, 1.0f, 0.0f},
};
// A small damage has no counting phase: the points follow this soon.
constexpr float small_damage_interval = 0.5f;
// The counting stages last this long; the count runs in their first
// second, the final texts come in their last half second.
constexpr float counting_interval = 2.0f;
constexpr float final_text_time = 0.5f;

constexpr float km_to_miles = 0.6213712;

// How far the count of a counting stage has come: 0 as it appears, 1 one
// second later.
float count_progress(float stage_timer)
{
    const float p = 1.0f - (stage_timer - 1.0f) / (counting_interval - 1.0f);
    return std::clamp(p, 0.0f, 1.0f);
}

const job_data_u* active_job()
{
    const game_proc_t* game = game_process();
    return game && game->job_manager ? game->job_manager->active_job.get() : nullptr;
}

const job_manager_u* jobs()
{
    const game_proc_t* game = game_process();
    return game ? game->job_manager.get() : nullptr;
}

uint32_t truck_odometer(const game_ctrl_u* drive)
{
    const game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    const physics_vehicle_u* truck = actor ? actor->truck.get() : nullptr;
    const core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr;
    return vehicle ? vehicle->odometer : 0;
}

}  // namespace

void debriefing_hdl_u::damage_colour(float f, char (&out)[16])
{
    const float from[3] = {231.0f, 182.0f, 97.0f};
    const float to[3] = {255.0f, 0.0f, 0.0f};
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = int(from[i] * (1.0f - f) + to[i] * f);
    std::snprintf(out, sizeof out, "FF%02X%02X%02X", unsigned(c[2]), unsigned(c[1]), unsigned(c[0]));
}

uint32_t debriefing_hdl_u::driven_miles(uint32_t truck_odometer_km, uint32_t job_odometer_km)
{
    // An odometer below the job's (a truck changed for the drive, a saved
    // value out of step) would wrap to some four billion kilometres.
    const uint32_t km = truck_odometer_km > job_odometer_km ? truck_odometer_km - job_odometer_km : 0;
    return uint32_t(double(km) * km_to_miles);
}

// The screen works with the views it finds; the ones the script lacks are
// named once as the window loads instead of at every frame that uses them.
void debriefing_hdl_u::attached()
{
    bar_rect_known_ = false;
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
    if (ui::view_u* bar = find_view(damage_bar)) {
        bar_rect_ = bar->coords();
        bar_rect_known_ = true;
    }
    static constexpr uint32_t required[] = {progress_view, distance_group, distance_text, reward_group, reward_text,
                                            time_group,    time_penalty_text, time_text,  damage_group,
                                            damage_penalty_text, damage_bar,   damage_percent, points_group,
                                            points_text,   restart_button,    menu_button};
    std::string missing;
    for (uint32_t id : required)
        if (!find_view(id))
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
    if (!missing.empty())
        log_error("[ui] The debriefing window lacks the views %s; the results they show are left out.",
                  missing.c_str());
}

void debriefing_hdl_u::set_value(uint32_t id, const char* value) { set_view_value(find_view(id), value); }

void debriefing_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    restart = false;
    saved_sound_group = sound_active_group();
    sound_set_active_group(menu_sound_group);
    stage_timer = stages[0].next;
    stage = 0;
    last_step_time = 0.0f;
    duration = 0;
    // The window lives as long as the drive: a second showing starts with
    // the whole bar again.
    if (ui::view_u* bar = find_view(damage_bar); bar && bar_rect_known_)
        bar->set_coords(bar_rect_);
    compute_results();
    set_value(progress_view, "0.0");
    for (const stage_t& s : stages)
        if (ui::view_u* group = find_view(s.group))
            group->set_visible(false);
}

// Without a drive, a truck or a job the values are zeros: the screen still
// shows and still ends the drive.
void debriefing_hdl_u::compute_results()
{
    const game_ctrl_u* drive = running_drive();
    const game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    damage = actor ? actor->get_total_wear() : 0.0f;
    if (!std::isfinite(damage))
        damage = 0.0f;
    damage = std::clamp(damage, 0.0f, 1.0f);
    const game_state_u* state = drive ? drive->game_state.get() : nullptr;
    duration = state ? state->game_duration : 0;
    const job_manager_u* manager = jobs();
    points = manager ? manager->compute_job_points(damage, duration) : 0;
    const job_data_u* job = active_job();
    char text[128];
    std::snprintf(text, sizeof text, "@@ui_points_total@@ %u", points);
    set_value(points_text, text);
    std::snprintf(text, sizeof text, "%u", job ? job->reward : 0u);
    set_value(reward_text, text);
    const uint32_t miles = job ? driven_miles(truck_odometer(drive), job->odometer) : 0;
    std::snprintf(text, sizeof text, "%u mi", miles);
    set_value(distance_text, text);
    const ui::view_u* bar = find_view(damage_bar);
    bar_width = bar ? std::fabs(bar->coords().left - bar->coords().right) : 0.0f;
}

void debriefing_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    end_drive_from_result_screen(*this, restart, job_outcome_t{true, damage, duration});
}

void debriefing_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    if (stage == 3)
        count_time();
    else if (stage == 4)
        count_damage();
    if (stage_timer <= 0.0f)
        return;
    stage_timer -= dt;
    if (stage_timer > 0.0f || stage >= stage_count)
        return;
    const int32_t shown_stage = stage;
    reveal_stage(shown_stage);
    ++stage;
    stage_timer = stages[shown_stage].next;
    if (shown_stage == 3 && damage < small_damage)
        stage_timer = small_damage_interval;
}

void debriefing_hdl_u::set_time_text(uint32_t minutes)
{
    const job_manager_u* manager = jobs();
    const bool late = manager && manager->delay_penalty(duration) != 0;
    char text[160];
    std::snprintf(text, sizeof text, "%s|%2u @@ui_hours_short@@ %2u @@ui_minutes_short@@",
                  late ? penalty_colour : normal_colour, minutes / 60, minutes % 60);
    set_value(time_text, text);
}

void debriefing_hdl_u::count_time()
{
    if (stage_timer > 1.0f) {
        if (std::fabs(last_step_time - stage_timer) >= count_step) {
            set_time_text(uint32_t(float(duration) * count_progress(stage_timer)));
            last_step_time = stage_timer;
        }
        return;
    }
    if (stage_timer > final_text_time)
        return;
    set_time_text(duration);
    const job_manager_u* manager = jobs();
    show_penalty(time_penalty_text, manager ? manager->delay_penalty(duration) : 0);
    last_step_time = 0.0f;
}

// A penalty in its colour, or "---" in the text's colour when there is none.
void debriefing_hdl_u::show_penalty(uint32_t view, uint32_t penalty)
{
    char text[64];
    if (penalty != 0)
        std::snprintf(text, sizeof text, "%s|-%u", penalty_colour, penalty);
    else
        std::snprintf(text, sizeof text, "%s|---", normal_colour);
    set_value(view, text);
}

void debriefing_hdl_u::count_damage()
{
    if (damage >= small_damage && stage_timer > 1.0f) {
        if (std::fabs(last_step_time - stage_timer) >= count_step) {
            show_damage_bar(damage * count_progress(stage_timer));
            last_step_time = stage_timer;
        }
        return;
    }
    show_damage_bar(damage);
    if (stage_timer <= final_text_time) {
        const job_manager_u* manager = jobs();
        show_penalty(damage_penalty_text, manager ? manager->damage_penalty(damage) : 0);
    }
    last_step_time = 0.0f;
}

// The bar shrinks from its full width to the share of the truck that is
// undamaged, its colour moving from the text's blue towards red.
void debriefing_hdl_u::show_damage_bar(float f)
{
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    char text[16];
    damage_colour(f, text);
    set_value(damage_bar, text);
    if (ui::view_u* bar = find_view(damage_bar)) {
        const ui::ui_rect_t at = bar->coords();
        bar->set_coords({at.left, at.left + std::floor((1.0f - f) * bar_width), at.top, at.bottom});
    }
    std::snprintf(text, sizeof text, "%d", int(f * 100.0f));
    set_value(damage_percent, text);
}

void debriefing_hdl_u::reveal_stage(int32_t index)
{
    const stage_t& s = stages[index];
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(s.fill));
    set_value(progress_view, text);
    const std::string blank = std::string(normal_colour) + "| ";
    if (index == 2) {
        set_value(time_penalty_text, blank.c_str());
        set_value(time_text, blank.c_str());
    } else if (index == 3) {
        set_value(damage_penalty_text, blank.c_str());
        set_value(damage_bar, normal_colour);
        set_value(damage_percent, "0");
    }
    if (ui::view_u* group = find_view(s.group))
        group->set_visible(true);
}

bool debriefing_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    (void)parameter;
    return close_on_result_button(*this, sender, code, restart_button, menu_button, restart);
}

}  // namespace zarel
