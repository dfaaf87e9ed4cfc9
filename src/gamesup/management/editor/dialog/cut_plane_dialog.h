// The editor's "Cut Plane Properties" dialog, which a cut plane opens from
// its edit_properties.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class cut_plane_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 129;
    static constexpr const char* title = "Cut Plane Properties";

    cut_plane_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
