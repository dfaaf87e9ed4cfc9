/*
 * Marks a unit as a proxy when it is made, and empties both its unit pointers when it is destroyed
 * or killed.
 */
#include "zlcore/units/unit_proxy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(unit_proxy_u, "unit_proxy")

unit_proxy_u::unit_proxy_u() { set_flag(unit_flag_proxy); }

unit_proxy_u::~unit_proxy_u()
{
    target.reset();
    owned.reset();
}

void unit_proxy_u::destroy_attributes()
{
    owned.reset();
    target.reset();
    kill_named();
}

unit_base_t* unit_proxy_u::clone() const { return clone_unit_of_class(&descriptor, this); }

}  // namespace zarel
