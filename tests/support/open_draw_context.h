// A perspective view that sees everything and keeps nothing: drawing code
// run without a camera (tests, fuzz targets) draws all it has.
#pragma once

#include "render/draw_context.h"

namespace zarel::test {

class open_draw_context_t : public r_draw_context_t {
public:
    bool is_perspective() const override { return true; }
    float get_fov_horizontal() const override { return 90.0f; }
    float get_fov_vertical() const override { return 90.0f; }
    float get_half_width() const override { return 0.0f; }
    float get_half_height() const override { return 0.0f; }
    bool is_visible(const vec3_t&, float) const override { return true; }
};

// The same view whose sight a test turns off, to see what an unseen object skips.
class switch_view_t : public open_draw_context_t {
public:
    bool is_visible(const vec3_t&, float) const override { return sees; }
    bool sees = true;
};

}  // namespace zarel::test
