// Flares: the glow of a lamp, a small camera-facing model queued as a light
// sprite with the owner's map controller while the lamp is lit. Each class
// learns whether its lamp is lit from the value its owner published under
// the class in the hookup map:
//   flare_vehicle_u        the vehicle's light bits (uint32)
//   flare_lamp_u           the controller's night flag (a byte)
//   flare_blink_u          any non-null value: blinking on; null: off
//   flare_traffic_light_u  the traffic light's state bits (uint32)
#pragma once

#include <cstdint>

#include "model/model_template.h"
#include "gamesup/hookup/hookup_node.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class flare_vehicle_u : public placed_hookup_u {
    ZL_UNIT_CLASS(flare_vehicle_u, placed_hookup_u)

    void update_hookup(const hookup_map_t& map) override;
    void draw(r_draw_context_t& context) override;

    bool directional_flare = false;
    uint32_t active_flag = 0;
    owner_ptr_t<model_template_u> model;

    const uint32_t* light_bits = nullptr;
};

class flare_lamp_u : public placed_hookup_u {
    ZL_UNIT_CLASS(flare_lamp_u, placed_hookup_u)

    void update_hookup(const hookup_map_t& map) override;
    void draw(r_draw_context_t& context) override;

    bool directional_flare = false;
    owner_ptr_t<model_template_u> model;

    const uint8_t* night_flag = nullptr;
};

class flare_blink_u : public placed_hookup_u {
    ZL_UNIT_CLASS(flare_blink_u, placed_hookup_u)

    // Resets the timer, keeps the lit state.
    void update_hookup(const hookup_map_t& map) override;
    // Advances the blink by the game's frame step.
    void handler() override;
    void draw(r_draw_context_t& context) override;

    // The blink, by a given step of game time.
    void advance(float seconds);

    // Draws the fraction of blink_desync cut from a lit phase, in [0, 1];
    // tests put their own here.
    static float (*random_unit)();

    bool directional_flare = false;
    owner_ptr_t<model_template_u> model;
    float blink_delay_on = 0.5f;
    float blink_delay_off = 1.0f;
    float blink_desync = 0.0f;

    float blink_timer = 0.0f;
    bool lit = false;
    bool disabled = false;
};

class flare_traffic_light_u : public placed_hookup_u {
    ZL_UNIT_CLASS(flare_traffic_light_u, placed_hookup_u)

    void update_hookup(const hookup_map_t& map) override;
    void draw(r_draw_context_t& context) override;

    uint32_t active_state = 1;
    owner_ptr_t<model_template_u> model;

    const uint32_t* state_bits = nullptr;
};

}  // namespace zarel
