// The truck's build (init and create_physics), its placement and ground
// queries, and the operations the driver and the game call on it.
#include "gamesup/vehicle/physics_vehicle.h"

#include <algorithm>
#include <cmath>

#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape_box.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "model/model_coll.h"
#include "model/model_object.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// Builds the truck out of rigid bodies and joints and answers the driver's and the game's calls on
// it. init gathers the accessories and the definition, has check_definition refuse unusable data,
// loads the models, sizes the per-wheel arrays and only then calls create_physics. That makes the
// chassis, cabin and wheel bodies, puts them in place, and joins them where they stand, so its
// order matters. Per-wheel arrays share one index, front wheels first and then rear. Afterwards
// the chassis' step listener runs physics_step, and contact listeners on the shapes report touches
// back to the truck.
ZL_UNIT_ATTRIBUTES(physics_vehicle_u, "physics_vehicle")

float (*physics_vehicle_u::random_unit)() = rand_unit_float;

namespace {

constexpr const char* truck_source = "vehicle\\physics_vehicle";
// Two degrees in radians, allowed either way from the built position.
constexpr float cabin_pitch_limit = 0.034906585f;
// Four degrees in radians either way, twice the pitch allowance.
constexpr float cabin_roll_limit = 0.06981317f;
// How far a wheel may slide up or down from where it was built, so the whole range is 0.16.
constexpr float wheel_travel = 0.08f;

std::string name_of(const unit_base_t* unit)
{
    string_dyn_t name;
    if (unit)
        unit->get_name(name);
    return name.c_str();
}

// The accessory when the unit behind the link really is of the class (an
// unbound proxy stands for every class until it is bound).
template <typename T>
T* as_class(const link_ptr_t<T>& link)
{
    // The check looks at the unit's real class, so an unbound proxy gives null here even though
    // the link itself is not empty.
    T* unit = link.get();
    return unit && unit_class_is_kind_of(unit, &T::descriptor) ? unit : nullptr;
}

}  // namespace

physics_vehicle_u::physics_vehicle_u() { lever_targets[0] = 0.5f; }

// Teardown runs from the dependent parts to what they depend on, and the shared vehicle's own
// attributes go last.
void physics_vehicle_u::destroy_attributes()
{
    // The cabin and its joint go before the chassis they hang on.
    ground_item.reset();
    cabin_joint.reset();
    cabin_shapes.clear();
    cabin_body.reset();
    // The animator lets go of the cargo model before the model goes.
    cargo_animator.reset();
    front_wheel_models.clear();
    rear_wheel_models.clear();
    addon_models.clear();
    hookup_models.clear();
    transmission.reset();
    engine.reset();
    brakes.reset();
    tyres.reset();
    hood.reset();
    wiper_model.reset();
    interior_hood_model.reset();
    cabin_model.reset();
    cargo_model.reset();
    chassis_model.reset();
    vehicle_definition.reset();
    default_chassis.reset();
    particle_state.reset();
    steering_angles.clear();
    wheel_angular_velocity.clear();
    wheel_spin.clear();
    wheel_driven.clear();
    vehicle_shared_u::destroy_attributes();
}

unit_base_t* physics_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// These five give null for an unbound proxy as well as for a missing part, so callers must check
// the result even after check_definition has passed.
vehicle_engine_accessory_u* physics_vehicle_u::engine_part() const { return as_class(engine); }
vehicle_transmission_accessory_u* physics_vehicle_u::transmission_part() const { return as_class(transmission); }
vehicle_brakes_accessory_u* physics_vehicle_u::brakes_part() const { return as_class(brakes); }
vehicle_tire_accessory_u* physics_vehicle_u::tyres_part() const { return as_class(tyres); }
vehicle_hood_accessory_u* physics_vehicle_u::hood_part() const { return as_class(hood); }

