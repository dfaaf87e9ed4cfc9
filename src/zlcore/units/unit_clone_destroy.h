// Clone and destroy of one attribute, by its type code: plain values are
// copied, owned units cloned deep, links shared, resource ties handed to the
// resource-tie handler.
#pragma once

#include "zlcore/units/unit_base.h"

namespace zarel {

void perform_destroy_attribute(unit_base_t* unit, const unit_attribute_t* attribute);
bool perform_clone_attribute_to(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target);
// One class's own table, in table order; stops and logs at the first failure.
bool _clone_attributes_to(const unit_descriptor_t* descriptor, const unit_base_t* source, unit_base_t* target);

}  // namespace zarel
