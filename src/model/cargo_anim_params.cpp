/*
 * Describes the animation parameters to the unit system and brings loaded values into range, so
 * that the controller can use them unchecked.
 */
#include "model/cargo_anim_params.h"

#include <algorithm>

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_anim_param_u, "base_anim_param", ZL_ATTR(animation))
ZL_UNIT_ATTRIBUTES(anim_idle_u, "anim_idle", ZL_ATTR(time_offset))
ZL_UNIT_ATTRIBUTES(anim_random_u, "anim_random", ZL_ATTR(repeat_min_delay), ZL_ATTR(probability),
                   ZL_ATTR(interrupt_anim_ref))

bool anim_idle_u::on_loaded()
{
    time_offset = std::max(time_offset, 0.0f);
    return base_anim_param_u::on_loaded();
}

void anim_random_u::destroy_attributes()
{
    // This list is not in the attribute table, so it is cleared by hand.
    interrupt_indices.clear();
    destroy_unit_table(&descriptor, this);
    base_anim_param_u::destroy_attributes();
}

unit_base_t* anim_random_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool anim_random_u::on_loaded()
{
    repeat_min_delay = std::max(repeat_min_delay, 0.0f);
    // max then min: a probability that is not a number ends at 0.
    probability = std::min(std::max(probability, 0.0f), 1.0f);
    // std::max and std::min hand a NaN first argument back, so it passes the clamp, fails this
    // comparison and becomes 0.
    if (!(probability >= 0.0f))
        probability = 0.0f;
    base_anim_param_u::on_loaded();
    return true;
}

}  // namespace zarel
