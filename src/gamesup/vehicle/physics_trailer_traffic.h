// The trailer of a traffic vehicle: no tyres; a ball joint ties it to a
// weightless tow point that a linear motor drives to the towing vehicle's
// hook every frame, and its two wheel bodies get simple side-slip
// corrections.
#pragma once

#include <memory>

#include "gamesup/vehicle/physics_trailer.h"

namespace zarel {

inline constexpr uint32_t traffic_trailer_chassis_group = 11;
// cos 50°: a trailer leaning further uncouples.
inline constexpr float traffic_trailer_upright_limit = 0.64278763f;
inline constexpr float traffic_trailer_hit_time = 15.0f;

class physics_trailer_traffic_u : public physics_trailer_u {
    ZL_UNIT_CLASS_CUSTOM(physics_trailer_traffic_u, physics_trailer_u)

    physics_trailer_traffic_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
    void update_effects(const core_ctrl_u* map, float dt) override;
    // Drives the tow point after the hook; nothing for a dt of 0.
    void move_tow_point(const vec3_t& hook, float dt) override;
    bool check_upright() override;
    // The towing actor gives the tow point its turn; the ball joint joins
    // the trailer to the tow point.
    void connect(physics_actor_t* towing, const vec3_t& hook_world) override;
    void disconnect() override;
    void physics_step() override;

    void on_contact(const physics_shape_t& a, const physics_shape_t& b);

    vec3_t unread_a{0.0f, 0.0f, 0.0f};
    vec3_t unread_b{0.0f, 0.0f, 0.0f};
    std::unique_ptr<physics_actor_dynamic_t> tow_actor;
    std::unique_ptr<physics_shape_t> tow_shape;
    std::unique_ptr<physics_joint_t> tow_joint;
    vec3_t previous_hook{0.0f, 0.0f, 0.0f};
    float hit_timer = 0.0f;

private:
    void set_chassis_group(uint32_t group);
};

}  // namespace zarel
