// The editor's "Cut Plane Properties" dialog, which a cut plane opens from
// its edit_properties: it appends nodes to the selected cut planes and
// removes their last ones. Node changes are no properties: they stay
// whether the dialog ends with OK or not.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/live_item_dialog.h"

namespace zarel {

class cut_plane_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 129;
    static constexpr const char* title = "Cut Plane Properties";

    cut_plane_dialog_t();
    void fill() override;
    void on_cancel() override {}
    void on_button(int control) override;
};

}  // namespace zarel
