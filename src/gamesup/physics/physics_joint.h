// A joint of a physics scene between two actors, or an actor and the fixed
// world (a null actor). It has no kind until one of its creation operations
// runs; a setter called on a kind it does not name does nothing. Whoever
// asked the scene for a joint owns it; destroying it destroys the solver's
// joint and takes it off the scene's list.
#pragma once

#include <cstdint>

#include "gamesup/physics/physics_types.h"

namespace zarel {

class physics_actor_t;
class physics_scene_t;
class r_draw_context_t;

class physics_joint_t {
public:
    physics_joint_t() = default;
    virtual ~physics_joint_t();
    physics_joint_t(const physics_joint_t&) = delete;
    physics_joint_t& operator=(const physics_joint_t&) = delete;

    virtual int32_t kind() const;
    // Ball joints only: three white lines along the scene's axes.
    virtual void draw_debug(r_draw_context_t& view, int32_t scene_mode);
    virtual void set_scene(physics_scene_t* owner);
    // Hinge and hinge-2.
    virtual void set_suspension_erp(float erp);
    virtual void set_suspension_cfm(float cfm);
    // Hinge-2.
    virtual void set_stop_erp(float erp);
    virtual void set_stop_cfm(float cfm);
    // Hinge and hinge-2: stiffness and damping as the suspension's ERP and
    // CFM at the scene's step length h: h·k / (h·k + c) and 1 / (h·k + c).
    virtual void set_spring(float stiffness, float damping);
    // Slider and hinge: the stops of their axis (only for the first).
    // Hinge-2 and universal: those of the second axis or the first.
    virtual void set_limits(bool second_axis, float high, float low);
    // Linear motors: the target velocities of their three axes.
    virtual void set_motor_velocity(const vec3_t& velocity);
    // Linear motors: the most force each axis may use to keep its velocity.
    virtual void set_motor_force_limit(float force);
    virtual bool create_ball(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor);
    virtual bool create_hinge(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis);
    virtual bool create_hinge2(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis1,
                               const vec3_t& axis2);
    // The anchor is not used.
    virtual bool create_slider(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis);
    virtual bool create_universal(physics_actor_t* a, physics_actor_t* b, const vec3_t& anchor, const vec3_t& axis1,
                                  const vec3_t& axis2);
    // Three axes in the world's frame.
    virtual bool create_linear_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis1,
                                     const vec3_t& axis2, const vec3_t& axis3);
    // One axis, relative to the first body.
    virtual bool create_angular_motor(physics_actor_t* a, physics_actor_t* b, const vec3_t& axis);
    // Ball, hinge, hinge-2 and universal; zero for the others.
    virtual vec3_t anchor() const;

    // What hinged items call: a hinge between the first actor and the
    // second (or the world), and the stops of one of its axes (0 or 1).
    bool set_hinge(physics_actor_t* first, physics_actor_t* second, const vec3_t& at, const vec3_t& axis);
    void set_stops(uint32_t axis_index, float high, float low);

    physics_scene_t* scene = nullptr;
    int32_t joint_kind = PHYSICS_JOINT_none;
    uint8_t debug_draw_mode = PHYSICS_DEBUG_follow;
    // The joint's node in its scene's list; null while it is on none.
    pooled_list_t<physics_joint_t*>::node_t* scene_node = nullptr;

protected:
    friend class physics_scene_t;
    // The scene goes before the joint: the solver's joint goes with it.
    virtual void release_solver_objects() {}
};

}  // namespace zarel
