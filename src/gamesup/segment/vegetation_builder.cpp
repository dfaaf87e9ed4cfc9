// Vegetation and detail vegetation beside roads and prefabs, placed by the
// second step's jobs.
//
// Stand-in: nothing is placed yet.
#include "gamesup/segment/segment_builders.h"

namespace zarel {

void vegetation_prepare(segment_t&, kdop_item_u&) {}
void vegetation_finish(segment_t&, kdop_item_u&) {}
void detail_vegetation_prepare(segment_t&, kdop_item_u&) {}
void detail_vegetation_finish(segment_t&, kdop_item_u&) {}
void vegetation_build(segment_t&, kdop_item_u*, segment_neighbourhood_t*) {}
void detail_vegetation_build(segment_t&, kdop_item_u*) {}

}  // namespace zarel
