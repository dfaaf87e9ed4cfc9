/*
 * Shows the rank page from the career's current location, which read_location looks up before the
 * other steps of a show, since the ladder, the cargo rows and the level-up report all use its
 * results. cargo_rows holds the full list and top_row is the row on the first list button;
 * selected_row counts in the full list, not in the buttons. Each scroll refills the buttons and
 * then selects a row inside the visible part, which in turn updates the preview or its notice.
 */
#include "game/screens/rank_hdl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/screens/career_access.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/statistics_hdl.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/localizer.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(rank_hdl_u, "rank_hdl")

namespace {

// The text after the last ".", or the whole text without one.
const char* after_last_dot(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

std::string level_name_at(const job_manager_data_u* data, uint32_t level)
{
    // A definition may name fewer levels than it has: the rest show no name.
    return data && level < data->level_name.count() ? std::string(data->level_name[level].c_str()) : std::string();
}

}  // namespace

// The '|' separates the name from two values that depend on the state. A hauled "cargo.pipes" in
// "loc.north" gives "north/pipes|00|00"; the same cargo locked ends in "|C0|FF", and unlocked but
// not hauled in "|C0|00". A null location leaves the part before the slash empty.
std::string rank_hdl_u::cargo_row_value(const char* location, const cargo_litem_t& row)
{
    std::string value = after_last_dot(location ? location : "");
    value += "/";
    value += after_last_dot(row.name.c_str());
    value += "|";
    switch (row.state) {
    case cargo_litem_t::hauled:
        value += "00|00";
        break;
    case cargo_litem_t::locked:
        value += "C0|FF";
        break;
    default:
        value += "C0|00";
        break;
    }
    return value;
}

// At location level 1 with a professional start of 3, cargos of levels 0 and 1 are unlocked, those
// of level 2 are locked, and those of level 3 and up get no row. A start of 0 gives an empty list.
void rank_hdl_u::collect_cargo_rows(std::vector<cargo_litem_t>& out, const std::vector<const cargo_data_u*>& catalogue,
                                    uint32_t profi_level_start, uint32_t level,
                                    const array_dyn_t<string_dyn_t>* cargo_history)
{
    out.clear();
    // A cargo has one level and so is added at most once, which makes the catalogue's size enough
    // room.
    out.reserve(catalogue.size());
    for (uint32_t b = 0; b < profi_level_start; ++b)
        for (const cargo_data_u* cargo : catalogue) {
            if (!cargo || cargo->level != b)
                continue;
            cargo_litem_t row;
            string_dyn_t name;
            cargo->get_name(name);
            row.name = name.c_str();
            row.level = b;
            // The level is tested before the history, so a cargo above the location's level shows
            // as locked even when the history names it. Without a history the unlocked ones all
            // stay unhauled.
            if (level < b) {
                row.state = cargo_litem_t::locked;
            } else {
                row.state = cargo_litem_t::unhauled;
                if (cargo_history)
                    for (const string_dyn_t& hauled : *cargo_history)
                        if (row.name == hauled.c_str()) {
                            row.state = cargo_litem_t::hauled;
                            break;
                        }
            }
            out.push_back(std::move(row));
        }
}

void rank_hdl_u::attached()
{
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

void rank_hdl_u::read_location()
{
    // Everything is reset first, so that a show without a career or location does not keep the
    // values of the last one. A null progress_data_ then means no level names and no cargo rows.
    level_ = 0;
    points_ = 0;
    next_points_ = 0;
    progress_data_ = nullptr;
    job_manager_u* jobs = career_job_manager();
    if (!jobs)
        return;
    const job_world_t world = career_job_world();
    level_ = jobs->get_location_level(world, jobs->location.c_str(), points_, next_points_);
    if (const location_u* location = career_location(world, jobs->location.c_str()))
        progress_data_ = location->progress_data.get();
}

void rank_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    read_location();
    show_location_name();
    show_rank_ladder();
    build_cargo_rows();
    // Cleared before scrolling, because scroll_cargo_rows prefers an existing selection to the row
    // it is asked for.
    selected_row = -1;
    const uint32_t profi = progress_data_ ? progress_data_->profi_level_start : 0;
    // Starts at the cargos one level below the current one: at level 2 with a professional start
    // of 4, at the first row of level 1. At level 0, or from the professional start on, the list
    // starts at the top.
    scroll_to_level(level_ != 0 && level_ < profi ? level_ - 1 : 0);
    report_level_up();
}

void rank_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    if (auto* preview = dynamic_cast<ui_vehicle_u*>(find_view(preview_view)))
        preview->set_job(nullptr);
}

