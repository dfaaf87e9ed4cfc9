/*
 * Hands each listed class descriptor to module_register_unit_types together with one step built
 * from the phase, so registering and unregistering share the same code.
 */
#include "model/model_unit_types.h"

#include "model/anim_ctrl.h"
#include "model/model_duplicate.h"
#include "model/model_object.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_model_unit_types(int phase)
{
    const registration_step_t step{phase};
    // Both phases walk this list, so a class added here is also unregistered.
    for (const unit_descriptor_t* descriptor : {&model_hookup_u::descriptor, &model_template_u::descriptor,
                                                &model_inst_u::descriptor, &model_object_u::descriptor,
                                                &model_duplicate_u::descriptor, &anim_ctrl_u::descriptor,
                                                &anim_handle_u::descriptor, &anim_timer_u::descriptor,
                                                &anim_event_u::descriptor})
        module_register_unit_types(step, descriptor);
}

}  // namespace zarel
