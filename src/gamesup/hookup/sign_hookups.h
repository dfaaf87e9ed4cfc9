// The hookups of sign models: the overlay that shows one label of the sign's
// boards as a look of the city or road board model, and the billboard
// manager that hands the sign's model to the controller.
#pragma once

#include <cstdint>

#include "gamesup/hookup/hookup_node.h"
#include "model/model_object.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class sign_overlay_u : public placed_hookup_u {
    ZL_UNIT_CLASS(sign_overlay_u, placed_hookup_u)

    // Which label of the board: the first text, the second text, the road
    // name.
    enum : uint32_t { first_text = 0, second_text = 1, road_name = 2 };

    // Both keys are kept in 16 bits.
    bool on_loaded() override;
    // Creates the board from the sign published under the class.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void draw(r_draw_context_t& context) override;

    uint32_t model_type = 0;
    uint32_t board_index = 0;

    owner_ptr_t<model_object_u> board;
};

class billboard_manager_u : public placed_hookup_u {
    ZL_UNIT_CLASS(billboard_manager_u, placed_hookup_u)

    void update_hookup(const hookup_map_t& map) override;
};

// The controller's world packets, copied into the object's own array;
// nothing without a controller or packets.
void give_world_packets(hookup_controller_t* controller, model_object_u& object);

}  // namespace zarel
