// Rendering paths, as the back ends set them and effect files spell them.
#pragma once

#include <cstdint>

namespace zarel {

enum gfx_path_t : int32_t {
    gfx_path_none = 0,
    gfx_path_arb2 = 1,
    gfx_path_arb3 = 2,
    gfx_path_nv4x = 3,
    gfx_path_gp4x = 4,
    gfx_path_gp5x = 5,
    gfx_path_glsl = 6,
    gfx_path_sm20 = 7,
    gfx_path_sm2x = 8,
    gfx_path_sm3x = 9,
    gfx_path_sm4x = 10,
    gfx_path_sm5x = 11,
    gfx_path_hlsl = 12,
};

}  // namespace zarel
