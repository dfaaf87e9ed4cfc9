// Render-state files (.rs): the fixed-function state of one effect pass. The
// parsed record lives in the unit; the item has no data block and is
// resident exactly when the last parse succeeded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/resource_unit.h"

namespace zarel {

class vprocess;

// Comparison codes: 0 always, 1 less, 2 lequal, 3 equal, 4 notequal,
// 5 gequal, 6 greater, 7 never. Faces: 0 front, 1 back. Blend operands: 0
// zero, 1 one, 2 src_color ... 13 one_minus_const_alpha, in the files' order.
struct r_state_t {
    bool alpha_test_enabled = false;
    int32_t alpha_function = 0;
    // A fraction of full alpha, 0 to 1.
    float alpha_reference = 0.0f;
    bool blend_enabled = false;
    int32_t blend_source = 0;
    int32_t blend_destination = 0;
    bool color_write[4] = {true, true, true, true};
    bool cull_enabled = false;
    int32_t cull_face = 0;
    bool depth_test_enabled = false;
    bool depth_write = false;
    int32_t depth_function = 0;
    bool depth_offset = false;
    bool alpha_to_coverage = false;
};

class r_state_u : public resource_unit_u {
    ZL_UNIT_CLASS(r_state_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
    // There is no block: the item only stops being resident.
    void unload() override;

    r_state_t state;

private:
    vprocess* owner_ = nullptr;
};

// Parses a render-state text into the record; false for a null text or an
// error (logged). What was set before an error stays set.
bool r_state_parse(const char* text, size_t length, r_state_t& record);

}  // namespace zarel
