// The trailer's build, coupling, per-frame update, ground probe and the
// placements of its wheels.
#include "gamesup/vehicle/physics_trailer.h"

#include <cmath>
#include <utility>

#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "model/model_coll.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/scalar.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_trailer_u, "physics_trailer")

namespace {

constexpr const char* trailer_source = "vehicle\\physics_trailer";
// The distance rolled over the radius is in radians, while wheel_spin is kept in degrees.
constexpr float degrees_per_radian = 57.29577791868205f;
// Neighbouring wheels are drawn turned apart by this much.
constexpr float wheel_phase = 0.7557276f;
// The map's collision is built this far around the chassis (half sizes).
const vec3_t collision_area_extents{10.0f, 10.0f, 10.0f};

}  // namespace

// Releases what this class declares before the base class runs its own destroy. The coupling joint
// goes while the bodies it ties together are still held.
void physics_trailer_u::destroy_attributes()
{
    // Must run while towing_vehicle is still linked, because it clears the mass distribution this
    // trailer set on that vehicle.
    rest_on(nullptr);
    coupling_joint.reset();
    support_shape.reset();
    alternative_body.reset();
    wheel_models.clear();
    ground_item.reset();
    second_model.reset();
    // The animator lets go of the cargo model before the model goes.
    cargo_animator.reset();
    cargo_model.reset();
    chassis_model.reset();
    trailer_definition.reset();
    particle_state.reset();
    vehicle_shared_u::destroy_attributes();
}

unit_base_t* physics_trailer_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Gives an empty string while no trailer definition is linked, so log lines can use it at any
// stage of init.
std::string physics_trailer_u::definition_name() const
{
    string_dyn_t name;
    if (const trailer_vehicle_data_u* data = trailer_definition.get())
        data->get_name(name);
    return name.c_str();
}

physics_scene_t* physics_trailer_u::map_scene() const
{
    // Both connect and probe_ground go through here. The coupling joint is therefore created in
    // the map's scene when the map has one, even if the trailer was given a different scene.
    return controller && controller->physics_scene ? controller->physics_scene.get() : scene;
}

// Runs in a fixed order: links to the vehicle and its definition, checks, models, chassis body,
// then shapes and wheels. The checks return before a body is created, and the other methods test
// chassis_body, so a trailer that failed here stays inert.
bool physics_trailer_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    // Comes first because create_physics subtracts this offset from the position of the chassis
    // shapes, the cargo shapes and the support sphere.
    reset_centre_of_mass();
    if (!vehicle) {
        log_error("[physics_trailer_u] No owned vehicle to build the trailer from.");
        return false;
    }
    owned_vehicle.assign(vehicle);
    core_vehicle_data_u* definition = vehicle->permanent_vehicle_data.get();
    // The class check guards the static_cast. A vehicle with another kind of data leaves the link
    // empty and fails at the test for a definition below.
    if (definition && unit_class_is_kind_of(definition, &trailer_vehicle_data_u::descriptor))
        trailer_definition.assign(static_cast<trailer_vehicle_data_u*>(definition));
    scene = in_scene;
    controller = map;
    const trailer_vehicle_data_u* data = trailer_definition.get();
    if (!data) {
        string_dyn_t name;
        vehicle->get_name(name);
        log_error("[physics_trailer_u] Vehicle %s has no trailer definition; no trailer is built.", name.c_str());
        return false;
    }
    const std::string name = definition_name();
    if (!scene) {
        log_error("[physics_trailer_u] Trailer %s has no physics scene; no trailer is built.", name.c_str());
        return false;
    }
    // The wheel spheres need an inertia, and the spin divides by the radius.
    if (!(data->wheel_radius > 0.0f) || !std::isfinite(data->wheel_radius)) {
        log_error("[physics_trailer_u] Trailer %s: wheel_radius %g is not above 0; no trailer is built.", name.c_str(),
                  double(data->wheel_radius));
        return false;
    }
    // Models load before the scene is asked for a body, so a model that fails to load leaves no
    // chassis body behind.
    if (!load_models(*data, *vehicle))
        return false;
    chassis_body = scene->create_dynamic_actor();
    if (!chassis_body) {
        log_error("[physics_trailer_u] Trailer %s: the scene refused the chassis body; the trailer has no physics.",
                  name.c_str());
        return false;
    }
    // The body's origin serves as the centre of mass. The shapes are shifted down by
    // centre_of_mass_offset in create_physics, so a second offset here would count it twice.
    chassis_body->set_mass_offset({0.0f, 0.0f, 0.0f});
    // The call is virtual, so a derived trailer's physics_step runs here. The listener keeps a
    // bare this pointer and must not be called after the trailer is gone.
    chassis_body->set_step_listener([this](physics_actor_t&) { physics_step(); });
    create_physics(*data, *vehicle);
    return true;
}

