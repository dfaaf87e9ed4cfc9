// The editor's two road dialogs, which a road opens from its
// edit_properties: the properties of the selected roads, and the defaults of
// new ones.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class road_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 100;

    road_item_dialog_t() : editor_dialog_t(resource) {}
};

class road_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 115;

    road_item_defaults_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
