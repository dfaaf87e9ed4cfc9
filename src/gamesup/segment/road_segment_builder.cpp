// The road builder: the visual step whose job meshes the road surface, its
// kerbs, lines, terrain and railings, and the second step (vegetation,
// detail vegetation, signs).
//
// Stand-in: the steps take the kind and finish with no geometry; the mesh
// job functions do nothing. The signs job projects the road's sign decals.
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_road(segment_t& segment, kdop_item_u* item)
{
    if (segment.build_step == 0) {
        segment.kind = SEGMENT_road;
        segment.owner.assign(item);
        segment.flags |= SEGF_visual_done;
    }
    ++segment.build_step;
    return true;
}

bool segment_build_road_extras(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_second_pass_done;
    return true;
}

void road_build_surface(segment_t&) {}
void road_build_kerbs(segment_t&) {}
void road_build_lines(segment_t&) {}
void road_build_signs(kdop_item_u* item, segment_neighbourhood_t*)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    if (const segment_t* own = road ? road->get_segment() : nullptr)
        road->build_sign_decals(*own);
}

}  // namespace zarel
