// The draw context of one view: what drawables (models, hookups, segments)
// are handed while a view is drawn. They queue their prototypes on its render
// list and may ask whether a bounding sphere can be seen at all.
#pragma once

#include <cstdint>

#include "zlcore/math/placement.h"
#include "zlcore/math/sphere.h"

namespace zarel {

struct r_proto_t;

class r_draw_context_t {
public:
    r_draw_context_t() = default;
    virtual ~r_draw_context_t() = default;
    r_draw_context_t(const r_draw_context_t&) = delete;
    r_draw_context_t& operator=(const r_draw_context_t&) = delete;

    // Queues the prototype; lower sort values are drawn first within a pass.
    virtual void add(r_proto_t* proto, uint32_t sort_value = 0) = 0;
    // True when the sphere may be seen; the base sees everything.
    virtual bool is_visible(const sphere_t& sphere) const { return true; }

    placement_t camera_placement;
    // The view's origin in 1/256 m: positions far from the world's origin
    // stay exact relative to it.
    int32_t view_origin[3] = {0, 0, 0};
};

}  // namespace zarel