const chasis_data_u& physics_vehicle_u::chassis_data() const
{
    // The definition's own record wins. The default is only made by check_definition when that
    // record is missing, so a call before then, with no linked record, is fatal.
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    if (const chasis_data_u* linked = data ? data->chasis_data.get() : nullptr)
        return *linked;
    if (!default_chassis)
        ZL_FATAL_AT(truck_source, "Chassis data read before the truck was built");
    return *default_chassis.get();
}

// Returns true only if a chassis body was made. A refusal by check_definition or load_models ends
// the build before any physics exists.
bool physics_vehicle_u::init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map)
{
    reset_centre_of_mass();
    if (!vehicle) {
        log_error("[physics_vehicle_u] No owned vehicle to build the truck from.");
        return false;
    }
    owned_vehicle.assign(vehicle);
    // The tests are separate ifs and not a chain, so one unbound proxy can fill all five links at
    // once.
    for (uint32_t i = 0; i < vehicle->accessories.count(); ++i) {
        unit_base_t* unit = vehicle->accessories[i].get();
        if (!unit)
            continue;
        // A later accessory of a kind replaces an earlier one; an unbound
        // proxy is taken for every kind.
        if (unit_is_kind_of(unit, &vehicle_engine_accessory_u::descriptor))
            engine.assign(static_cast<vehicle_engine_accessory_u*>(unit));
        if (unit_is_kind_of(unit, &vehicle_transmission_accessory_u::descriptor))
            transmission.assign(static_cast<vehicle_transmission_accessory_u*>(unit));
        if (unit_is_kind_of(unit, &vehicle_brakes_accessory_u::descriptor))
            brakes.assign(static_cast<vehicle_brakes_accessory_u*>(unit));
        if (unit_is_kind_of(unit, &vehicle_tire_accessory_u::descriptor))
            tyres.assign(static_cast<vehicle_tire_accessory_u*>(unit));
        if (unit_is_kind_of(unit, &vehicle_hood_accessory_u::descriptor))
            hood.assign(static_cast<vehicle_hood_accessory_u*>(unit));
    }
    core_vehicle_data_u* definition = vehicle->permanent_vehicle_data.get();
    // The stricter class test keeps an unbound proxy from being cast to a truck definition; the
    // link then stays as it was and check_definition decides.
    if (definition && unit_class_is_kind_of(definition, &driveable_vehicle_data_u::descriptor))
        vehicle_definition.assign(static_cast<driveable_vehicle_data_u*>(definition));
    // Set before check_definition, which refuses a truck without a scene.
    scene = in_scene;
    controller = map;
    if (!check_definition(*vehicle))
        return false;
    if (!load_models())
        return false;

    const driveable_vehicle_data_u& data = *vehicle_definition.get();
    const uint32_t front = data.fwheel_positions.count();
    const uint32_t wheels = front + data.rwheel_positions.count();
    front_wheel_count = front;
    // The arrays are sized before create_physics, which fills wheel_driven only as far as its size
    // goes.
    wheel_contacts.assign(wheels, 0);
    wheel_angular_velocity.assign(wheels, 0.0f);
    wheel_spin.assign(wheels, 0.0f);
    wheel_driven.assign(wheels, 0);
    steering_angles.assign(front, 0.0f);
    // create_wheel_bodies appends one tyre per wheel, so leftovers here would shift every index.
    wheel_friction.clear();
    // Inertia of a solid disc about its axle, half the mass times the radius squared: 100 of mass
    // at radius 0.5 gives 12.5. It must be known before create_wheel_bodies hands it to the tyres.
    wheel_inertia = 0.5f * data.wheel_mass * data.wheel_radius * data.wheel_radius;
    const vehicle_transmission_accessory_u* gears = transmission_part();
    // Gear 1 needs at least two ratios in the list. With fewer, or with a transmission that is
    // still an unbound proxy, the truck starts in gear 0 and engine_rpm is left alone.
    if (gears && gears->ratios.count() >= 2) {
        engine_rpm = matched_engine_speed(1);
        gear = 1;
    } else {
        gear = 0;
    }
    // Reads the wear of the accessories, so it has to follow their assignment above.
    draw_condition();
    create_addons(vehicle);
    create_physics();
    return chassis_body != nullptr;
}

