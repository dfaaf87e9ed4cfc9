// The screen after a delivery: the job's result revealed in five timed
// stages (distance, reward, time with its penalty, damage with its penalty,
// total points), the time and the damage counted up as they appear. Either
// button ends the drive as the screen hides: restarted, or booked as
// delivered and left for the main menu.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class debriefing_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(debriefing_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t progress_view = 50;
    static constexpr uint32_t distance_group = 100;
    static constexpr uint32_t distance_text = 101;
    static constexpr uint32_t reward_group = 200;
    static constexpr uint32_t reward_text = 201;
    static constexpr uint32_t time_group = 300;
    static constexpr uint32_t time_penalty_text = 301;
    static constexpr uint32_t time_text = 302;
    static constexpr uint32_t damage_group = 400;
    static constexpr uint32_t damage_penalty_text = 401;
    static constexpr uint32_t damage_bar = 402;
    static constexpr uint32_t damage_percent = 403;
    static constexpr uint32_t points_group = 500;
    static constexpr uint32_t points_text = 501;
    static constexpr uint32_t restart_button = 1000;
    static constexpr uint32_t menu_button = 1100;
    static constexpr int32_t stage_count = 5;
    static constexpr int32_t menu_sound_group = 20;
    // Below this damage the bar shows its end at once and the points follow
    // sooner.
    static constexpr float small_damage = 0.05f;
    // The counting texts change at most this often.
    static constexpr float count_step = 0.05f;
    static constexpr const char* normal_colour = "FF61b6e7";
    static constexpr const char* penalty_colour = "FF0000C9";

    void attached() override;
    void shown() override;
    void hidden() override;
    // The base's step, the counting of the stage on screen, the stage timer.
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The colour of the damage bar at fraction f of the full damage shown,
    // "FF" and blue, green, red in hex: "FF61B6E7" at 0, "FF0000FF" at 1.
    static void damage_colour(float f, char (&out)[16]);
    // Kilometres driven with the job as the distance text shows them: a
    // truck odometer below the job's counts as none.
    static uint32_t driven_miles(uint32_t truck_odometer_km, uint32_t job_odometer_km);

    bool restart = false;
    float damage = 0.0f;
    uint32_t points = 0;
    float stage_timer = 0.0f;
    int32_t stage = 0;
    uint32_t duration = 0;
    float last_step_time = 0.0f;
    float bar_width = 0.0f;

private:
    void compute_results();
    void count_time();
    void count_damage();
    void reveal_stage(int32_t index);
    void show_damage_bar(float f);
    void set_value(uint32_t id, const char* value);
    void show_penalty(uint32_t view, uint32_t penalty);
    void set_time_text(uint32_t minutes);

    // The bar as the script placed it: every showing starts from its full
    // width.
    ui::ui_rect_t bar_rect_;
    bool bar_rect_known_ = false;
};

}  // namespace zarel
