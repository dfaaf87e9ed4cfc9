// The base of the cameras that follow the player's truck (chase, bumper,
// cabin, interior, top, TV, side and mirror cameras): a target vehicle, a
// second target (the trailer) and the distance factor the line-of-sight
// check pulls in while the map blocks the view.
#pragma once

#include "gamesup/camera/core_camera.h"

namespace zarel {

class core_ctrl_u;
class vehicle_shared_u;

// The position of the named locator in the model of the vehicle's
// definition (model space); false without one.
bool vehicle_model_locator(const vehicle_shared_u* vehicle, const char* name, vec3_t& out);

class vehicle_camera_u : public core_camera_u {
    ZL_UNIT_CLASS_CUSTOM(vehicle_camera_u, core_camera_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Shake, place, then the line-of-sight check.
    void update(float dt) override;
    // Each target is kept only while alive.
    virtual void attach(vehicle_shared_u* target, vehicle_shared_u* second_target);
    virtual void attach_vehicle(vehicle_shared_u* target);
    // Computes the camera's placement; the base stays where it is.
    virtual void place(float dt);

    // Whether nothing of the map stands between the target (raised half a
    // metre) and the camera; clear without a target or a physics scene.
    bool is_view_clear() const;
    // Anchor and offset to the given world position.
    void place_at(const vec3_t& position);
    void add_shake();

    // Builds the map's collision around the target before the line-of-sight
    // ray; the manager sets it, null leaves the collision as it is.
    core_ctrl_u* controller = nullptr;

    link_ptr_t<vehicle_shared_u> vehicle;
    link_ptr_t<vehicle_shared_u> second_target;
    bool validation = false;
    float validation_speed_positive = 0.0f;
    float validation_speed_negative = 0.0f;
    float distance_factor = 1.0f;
};

}  // namespace zarel