// The refusals: a truck needs a scene, its definition, an engine, a
// transmission and brakes, and masses and a wheel radius above 0 (the solver
// takes no other); without chassis data it drives on the class defaults.
bool physics_vehicle_u::check_definition(const core_vehicle_u& vehicle)
{
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    if (!data) {
        log_error("[physics_vehicle_u] Vehicle %s has no truck definition; no truck is built.",
                  name_of(&vehicle).c_str());
        return false;
    }
    const std::string name = name_of(data);
    if (!scene) {
        log_error("[physics_vehicle_u] Truck %s has no physics scene; no truck is built.", name.c_str());
        return false;
    }
    const struct {
        bool present;
        const char* what;
    } parts[] = {{bool(engine), "engine"}, {bool(transmission), "transmission"}, {bool(brakes), "brakes"}};
    // The links themselves are tested, so an unbound proxy counts as present here although
    // engine_part and the like return null for it.
    for (const auto& part : parts)
        if (!part.present) {
            log_error("[physics_vehicle_u] Truck %s has no %s accessory; no truck is built.", name.c_str(), part.what);
            return false;
        }
    const struct {
        float value;
        const char* key;
    } values[] = {{data->truck_mass, "truck_mass"}, {data->wheel_mass, "wheel_mass"},
                  {data->wheel_radius, "wheel_radius"}};
    // Written as a negated comparison so that NaN is refused along with 0 and negative values;
    // isfinite then catches infinity.
    for (const auto& v : values)
        if (!(v.value > 0.0f) || !std::isfinite(v.value)) {
            log_error("[physics_vehicle_u] Truck %s: %s %g is not above 0; no truck is built.", name.c_str(), v.key,
                      double(v.value));
            return false;
        }
    if (!data->chasis_data.get()) {
        log_error("[physics_vehicle_u] Truck %s has no chasis_data; it drives on the defaults.", name.c_str());
        // Has to be made before the chassis_data call below, which is fatal when there is neither
        // a linked record nor a default.
        default_chassis.move_assign(create_default_unit<chasis_data_u>());
    }
    const float cabin_mass = chassis_data().cabin_mass;
    placement_t cabin;
    model_desc_u* model = data->model.get();
    // The cabin mass matters only when the model has a "cabin" locator, the same condition under
    // which create_physics makes a cabin body. A truck without one may have any cabin_mass.
    const bool has_cabin = model && find_desc_locator(*model, "cabin", cabin);
    if (has_cabin && (!(cabin_mass > 0.0f) || !std::isfinite(cabin_mass))) {
        log_error("[physics_vehicle_u] Truck %s: cabin_mass %g is not above 0; no truck is built.", name.c_str(),
                  double(cabin_mass));
        return false;
    }
    return true;
}

