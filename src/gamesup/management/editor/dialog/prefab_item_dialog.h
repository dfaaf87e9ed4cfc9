// The editor's two prefab dialogs, which a prefab opens from its
// edit_properties: the properties of the selected prefabs, and the defaults
// of new ones.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class prefab_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 101;

    prefab_item_dialog_t() : editor_dialog_t(resource) {}
};

class prefab_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 103;

    prefab_item_defaults_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
