// A default unit of a class, owned by the caller: the form tests take when
// they build units in code rather than read them from a file.
#pragma once

#include "zlcore/units/unit_ptr.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

template <typename T>
owner_ptr_t<T> make_owned()
{
    owner_ptr_t<T> unit;
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    unit.adopt(made);
    return unit;
}

}  // namespace zarel::test
