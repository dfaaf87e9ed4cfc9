// The block a map saved by the editor carries after its map data: where
// the top camera stood, its zoom, and the free camera's height above the
// same place. The game's load stops at the map's end marker and never
// reads it; the editor's load places its cameras from it.
#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

class file_t;

bool write_editor_block(file_t* file, const vec3_t& top, float zoom, float free_y);

}  // namespace zarel
