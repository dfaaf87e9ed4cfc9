// The editor's property dialogs of hinge items (modal) and movers.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"
#include "gamesup/management/editor/dialog/live_item_dialog.h"

namespace zarel {

// "Mover Properties": the selected movers, edited live. Nodes appended or
// removed stay whether the dialog ends with OK or not.
class mover_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 112;

    mover_item_dialog_t();
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;
    void on_button(int control) override;
};

}  // namespace zarel
