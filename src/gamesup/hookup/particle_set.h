// Particle sets: the hookups that own particle generators, bind them to the
// model's locator, run them every frame and draw them. A vehicle set emits
// while the vehicle's condition bits meet its mask; a model set is drawn
// only within its distance of the camera; the wheel particles gather the
// vehicle sets of a wheel by name.
#pragma once

#include <cstdint>

#include "gamesup/hookup/hookup_node.h"
#include "gamesup/hookup/particle_gen.h"
#include "model/model_hookup.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class particle_set_u : public placed_hookup_u {
    ZL_UNIT_CLASS(particle_set_u, placed_hookup_u)

    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void update_hookup(const hookup_map_t& map) override;
    // Runs the generators on the game's frame step.
    void handler() override;
    void draw(r_draw_context_t& context) override;
    // Where the emitters' world positions are carried before they emit.
    virtual placement_t emitter_transform() const { return placement_t{}; }

    // The controller's world packets to every generator's prototype.
    void give_world_packets();

    owner_array_t<particle_gen_u> gen_array;

    bool emit = true;
};

// What a vehicle publishes under vehicle_particle_u.
struct vehicle_particle_state_t {
    uint32_t condition_bits = 0;
    placement_t placement;
};

class vehicle_particle_u : public particle_set_u {
    ZL_UNIT_CLASS(vehicle_particle_u, particle_set_u)

    void update_hookup(const hookup_map_t& map) override;
    // Runs the generators with the last frame's emit flag, then takes the
    // flag from the condition bits: emission follows them one frame late.
    void handler() override;
    placement_t emitter_transform() const override;

    uint32_t active_flag = 0;

    const vehicle_particle_state_t* state = nullptr;
};

class model_particle_u : public particle_set_u {
    ZL_UNIT_CLASS(model_particle_u, particle_set_u)

    // The distance is kept squared.
    bool on_loaded() override;
    // The drawn distance anew from the loaded one and the vegetation detail:
    // owners run this whenever what they publish changes, and the detail
    // must not shorten the distance again each time.
    void update_hookup(const hookup_map_t& map) override;
    void draw(r_draw_context_t& context) override;

    // An unset distance: the set is always drawn, whatever the detail.
    static constexpr float unlimited_distance = 900000000.0f;

    // As loaded (squared); never changed by the detail.
    float active_distance = unlimited_distance;
    // Squared, shortened by the detail at the last update_hookup.
    float drawn_distance = unlimited_distance;
};

class wheel_particles_u : public placed_hookup_u {
    ZL_UNIT_CLASS(wheel_particles_u, placed_hookup_u)

    static constexpr const char* set_names[] = {"wheel.particle.road_dirt", "wheel.particle.dirt",
                                                 "wheel.particle.rain",      "wheel.particle.skid",
                                                 "wheel.particle.road_snow", "wheel.particle.snow",
                                                 "wheel.particle.grass"};

    // Clones and sets up each named vehicle set that exists, in order.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void update_hookup(const hookup_map_t& map) override;
    void handler() override;
    void draw(r_draw_context_t& context) override;

    owner_array_t<vehicle_particle_u> sets;
};

}  // namespace zarel