// Makes the empty bodies, shapes and joints first, then fills them in. Chassis shapes come before
// the listener and group loops that walk them, and wheel bodies are placed before their joints are
// anchored.
void physics_trailer_u::create_physics(const trailer_vehicle_data_u& data, const core_vehicle_u& vehicle)
{
    const uint32_t front = data.fwheel_positions.count();
    const uint32_t rear = data.rwheel_positions.count();
    const uint32_t actors = per_wheel_actors ? front + rear : 2;
    for (uint32_t i = 0; i < actors; ++i) {
        // The three arrays share one index. A refused object is still pushed as null, so the later
        // entries keep their places and create_wheel can sort out the gaps.
        wheel_bodies.push_back(scene->create_dynamic_actor());
        wheel_shapes.push_back(scene->create_shape());
        wheel_joints.push_back(scene->create_joint());
    }

    // Chassis shapes, then the cargo's at its locator.
    const vec3_t below = centre_of_mass_offset * -1.0f;
    // A look or variant name that the collision does not know falls back to index 0 here, so the
    // chassis keeps a shape. The cargo below is stricter and goes without shapes in that case.
    if (model_coll_u* collision = data.collision.get()) {
        const int32_t look = vehicle.look.value ? collision->find_look(vehicle.look) : 0;
        const int32_t variant = data.variant.value ? collision->find_variant(data.variant) : 0;
        create_physics_shapes_from_collision(&below, variant < 0 ? 0 : variant, chassis_shapes, *collision,
                                             look < 0 ? 0 : look, *scene, chassis_body.get());
    }
    // Called while chassis_shapes holds the chassis collision alone; the cargo's shapes are added
    // further down.
    update_bounding_box();
    const cargo_item_u* cargo = vehicle.cargo.get();
    model_coll_u* cargo_collision = cargo ? cargo->cargo_collision.get() : nullptr;
    if (cargo && cargo->cargo_model.get() && cargo_collision) {
        // Moves the cargo locator from model space to the body's space. With the offset of 0.6 set
        // by init, a locator at height 1.0 ends up 0.4 above the body's origin.
        const vec3_t offset = cargo_offset.position - centre_of_mass_offset;
        // A look or variant left empty takes the first, as the model does.
        const token_t look = cargo->cargo_model_look, variant = cargo->cargo_model_variant;
        const int32_t look_index = look.value ? cargo_collision->find_look(look) : 0;
        const int32_t variant_index = variant.value ? cargo_collision->find_variant(variant) : 0;
        if (look_index >= 0 && variant_index >= 0)
            create_physics_shapes_from_collision(&offset, variant_index, chassis_shapes, *cargo_collision, look_index,
                                                 *scene, chassis_body.get());
    }
    // The listener is put on the shapes that exist at this moment, so this has to follow both the
    // chassis and the cargo collision.
    set_chassis_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&, const vec3_t&) {
        on_chassis_contact(self, other);
    });
    for (std::unique_ptr<physics_shape_t>& shape : chassis_shapes) {
        shape->group = chassis_group;
        shape->set_material(1);
    }

    // Moves the wheel bodies to their wheel positions before the loop below. create_wheel reads
    // each body's world position as the anchor of its joint, so without this step the joints would
    // be anchored at the wrong spot.
    set_placement({});
    // Lengths handed straight to the solver have to be multiplied by inverse_scale; the helpers
    // ending in _scaled take world lengths.
    const float inverse = scene->inverse_scale;
    // The inertia comes from a fixed box, not from the model, so trailers of different lengths
    // turn with the same inertia at this stage.
    chassis_body->set_mass_box(trailer_chassis_mass, vec3_t{2.0f, 1.0f, 8.0f} * inverse);
    for (uint32_t i = 0; i < actors; ++i)
        create_wheel(i, data.wheel_radius);

    hook_offset = data.hook_position;
    support_shape = scene->create_shape();
    if (support_shape) {
        placement_t local;
        // The centre lies one radius above the placement's height, so the sphere's lowest point is
        // level with it, under the hook. With a radius of 0.5 the centre is at 0.5, or -0.1 once
        // the 0.6 offset is taken off.
        local.position = vec3_t{0.0f, data.wheel_radius, hook_offset.z} - centre_of_mass_offset;
        physics_shape_init_sphere_scaled(&local, *support_shape, data.wheel_radius, chassis_body.get());
        support_shape->group = trailer_support_group;
        support_shape->set_material(2);
    }
    chassis_body->set_auto_sleep(false);
}

