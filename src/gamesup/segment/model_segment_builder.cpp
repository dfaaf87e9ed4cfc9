// The model builder of model items: the model's pieces, then its shadow
// decal.
//
// Stand-in: the steps take the kind and finish with no geometry; the job
// functions do nothing.
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_model(segment_t& segment, kdop_item_u* item)
{
    if (segment.build_step == 0) {
        segment.kind = SEGMENT_model;
        segment.owner.assign(item);
        segment.flags |= SEGF_visual_done;
    }
    ++segment.build_step;
    return true;
}

bool segment_build_model_extras(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_second_pass_done;
    return true;
}

void segment_job_model_mesh(segment_t&, kdop_item_u*, segment_build_data_t*) {}
void segment_job_model_shadow(segment_t&) {}

}  // namespace zarel
