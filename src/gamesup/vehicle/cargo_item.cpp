/*
 * Registers the attribute tables of the two cargo units, each listing just the members its own
 * class adds to its base.
 */
#include "gamesup/vehicle/cargo_item.h"

#include "gamesup/vehicle/vehicle_data.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(cargo_item_u, "cargo_item", ZL_ATTR(cargo_model), ZL_ATTR(cargo_collision),
                   ZL_ATTR(cargo_model_look), ZL_ATTR(cargo_model_variant), ZL_ATTR(cargo_animations))
ZL_UNIT_ATTRIBUTES(cargo_trailer_item_u, "cargo_trailer_item", ZL_ATTR(trailer), ZL_ATTR(trailer_look),
                   ZL_ATTR(trailer_variant))

}  // namespace zarel