void rank_hdl_u::show_location_name()
{
    const job_manager_u* jobs = career_job_manager();
    const location_u* location = jobs ? career_location(career_job_world(), jobs->location.c_str()) : nullptr;
    set_page_value(*this, location_name_view, location ? location->name.c_str() : "");
}

void rank_hdl_u::show_rank_ladder()
{
    // At level 2, rungs 0 to 2 have "current" numbers, rungs 3 and 4 are faded with their lock
    // markers visible, and only the name of rung 2 has the highlight colour. Rung 2 is view 520,
    // so its parts are 521, 522 and 523.
    for (uint32_t i = 0; i < ladder_levels; ++i) {
        const uint32_t rung = ladder_rungs[i];
        set_page_value(*this, rung + 1, std::to_string(i) + (i <= level_ ? "|current" : "|faded"));
        if (ui::view_u* marker = find_view(rung + 2))
            marker->set_visible(i > level_);
        set_page_value(*this, rung + 3, level_name_at(progress_data_, i) + (i == level_ ? "|61b6e7" : "|B0B0B0"));
    }
}

void rank_hdl_u::build_cargo_rows()
{
    const job_world_t world = career_job_world();
    std::vector<const cargo_data_u*> catalogue;
    // Ordinary cargos come before special ones, which also sets their order within a level on the
    // page. Either list may be null and is then skipped.
    for (const owner_array_t<cargo_data_u>* list : {world.cargo, world.special_cargo})
        for (uint32_t i = 0; list && i < list->count(); ++i)
            catalogue.push_back(list->at(i));
    job_manager_u* jobs = career_job_manager();
    const location_progress_u* record = jobs ? jobs->get_location_progress(jobs->location.c_str()) : nullptr;
    collect_cargo_rows(cargo_rows, catalogue, progress_data_ ? progress_data_->profi_level_start : 0, level_,
                       record ? &record->cargo_history : nullptr);
}

void rank_hdl_u::scroll_to_level(uint32_t level)
{
    // A level without any row leaves this at 0, the top of the list.
    uint32_t first = 0;
    for (uint32_t i = 0; i < cargo_rows.size(); ++i)
        if (cargo_rows[i].level == level) {
            first = i;
            break;
        }
    scroll_cargo_rows(first);
}

void rank_hdl_u::scroll_cargo_rows(uint32_t index)
{
    const uint32_t count = uint32_t(cargo_rows.size());
    // Stops where the last row fills the last button: of 12 rows, index 10 gives min(10, 7) = 7
    // and shows rows 7 to 11. The count is compared first, because with fewer than five rows the
    // unsigned subtraction would wrap.
    top_row = count > list_rows ? std::min(index, count - list_rows) : 0;
    if (ui::view_u* up = find_view(scroll_up_button))
        up->set_enabled(top_row != 0);
    if (ui::view_u* down = find_view(scroll_down_button))
        down->set_enabled(count > list_rows && top_row < count - list_rows);
    fill_cargo_rows();
    // An existing selection is kept, and select_cargo_row moves it to the nearest visible row if
    // scrolling took it out of view.
    select_cargo_row(selected_row >= 0 && uint32_t(selected_row) < count ? uint32_t(selected_row) : index);
}

void rank_hdl_u::fill_cargo_rows()
{
    const job_manager_u* jobs = career_job_manager();
    const char* location = jobs ? jobs->location.c_str() : "";
    for (uint32_t k = 0; k < list_rows; ++k) {
        ui::view_u* view = find_view(first_list_button + k);
        if (!view)
            continue;
        const uint32_t r = top_row + k;
        // Buttons past the end of a short list are hidden, so they cannot keep a row from an
        // earlier fill.
        if (r >= cargo_rows.size()) {
            view->set_visible(false);
            continue;
        }
        set_page_value(*this, first_list_button + k, cargo_row_value(location, cargo_rows[r]));
        view->set_visible(true);
    }
}

void rank_hdl_u::select_cargo_row(uint32_t index)
{
    const uint32_t count = uint32_t(cargo_rows.size());
    if (index >= count)
        return;
    // With top_row 4 the buttons show rows 4 to 8: a selection of 3 becomes 4, and one of 9
    // becomes 8.
    if (index < top_row)
        index = top_row;
    else if (index >= top_row + list_rows)
        index = std::min(top_row + list_rows - 1, count - 1);
    selected_row = int32_t(index);
    // The button is checked here because a selection can also come from scrolling or from opening
    // the page, without a click on it.
    if (auto* button = dynamic_cast<ui::button_u*>(find_view(first_list_button + index - top_row))) {
        button->checked = true;
        button->uncheck_radio_group(false);
    }
    show_cargo_preview(index);
}

