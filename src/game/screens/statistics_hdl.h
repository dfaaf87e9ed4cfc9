// The statistics page of the jobs window: for each location the level
// reached with a segmented level bar, its job counters, time and distance,
// and a row of totals. Every show fills it afresh from the job manager and
// the location definitions.
#pragma once

#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class job_manager_u;
class location_progress_u;
class view_index_t;
struct job_world_t;

struct statistics_location_t {
    const char* unit_name;
    // The row's base id: its views are this plus a fixed offset.
    uint32_t row;
};

class statistics_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(statistics_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t totals_row = 800;
    // Views of a row at its base id plus these.
    static constexpr uint32_t level_name_view = 1;
    static constexpr uint32_t level_number_view = 2;
    static constexpr uint32_t lock_marker_view = 3;
    static constexpr uint32_t jobs_taken_view = 10;
    static constexpr uint32_t jobs_finished_view = 11;
    static constexpr uint32_t jobs_failed_view = 12;
    static constexpr uint32_t time_spent_view = 13;
    static constexpr uint32_t distance_view = 14;
    // Segment i of the level bar: its frame at 51 + 2i, its fill at 52 + 2i.
    static constexpr uint32_t first_segment_frame = 51;
    static constexpr statistics_location_t statistics_locations[] = {
        {"location.river_delta", 300}, {"location.high_plains", 400}, {"location.frost_lake", 500},
        {"location.red_desert", 600},  {"location.cloud_pass", 700},
    };

    void attached() override;
    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void refresh_statistics();
    void show_location_level(const statistics_location_t& row, job_manager_u& jobs, const job_world_t& world);
    void show_location_counters(uint32_t row, const location_progress_u& record);

    // Whole miles of an odometer in kilometres, as the page shows them.
    static uint32_t odometer_miles(uint32_t kilometres);
    // The fill's share of the level's segment: points P of the level that
    // starts at threshold `base` and ends at `next`.
    static float segment_fraction(uint32_t points, uint32_t base, uint32_t next);

private:
    // The page's view of that id: through the refresh's index while one
    // runs, else by a walk of the window.
    ui::view_u* view(uint32_t id) const;
    void set_value(uint32_t id, const std::string& value) const;

    bool all_at_top_ = false;
    const view_index_t* index_ = nullptr;
};

// Sets the value of a text (or a button's first value) found in the
// handler's window; nothing when the view is missing.
void set_page_value(const base_menu_hdl_u& page, uint32_t id, const std::string& value);
// The same for a view at hand; nothing for none.
void set_view_text_value(ui::view_u* view, const std::string& value);

}  // namespace zarel
