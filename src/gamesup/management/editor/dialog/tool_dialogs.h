// The editor's modal tool dialogs: Find, Select Stamp and the material and
// distance replacement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "zlcore/math/vec.h"

namespace zarel {

class core_resource_server_u;

// A point of interest of the map maker's "/home/pois.txt".
struct poi_t {
    std::string name;
    vec3_t position{};
};
// The lines of the file (CR and LF end them, empty ones are dropped), each
// split at runs of ";": a line of exactly three fields is a point, name, x
// and z in metres (y 0). A coordinate that is no whole finite number within
// reach of the map's positions drops its line. One pass over the text.
std::vector<poi_t> read_pois(std::string_view text);
// Whether metres fit a map position (1/256 m in 32 bits).
bool map_metres_in_range(double metres);

class find_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 108;
    explicit find_dialog_t(core_editor_u* editor = nullptr);
    void fill() override;
    // The first rule that applies moves the view: item index, node index,
    // city, point of interest (or the start position), typed position.
    void apply() override;

    std::vector<vec3_t> poi_positions;
    // Where the points of interest are read from.
    std::string pois_path = "/home/pois.txt";
};

class select_stamp_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 107;
    explicit select_stamp_dialog_t(stamp_choice_t* choice, const core_resource_server_u* server = nullptr);
    void fill() override;
    void on_selection_change(int control) override;
    // The stamp template's preview (control 900): quarters of the cells in
    // light grey, whole cells in dark grey, a black grid.
    void on_draw_item(const dialog_draw_t& draw) override;

    // The caller's record, which OK leaves chosen.
    stamp_choice_t* choice;

private:
    const core_resource_server_u* server_;
};

class replace_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 122;
    static constexpr int rows = 12;
    explicit replace_dialog_t(core_editor_u* editor = nullptr);
    void fill() override;
    void on_select_end_ok(int control) override;
    // 1050 Replace; 1051-1054 the view-distance classes.
    void on_button(int control) override;

    std::vector<int32_t> found_materials;
    std::vector<int32_t> replacement_materials;
};

}  // namespace zarel