void physics_vehicle_u::create_physics()
{
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    const core_vehicle_u* vehicle = owned_vehicle.get();
    // An existing chassis body makes a second call do nothing, so bodies and joints are not built
    // twice.
    if (!data || !vehicle || !scene || chassis_body)
        return;
    align_wheel_positions();
    const uint32_t front = data->fwheel_positions.count();
    const uint32_t wheels = front + data->rwheel_positions.count();
    const vehicle_engine_accessory_u* motor = engine_part();
    const bool front_driven = motor && motor->front_wheel_engine;
    // With 2 front and 4 rear wheels, a front-wheel engine marks 0 and 1 and counts 2 driven
    // wheels; otherwise 2 to 5 are marked and the count is 4. Without a readable engine the rear
    // wheels drive.
    for (uint32_t i = 0; i < wheels && i < wheel_driven.size(); ++i)
        wheel_driven[i] = front_driven ? i < front : i >= front;
    driven_wheel_count = front_driven ? front : wheels - front;

    chassis_body = scene->create_dynamic_actor();
    if (!chassis_body) {
        log_error("[physics_vehicle_u] Truck %s: the scene refused the chassis body; the truck has no physics.",
                  name_of(data).c_str());
        return;
    }
    const float inverse = scene->inverse_scale;
    // Lengths are multiplied by the inverse scale to go from world units to the scene's units; the
    // mass is passed unscaled.
    chassis_body->set_mass_box(data->truck_mass, vec3_t{4.0f, 2.0f, 8.0f} * inverse);
    // The listener captures this, so the truck must outlive the chassis body.
    chassis_body->set_step_listener([this](physics_actor_t&) { physics_step(); });
    chassis_body->set_mass_offset({0.0f, 0.0f, 0.0f});
    // Chassis, cabin and wheels all have automatic sleep turned off, so a standing truck is not
    // put to rest by the scene.
    chassis_body->set_auto_sleep(false);
    chassis_body->set_sleeping(false);

    placement_t cabin_locator;
    model_desc_u* model = data->model.get();
    if (model && find_desc_locator(*model, "cabin", cabin_locator)) {
        // If the scene refuses this body the truck is built without a cabin; later code tests
        // cabin_body and not the locator.
        cabin_body = scene->create_dynamic_actor();
        if (cabin_body) {
            cabin_offset = cabin_locator.position;
            cabin_body->set_mass_offset({0.0f, 0.0f, 0.0f});
            cabin_body->set_auto_sleep(false);
            cabin_body->set_sleeping(false);
            cabin_body->set_mass_box(chassis_data().cabin_mass, vec3_t{2.8f, 2.0f, 2.2f} * inverse);
        }
    }
    create_wheel_bodies(*data);
    // Moves the chassis, cabin and wheels to their places relative to each other. It must come
    // before the joints, because create_suspensions takes each anchor from where the wheel body
    // stands at that moment.
    set_placement({});
    create_chassis_shapes(*data, *vehicle);
    if (cabin_body) {
        create_cabin(*data);
        // The cabin rests on the chassis: its weight is the springs' too.
        carried_mass = cabin_body->mass();
        // The cabin's mass and its position along the truck are recorded before the wheel loads
        // are computed, so that the springs can account for them.
        carried_z = cabin_offset.z;
    }
    // create_suspensions scales each spring by static_loads, so the loads are worked out first.
    compute_wheel_loads(0.0f, 0.0f);
    create_suspensions();
    update_bounding_box();
}

// Every wheel adds one entry to each of the friction, body and shape lists, even a null one when
// the scene refuses it. That keeps index i the same wheel in all of them.
void physics_vehicle_u::create_wheel_bodies(const core_vehicle_data_u& data)
{
    const uint32_t wheels = data.fwheel_positions.count() + data.rwheel_positions.count();
    for (uint32_t i = 0; i < wheels; ++i) {
        std::unique_ptr<physics_actor_dynamic_t> body = scene->create_dynamic_actor();
        std::unique_ptr<physics_shape_t> shape = scene->create_shape();
        if (body) {
            body->set_mass_sphere(data.wheel_mass, data.wheel_radius * scene->inverse_scale);
            body->set_auto_sleep(false);
            body->set_sleeping(false);
        }
        if (shape) {
            shape->group = truck_wheel_group;
            // This call gets the plain wheel radius, while the mass sphere above gets one already
            // multiplied by the inverse scale.
            physics_shape_init_sphere_scaled(nullptr, *shape, data.wheel_radius, body.get());
            shape->set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t&,
                                               const vec3_t& normal) { on_wheel_contact(self, other, normal); });
            shape->set_material(0);
        }
        owner_ptr_ret_t<physics_friction_u> tyre = create_default_unit<physics_friction_u>();
        tyre.get()->radius = data.wheel_radius;
        tyre.get()->step_length = scene->step_length;
        // The tyre works with ten times the disc's inertia, so 12.5 from init becomes 125 here.
        // The same torque then changes the spin a tenth as fast.
        tyre.get()->inertia = 10.0f * wheel_inertia;
        owner_ptr_t<unit_base_t> held;
        held.adopt(tyre);
        wheel_friction.append_move(wheel_friction.count() - 1, std::move(held));
        wheel_bodies.push_back(std::move(body));
        wheel_shapes.push_back(std::move(shape));
    }
}

