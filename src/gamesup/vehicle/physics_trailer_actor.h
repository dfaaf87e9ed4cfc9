// The trailer behind the player's truck: its wheels hang on sliders whose
// forces come from suspension curves, each wheel rolls on a tyre friction
// unit, and a parked trailer is held by a braking force.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/vehicle/physics_trailer.h"

namespace zarel {

inline constexpr float trailer_actor_mass = 2504.0f;
inline constexpr float trailer_wheel_travel = 0.1f;

class physics_trailer_actor_u : public physics_trailer_u {
    ZL_UNIT_CLASS_CUSTOM(physics_trailer_actor_u, physics_trailer_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The trailer's build, then the tyres and the sprung sliders. Also
    // refuses a wheel_mass not above 0 (the tyres divide by the inertia).
    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
    void update_effects(const core_ctrl_u* map, float dt) override;
    void physics_step() override;

    void on_wheel_contact(const physics_shape_t& a, const physics_shape_t& b, const vec3_t& normal = {0.0f, 1.0f, 0.0f});
    void on_chassis_contact_timer(const physics_shape_t& a, const physics_shape_t& b);

    // Counts down from 0.5 s after a chassis contact; below 0 at rest.
    float contact_timer = -1.0f;
    float wheel_inertia = 0.0f;
    uint32_t wheel_count = 0;
    // The tyres' per-wheel state.
    std::vector<float> rolling;
    // 0..1, set by the game.
    float brake = 0.0f;
    // The road record; the map gives no surfaces to trailers yet.
    friction_surface_t surface;

private:
    void create_suspensions();
};

}  // namespace zarel
