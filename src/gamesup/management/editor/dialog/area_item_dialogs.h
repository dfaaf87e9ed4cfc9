// The property dialogs of the items that mark an area around one node: the
// city, the no-weather area, the shadow area (the selected items, edited
// live) and the map overlay label (one item, run modally).
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/live_item_dialog.h"

namespace zarel {

class map_overlay_item_u;

// The hookup units the shadow area dialog lists its shadow maps from: the
// game's, loaded at start from "/unit/hookup", "/unit/post_hookup" and
// "/unit/tree", unless a list is set here (null puts the game's back).
void set_editor_hookup_units(const owner_array_t<unit_base_t>* units);
const owner_array_t<unit_base_t>* editor_hookup_units();

class city_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 117;
    static constexpr const char* title = "City Item Properties";

    city_item_dialog_t();
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;
};

// Shows and takes the full width and height: the item keeps half of each.
class no_weather_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 119;
    static constexpr const char* title = "No Weather Item Properties";

    no_weather_item_dialog_t();
    void fill() override;
    void on_edit_change(int control) override;
};

class shadow_map_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 126;
    static constexpr const char* title = "Shadow Map Item Properties";

    shadow_map_item_dialog_t();
    void fill() override;
    void on_select_end_ok(int control) override;
};

// The road number of one label: stored by OK only.
class map_overlay_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 127;
    static constexpr const char* title = "Map Overlay Item Properties";

    explicit map_overlay_item_dialog_t(map_overlay_item_u* edited = nullptr);
    void fill() override;
    void apply() override;
    // "Set as Defaults": the editor's default label takes the item as it
    // stands, without a choice OK has not stored yet.
    void on_button(int control) override;

    link_ptr_t<kdop_item_u> item;
};

}  // namespace zarel
