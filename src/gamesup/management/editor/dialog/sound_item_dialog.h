// The editor's two "Sound Item Properties" dialogs, which a sound item opens
// from its edit_properties: one for the selected items, one for the defaults
// of new ones.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class sound_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 131;
    static constexpr const char* title = "Sound Item Properties";

    sound_item_dialog_t() : editor_dialog_t(resource) {}
};

class sound_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 132;
    static constexpr const char* title = "Sound Item Properties";

    sound_item_defaults_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
