// Placeholder of a forward reference: holds a name before the unit that will
// bear it exists. The unit text reader binds it to that unit through both
// members once the unit is read, and moves the name over when the file is
// done. Until then it passes every class test as a reference value.
#pragma once

#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_name_index.h"

namespace zarel {

class unit_proxy_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(unit_proxy_u, unit_t)

    unit_proxy_u();
    ~unit_proxy_u() override;

    void destroy_attributes() override;
    // A new unbound proxy: what it stands for is no attribute.
    unit_base_t* clone() const override;

    owner_ptr_t<unit_base_t> owned;
    link_ptr_t<unit_base_t> target;
    // Where the name's entry stood when the reader last found or registered
    // it: handing the name to the unit then skips the look-up.
    unit_name_slot_hint_t name_hint;
};

}  // namespace zarel
