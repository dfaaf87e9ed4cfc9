// The collision step: triangle meshes and boxes in the map's physics scene
// for the segments near vehicles.
//
// Stand-in: no shape is made yet. The steps succeed with nothing built, so
// the segments walk through the collision states as they will.
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

namespace {

bool collision_built(segment_t& segment)
{
    segment.flags |= SEGF_collision;
    return true;
}

}  // namespace

bool segment_build_buildings_collision(segment_t& segment, kdop_item_u*) { return collision_built(segment); }
bool segment_build_road_collision(segment_t& segment, kdop_item_u*) { return collision_built(segment); }
bool segment_build_terrain_collision(segment_t& segment, kdop_item_u*) { return collision_built(segment); }
bool segment_build_model_collision(segment_t& segment, kdop_item_u*) { return collision_built(segment); }
bool segment_build_prefab_collision(segment_t&, kdop_item_u*) { return true; }
bool segment_build_prefab_terrain_collision(segment_t&, kdop_item_u*) { return true; }

void segment_add_box_shapes(segment_t& segment) { segment.flags |= SEGF_physics_boxes; }

}  // namespace zarel
