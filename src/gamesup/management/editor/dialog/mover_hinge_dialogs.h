// The editor's property dialogs of hinge items (modal) and movers.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"

namespace zarel {

// "Mover Properties".
class mover_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 112;

    mover_item_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
