/*
 * Turns look and variant names into indices of a live model and creates an object from them.
 */
#include "gamesup/vehicle/vehicle_model_instance.h"

#include "model/model_desc.h"
#include "model/model_object.h"

namespace zarel {

model_object_u* vehicle_model_instance(model_desc_u* desc, token_t look, token_t variant)
{
    if (!desc || !desc->is_live())
        return nullptr;
    const int32_t look_index = look.value ? desc->find_look(look) : 0;
    const int32_t variant_index = variant.value ? desc->find_variant(variant) : 0;
    // A negative index stands for a name not found; only an empty name falls back to index 0.
    if (look_index < 0 || variant_index < 0)
        return nullptr;
    model_object_u* made = desc->create_object(look_index, variant_index, model_packet_map_t{}, false);
    return made && made->is_live() ? made : nullptr;
}

}  // namespace zarel
