// The vegetation job's planting: the schemes of a road's sides and median
// placed cell by cell, each plant counted into its batches, then the pieces
// made from the counts and every plant written into them.
#pragma once

#include <cstdint>

#include "gamesup/segment/vegetation_build.h"
#include "gamesup/segment/vegetation_placer.h"

namespace zarel {

class core_road_item_u;
class vegetation_data_u;

// Whether the road has anything to plant: a side with terrain quads and a
// live scheme in any of its three slots, or a live median scheme. The third
// slots count too, since planting uses them.
bool road_has_vegetation(const core_road_item_u& road);

// A side's terrain quad count, read as the int16 it is stored as and kept to
// 0..63 as the road builder keeps it (which logs it once).
uint32_t vegetation_side_quads(uint16_t stored);

// The segment's record made anew, with what the job reads of the controller
// taken now (detail level, light, shadow intensity).
vegetation_build_t& vegetation_new_build(segment_t& segment, const kdop_item_u& item);
// Appends a model record for every model of the scheme, dead models
// included (they plant nothing), and registers their materials.
void add_vegetation_scheme(vegetation_build_t& build, vegetation_data_u& scheme);

struct vegetation_planting_t {
    vegetation_planting_t(segment_t& segment, vegetation_build_t& build);

    // The next registered scheme's slice becomes the placer's: false when
    // none is left or it has no models (it plants nothing).
    bool take_scheme(const vegetation_data_u& scheme, float near_distance);

    segment_t& segment;
    vegetation_build_t& build;
    vegetation_placer_t placer;
    // The first model of the next scheme's slice, and the next slice.
    uint32_t next_model = 0;
    uint32_t next_slice = 0;
    // Near trees cast shadows onto the collected surfaces: the vegetation
    // detail is on and the item allows shadows.
    bool shadows_wanted = false;
};

// The placer's cell planted with its scheme: a plant on every pattern point
// inside it, counted into the near or the far batches. Near: within the
// placer's near distance of `reference` (segment-local).
void place_vegetation_in_quad(vegetation_planting_t& planting, const vec3_t& ground_normal, const vec3_t& reference,
                              bool collision_allowed);

// A terrain grid (rows + 1 rows of columns + 1 vertices from the first,
// vertex 0 of a row at the road edge) cut to the scheme's band quad by quad
// and planted; a grid the piece does not hold plants nothing.
void vegetation_plant_grid(vegetation_planting_t& planting, const vegetation_data_u& scheme,
                           const segment_data_t& terrain, uint32_t first_vertex, uint32_t rows, uint32_t columns,
                           bool collision_allowed);

// Both sides' grids, then the median.
void vegetation_plant_road(vegetation_planting_t& planting, const core_road_item_u& road);
// The pieces made from the counts, the plants written, the shadows and
// collision boxes, the shadow piece (at an intensity of 0.1 or more) and the
// pieces' spheres.
void vegetation_write(vegetation_planting_t& planting);

}  // namespace zarel
