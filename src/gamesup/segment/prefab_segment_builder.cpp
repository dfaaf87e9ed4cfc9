// The prefab builder: the prefab model's pieces and its terrain, then its
// vegetation, signs and traffic lights.
//
// Stand-in: the steps take the kind and finish with no geometry; the job
// functions do nothing but the signs-and-lights job, which projects the
// prefab's sign and light decals onto its segment.
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_prefab(segment_t& segment, kdop_item_u* item)
{
    if (segment.build_step == 0) {
        segment.kind = SEGMENT_prefab;
        segment.owner.assign(item);
        segment.flags |= SEGF_visual_done;
    }
    ++segment.build_step;
    return true;
}

bool segment_build_prefab_extras(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_second_pass_done;
    return true;
}

void prefab_build_model_pieces(segment_t&) {}
void prefab_build_terrain(segment_t&) {}
void prefab_build_signs(kdop_item_u* item, segment_neighbourhood_t*)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    if (const segment_t* own = prefab ? prefab->get_segment() : nullptr)
        prefab->build_sign_decals(*own);
}

void prefab_fix_terrain_seams(kdop_item_u&) {}

}  // namespace zarel