void physics_vehicle_u::create_chassis_shapes(const driveable_vehicle_data_u& data, const core_vehicle_u& vehicle)
{
    // Remembers where this call's shapes begin, so that the loop at the end sets up only those and
    // leaves earlier ones untouched.
    const size_t first = chassis_shapes.size();
    if (model_coll_u* collision = data.collision.get()) {
        // Shapes are positioned relative to the body, whose origin is the centre of mass, so the
        // model's coordinates are shifted back by that offset.
        const vec3_t offset = centre_of_mass_offset * -1.0f;
        const int32_t variant = data.variant.value == 0 ? 0 : collision->find_variant(data.variant);
        create_physics_shapes_from_collision(&offset, variant < 0 ? 0 : variant, chassis_shapes, *collision, 0,
                                             *scene, chassis_body.get());
    }
    const cargo_item_u* cargo = vehicle.cargo.get();
    model_coll_u* cargo_collision = cargo ? cargo->cargo_collision.get() : nullptr;
    if (cargo && cargo->cargo_model.get() && cargo_collision) {
        const vec3_t offset = cargo_offset - centre_of_mass_offset;
        // A look or variant left empty takes the first, as the model does.
        const token_t look = cargo->cargo_model_look, variant = cargo->cargo_model_variant;
        const int32_t look_index = look.value ? cargo_collision->find_look(look) : 0;
        const int32_t variant_index = variant.value ? cargo_collision->find_variant(variant) : 0;
        // A cargo look or variant that is named but not found gives the cargo no collision at all,
        // whereas the chassis falls back to its first variant.
        if (look_index >= 0 && variant_index >= 0)
            create_physics_shapes_from_collision(&offset, variant_index, chassis_shapes, *cargo_collision, look_index,
                                                 *scene, chassis_body.get());
    }
    for (size_t i = first; i < chassis_shapes.size(); ++i) {
        physics_shape_t& shape = *chassis_shapes[i];
        shape.group = truck_chassis_group;
        shape.set_material(1);
        shape.set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                                          const vec3_t& normal) { on_chassis_contact(self, other, position, normal); });
    }
}

void physics_vehicle_u::create_cabin(const driveable_vehicle_data_u& data)
{
    if (model_coll_u* collision = data.collision.get()) {
        // The collision is modelled in the truck's coordinates; subtracting the cabin's offset
        // makes it relative to the cabin body.
        const vec3_t offset = cabin_offset * -1.0f;
        // A collision without the cabin's variant gives the cabin the first.
        int32_t variant = data.cabin_variant.value == 0 ? 0 : collision->find_variant(data.cabin_variant);
        create_physics_shapes_from_collision(&offset, variant < 0 ? 0 : variant, cabin_shapes, *collision, 0, *scene,
                                             cabin_body.get());
    }
    for (std::unique_ptr<physics_shape_t>& shape : cabin_shapes) {
        shape->group = truck_cabin_group;
        shape->set_material(1);
        shape->set_contact_listener([this](physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                                           const vec3_t& normal) { on_chassis_contact(self, other, position, normal); });
    }
    cabin_joint = scene->create_joint();
    if (!cabin_joint)
        return;
    const placement_t vehicle = get_placement();
    // The cabin turns about a point 0.5 below its own origin. For a truck at the origin without
    // rotation and a cabin offset of (0, 1.5, 2), the anchor is (0, 1, 2).
    const vec3_t anchor = vehicle.position + quat_rotate_vector(vehicle.orientation, cabin_offset + vec3_t{0.0f, -0.5f, 0.0f});
    if (!create_world_hinge2(*cabin_joint, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, anchor, cabin_body.get(),
                             chassis_body.get()))
        return;
    // The first limit is for the hinge's x axis, the cabin nodding; the second is for its z axis,
    // the cabin leaning sideways.
    cabin_joint->set_limits(false, cabin_pitch_limit, -cabin_pitch_limit);
    cabin_joint->set_limits(true, cabin_roll_limit, -cabin_roll_limit);
    // In the solver's terms cfm is how far a constraint may give and erp the share of its error
    // corrected per step, here half. The stops' cfm is a hundred times the suspension's, so the
    // limits are reached softly.
    cabin_joint->set_suspension_cfm(0.00003f);
    cabin_joint->set_suspension_erp(0.5f);
    cabin_joint->set_stop_cfm(0.003f);
    cabin_joint->set_stop_erp(0.5f);
}

