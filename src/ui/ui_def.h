// The UI's definitions ("/def/ui.kul"): the reference resolution in which
// windows are laid out, 1024 x 768 unless the file says other.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class ui_def_u : public unit_t {
    ZL_UNIT_CLASS(ui_def_u, unit_t)

    static constexpr uint32_t default_width = 1024;
    static constexpr uint32_t default_height = 768;
    // Every window, the keep-aspect transform, the tooltip and the log view
    // divide by the reference size, and the projection scales by its
    // inverse: beyond this a side is no screen but a mistake.
    static constexpr uint32_t largest_side = 16384;

    uint32_t ref_res_x = default_width;
    uint32_t ref_res_y = default_height;
};

struct ui_reference_size_t {
    uint32_t width = ui_def_u::default_width;
    uint32_t height = ui_def_u::default_height;
};

// The reference size the file at the path gives: a missing file keeps the
// default with a warning; a side of 0 (every aspect would divide by it) or
// above ui_def_u::largest_side, or an unreadable file, keeps it with an
// error line.
ui_reference_size_t read_ui_reference_size(const char* path);

}  // namespace zarel
