// Textures whose pixels change every frame from a source on its own clock.
// Each registers itself in one global list, and the game's frame step moves
// every registered texture on by the frame time, in registration order.
// Main thread only: the list takes no lock.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

class dynamic_texture_t {
public:
    dynamic_texture_t() = default;
    dynamic_texture_t(const dynamic_texture_t&) = delete;
    dynamic_texture_t& operator=(const dynamic_texture_t&) = delete;
    virtual ~dynamic_texture_t() = default;

    virtual void update(float frame_time) = 0;
};

// The registered textures, not owned, in registration order.
array_dyn_t<dynamic_texture_t*>& dynamic_texture_list();
// False when the list cannot grow.
bool dynamic_texture_append(dynamic_texture_t* texture);
// Later entries move down one place; false when the texture is not listed.
bool dynamic_texture_remove(dynamic_texture_t* texture);
// An index outside the list is a broken contract (fatal report).
void dynamic_texture_remove_at(uint32_t index);

void dynamic_textures_update(float frame_time);

}  // namespace zarel
