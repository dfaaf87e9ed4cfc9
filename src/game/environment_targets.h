// The game's environment targets: the vehicle's reflection cube, the
// generic (sky) cube and the cab's dashboard picture, made with every video
// mode by the game process.
#pragma once

#include <cstdint>

#include "render/render_target.h"

namespace zarel {

inline constexpr uint32_t environment_target_count = 3;
inline constexpr uint32_t environment_vehicle = 0;
inline constexpr uint32_t environment_generic = 1;
inline constexpr uint32_t environment_dashboard = 2;

struct environment_target_t {
    render_target_t target;
    // Cleared, the target renders nothing and its materials keep the last
    // picture it took.
    bool renders = true;
};

// Null past the last.
const render_target_spec_t* environment_target_spec(uint32_t index);

}  // namespace zarel
