#include "gamesup/segment/surface_transition.h"

namespace zarel {

resource_tie_t<material_u> create_surface_transition(const resource_tie_t<material_u>& first,
                                                     const resource_tie_t<material_u>&, uint32_t, bool& swapped)
{
    swapped = false;
    return first;
}

resource_tie_t<material_u> get_terrain_transition(const resource_tie_t<material_u>& first,
                                                  const resource_tie_t<material_u>&, bool)
{
    return first;
}

}  // namespace zarel
