// A physics back end that simulates nothing and writes down what the layer
// asks of it, in order, into one shared record: "solver 0.0166667",
// "controller", "post_step a", "sweep a", "listener a", "damping a",
// "interpolate a 0.4". Its actors keep what they are given (sleeping, mass,
// velocities, forces); its joints keep their hinge, last ERP, CFM and stops. Each
// factory can be told to refuse. The layer's own parts (lists, frame loop,
// world helpers, static actors) run on it as they do on any back end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_controller.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"

namespace zarel::test {

// Lets code written against the physics interfaces run with no solver behind it. The server makes
// a scene, and the scene makes the actors, shapes, joints and controllers. Server, scene, actors
// and controllers write to the one record held by the server, so calls on different objects keep
// their true order. Actors, joints and the scene also store what they are given in public fields
// for a test to read or preset. The scene, its actors and its controllers hold plain references
// into the server, so the server must outlive them.
struct physics_record_t {
    std::vector<std::string> events;
    void add(const std::string& event) { events.push_back(event); }
};

// "%g" keeps six significant digits, which makes event texts short and predictable: 1/60 gives
// "0.0166667", and 0.4f gives "0.4" although its exact value is slightly larger. Trailing zeros
// are dropped, so 1.0f gives "1".
inline std::string float_text(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

class recording_actor_t final : public physics_actor_dynamic_t {
public:
    recording_actor_t(physics_record_t& record, std::string name) : record_(record), name_(std::move(name)) {}

    void* solver_body() const override { return nullptr; }
    // Nothing here moves the actor, so after this call the previous and current placements are
    // equal until something else changes the current one.
    void post_step() override
    {
        previous_placement = current_placement;
        record_.add("post_step " + name_);
    }
    // Only notes the call and its alpha; no blended placement is worked out.
    void interpolate(float alpha) override { record_.add("interpolate " + name_ + " " + float_text(alpha)); }
    void sweep_test() override { record_.add("sweep " + name_); }
    bool is_sleeping() const override { return sleeping; }
    bool gravity_enabled() const override { return gravity; }
    float mass() const override { return total_mass; }
    void apply_damping() override { record_.add("damping " + name_); }
    vec3_t linear_velocity() const override { return velocity; }
    vec3_t angular_velocity() const override { return spin; }

    void set_sleeping(bool value) override { sleeping = value; }
    void set_gravity_enabled(bool value) override { gravity = value; }
    void set_mass(float value) override { total_mass = value; }
    void set_mass_offset(const vec3_t& offset) override { mass_offset = offset; }
    void set_auto_sleep(bool value) override { auto_sleeping = value; }
    bool auto_sleep() const override { return auto_sleeping; }
    // Takes the mass as given and keeps the box size. The sphere and capsule versions drop their
    // dimensions, so mass_box still holds the last box after either of them.
    void set_mass_box(float value, const vec3_t& size) override
    {
        total_mass = value;
        mass_box = size;
    }
    void set_mass_sphere(float value, float) override { total_mass = value; }
    void set_mass_capsule(float value, float, float) override { total_mass = value; }
    void set_linear_velocity(const vec3_t& value) override { velocity = value; }
    void set_angular_velocity(const vec3_t& value) override { spin = value; }
    // Forces add up and no step clears them: two calls with (0, 0, 5) leave (0, 0, 10) until
    // set_force replaces the sum.
    void add_force(const vec3_t& value) override { applied_force += value; }
    // Added as given, without turning it by the actor's orientation, so relative and world forces
    // end in the same sum.
    void add_relative_force(const vec3_t& value) override { applied_force += value; }
    // The position is ignored, here and in the three variants below, so an off-centre force leaves
    // applied_torque unchanged.
    void add_force_at_position(const vec3_t& value, const vec3_t&) override { applied_force += value; }
    void add_force_at_relative_position(const vec3_t& value, const vec3_t&) override { applied_force += value; }
    void add_relative_force_at_position(const vec3_t& value, const vec3_t&) override { applied_force += value; }
    void add_relative_force_at_relative_position(const vec3_t& value, const vec3_t&) override
    {
        applied_force += value;
    }
    void set_force(const vec3_t& value) override { applied_force = value; }
    vec3_t force() const override { return applied_force; }
    void add_torque(const vec3_t& value) override { applied_torque += value; }
    void add_relative_torque(const vec3_t& value) override { applied_torque += value; }
    void set_torque(const vec3_t& value) override { applied_torque = value; }
    vec3_t torque() const override { return applied_torque; }

    // A new actor reports itself asleep. Forces and velocities don't wake it; only set_sleeping or
    // a write to this field does.
    bool sleeping = true;
    bool gravity = true;
    bool auto_sleeping = true;
    float total_mass = 1.0f;
    vec3_t mass_box{0.0f, 0.0f, 0.0f};
    vec3_t velocity{0.0f, 0.0f, 0.0f};
    vec3_t spin{0.0f, 0.0f, 0.0f};
    vec3_t applied_force{0.0f, 0.0f, 0.0f};
    vec3_t applied_torque{0.0f, 0.0f, 0.0f};

private:
    physics_record_t& record_;
    std::string name_;
};

class recording_shape_t final : public physics_shape_t {
public:
    void enable() override { enabled = true; }
    void disable() override { enabled = false; }
    bool is_enabled() const override { return enabled; }

    bool enabled = true;
};

class recording_joint_t final : public physics_joint_t {
public:
    void set_suspension_erp(float value) override { suspension_erp = value; }
    void set_suspension_cfm(float value) override { suspension_cfm = value; }
    // The arguments are stored before the base class is called, so a test can read them whatever
    // the base returns. The actor pointers are kept without ownership.
    bool create_hinge(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& along) override
    {
        first = a;
        second = b;
        anchor_at = at;
        axis = along;
        return physics_joint_t::create_hinge(a, b, at, along);
    }
    bool create_hinge2(physics_actor_t* a, physics_actor_t* b, const vec3_t& at, const vec3_t& along,
                       const vec3_t& along2) override
    {
        first = a;
        second = b;
        anchor_at = at;
        axis = along;
        // Only this call writes axis2; a later create_hinge leaves the old value in place.
        axis2 = along2;
        return physics_joint_t::create_hinge2(a, b, at, along, along2);
    }
    // Keeps the last call only: limits for the second axis overwrite those stored for the first.
    void set_limits(bool second_axis, float high, float low) override
    {
        limits_set = true;
        limits_second_axis = second_axis;
        limit_high = high;
        limit_low = low;
    }

    // Both start at -1, so a joint whose setter was never called can be told from one given 0.
    float suspension_erp = -1.0f;
    float suspension_cfm = -1.0f;
    physics_actor_t* first = nullptr;
    physics_actor_t* second = nullptr;
    vec3_t anchor_at{0.0f, 0.0f, 0.0f};
    vec3_t axis{0.0f, 0.0f, 0.0f};
    vec3_t axis2{0.0f, 0.0f, 0.0f};
    // Tells a call with both stops at 0 from no call at all, since the stops start at 0 too.
    bool limits_set = false;
    bool limits_second_axis = false;
    float limit_high = 0.0f;
    float limit_low = 0.0f;
};

// Ignores position, velocity, group and enabling, and notes only its steps. The event carries no
// name, so two controllers in one scene can't be told apart in the record.
class recording_controller_t final : public physics_controller_t {
public:
    recording_controller_t(physics_scene_t* owner, physics_record_t& record)
        : physics_controller_t(owner), record_(record)
    {
    }
    void set_collision_group(int32_t) override {}
    void set_world_position(const vec3_t&) override {}
    // A default placement, whatever set_world_position was given.
    placement_t world_placement() override { return {}; }
    physics_actor_dynamic_t* actor() const override { return nullptr; }
    void step() override { record_.add("controller"); }
    physics_shape_t* shape() const override { return nullptr; }
    void enable() override {}
    void disable() override {}
    bool setup(float, float, float) override { return true; }
    void set_desired_velocity(const vec3_t&) override {}

private:
    physics_record_t& record_;
};

// What its factories refuse.
struct physics_refusals_t {
    // Each flag holds until it is cleared, so it refuses every call meanwhile, not just the next.
    // Controllers have no flag and are always made.
    bool scene = false;
    bool actor = false;
    bool shape = false;
    bool joint = false;
};

class recording_scene_t final : public physics_scene_t {
public:
    // The refusals are held by reference, so a flag changed after the scene is made affects its
    // next factory call.
    recording_scene_t(physics_record_t& record, const physics_refusals_t& refuse) : record_(record), refuse_(refuse)
    {
    }

    void* solver_world() const override { return nullptr; }
    void* solver_static_space() const override { return nullptr; }
    void* solver_actor_space() const override { return nullptr; }
    // Never hits and leaves the hit argument untouched; only the group is kept, in the same field
    // the ray queries write.
    bool query_sphere(int32_t group, const vec3_t&, float, physics_sphere_hit_t&) override
    {
        query_group = group;
        return false;
    }
    bool query_ray_closest(int32_t group, const vec3_t&, const vec3_t&, float, physics_ray_collision_t&) override
    {
        query_group = group;
        return false;
    }
    // Answers the hits a test put in ray_hits, after noting the ray.
    uint32_t query_ray_all(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                           array_dyn_t<physics_ray_collision_t>& hits) override
    {
        query_group = group;
        ray_origin = origin;
        ray_direction = direction;
        ray_length = length;
        // Hits are appended after what the array already holds, and the result counts only the new
        // ones: 2 entries before and 3 in ray_hits leave 5 and return 3. Neither group nor length
        // filters them.
        for (const physics_ray_collision_t& hit : ray_hits) {
            const uint32_t n = hits.count();
            hits.set_count(n + 1);
            hits[n] = hit;
        }
        return uint32_t(ray_hits.size());
    }
    void set_gravity(const vec3_t& value) override { gravity_ = value; }
    vec3_t get_gravity() const override { return gravity_; }
    std::unique_ptr<physics_actor_dynamic_t> new_dynamic_actor() override
    {
        if (refuse_.actor)
            return nullptr;
        // Names run a0, a1, a2 in order of creation. A refused call returns before this and uses
        // up no number. Each scene counts from 0, so two scenes of one server both have an a0 in
        // the shared record.
        return std::make_unique<recording_actor_t>(record_, "a" + std::to_string(actor_names_++));
    }
    std::unique_ptr<physics_shape_t> new_shape() override
    {
        return refuse_.shape ? nullptr : std::make_unique<recording_shape_t>();
    }
    std::unique_ptr<physics_joint_t> new_joint() override
    {
        return refuse_.joint ? nullptr : std::make_unique<recording_joint_t>();
    }
    std::unique_ptr<physics_controller_t> new_controller() override
    {
        return std::make_unique<recording_controller_t>(this, record_);
    }
    // Notes the step length and leaves every actor where it is.
    void step_solver(float h) override { record_.add("solver " + float_text(h)); }

    std::vector<physics_ray_collision_t> ray_hits;
    // These three hold the last ray asked through query_ray_all; query_ray_closest doesn't set
    // them.
    vec3_t ray_origin{0.0f, 0.0f, 0.0f};
    vec3_t ray_direction{0.0f, 0.0f, 0.0f};
    float ray_length = 0.0f;

private:
    physics_record_t& record_;
    const physics_refusals_t& refuse_;
    vec3_t gravity_{0.0f, 0.0f, 0.0f};
    int actor_names_ = 0;
};

class recording_server_t final : public physics_server_t {
public:
    std::unique_ptr<physics_scene_t> new_scene() override
    {
        if (refuse.scene)
            return nullptr;
        return std::make_unique<recording_scene_t>(record, refuse);
    }
    // The scene as the recording kind.
    std::unique_ptr<recording_scene_t> create_recording_scene(float scale)
    {
        // The cast relies on create_scene handing back a scene made by new_scene above. release()
        // passes ownership to the new pointer, so the scene has one owner throughout, and a null
        // result stays null.
        return std::unique_ptr<recording_scene_t>(static_cast<recording_scene_t*>(create_scene(scale).release()));
    }

    physics_record_t record;
    physics_refusals_t refuse;
};

}  // namespace zarel::test
