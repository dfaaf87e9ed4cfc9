// A windscreen pane as the game draws it: the drops' mesh gets a packet
// array of its own whose model packet places the pane, and it is drawn
// while drops are showing.
#pragma once

#include "gamesup/vehicle/core_interior_glass.h"
#include "model/model_packets.h"
#include "render/game_effect_packets.h"

namespace zarel {

class game_actor_glass_u : public core_interior_glass_u {
    ZL_UNIT_CLASS_CUSTOM(game_actor_glass_u, core_interior_glass_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The pane's set-up, then its packets.
    void init(const vec3_t& pivot, float angle, float pane_width, float pane_height, float pivot_ratio,
              float lower_margin, float limit_a, float limit_b, float wiper_length) override;
    // While drops show: the model packet takes the pane's place (the
    // interior's placement relative to the view's origin, with the pane's
    // own placement inside it) and the mesh goes to the view.
    void render(r_draw_context_t& view, const placement_t& interior_placement) override;

    shared_packet_array_t packets;
    owner_ptr_t<rynpp_model_u> model_packet;
};

}  // namespace zarel
