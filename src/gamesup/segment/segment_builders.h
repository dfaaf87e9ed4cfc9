// The kind builders of the segments, as the step dispatch and the build jobs
// call them.
//
// Main-thread steps are step machines over the segment's build step
// counter: each call does one step and answers true while the build goes on
// (also while it only waits for its job), false when it cannot be done. The
// job functions run on a worker and write only into the segment they are
// given (and its neighbourhood's private copies).
//
// Stand-in: no builder makes geometry yet. The steps finish at once with no
// pieces, the collision steps answer true and build nothing, the job
// functions do nothing; each kind's builder fills its own in its file.
#pragma once

#include <cstdint>

namespace zarel {

class kdop_item_u;
class segment_neighbourhood_t;
struct segment_t;
class segment_build_data_t;

// The seed of the MT19937 generator a builder draws from for one build of
// the item of this index, so that a rebuild makes the same geometry.
constexpr uint32_t segment_random_seed(uint32_t item_index) { return item_index * 333u + 221778u; }

// Visual steps (the item's kind is set in the first one).
bool segment_build_road(segment_t& segment, kdop_item_u* item);
bool segment_build_terrain(segment_t& segment, kdop_item_u* item);
bool segment_build_buildings(segment_t& segment, kdop_item_u* item);
bool segment_build_prefab(segment_t& segment, kdop_item_u* item);
bool segment_build_model(segment_t& segment, kdop_item_u* item);

// Second steps.
bool segment_build_road_extras(segment_t& segment, kdop_item_u* item);
bool segment_build_terrain_extras(segment_t& segment, kdop_item_u* item);
bool segment_build_prefab_extras(segment_t& segment, kdop_item_u* item);
bool segment_build_model_extras(segment_t& segment, kdop_item_u* item);

// Collision steps; each but the prefab's two sets the collision flag when it
// succeeds (the dispatch sets it for prefabs once both did).
bool segment_build_buildings_collision(segment_t& segment, kdop_item_u* item);
bool segment_build_road_collision(segment_t& segment, kdop_item_u* item);
bool segment_build_terrain_collision(segment_t& segment, kdop_item_u* item);
bool segment_build_prefab_collision(segment_t& segment, kdop_item_u* item);
bool segment_build_prefab_terrain_collision(segment_t& segment, kdop_item_u* item);
bool segment_build_model_collision(segment_t& segment, kdop_item_u* item);
// The collision boxes become box shapes; sets the boxes flag, also when
// there are none.
void segment_add_box_shapes(segment_t& segment);

// Whether water pieces reflect the map: bit 0 of "g_reflection", on when
// the variable is not registered (its default is 1).
bool water_reflection_enabled();

// Job functions of the road, terrain and prefab meshes.
void segment_build_terrain_indices(segment_t& segment);
void road_build_surface(segment_t& segment);
void road_build_kerbs(segment_t& segment);
void road_build_lines(segment_t& segment);
void segment_build_terrain_mesh(segment_t& segment);
void segment_copy_terrain_vertices(segment_t& segment);
void railing_build_meshes(segment_t& segment);
void prefab_build_model_pieces(segment_t& segment);
void prefab_build_terrain(segment_t& segment);
// The prefab's node terrain welded to the roads at its nodes (main thread).
// Stand-in: nothing is welded until prefabs have terrain.
void prefab_fix_terrain_seams(kdop_item_u& prefab);

// The main-thread steps around the vegetation jobs. Stand-in: nothing is
// placed yet, so they do nothing.
void vegetation_prepare(segment_t& segment, kdop_item_u& item);
void vegetation_finish(segment_t& segment, kdop_item_u& item);
void detail_vegetation_prepare(segment_t& segment, kdop_item_u& item);
void detail_vegetation_finish(segment_t& segment, kdop_item_u& item);

// Job functions of the other kinds. The item is null when it is gone.
void vegetation_build(segment_t& segment, kdop_item_u* item, segment_neighbourhood_t* neighbourhood);
void detail_vegetation_build(segment_t& segment, kdop_item_u* item);
void road_build_signs(kdop_item_u* item, segment_neighbourhood_t* neighbourhood);
void prefab_build_signs(kdop_item_u* item, segment_neighbourhood_t* neighbourhood);
void segment_job_model_mesh(segment_t& segment, kdop_item_u* item, segment_build_data_t* build_data);
void segment_job_model_shadow(segment_t& segment);
void segment_job_buildings_mesh(segment_t& segment, kdop_item_u* item, segment_build_data_t* build_data);

}  // namespace zarel
