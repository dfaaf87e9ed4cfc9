// The rank page of the jobs window: the level ladder of the current
// location, the cargos its levels unlock (locked, hauled, or unlocked and
// not yet hauled) five rows at a time with a 3D preview of a hauled one,
// and the one-time report of a fresh level-up.
#pragma once

#include <string>
#include <vector>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class cargo_data_u;
class job_manager_data_u;
class job_manager_u;
class location_u;
struct job_world_t;

struct cargo_litem_t {
    static constexpr uint32_t locked = 0;
    static constexpr uint32_t hauled = 1;
    static constexpr uint32_t unhauled = 2;

    std::string name;
    uint32_t level = 0;
    uint32_t state = locked;
};

class rank_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(rank_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t location_name_view = 100;
    static constexpr uint32_t first_list_button = 201;
    static constexpr uint32_t list_rows = 5;
    static constexpr uint32_t scroll_up_button = 250;
    static constexpr uint32_t scroll_down_button = 251;
    static constexpr uint32_t preview_view = 280;
    static constexpr uint32_t notice_view = 281;
    // The rungs of levels 0 to 4, bottom up; a rung's number, lock marker
    // and name are its id plus 1, 2 and 3.
    static constexpr uint32_t ladder_rungs[] = {540, 530, 520, 510, 500};
    static constexpr uint32_t ladder_levels = 5;

    void attached() override;
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void show_location_name();
    void show_rank_ladder();
    void build_cargo_rows();
    void scroll_to_level(uint32_t level);
    void scroll_cargo_rows(uint32_t index);
    void fill_cargo_rows();
    void select_cargo_row(uint32_t index);
    void show_cargo_preview(uint32_t index);

    // The page's rows of a catalogue: the cargos of the levels below the
    // location's first professional level, level by level, each in
    // catalogue order.
    static void collect_cargo_rows(std::vector<cargo_litem_t>& out, const std::vector<const cargo_data_u*>& catalogue,
                                   uint32_t profi_level_start, uint32_t level,
                                   const array_dyn_t<string_dyn_t>* cargo_history);
    // A list button's value for a row in that location.
    static std::string cargo_row_value(const char* location, const cargo_litem_t& row);

    std::vector<cargo_litem_t> cargo_rows;
    uint32_t top_row = 0;
    int32_t selected_row = -1;

private:
    // The career's location and what the page reads of it, looked up once a
    // show.
    void read_location();
    void report_level_up();

    uint32_t level_ = 0;
    uint32_t points_ = 0;
    uint32_t next_points_ = 0;
    const job_manager_data_u* progress_data_ = nullptr;
};

}  // namespace zarel
