// The vehicles' model instances: a definition's model for a look and a
// variant given by name.
#pragma once

#include "zlcore/units/token.h"

namespace zarel {

class model_desc_u;
class model_object_u;

// An instance of the model with the look and variant, or null (no live
// model, an unknown name, or no live instance); a name left empty takes the
// model's first.
model_object_u* vehicle_model_instance(model_desc_u* desc, token_t look, token_t variant);

}  // namespace zarel
