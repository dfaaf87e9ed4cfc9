#include "gamesup/gamesup_unit_types.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment_cache.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_gamesup_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor :
         {&kdop_item_u::descriptor, &node_item_u::descriptor, &kdop_link_u::descriptor, &core_ctrl_u::descriptor,
          &segment_cache_base_u::descriptor, &segment_cache_u::descriptor, &segment_cache_cube_u::descriptor})
        module_register_unit_types(step, descriptor);
}

}  // namespace zarel