// A wheel whose body, shape or joint the scene refused is left out: its
// three places stay empty and nothing later uses them.
void physics_trailer_u::create_wheel(uint32_t i, float radius)
{
    std::unique_ptr<physics_actor_dynamic_t>& body = wheel_bodies[i];
    std::unique_ptr<physics_shape_t>& shape = wheel_shapes[i];
    std::unique_ptr<physics_joint_t>& joint = wheel_joints[i];
    // Carries the outcome through the stages, so a failure at any of them ends in the same
    // clean-up below.
    bool built = body && shape && joint;
    if (built) {
        body->set_mass_sphere(trailer_wheel_body_mass, radius * scene->inverse_scale);
        built = physics_shape_init_sphere_scaled(nullptr, *shape, radius, body.get());
    }
    if (built) {
        shape->group = trailer_wheel_group;
        // The suspension works along the first axis; the second only holds
        // the wheel on its axle (the solver refuses two parallel axes).
        built = create_world_hinge2(*joint, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                    body->get_world_placement().position, body.get(), chassis_body.get());
    }
    if (!built) {
        log_error("[physics_trailer_u] Trailer %s: the scene refused wheel %u; the trailer goes without it.",
                  definition_name().c_str(), i);
        // The joint is released before the shape and the body because it refers to the body.
        joint.reset();
        shape.reset();
        body.reset();
        return;
    }
    // This sprung hinge carries the trailers that keep it. The player's trailer drops these joints
    // after the build and replaces them with sliders.
    joint->set_spring(trailer_wheel_stiffness, trailer_wheel_damping);
}

// Replaces whatever listener the shapes had. Shapes added after the call are not covered.
void physics_trailer_u::set_chassis_contact_listener(physics_contact_listener_t listener)
{
    for (std::unique_ptr<physics_shape_t>& shape : chassis_shapes)
        shape->set_contact_listener(listener);
}

void physics_trailer_u::on_chassis_contact(const physics_shape_t& a, const physics_shape_t& b)
{
    // Either shape may be the trailer's own, so both groups are tested. The hit flag is set after
    // on_hit returns, so on_hit still sees it as 0.
    if ((a.group == trailer_hit_group || b.group == trailer_hit_group) && !hit) {
        on_hit();
        hit = 1;
    }
}

// Moves the wheel bodies together with the chassis. If they stayed behind, their joints would be
// stretched and would pull the trailer back in the next step.
void physics_trailer_u::set_placement(const placement_t& placement)
{
    vehicle_shared_u::set_placement(placement);
    const trailer_vehicle_data_u* data = trailer_definition.get();
    if (!data || !chassis_body)
        return;
    const uint32_t front = data->fwheel_positions.count();
    const uint32_t rear = data->rwheel_positions.count();
    for (uint32_t a = 0; a < wheel_bodies.size(); ++a) {
        if (!wheel_bodies[a])
            continue;
        // Two bodies stand at the last two rear wheels.
        const uint32_t wheel = per_wheel_actors ? a : front + rear - 2 + a;
        placement_t at = placement;
        // Wheel positions are in the trailer's own space, so they are turned by the placement
        // before being added. The body also takes over the placement's orientation.
        at.position = placement.position + quat_rotate_vector(placement.orientation, wheel_position(wheel));
        physics_set_world_placement(at, wheel_bodies[a].get());
    }
}

