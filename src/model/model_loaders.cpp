/*
 * Builds the loader set that pairs each model file ending with the descriptor of the class that
 * stands for it. The caller owns the set; another file kind needs one more record here.
 */
#include "model/model_loaders.h"

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_geom.h"

namespace zarel {

std::unique_ptr<extension_loader_set_t> make_model_loaders(memory_manager_t* manager)
{
    return std::make_unique<extension_loader_set_t>(manager, std::initializer_list<extension_record_t>{
                                                                 {".zmd", &model_desc_u::descriptor},
                                                                 {".zmg", &model_geom_u::descriptor},
                                                                 {".zma", &model_anim_u::descriptor}});
}

}  // namespace zarel
