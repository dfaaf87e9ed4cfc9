/*
 * Fills a table of career counters and level bars, one row a location and a row of totals, each
 * time the page is shown. refresh_statistics goes through the locations, draws each one's level,
 * writes its counters and adds them to a temporary record, which is written last as the totals.
 * For that time index_ points to an index of the window's views, and view and set_value find their
 * targets through it. The two free functions at the top write a value by view or by id, and the
 * rank page uses them too.
 */
#include "game/screens/statistics_hdl.h"

#include <cmath>
#include <cstdio>

#include "game/job_manager.h"
#include "game/screens/career_access.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/text_helpers.h"
#include "game/screens/view_index.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "input/input_events.h"
#include "ui/button_common.h"
#include "ui/text_common.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(statistics_hdl_u, "statistics_hdl")

void set_view_text_value(ui::view_u* view, const std::string& value)
{
    if (!view)
        return;
    // Text views and buttons take a value, each through its own call; any other view gets it as
    // plain text.
    if (auto* text = dynamic_cast<ui::text_common_u*>(view))
        text->set_value(value.c_str());
    else if (auto* button = dynamic_cast<ui::button_common_u*>(view))
        button->set_value(value.c_str(), "");
    else
        view->set_text(value.c_str());
}

void set_page_value(const base_menu_hdl_u& page, uint32_t id, const std::string& value)
{
    ui::window_u* window = page.window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    // A page without a window, an unknown id or a view no longer live is passed over silently, so
    // callers need not test for them.
    if (view && view->is_live())
        set_view_text_value(view, value);
}

// Outside a refresh index_ is null and the view is searched for in the window.
ui::view_u* statistics_hdl_u::view(uint32_t id) const { return index_ ? index_->find(id) : find_view(id); }

void statistics_hdl_u::set_value(uint32_t id, const std::string& value) const
{
    set_view_text_value(view(id), value);
}

uint32_t statistics_hdl_u::odometer_miles(uint32_t kilometres)
{
    // Calculated in double because a float cannot hold every large 32-bit count exactly. The
    // fraction is cut off, so 9.9 miles show as 9.
    return uint32_t(double(kilometres) * double(job_manager_u::mile_factor));
}

float statistics_hdl_u::segment_fraction(uint32_t points, uint32_t base, uint32_t next)
{
    // An empty or reversed range counts as full, which also avoids dividing by zero.
    if (next <= base)
        return 1.0f;
    // With base 100 and next 300, 150 points give 50 / 200 = 0.25. The values become floats before
    // the subtraction, so points below the base give a negative number, limited to 0, and do not
    // wrap.
    const float f = (float(points) - float(base)) / (float(next) - float(base));
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void statistics_hdl_u::attached()
{
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

void statistics_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    refresh_statistics();
}

bool statistics_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    (void)sender;
    return pass_escape_to_jobs_window(code, parameter);
}

void statistics_hdl_u::refresh_statistics()
{
    job_manager_u* jobs = career_job_manager();
    if (!jobs)
        return;
    const job_world_t world = career_job_world();
    // The same for every row.
    all_at_top_ = jobs->all_locations_at_max_level(world);
    // Some ninety views: one walk of the window finds them all.
    const view_index_t index(window_link.get());
    index_ = &index;
    owner_ptr_t<location_progress_u> sum;
    sum.move_assign(create_default_unit<location_progress_u>());
    for (const statistics_location_t& row : statistics_locations) {
        // Comes before the record is tested, so a location without one still shows its level, as
        // locked.
        show_location_level(row, *jobs, world);
        const location_progress_u* record = jobs->get_location_progress(row.unit_name);
        if (!record)
            continue;
        // Counters of a career long enough to pass 32 bits stop at the top.
        const auto add = [](uint32_t& to, uint32_t value) { to = value > UINT32_MAX - to ? UINT32_MAX : to + value; };
        if (sum) {
            add(sum->total_job_count, record->total_job_count);
            add(sum->finished_job_count, record->finished_job_count);
            add(sum->failed_job_count, record->failed_job_count);
            add(sum->time_spent, record->time_spent);
            add(sum->odometer, record->odometer);
        }
        show_location_counters(row.row, *record);
    }
    // Without the temporary record the locations still show their own counters, and only the
    // totals row is left as it was.
    if (sum)
        show_location_counters(totals_row, *sum.get());
    // The index is local to this call, so the pointer must not outlive it: a later view call would
    // read a destroyed object.
    index_ = nullptr;
}