// Counts the rear wheels alone. Code that sizes arrays by wheel has to add the front positions, as
// create_physics does.
uint32_t physics_trailer_u::get_wheel_count() const
{
    const trailer_vehicle_data_u* data = trailer_definition.get();
    return data ? data->rwheel_positions.count() : 0;
}

kdop_item_u* physics_trailer_u::get_ground_item() const { return ground_item.get(); }

uint32_t physics_trailer_u::wheel_actor_index(uint32_t wheel) const
{
    if (per_wheel_actors)
        return wheel;
    const trailer_vehicle_data_u* data = trailer_definition.get();
    const uint32_t rear = data ? data->rwheel_positions.count() : 0;
    // With two shared bodies, even wheels follow body 0 and odd wheels body 1, while the last two
    // rear wheels map straight to 0 and 1. For six rear wheels and no front ones, wheels 0 to 5
    // give 0, 1, 0, 1, 0, 1.
    return wheel + 2 < rear ? (wheel & 1u) : wheel + 2 - rear;
}

// Builds the drawn placement from the wheel's body, plus the spin that advance_wheels accumulates.
// A wheel without a body gets the trailer's own placement, so callers always receive something
// usable.
placement_t physics_trailer_u::get_history_wheel_placement(uint32_t wheel) const
{
    const uint32_t a = wheel_actor_index(wheel);
    const trailer_vehicle_data_u* data = trailer_definition.get();
    if (!data || !chassis_body || a >= wheel_bodies.size() || !wheel_bodies[a])
        return get_placement();
    const uint32_t rear = data->rwheel_positions.count();
    const uint32_t reference = per_wheel_actors ? a : a + rear - 2;
    const placement_t body = physics_actor_world_placement(wheel_bodies[a].get());
    const quat_t chassis = physics_actor_world_placement(chassis_body.get()).orientation;
    placement_t placement;
    // With one body per wheel the two wheel positions are equal and the body's position is used as
    // it is. With shared bodies and six rear wheels, wheel 0 takes body 0, which stands at wheel
    // 4, and is shifted by the distance between the two.
    placement.position =
        body.position + quat_rotate_vector(chassis, wheel_position(wheel) - wheel_position(reference));
    const quat_t spin = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -(wheel_spin * degrees_to_radians));
    const quat_t phase = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, wheel_phase * float(wheel + 1));
    // Spin and phase turn about the same local axis, so their angles simply add up on top of the
    // body's orientation.
    placement.orientation = quat_product(quat_product(body.orientation, spin), phase);
    return placement;
}

// Both arguments are ignored; a call ends in the fatal error.
void physics_trailer_u::set_history_wheel_placement(uint32_t, const placement_t*)
{
    ZL_FATAL_AT(trailer_source, "History playback is not supported by trailer vehicle.");
}

void physics_trailer_u::set_actors_enabled(bool enabled)
{
    if (chassis_body)
        chassis_body->set_sleeping(enabled);
    for (std::unique_ptr<physics_actor_dynamic_t>& wheel : wheel_bodies)
        if (wheel)
            wheel->set_sleeping(enabled);
}

// The landing legs down ("brace_on") while parked, up while coupled; a
// model without the parts is left alone.
void physics_trailer_u::show_braces(bool parked)
{
    model_object_u* chassis = chassis_model.get();
    if (!chassis || !chassis->get_geom())
        return;
    for (const auto& [name, shown] : {std::pair{"brace_on", parked}, std::pair{"brace_off", !parked}}) {
        token_t part;
        token_t::from_string(name, part);
        // The two parts are looked up separately, so a model that has just one of them still
        // switches that one.
        if (chassis->get_geom()->find_part(part) >= 0)
            chassis->set_part_visible(part, shown);
    }
}

