/*
 * Ties the player's side of driving to a truck's rigid-body model: controls, gearbox choice,
 * delayed engine switching, interior, mirrors and cameras. Each update reads the controls first,
 * lets the current gearbox act on the truck, and then runs the timers, interior and effects that
 * follow from it. Both gearboxes live as long as the actor, and switching hands the gear and
 * clutch state from one to the other. Truck and interior may both be missing, so the queries fall
 * back to zero or to defaults.
 */
#include "gamesup/vehicle/physics_vehicle_actor.h"

#include <cstdlib>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/debug_camera.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_object.h"
#include "system/cvar.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_vehicle_actor_u, "physics_vehicle_actor")

namespace {

// The point 3 m ahead of the truck, and the focus 3.5 m above its front.
constexpr vec3_t ahead_offset{0.0f, 0.0f, -3.0f};
constexpr vec3_t focus_lift{0.0f, 3.5f, 0.0f};

// Turns a point in the truck's own axes into a world position by rotating it with the truck and
// adding the truck's position. An unrotated truck at (10, 0, 5) with the offset (0, 0, -3) gives
// (10, 0, 2). Without a truck the result is the world origin, which a caller can't tell from a
// real position.
vec3_t truck_point(const physics_vehicle_u* truck, const vec3_t& local)
{
    if (!truck)
        return {0.0f, 0.0f, 0.0f};
    const placement_t at = truck->get_placement();
    return at.position + quat_rotate_vector(at.orientation, local);
}

}  // namespace

physics_vehicle_actor_u::physics_vehicle_actor_u()
{
    developer_camera.move_assign(create_default_unit<debug_camera_u>());
    manual_gearbox.move_assign(create_default_unit<physics_gearbox_manual_u>());
    automatic_gearbox.move_assign(create_default_unit<physics_gearbox_automatic_u>());
    // The manual gearbox keeps a pointer to a member of this actor, so it must not be used after
    // the actor is gone.
    if (manual_gearbox)
        manual_gearbox->impulses = &gear_impulses;
    const cvar_t* automatic = find_cvar("g_atrans");
    // A missing setting means automatic. Base 0 also accepts hexadecimal and octal text, so "0x1"
    // counts as 1; text that isn't a number reads as 0 and gives the manual gearbox.
    const bool use_automatic = !automatic || std::strtol(cvar_value_string(automatic), nullptr, 0) == 1;
    gearbox.assign(use_automatic ? static_cast<physics_gearbox_u*>(automatic_gearbox.get())
                                 : static_cast<physics_gearbox_u*>(manual_gearbox.get()));
    dipped_beam_block = {vec4_t{4.0f, 4.0f, 4.0f, 0.0f}, vec4_t{0.0f, 0.0f, 0.0f, 0.0f},
                         vec4_t{0.0f, 0.0f, 0.0f, 1.0f}};
    main_beam_block = {vec4_t{6.0f, 6.0f, 6.0f, 0.0f}, vec4_t{0.0f, 0.0f, 0.0f, 0.0f},
                       vec4_t{0.0f, 0.0f, 0.0f, 1.0f}};
    default_physics.move_assign(create_default_unit<physics_data_u>());
    apply_control_settings();
    // A camera that died in its construction is kept as none.
    for (owner_ptr_t<mirror_camera_u>& mirror : mirrors)
        mirror.move_assign(create_default_unit<mirror_camera_u>());
}

