// The editor's dialogs that model and buildings items open from their
// edit_properties: the properties of the selected items, and the defaults of
// new ones.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class model_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 105;

    model_item_dialog_t() : editor_dialog_t(resource) {}
};

class model_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 114;

    model_item_defaults_dialog_t() : editor_dialog_t(resource) {}
};

class buildings_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 110;

    buildings_item_dialog_t() : editor_dialog_t(resource) {}
};

class buildings_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 113;

    buildings_item_defaults_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