// Brings the trailer's hook onto the given point and then ties both bodies together there. The
// weight on the hook is not passed on here; that takes a call of rest_on.
void physics_trailer_u::connect(physics_actor_t* towing, const vec3_t& hook_world)
{
    physics_scene_t* joint_scene = map_scene();
    if (!chassis_body || !joint_scene)
        return;
    // The hook carries the front from now on, and the sphere would otherwise still touch the
    // ground under it.
    if (support_shape)
        support_shape->disable();
    // Shifts the trailer by the gap between the hooks and keeps its orientation. A hook at (0, 1,
    // -5) wanted at (0, 1.2, -5.5) moves the trailer by (0, 0.2, -0.5). A joint created across the
    // gap would snap it shut with a jolt.
    set_position(get_placement().position + (hook_world - physics_trailer_hook_position(*this)));
    coupling_joint.reset();
    std::unique_ptr<physics_joint_t> joint = joint_scene->create_joint();
    // The anchor goes from world to scene coordinates: first the scene's origin is taken off, then
    // the scale is applied. coupling_joint is filled after success alone, because is_attached
    // reads it.
    if (joint &&
        joint->create_ball(chassis_body.get(), towing, (hook_world - joint_scene->origin) * joint_scene->inverse_scale))
        coupling_joint = std::move(joint);
    show_braces(false);
}

void physics_trailer_u::rest_on(vehicle_shared_u* towing)
{
    // The former vehicle is relieved first, so a change of towing vehicle leaves no load behind on
    // the old one. Passing the same vehicle again clears its load and sets it anew.
    if (vehicle_shared_u* before = towing_vehicle.get())
        before->set_mass_distribution(0.0f, 0.0f);
    towing_vehicle.reset();
    const core_vehicle_u* towing_owned = towing ? towing->owned_vehicle.get() : nullptr;
    const core_vehicle_data_u* towing_data = towing_owned ? towing_owned->permanent_vehicle_data.get() : nullptr;
    // A vehicle without permanent data has no hook position to load, so it is not linked either.
    if (!towing_data)
        return;
    towing_vehicle.assign(towing);
    towing->set_mass_distribution(hook_load(), towing_data->thook_position.z);
}

float physics_trailer_u::hook_load() const
{
    const trailer_vehicle_data_u* data = trailer_definition.get();
    // static_loads.front is the load of one wheel and the virtual pair has two: 3000 N each puts
    // 6000 N on the hook.
    return data && data->fwheel_positions.count() == 0 ? 2.0f * static_loads.front : 0.0f;
}

// Undoes connect and rest_on: the hook weight is given back, the joint goes, and the legs and
// their support sphere return to carry the front.
void physics_trailer_u::disconnect()
{
    rest_on(nullptr);
    coupling_joint.reset();
    show_braces(true);
    if (support_shape)
        support_shape->enable();
    // The lights and effects driven through the coupling end with it. update_effects copies the
    // cleared flags and placement to the particle state on its next run.
    part_light_mask = 0;
    effect_flags = 0;
    last_placement = {};
}

void physics_trailer_u::update_effects(const core_ctrl_u* map, float dt)
{
    // Runs first so that the copy below hands this frame's flags and placement to the particle
    // hookups.
    vehicle_shared_u::update_effects(map, dt);
    if (particle_state) {
        particle_state->condition_bits = effect_flags;
        particle_state->placement = last_placement;
    }
    advance_wheels(dt);
    // The frame's map is read-only; the map given to init takes the area.
    if (controller && chassis_body)
        controller->queue_collision_area(physics_actor_world_placement(chassis_body.get()).position,
                                         collision_area_extents);
    // probe_ground sets the timer back to the full interval, so a long frame causes one probe and
    // not several. The timer starts at 0, so the first update with a positive dt probes at once.
    probe_timer -= dt;
    if (probe_timer <= 0.0f)
        probe_ground();
    if (model_object_u* second = second_model.get(); second && second_animation >= 0)
        second->advance_animations(dt);
    if (cargo_animator)
        cargo_animator->update(dt);
}