void physics_vehicle_u::create_suspensions()
{
    const core_vehicle_data_u* data = vehicle_definition.get();
    const uint32_t wheels = uint32_t(wheel_bodies.size());
    suspensions.assign(wheels, physics_suspension_t{});
    wheel_joints.clear();
    for (uint32_t i = 0; i < wheels; ++i) {
        std::unique_ptr<physics_joint_t> joint = scene->create_joint();
        if (joint && wheel_bodies[i]) {
            // The anchor is the wheel body's current position, so the slider's zero is the built
            // position and the limits below are measured from it.
            const vec3_t anchor = wheel_bodies[i]->get_world_placement().position;
            if (create_world_slider(*joint, {0.0f, 1.0f, 0.0f}, anchor, wheel_bodies[i].get(), chassis_body.get()))
                joint->set_limits(false, wheel_travel, -wheel_travel);
        }
        // The joint is stored even when it is null or not attached, so that wheel_joints keeps the
        // same index as wheel_bodies.
        wheel_joints.push_back(std::move(joint));
        physics_suspension_t& s = suspensions[i];
        s.scale_for_load(i < front_wheel_count ? static_loads.front : static_loads.rear);
        const float wheel_height = data ? wheel_position(i).y : 0.0f;
        // The height from wheel to centre of mass plus the rest compression. A centre at 1.0, a
        // wheel at 0.5 and a rest compression of 0.05 give 0.55.
        s.length_offset = centre_of_mass_offset.y - wheel_height + s.rest_compression;
        // Starting both values at the rest compression means that the first step sees no change in
        // compression, and so no sudden spring speed.
        s.compression = s.previous_compression = s.rest_compression;
        s.smoothed_speed = s.previous_smoothed_speed = 0.0f;
    }
}

void physics_vehicle_u::update_bounding_box()
{
    vehicle_shared_u::update_bounding_box();
    // The middle of the truck's front edge at height 0, taken from the box that the shared code
    // has just updated.
    front_point = {0.0f, 0.0f, box_max.z};
}

void physics_vehicle_u::update_effects(const core_ctrl_u* map, float dt)
{
    vehicle_shared_u::update_effects(map, dt);
    if (cargo_animator)
        cargo_animator->update(dt);
    if (particle_state) {
        particle_state->condition_bits = effect_flags;
        particle_state->placement = last_placement;
    }
}

// Carries the cabin and wheel bodies along with the chassis. Moving the chassis alone would leave
// the joints stretched, and the solver would pull the parts together violently.
void physics_vehicle_u::set_placement(const placement_t& placement)
{
    vehicle_shared_u::set_placement(placement);
    if (cabin_body) {
        placement_t cabin = placement;
        cabin.position = placement.position + quat_rotate_vector(placement.orientation, cabin_offset);
        physics_set_world_placement(cabin, cabin_body.get());
    }
    if (!vehicle_definition.get())
        return;
    for (uint32_t i = 0; i < wheel_bodies.size(); ++i) {
        if (!wheel_bodies[i])
            continue;
        placement_t wheel = placement;
        // The wheel's offset is turned by the truck's orientation before it is added, so the
        // wheels stay under a truck that is rotated or tilted.
        wheel.position = placement.position + quat_rotate_vector(placement.orientation, wheel_position(i));
        physics_set_world_placement(wheel, wheel_bodies[i].get());
    }
}