void statistics_hdl_u::show_location_counters(uint32_t row, const location_progress_u& record)
{
    // The row is a base id and each column adds its own offset, so locations and totals share this
    // code.
    set_value(row + jobs_taken_view, std::to_string(record.total_job_count));
    set_value(row + jobs_finished_view, std::to_string(record.finished_job_count));
    set_value(row + jobs_failed_view, std::to_string(record.failed_job_count));
    std::string duration;
    format_duration(record.time_spent, duration);
    set_value(row + time_spent_view, duration);
    set_value(row + distance_view, std::to_string(odometer_miles(record.odometer)) + " mi");
}

void statistics_hdl_u::show_location_level(const statistics_location_t& row, job_manager_u& jobs,
                                           const job_world_t& world)
{
    uint32_t points = 0;
    uint32_t next = 0;
    const uint32_t level = jobs.get_location_level(world, row.unit_name, points, next);
    const location_u* location = career_location(world, row.unit_name);
    const job_manager_data_u* data = location ? location->progress_data.get() : nullptr;
    const uint32_t thresholds = data ? data->level_up_limit.count() : 0;
    // Frames and fills alternate, so segment 2 has its frame at offset 4 and its fill at 5. With 4
    // thresholds at level 2, this loop shows fills 0 to 2 at full width and hides 3; the block
    // below then shortens fill 2.
    for (uint32_t i = 0; i < thresholds; ++i) {
        ui::view_u* frame = view(row.row + first_segment_frame + 2 * i);
        ui::view_u* fill = view(row.row + first_segment_frame + 2 * i + 1);
        if (!fill)
            continue;
        if (i > level) {
            fill->set_visible(false);
            continue;
        }
        // The frame keeps the full size, while the fill may still be shortened from an earlier
        // show.
        if (frame)
            fill->set_coords(frame->coords());
        fill->refresh(4);
        fill->set_visible(true);
    }
    // At the top level no segment is in progress and every fill stays at full width. Passing this
    // test also means data is not null, since the thresholds come from it.
    if (level < thresholds) {
        ui::view_u* frame = view(row.row + first_segment_frame + 2 * level);
        ui::view_u* fill = view(row.row + first_segment_frame + 2 * level + 1);
        if (frame && fill) {
            const uint32_t base = level == 0 ? 0 : data->level_up_limit[level - 1];
            const ui::ui_rect_t at = frame->coords();
            // Rounded down to a whole unit: a frame 80 wide at a fraction of 0.33 gives 26.4, so
            // 26.
            const float width = std::floor(std::fabs(at.left - at.right) * segment_fraction(points, base, next));
            fill->set_coords({at.left, at.left + width, at.top, at.bottom});
            fill->refresh(4);
        }
    }
    const location_progress_u* record = jobs.get_location_progress(row.unit_name);
    // A location without a record counts as locked. It then shows no level name, a faded number
    // and the lock marker.
    const bool locked = !record || !record->unlocked;
    std::string name;
    if (!locked) {
        // The name for the highest level appears only once all locations have reached it; until
        // then each shows its own level's name.
        if (all_at_top_)
            name = "@@ui_level_max@@";
        else if (data && level < data->level_name.count())
            name = data->level_name[level].c_str();
        // A definition with fewer level names than levels shows no name
        // for the levels it leaves out.
    }
    set_value(row.row + level_name_view, name);
    set_value(row.row + level_number_view, std::to_string(level) + (locked ? "|faded" : "|current"));
    if (ui::view_u* marker = view(row.row + lock_marker_view))
        marker->set_visible(locked);
}

}  // namespace zarel
