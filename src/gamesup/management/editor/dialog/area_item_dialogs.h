// The property dialogs of the items that mark an area around one node: the
// city, the no-weather area, the shadow area and the map overlay label (the
// last one runs modally).
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class city_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 117;
    static constexpr const char* title = "City Item Properties";

    city_item_dialog_t() : editor_dialog_t(resource) {}
};

class no_weather_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 119;
    static constexpr const char* title = "No Weather Item Properties";

    no_weather_item_dialog_t() : editor_dialog_t(resource) {}
};

class shadow_map_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 126;
    static constexpr const char* title = "Shadow Map Item Properties";

    shadow_map_item_dialog_t() : editor_dialog_t(resource) {}
};

class map_overlay_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 127;
    static constexpr const char* title = "Map Overlay Item Properties";

    map_overlay_item_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
