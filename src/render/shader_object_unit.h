// What the shader resource units of both back ends share: their load step,
// and the dependant each bound unit adds to its back end's guard process so
// that the guard outlives every shader of its library.
#pragma once

#include "render/resource_unit.h"

namespace zarel {

class vprocess;

// The whole file into the item, then the signature, the version and every
// bound of the symbol table. A file that fails is logged with the back end's
// tag ("gl", "dx9") and dropped.
bool load_shader_object(resource_unit_u& unit, const char* tag);

// Holds one dependant of the guard that was running when the unit was bound.
class guard_dependant_t {
public:
    void take(vprocess* guard);
    void give_back();

private:
    vprocess* guard_ = nullptr;
};

}  // namespace zarel