void rank_hdl_u::show_cargo_preview(uint32_t index)
{
    auto* preview = dynamic_cast<ui_vehicle_u*>(find_view(preview_view));
    ui::view_u* notice = find_view(notice_view);
    if (index >= cargo_rows.size()) {
        if (preview)
            preview->set_job(nullptr);
        return;
    }
    const cargo_litem_t& row = cargo_rows[index];
    // Only a hauled cargo gets the 3D preview; for the other two states the preview is emptied and
    // a notice says why.
    if (row.state != cargo_litem_t::hauled) {
        set_page_value(*this, notice_view,
                       row.state == cargo_litem_t::locked ? "@@ui_cargo_preview_locked@@"
                                                          : "@@ui_cargo_preview_disabled@@");
        if (preview)
            preview->set_job(nullptr);
        if (notice)
            notice->set_visible(true);
        return;
    }
    if (notice)
        notice->set_visible(false);
    unit_t* found = find_unit_by_name(row.name.c_str());
    // The name may belong to a unit of another class or to one no longer live; both count as no
    // cargo.
    const auto* cargo = found && found->is_live() ? dynamic_cast<const cargo_data_u*>(found) : nullptr;
    const cargo_special_params_u* special = cargo ? cargo->special_cargo_params.get() : nullptr;
    if (!special) {
        log_error("[jobs] The hauled cargo '%s' is %s: its preview stays empty.", row.name.c_str(),
                  cargo ? "no special cargo" : "not among the cargo definitions");
        if (preview)
            preview->set_job(nullptr);
        return;
    }
    owner_ptr_t<job_data_u> job;
    job.move_assign(create_default_unit<job_data_u>());
    if (!job)
        return;
    // The job is only made for the preview, so it gets the cargo and its truck and otherwise keeps
    // its defaults.
    job->cargo_name.assign_cstr(row.name.c_str());
    job->truck_name.assign_cstr(special->truck_name.c_str());
    if (preview)
        preview->set_job(job.get());
}

void rank_hdl_u::report_level_up()
{
    job_manager_u* jobs = career_job_manager();
    if (!jobs || !jobs->level_up)
        return;
    const job_world_t world = career_job_world();
    std::string text;
    const uint32_t thresholds = progress_data_ ? progress_data_->level_up_limit.count() : 0;
    // The legend text wins over the others. Otherwise, with 4 thresholds, level 2 gives the
    // level-up text with the new rank's name, and level 4 gives the master text.
    if (jobs->all_locations_at_max_level(world)) {
        text = "@@ui_event_legend@@";
    } else if (level_ < thresholds) {
        // Localised here and not left as a key, because the placeholder to fill is in the
        // translated text.
        text = localize("@@ui_event_level_up@@");
        const std::string name = level_name_at(progress_data_, level_);
        constexpr const char* placeholder = "$RANK_NAME$";
        // The search goes on behind the inserted name, so a name that held the placeholder itself
        // could not keep the loop running.
        for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + name.size()))
            text.replace(at, std::strlen(placeholder), name);
    } else {
        text = "@@ui_event_master@@";
    }
    if (game_proc_t* game = game_process())
        game->show_message_box(msgbox_hdl_u::kind_close, "", text.c_str(), msgbox_hdl_u::result_second, -1);
    // Cleared and saved at once, so that the same level-up is not reported again on the next show
    // or after loading the career.
    jobs->level_up = false;
    save_career(*jobs);
}

bool rank_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (pass_escape_to_jobs_window(code, parameter))
        return true;
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    const uint32_t id = sender->id;
    if (id >= first_list_button && id < first_list_button + list_rows) {
        // Turns a button into a row of the full list: button 203 with top_row 5 is row 5 + 203 -
        // 201 = 7.
        select_cargo_row(top_row + id - first_list_button);
        return true;
    }
    if (id == scroll_up_button) {
        // At 0 the unsigned subtraction would wrap to a huge index and jump to the end of the
        // list.
        if (top_row > 0)
            scroll_cargo_rows(top_row - 1);
        return true;
    }
    if (id == scroll_down_button) {
        // Needs no test for the end, since scroll_cargo_rows limits the index: 12 rows at top_row
        // 7 stay at 7.
        scroll_cargo_rows(top_row + 1);
        return true;
    }
    return false;
}

}  // namespace zarel
