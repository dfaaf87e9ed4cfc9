// The collision of prefab items.
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_prefab_collision(segment_t&, kdop_item_u*) { return true; }
bool segment_build_prefab_terrain_collision(segment_t&, kdop_item_u*) { return true; }

}  // namespace zarel
