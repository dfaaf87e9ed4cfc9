// The walking controller: an upright capsule whose velocity is damped every
// step and pushed, along the ground it last stood on, towards the desired
// velocity. At standstill on flat enough ground it is held where it stood.
#include <cmath>

#include "gamesup/physics/ode/ode_objects.h"

namespace zarel {

namespace {

// The capsule's z axis turned upright.
const quat_t upright = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, 1.5707964f);
// Its y of -0.1 is the bar a contact must beat in on_contact, so a vertical wall with a normal of
// y 0 passes too, while an overhang below -0.1 does not. step compares against this exact value to
// tell that no contact passed.
const vec3_t no_ground{0.0f, -0.1f, 0.0f};
constexpr float ground_time = 0.5f;
// The square of a speed of 0.25, compared with squared lengths to spare the root.
constexpr float slow_squared = 0.0625f;

}  // namespace

ode_controller_t::ode_controller_t(physics_scene_t* owner) : physics_controller_t(owner)
{
    own_contact_listener = [this](physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                                  const vec3_t& normal) { on_contact(self, other, position, normal); };
}

bool ode_controller_t::setup(float mass, float length, float radius)
{
    // The capsule goes before the body, since it was made on that body.
    capsule.reset();
    body.reset();
    if (!scene)
        return false;
    body = scene->create_dynamic_actor();
    if (!body)
        return false;
    const float inverse = scene->inverse_scale;
    body->set_mass_capsule(mass, length * inverse, radius * inverse);
    body->set_rotation(upright);
    // A body comes from attach asleep and with auto-sleep on; ODE does not move a sleeping body,
    // so both are turned off here to let step drive it even after standing still.
    body->sweep = true;
    body->set_auto_sleep(false);
    body->set_sleeping(false);
    capsule = scene->create_shape();
    if (!capsule) {
        body.reset();
        return false;
    }
    capsule->init_capsule(body.get(), length * inverse, radius * inverse, nullptr);
    capsule->set_contact_listener(own_contact_listener);
    capsule->set_material(0);
    return true;
}

void ode_controller_t::set_desired_velocity(const vec3_t& velocity)
{
    // previous_moving is the state of the call before, not of the step before: the hold in step
    // needs two calls in a row with a velocity shorter than about 0.03.
    desired_velocity = velocity;
    previous_moving = moving;
    moving = vec3_t::length_squared(velocity) >= 0.001f;
}

void ode_controller_t::on_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                                  const vec3_t& normal)
{
    vec3_t n = normal;
    if (vec3_t::length_squared(n) > 0.00001f)
        vec3_normalize(n);
    // Of the contacts since the last step only the most upward normal is kept, and each one that
    // raises the bar refills the timer.
    if (n.y > best_ground_normal.y) {
        best_ground_normal = n;
        ground_timer = ground_time;
    }
    if (user_contact_listener)
        user_contact_listener(self, other, position, normal);
}

void ode_controller_t::set_velocity(const vec3_t& velocity)
{
    body->set_world_linear_velocity(velocity * scene->scale);
}

void ode_controller_t::stand_upright()
{
    if (body->is_sleeping())
        body->set_sleeping(false);
    body->set_angular_velocity({0.0f, 0.0f, 0.0f});
    body->set_rotation(upright);
}

void ode_controller_t::step()
{
    if (!body || !scene)
        return;
    vec3_t v = body->linear_velocity();
    // The normal is taken and the bar lowered again, so that the next step sees only contacts made
    // after this one.
    vec3_t normal = best_ground_normal;
    best_ground_normal = no_ground;
    // Falling is not damped, so gravity keeps its full pull: (5, -3, 0) becomes (4, -3, 0), but
    // (5, 3, 0) becomes (4, 2.4, 0).
    set_velocity({0.8f * v.x, v.y > 0.0f ? 0.8f * v.y : v.y, 0.8f * v.z});
    stand_upright();
    if (ground_timer <= 0.0f)
        return;
    ground_timer -= scene->step_length;
    v = body->linear_velocity();
    if (!moving) {
        // The dot product is the normal's y, and 0.8 allows a slope of about 37 degrees. With no
        // fresh contact it is -0.1, so a capsule in the air is not held.
        if (vec3_t::dot(normal, {0.0f, 1.0f, 0.0f}) >= 0.8f && vec3_t::length_squared(v) < slow_squared) {
            set_velocity({0.0f, 0.0f, 0.0f});
            // Held where it stood: only the height follows the ground.
            if (!previous_moving) {
                placement_t held = physics_scene_to_world(*scene, body->previous_placement);
                held.position.y = body->get_world_placement().position.y;
                physics_set_world_placement(held, body.get());
            }
        }
        return;
    }
    // The timer outlasts the contact by up to half a second; in that gap the ground counts as
    // flat.
    if (normal == no_ground)
        normal = {0.0f, 1.0f, 0.0f};
    vec3_t u = desired_velocity;
    vec3_normalize(u);
    if (1.0f - std::fabs(vec3_t::dot(u, normal)) < 0.2f) {
        // Asked to go along the ground's normal: there is no way along it.
        if (ground_timer >= 0.0f && vec3_t::length_squared(v) < slow_squared)
            set_velocity({0.0f, 0.0f, 0.0f});
        return;
    }
    // The first cross product points sideways, the second along the ground: u (1, 0, 0) on flat
    // ground gives t (0, 0, 1) and w (1, 0, 0). On a slope w tilts with it and still gets the full
    // desired speed.
    vec3_t t = vec3_t::cross(u, normal);
    vec3_normalize(t);
    vec3_t w = vec3_t::cross(normal, t);
    vec3_normalize(w);
    const vec3_t direction = w;
    w = w * vec3_t::length(desired_velocity);
    const vec3_t p = direction * vec3_t::dot(v, direction);
    // Mass times the missing speed times the steps per second is the force that closes the gap in
    // one step: 80 mass, 60 steps and 1 missing give 4800, before the scale.
    body->set_world_force((w - p) * (float(scene->steps_per_second) * body->mass() * scene->scale));
}

void ode_controller_t::set_world_position(const vec3_t& world)
{
    if (body && scene)
        body->set_position(physics_world_to_scene(*scene, world));
}

placement_t ode_controller_t::world_placement()
{
    return body ? physics_actor_world_placement(body.get()) : placement_t{};
}

void ode_controller_t::set_collision_group(int32_t group)
{
    // The group is not remembered here: a later setup makes a new capsule and body without it.
    if (capsule)
        capsule->group = uint32_t(group);
    if (body)
        body->sweep_group = group;
}

void ode_controller_t::enable()
{
    if (!body)
        return;
    body->set_sleeping(false);
    if (capsule)
        capsule->enable();
    if (body->is_sleeping())
        body->set_sleeping(false);
    body->set_angular_velocity({0.0f, 0.0f, 0.0f});
    set_velocity({0.0f, 0.0f, 0.0f});
}

void ode_controller_t::disable()
{
    if (!body)
        return;
    if (body->is_sleeping())
        body->set_sleeping(false);
    body->set_angular_velocity({0.0f, 0.0f, 0.0f});
    set_velocity({0.0f, 0.0f, 0.0f});
    body->set_sleeping(true);
    if (capsule)
        capsule->disable();
}

}  // namespace zarel
