// The job offers page: the offers of the current location in two parallel
// lists (the texts, and the clickable rows carrying the offer's index), the
// chosen offer in detail with its place on the location picture and four
// condition icons, the player's rank there, and accept, new offers, cancel,
// restart and back. The detail filler is shared with the windows that show
// the running job (same view ids).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class job_data_u;
class location_u;

// One condition icon's look: its material and its tooltip's text key.
struct condition_icon_t {
    const char* material = "";
    const char* tooltip = "";
};

class missions_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(missions_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t anim_view = 10;
    static constexpr uint32_t offer_text_list = 200;
    static constexpr uint32_t offer_row_list = 201;
    static constexpr uint32_t new_offers_button = 202;
    static constexpr uint32_t location_picture = 400;
    static constexpr uint32_t detail_list = 500;
    static constexpr uint32_t vehicle_preview = 600;
    static constexpr uint32_t first_icon = 701;
    static constexpr uint32_t tooltip_count = 8;
    static constexpr uint32_t tooltip_panel = 720;
    static constexpr uint32_t tooltip_text = 721;
    static constexpr uint32_t tooltip_pointer_below = 722;
    static constexpr uint32_t tooltip_pointer_above = 723;
    static constexpr uint32_t hint_text = 800;
    static constexpr uint32_t level_text = 801;
    static constexpr uint32_t rank_text = 802;
    static constexpr uint32_t accept_button = 1000;
    static constexpr uint32_t truck_marker = 1500;
    static constexpr uint32_t start_pin = 1510;
    static constexpr uint32_t start_label = 1511;
    static constexpr uint32_t end_pin = 1520;
    static constexpr uint32_t end_label = 1521;
    static constexpr uint32_t cancel_button = 2000;
    static constexpr uint32_t restart_button = 2010;
    static constexpr uint32_t back_button = 3000;
    // on_confirmed's actions.
    static constexpr int32_t cancel_action = 1;
    static constexpr int32_t restart_action = 2;
    // exit_action values.
    static constexpr int32_t exit_to_pause = 1;
    static constexpr int32_t exit_cancelled = 2;
    // The menu's sound group while the page shows.
    static constexpr int32_t page_sound_group = 20;
    // Wider cargo names (small font, UI units) are drawn smaller.
    static constexpr float wide_name_width = 230.0f;

    void attached() override;
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    void on_confirmed(int32_t action) override;

    void build_offer_list();
    // Fills the detail views of the handler's window (list 500, preview 600,
    // the pins and labels on picture 400, icons 701-704); none empties the
    // list and the preview. The tooltips are kept when the handler is an
    // offers page.
    static void show_job_detail(ui::handler_u* handler, const job_data_u* job);
    void accept_selected();
    void cancel_job();
    // Tooltip i (1 to 8) at icon 700 + i: above the icon for 1 to 4, below
    // for the others.
    void show_tooltip(uint32_t i);
    void place_truck_marker(const location_u& location);
    static float cargo_name_scale(const char* name);
    static float name_scale_for_width(float width) { return width > wide_name_width ? 0.8f : 1.0f; }

    // The icons' rules, apart from the views they fill.
    static condition_icon_t weather_icon(int32_t weather_type);
    // Daylight from start to stop and the start time, minutes of the day.
    static condition_icon_t time_of_day_icon(uint32_t daylight_start, uint32_t daylight_stop, uint32_t start_time);
    static condition_icon_t visibility_icon(float fog_density);
    // The distance against the location's reference length in miles.
    static condition_icon_t distance_icon(uint32_t distance, float reference_miles);

    // The columns of an offer's row in list 200; false (logged, naming the
    // unit) when its cargo or one of its mission points is missing.
    static bool offer_row_text(const job_data_u& offer, std::string& out);

    bool accepted = false;
    int32_t exit_action = 0;
    std::array<std::string, tooltip_count> tooltips;
};

// Leading and trailing " \t\n\r\f" go.
void trim_whitespace(std::string& text);
// The view's value becomes "%g" of the number.
void set_view_float(ui::view_u* view, float value);

}  // namespace zarel
