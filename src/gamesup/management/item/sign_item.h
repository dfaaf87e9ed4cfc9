// A sign: a road sign or roadside model that belongs to a road or prefab
// item, which creates it, places it, saves it inside its own record and
// draws it. It is no map item of its own and has no name.
//
// Stand-in: the map controller can make one, and its boards are in their
// final place for the overlays that read them; the model, the physics, the
// record and the decals come with the signs.
#pragma once

#include <cstdint>

#include "zlcore/units/token.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// One board of a sign: the labels its overlays show, each the name of a look
// of the overlay model (empty: no label).
struct sign_board_t {
    token_t road_name;
    token_t first_text;
    token_t second_text;
};

class sign_item_u : public unit_base_t {
    ZL_UNIT_CLASS(sign_item_u, unit_base_t)

    static constexpr uint32_t board_count = 3;

    sign_board_t boards[board_count];
};

}  // namespace zarel