void physics_vehicle_actor_u::destroy_attributes()
{
    release_force_feedback();
    driver_model.reset();
    interior.reset();
    dipped_beam_block = {};
    main_beam_block = {};
    ground_item.reset();
    developer_camera.reset();
    for (owner_ptr_t<mirror_camera_u>& mirror : mirrors)
        mirror.reset();
    truck.reset();
    // The current gearbox is one of the two below, so this reference is dropped before they are
    // released.
    gearbox.reset();
    automatic_gearbox.reset();
    manual_gearbox.reset();
    sound_set.reset();
    default_physics.reset();
    cameras = nullptr;
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* physics_vehicle_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void physics_vehicle_actor_u::update(float dt)
{
    read_controls(dt);
    update_light_parts(dt);
    update_sounds(dt);
    update_force_feedback(dt);
    if (truck && gearbox) {
        // Set anew on each update, so the gearbox follows when the truck is replaced.
        gearbox->truck = truck.get();
        gearbox->update(throttle_input, brake_input);
    }
    update_cruise_control();
    check_traffic_lights();
    advance_wiper_animation(dt);
    collision_sound_timer -= dt;
    // An engine switch takes effect only once its delay has run out. With 0.5 s left and steps of
    // 0.2 s, the timer goes 0.3, 0.1, -0.1 and the third update applies the pending state. The
    // steps above have then already run with the old state; those below run with the new one.
    if (engine_change_pending) {
        engine_delay_timer -= dt;
        if (engine_delay_timer <= 0.0f) {
            engine_running = pending_engine_state;
            engine_change_pending = false;
        }
    }
    if (hold_still && truck) {
        // The hold comes before the throttle test, so the update in which the throttle first
        // passes 0.1 still holds the truck, and the next one lets it go.
        truck->hold_at_standstill();
        if (truck->throttle > 0.1f)
            hold_still = false;
    }
    update_interior(dt);
    update_warning_lamps();
    update_exhaust_flag();
    // The exterior wiper runs at twice its authored rate: step 3 advanced it
    // once already.
    advance_wiper_animation(dt);
    if (truck)
        truck->update_effects(truck->controller, dt);
}

// The lights, wipers, glass, sounds, cameras, driver and interior placement
// come with their own work; their slots stand ready.
void physics_vehicle_actor_u::render_mirrors()
{
    if (interior)
        interior->render_mirrors();
}

void physics_vehicle_actor_u::draw_in_mirror(r_draw_context_t& view)
{
    if (truck)
        truck->update_models(view);
}

// The interior is seen only from the interior camera.
void physics_vehicle_actor_u::render_interior(r_draw_context_t& view)
{
    core_interior_u* cab = interior.get();
    if (!cab || !in_interior_view())
        return;
    cab->render(view, interior_placement);
    // The glasses draw over the cab (the game layer's glasses draw their drops).
    for (uint32_t i = 0; i < cab->glasses.count(); ++i)
        if (core_interior_glass_u* glass = cab->glasses.at(i))
            glass->render(view, interior_placement);
}

owner_ptr_ret_t<core_interior_u> physics_vehicle_actor_u::make_interior()
{
    return create_default_unit<core_interior_u>();
}

// Rebuilds the interior from the truck's definition. The old one is dropped first, so every false
// return leaves the actor with no interior rather than a stale or half-initialised one.
bool physics_vehicle_actor_u::create_interior()
{
    interior.reset();
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    interior_data_u* cab = definition ? definition->interior_data.get() : nullptr;
    if (!cab)
        return false;
    interior.move_assign(make_interior());
    if (!interior)
        return false;
    if (!interior->init(this, cab)) {
        interior.reset();
        return false;
    }
    return true;
}

vec3_t physics_vehicle_actor_u::get_position() const
{
    return truck ? truck->get_placement().position : vec3_t{0.0f, 0.0f, 0.0f};
}

vec3_t physics_vehicle_actor_u::get_point_ahead() const { return truck_point(truck.get(), ahead_offset); }

vec3_t physics_vehicle_actor_u::get_focus_world_position() const
{
    if (!truck)
        return {0.0f, 0.0f, 0.0f};
    // The lift is added after the rotation, in world axes, so the focus stays straight above the
    // front point even when the truck pitches or rolls.
    return truck_point(truck.get(), truck->front_point) + focus_lift;
}

vec3_t physics_vehicle_actor_u::get_hook_world_position() const
{
    // Without a definition there is no hook offset, so the truck's own position stands in, or the
    // origin when there is no truck either.
    if (!truck || !truck->vehicle_definition)
        return get_position();
    return truck_point(truck.get(), truck->vehicle_definition->thook_position);
}

// The interior's glasses take the precipitation.
void physics_vehicle_actor_u::set_precipitation(float precipitation)
{
    core_interior_u* cab = interior.get();
    // The value isn't stored here, so an interior created later doesn't receive it from this call.
    if (!cab)
        return;
    for (uint32_t i = 0; i < cab->glasses.count(); ++i)
        if (core_interior_glass_u* glass = cab->glasses.at(i))
            glass->set_precipitation(precipitation);
}

// A null manager detaches the actor. The developer camera goes into slot 0 as a plain pointer,
// while the actor keeps its owning pointer.
void physics_vehicle_actor_u::attach_camera_manager(camera_manager_u* manager)
{
    cameras = manager;
    if (cameras)
        cameras->set_camera(0, developer_camera.get());
    apply_control_settings();
}

// Makes another gearbox current without losing the gear: the target gear and clutch state are
// copied before the switch, so a shift under way carries over. A null argument keeps the present
// gearbox.
void physics_vehicle_actor_u::hand_over_gearbox(physics_gearbox_u* next)
{
    if (!next)
        return;
    if (physics_gearbox_u* previous = gearbox.get())
        next->set_target(previous->target_gear, previous->clutch_state);
    // The new gearbox gets the truck at once instead of waiting for the next update to set it.
    next->truck = truck.get();
    gearbox.assign(next);
}

void physics_vehicle_actor_u::use_manual_gearbox() { hand_over_gearbox(manual_gearbox.get()); }
void physics_vehicle_actor_u::use_automatic_gearbox() { hand_over_gearbox(automatic_gearbox.get()); }

void physics_vehicle_actor_u::choose_gearbox(bool automatic)
{
    if (automatic)
        use_automatic_gearbox();
    else
        use_manual_gearbox();
}

// Converts metres per second to km/h: a speed of 25 gives 90.
float physics_vehicle_actor_u::speed_kmh() const { return truck ? truck->speed * 3.6f : 0.0f; }

// The physics data of the map the truck drives on comes first; the actor's own default serves when
// the truck, its controller or that data is missing. The caller gets a borrowed pointer.
const physics_data_u* physics_vehicle_actor_u::physics_definition() const
{
    if (truck && truck->controller && truck->controller->physics_data)
        return truck->controller->physics_data.get();
    return default_physics.get();
}

}  // namespace zarel