kdop_item_u* physics_vehicle_u::get_ground_item() const { return ground_item.get(); }

placement_t physics_vehicle_u::get_cabin_placement() const
{
    // Without a cabin body the truck's own placement stands in for the cabin's.
    return cabin_body ? cabin_body->get_world_placement() : get_placement();
}

vec3_t physics_vehicle_u::get_cabin_camera_offset() const
{
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    return data ? data->cabin_cam_off : vec3_t{0.0f, 0.0f, 0.0f};
}

vec3_t physics_vehicle_u::get_interior_offset() const
{
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    return data ? data->interior_position : vec3_t{0.0f, 0.0f, 0.0f};
}

// This truck keeps no wheel history, so the wheel's current placement is returned; setting one is
// a fatal error.
placement_t physics_vehicle_u::get_history_wheel_placement(uint32_t wheel) const { return get_wheel_placement(wheel); }

void physics_vehicle_u::set_history_wheel_placement(uint32_t, const placement_t*)
{
    ZL_FATAL_AT(truck_source, "History playback is not supported by physics 4wheel vehicle.");
}

bool physics_vehicle_u::spring_brakes_applied() const
{
    // True only while parking_brake is not above 0 and the air needle reads under 45: 44 gives
    // true, exactly 45 gives false.
    return !(parking_brake > 0.0f) && needles[needle_air_psi] < 45.0f;
}

void physics_vehicle_u::set_steering(float x)
{
    steering = x;
    const size_t front = steering_angles.size();
    for (size_t i = 0; i < front; ++i) {
        // The sign of x decides which wheel of a pair gets the larger angle: flipping the lowest
        // bit swaps 0 with 1 and 2 with 3.
        const size_t target = x < 0.0f ? i : (i ^ 1u);
        // An odd front count leaves the last wheel without a partner.
        if (target >= front)
            continue;
        // The integer division makes the exponent 0, 1, 1, 2 for i from 0 to 3. With two front
        // wheels, x = -1 gives -30 and -27 degrees for wheels 0 and 1, while x = 1 gives 27 and
        // 30.
        steering_angles[target] = x * 30.0f * std::pow(0.9f, float((i + 1) / 2));
    }
}

bool physics_vehicle_u::can_start_engine() const
{
    // The vehicle's overall wear stops the engine above 0.8, while the engine and transmission
    // each allow up to and including 0.97. A part that isn't there doesn't prevent a start.
    if (const core_vehicle_u* vehicle = owned_vehicle.get(); vehicle && get_wear(*vehicle) > 0.8f)
        return false;
    if (const vehicle_engine_accessory_u* motor = engine_part(); motor && motor->wear > 0.97f)
        return false;
    const vehicle_transmission_accessory_u* gears = transmission_part();
    return !(gears && gears->wear > 0.97f);
}

void physics_vehicle_u::add_wear(float amount)
{
    // Wear is written into the accessory units themselves and capped at 1. An amount of 0.1 adds
    // 0.08 to the hood and 0.039 to the engine; missing parts are skipped.
    const auto add = [amount](vehicle_accessory_u* part, float share) {
        if (part)
            part->wear = std::min(part->wear + amount * share, 1.0f);
    };
    add(hood_part(), 0.8f);
    add(engine_part(), 0.39f);
    add(transmission_part(), 0.29f);
    add(brakes_part(), 0.33f);
    add(tyres_part(), 0.37f);
}