// Derives the drawn spin from the chassis' velocity, not from the rotation of the wheel bodies, so
// a locked or sliding wheel is still drawn rolling.
void physics_trailer_u::advance_wheels(float dt)
{
    const trailer_vehicle_data_u* data = trailer_definition.get();
    if (!chassis_body || !data || !(data->wheel_radius > 0.0f))
        return;
    // The trailer's forward direction is its local -z axis.
    vec3_t forward = quat_rotate_vector(physics_actor_world_placement(chassis_body.get()).orientation,
                                       {0.0f, 0.0f, -1.0f});
    const float length = vec3_t::length(forward);
    if (length > 0.0f)
        forward = forward * (1.0f / length);
    // Signed speed along the forward axis: sideways motion adds nothing and reversing turns the
    // wheels back.
    const float s = vec3_t::dot(chassis_body->linear_velocity() * scene->scale, forward);
    // At 10 m/s with a radius of 0.5 m, a frame of 0.02 s adds 0.4 rad, about 22.9 degrees. fmod
    // keeps the sign of its first argument, so reversing runs down towards -360.
    wheel_spin = std::fmod(wheel_spin + s * dt / data->wheel_radius * degrees_per_radian, 360.0f);
}

void physics_trailer_u::probe_ground()
{
    // Restarted before the early returns, so a missing scene or a ray that finds nothing also
    // waits a full interval before the next try.
    probe_timer = trailer_probe_interval;
    physics_scene_t* ground = map_scene();
    if (!ground || !chassis_body)
        return;
    // Group 0 meets everything but the trailers' chassis groups.
    for (uint32_t g = 0; g < physics_group_count; ++g) {
        // The table is square and is read by pairs of groups, so the entry in row 0 and its mirror
        // in column 0 are written together.
        ground->collision_table[g] = 1;
        ground->collision_table[g * physics_group_count] = 1;
    }
    for (uint32_t g : {trailer_chassis_group, 11u}) {
        ground->collision_table[g] = 0;
        ground->collision_table[g * physics_group_count] = 0;
    }
    // The ray starts 1 above the trailer's origin, so ground that lies slightly higher than the
    // origin is still found.
    const vec3_t from = get_placement().position + vec3_t{0.0f, 1.0f, 0.0f};
    physics_ray_collision_t found;
    // Without a hit, ground_item and surface_code keep the values of the last successful probe.
    if (!physics_scene_ray_test(*ground, trailer_ground_query_group, from, {0.0f, -1.0f, 0.0f}, 4.0f, found) ||
        !found.shape)
        return;
    const uint32_t group = found.shape->group;
    // Shapes of the map's ground groups are made by map items.
    if (group >= 13 && group <= 20)
        ground_item.assign(static_cast<kdop_item_u*>(const_cast<void*>(found.shape->owner)));
    // Set for whatever shape was hit, whereas ground_item changes for groups 13 to 20 alone, since
    // owner is an untyped pointer.
    surface_code = int32_t(group);
    // Refreshes the shared effects for the new surface without letting time pass. The qualified
    // name matters: the override in this class is what called this probe.
    vehicle_shared_u::update_effects(controller, 0.0f);
}

void physics_trailer_u::physics_step()
{
    // The body's velocity is in scene units; scale brings it back to world units.
    if (chassis_body)
        speed = vec3_t::length(chassis_body->linear_velocity() * scene->scale);
}

vec3_t physics_trailer_hook_position(const physics_trailer_u& trailer)
{
    const placement_t placement = trailer.get_placement();
    return placement.position + quat_rotate_vector(placement.orientation, trailer.hook_offset);
}

// The result degrades in steps: without a chassis body it is the default placement, and without
// both of the last two wheel bodies it has the chassis' orientation but the default position.
placement_t physics_trailer_axle_centre(const physics_trailer_u& trailer)
{
    placement_t centre;
    const size_t n = trailer.wheel_bodies.size();
    if (!trailer.chassis_body)
        return centre;
    centre.orientation = physics_actor_world_placement(trailer.chassis_body.get()).orientation;
    if (n < 2 || !trailer.wheel_bodies[n - 1] || !trailer.wheel_bodies[n - 2])
        return centre;
    const vec3_t a = physics_actor_world_placement(trailer.wheel_bodies[n - 2].get()).position;
    const vec3_t b = physics_actor_world_placement(trailer.wheel_bodies[n - 1].get()).position;
    centre.position = (a + b) * 0.5f;
    return centre;
}

}  // namespace zarel
