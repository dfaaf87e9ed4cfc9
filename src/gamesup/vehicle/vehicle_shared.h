// What every wheeled vehicle has, the common base of the truck and the
// trailers: the chassis body with its shapes; per wheel a body, a shape, a
// joint, a tyre and a suspension; the contact flags, speed and direction;
// the surface under the wheels and the effect flags drawn from it; the link
// to the owned vehicle. It places the vehicle in world units, works out the
// static wheel loads and each wheel's suspension force, and records its
// placement and its wheels' into keyframe streams and plays them back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/history_stream.h"
#include "gamesup/vehicle/physics_friction.h"
#include "gamesup/vehicle/physics_suspension.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class core_vehicle_data_u;
class core_vehicle_u;
class kdop_item_u;
class physics_scene_t;

// Effect flags.
inline constexpr uint32_t vehicle_effect_spray = 0x8;
inline constexpr uint32_t vehicle_effect_surface_mask = 0x1E6;

struct wheel_loads_t {
    // Per wheel, newtons.
    float front = 0.0f;
    float rear = 0.0f;
};

// Puts every wheel on the straight line (side view) through the first front
// and the last rear wheel, each even wheel the mirror of its odd partner.
// Changes the definition, which every vehicle made from it shares. When the
// two wheels share their z the heights stay (logged) and only the mirroring
// runs.
void align_wheel_positions(core_vehicle_data_u& definition);
// The static load per front and per rear wheel of a chassis of the mass
// with an extra load at a distance behind it, and a mass carried on the
// chassis at the z given (vehicle frame: the truck's cabin, which weighs on
// the springs as much as the chassis does). A definition without front
// wheels stands on one virtual front pair at |z| of its hook.
wheel_loads_t compute_wheel_loads(const core_vehicle_data_u& definition, float chassis_mass, float extra_load,
                                  float extra_distance, float carried_mass = 0.0f, float carried_z = 0.0f);
// The surface bit of a surface code (16 to 21), 0 for the others.
uint32_t surface_effect_bit(int32_t surface_code);

class vehicle_shared_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(vehicle_shared_u, unit_t)

    static constexpr uint32_t max_wheel_streams = 8;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    virtual vec3_t get_box_size() const;
    virtual void update_bounding_box();
    // The effect flags (the controller answers the no-weather test and the
    // rain), then the last placement. The frame time is for what a vehicle
    // animates per frame (the cargo).
    virtual void update_effects(const core_ctrl_u* controller, float dt);
    virtual placement_t get_placement() const;
    virtual void set_placement(const placement_t& placement);
    virtual int32_t get_gear() const { return 1; }
    virtual kdop_item_u* get_ground_item() const { return nullptr; }
    virtual placement_t get_cabin_placement() const { return get_placement(); }
    virtual vec3_t get_cabin_camera_offset() const { return {0.0f, 0.0f, 0.0f}; }
    virtual vec3_t get_interior_offset() const { return {0.0f, 0.0f, 0.0f}; }
    virtual bool is_attached() const { return false; }
    virtual bool is_in_tunnel() const;
    virtual bool is_on_item_18() const;
    virtual uint32_t get_wheel_count() const { return 0; }
    virtual placement_t get_history_wheel_placement(uint32_t wheel) const;
    // Null for a wheel its stream has no sample for.
    virtual void set_history_wheel_placement(uint32_t wheel, const placement_t* placement);
    virtual void reset_centre_of_mass() {}

    void set_position(const vec3_t& position);
    // On the owned vehicle's definition; nothing without one.
    void align_wheel_positions();
    wheel_loads_t compute_wheel_loads(float extra_load, float extra_distance);
    // compute_wheel_loads, then every suspension scaled for its wheel's load.
    void set_mass_distribution(float extra_load, float extra_distance);
    // Once per physics step: each wheel's spring and damper between the
    // chassis and the wheel.
    void apply_suspension_forces();
    // A wheel shape touched the ground: its contact flag, and the contact's
    // normal, along which the ground takes the wheel's spring force.
    void mark_wheel_contact(size_t wheel, const vec3_t& normal);
    // The wheel's position in the vehicle frame: front wheels first.
    vec3_t wheel_position(uint32_t wheel) const;

    // The recorder.
    void history_begin(history_stream_set_u* set, const char* prefix);
    // Nothing unless forced or the interval has passed since the latest
    // keyframe.
    void history_record(uint64_t interval, bool force);
    // False when the placement stream has no sample at its play time.
    bool history_play();
    void history_end();

    vec3_t box_min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    vec3_t box_max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    std::unique_ptr<physics_actor_dynamic_t> chassis_body;
    std::vector<std::unique_ptr<physics_shape_t>> chassis_shapes;
    std::vector<std::unique_ptr<physics_actor_dynamic_t>> wheel_bodies;
    std::vector<std::unique_ptr<physics_shape_t>> wheel_shapes;
    std::vector<std::unique_ptr<physics_joint_t>> wheel_joints;
    owner_array_t<physics_friction_u> wheel_friction;
    link_ptr_t<core_vehicle_u> owned_vehicle;
    // The collision group of the last ground shape a wheel touched.
    int32_t surface_code = 14;
    uint32_t part_light_mask = 0;
    uint32_t effect_flags = 0;
    placement_t last_placement;
    vec3_t travel_direction{0.0f, 0.0f, 1.0f};
    // m/s and m/s².
    float speed = 0.0f;
    float acceleration = 0.0f;
    wheel_loads_t static_loads;
    // A body hung on the chassis whose weight the springs carry (the
    // truck's cabin): its mass and its z in the vehicle frame.
    float carried_mass = 0.0f;
    float carried_z = 0.0f;
    vec3_t centre_of_mass_offset{0.0f, 0.0f, 0.0f};
    physics_scene_t* scene = nullptr;
    std::vector<physics_suspension_t> suspensions;
    std::vector<uint8_t> wheel_contacts;
    std::vector<vec3_t> wheel_contact_normals;
    float rolling_resistance = 0.02f;
    history_stream_ref_t placement_stream;
    std::vector<history_stream_ref_t> wheel_streams;

private:
    const core_vehicle_data_u* definition() const;
};

}  // namespace zarel