void physics_vehicle_u::set_collision_ghost(bool on)
{
    ghost = on ? 1 : 0;
    // Only the cabin's shapes change group; the chassis and wheel shapes keep theirs.
    for (std::unique_ptr<physics_shape_t>& shape : cabin_shapes)
        shape->group = on ? truck_cabin_group : truck_chassis_group;
}

void physics_vehicle_u::place_on_ground()
{
    // The map's own scene is preferred for finding the ground, and the truck's scene serves when
    // there is no map or the map has none.
    physics_scene_t* ground = controller && controller->physics_scene ? controller->physics_scene.get() : scene;
    if (!ground)
        return;
    // Starting 1 above the truck lets the ray find ground that lies slightly above the truck's
    // origin.
    const vec3_t from = get_placement().position + vec3_t{0.0f, 1.0f, 0.0f};
    // The collision around the start point is requested before the ray is cast; otherwise the ray
    // could pass through ground that has not been built yet.
    if (controller)
        controller->build_collision_around(from, {1.0f, 40.0f, 1.0f}, false);
    physics_ray_collision_t hit;
    // The ray is 20 long and starts 1 up, so it reaches 19 below the truck. Without a hit the
    // truck stays where it is.
    if (physics_scene_ray_test(*ground, truck_ground_query_group, from, {0.0f, -1.0f, 0.0f}, 20.0f, hit))
        set_position(hit.position);
}

void physics_vehicle_u::probe_ground()
{
    physics_scene_t* ground = controller && controller->physics_scene ? controller->physics_scene.get() : scene;
    if (!ground || !chassis_body)
        return;
    const vec3_t from = chassis_body->get_world_placement().position + vec3_t{0.0f, 1.0f, 0.0f};
    // The ray reaches 4 below the chassis. If it hits nothing, ground_item and ground_group keep
    // their last values.
    physics_ray_collision_t hit;
    if (!physics_scene_ray_test(*ground, truck_ground_query_group, from, {0.0f, -1.0f, 0.0f}, 5.0f, hit) ||
        !hit.shape)
        return;
    const uint32_t group = hit.shape->group;
    // Only groups 13 to 20 are accepted, because the cast of the shape's owner below is valid only
    // for shapes made by map items.
    if (group < 13 || group > 20)
        return;
    // Shapes of the map's ground groups are made by map items.
    ground_item.assign(static_cast<kdop_item_u*>(const_cast<void*>(hit.shape->owner)));
    ground_group = int32_t(group);
}

void physics_vehicle_u::on_wheel_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& normal)
{
    // Shared by all wheels, so it holds the group from the latest contact reported.
    surface_code = int32_t(other.group);
    // The listener knows only the shape, so the wheel's index is found by comparing addresses.
    for (size_t i = 0; i < wheel_shapes.size() && i < wheel_contacts.size(); ++i)
        if (wheel_shapes[i].get() == &self)
            mark_wheel_contact(i, normal);
}

void physics_vehicle_u::draw_condition()
{
    const vehicle_engine_accessory_u* motor = engine_part();
    const vehicle_transmission_accessory_u* gears = transmission_part();
    const vehicle_tire_accessory_u* tyre_set = tyres_part();
    const float wear = (motor ? motor->wear : 0.0f) + (gears ? gears->wear : 0.0f) + (tyre_set ? tyre_set->wear : 0.0f);
    // Up to a third of the summed wear is taken off at random. Wear adding up to 1.0 with a draw
    // of 0.5 gives 0.8335; three fully worn parts with a draw of 1 leave about 0.001. A missing
    // part counts as unworn.
    condition = std::clamp(1.0f - random_unit() * 0.333f * wear, 0.0f, 1.0f);
}

// Before a scene is set, a sixtieth of a second is assumed, so callers can divide by the result.
float physics_vehicle_u::step_length() const { return scene ? scene->step_length : 1.0f / 60.0f; }

}  // namespace zarel
