/*
 * Works out static wheel loads and per-step suspension forces from the definition's wheel
 * positions, and moves the vehicle by way of its chassis body. set_mass_distribution scales the
 * suspensions that apply_suspension_forces then evaluates, and mark_wheel_contact must have
 * flagged a wheel before that, or the wheel counts as hanging free. Wheel indices run through the
 * front wheels first, then the rear ones, in the suspensions and contacts alike. The recorder
 * stores wheel placements relative to the vehicle and composes them again on playback; a derived
 * class that reports wheels must override the two history wheel methods, which are fatal here.
 */
#include "gamesup/vehicle/vehicle_shared.h"

#include <cmath>
#include <cstdio>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape_box.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_world_forces.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_shared_u, "vehicle_shared")

namespace {

constexpr const char* shared_source = "vehicle\\vehicle_shared";
constexpr float gravity = 9.81f;
// km/h above which the wheels throw up spray or surface effects.
constexpr float effects_speed_kmh = 15.0f;
constexpr float spray_rain = 0.3f;
// A wheel's share of its suspension force: pressing down, pulling up, and
// hanging free.
constexpr float wheel_share_pressing = 0.01f;
constexpr float wheel_share_pulling = 0.0f;
constexpr float wheel_share_free = 0.1f;

constexpr uint32_t kind_18 = 18;

// Takes one wheel of each pair, at the even indices, so the two wheels of a pair must share the
// same distance from the origin.
float even_lever_sum(const array_dyn_t<vec3_t>& wheels)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < wheels.count(); i += 2)
        sum += std::fabs(wheels[i].z);
    return sum;
}

// The odd wheel is the source: its height is moved onto the line first, then the even wheel is
// overwritten with its mirror in x. A NaN slope means there is no line and the heights stay. A
// last wheel without a partner is left alone.
void align_pairs(array_dyn_t<vec3_t>& wheels, float slope, float offset)
{
    for (uint32_t even = 0; even + 1 < wheels.count(); even += 2) {
        vec3_t& odd = wheels[even + 1];
        if (!std::isnan(slope))
            odd.y = offset + slope * odd.z;
        wheels[even] = {-odd.x, odd.y, odd.z};
    }
}

}  // namespace

void align_wheel_positions(core_vehicle_data_u& definition)
{
    if (definition.fwheel_positions.count() == 0 || definition.rwheel_positions.count() == 0)
        return;
    const vec3_t a = definition.fwheel_positions[0];
    const vec3_t b = definition.rwheel_positions[definition.rwheel_positions.count() - 1];
    float slope = NAN;
    float offset = 0.0f;
    if (b.z != a.z) {
        // The line is y = offset + slope * z. With the front wheel at y 0.5, z -2 and the rear at
        // y 0.6, z 3, the slope is 0.02 and the offset 0.54, so a wheel at z 1 gets y 0.56.
        slope = (b.y - a.y) / (b.z - a.z);
        offset = b.y - b.z * slope;
    } else {
        string_dyn_t name;
        definition.get_name(name);
        log_error("Wheels of %s: the first front and the last rear wheel stand at one z; heights kept.",
                  name.c_str());
    }
    align_pairs(definition.fwheel_positions, slope, offset);
    align_pairs(definition.rwheel_positions, slope, offset);
}

wheel_loads_t compute_wheel_loads(const core_vehicle_data_u& definition, float chassis_mass, float extra_load,
                                  float extra_distance, float carried_mass, float carried_z)
{
    const uint32_t front = definition.fwheel_positions.count();
    float front_pairs = float(front / 2);
    float front_levers = even_lever_sum(definition.fwheel_positions);
    if (front == 0) {
        // The hook stands in for a front axle.
        front_pairs = 1.0f;
        front_levers = std::fabs(definition.thook_position.z);
    }
    const float rear_pairs = float(definition.rwheel_positions.count() / 2);
    const float rear_levers = even_lever_sum(definition.rwheel_positions);
    const float carried = carried_mass * gravity;
    // extra_load is already a force in newtons, while the two masses are multiplied by gravity
    // first.
    const float weight = chassis_mass * gravity + carried + extra_load;
    wheel_loads_t loads;
    // Twice the determinant of two balances: the wheel forces add up to the weight, and the rear
    // forces times their levers exceed the front ones by the moment. The levers are absolute, so
    // the front and rear wheels are taken to stand on opposite sides of the origin.
    const float spread = (rear_levers * front_pairs + rear_pairs * front_levers) * 2.0f;
    // Leaves both loads at zero instead of dividing by zero. Passing this test also means there
    // are at least two rear wheels, so reading the first one below is valid.
    if (spread == 0.0f || rear_pairs == 0.0f)
        return loads;
    // The carried mass's lever counts towards the rear wheels: ahead of the
    // origin it loads the front wheels.
    const float rear_side = definition.rwheel_positions[0].z < 0.0f ? -1.0f : 1.0f;
    // The extra load counts as lying on the rear side whatever the sign of its distance; only the
    // carried mass can shift load to the front.
    const float moment = extra_load * std::fabs(extra_distance) + carried * carried_z * rear_side;
    // One front pair at lever 2, one rear pair at lever 3 and a weight of 10000 give a spread of
    // 10, so 3000 per front wheel and 2000 per rear wheel. A further 1000 at distance 3, right
    // over the rear axle, leaves the front at 3000 and raises the rear to 2500.
    loads.front = (weight * rear_levers - moment * rear_pairs) / spread;
    loads.rear = (weight - front_pairs * 2.0f * loads.front) / (rear_pairs * 2.0f);
    return loads;
}

// Each bit returned here must lie within vehicle_effect_surface_mask, or update_effects would not
// clear it when the surface changes.
uint32_t surface_effect_bit(int32_t surface_code)
{
    switch (surface_code) {
    case 16: return 0x40;
    case 17: return 0x2;
    case 18: return 0x4;
    case 19: return 0x80;
    case 20: return 0x20;
    case 21: return 0x100;
    default: return 0;
    }
}

void vehicle_shared_u::destroy_attributes()
{
    chassis_shapes.clear();
    chassis_body.reset();
    wheel_bodies.clear();
    wheel_shapes.clear();
    wheel_joints.clear();
    wheel_friction.clear();
    suspensions.clear();
    owned_vehicle.reset();
    history_end();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* vehicle_shared_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Null without an owned vehicle or without its data, so callers have to check.
const core_vehicle_data_u* vehicle_shared_u::definition() const
{
    const core_vehicle_u* vehicle = owned_vehicle.get();
    return vehicle ? vehicle->permanent_vehicle_data.get() : nullptr;
}

// Meaningful only after update_bounding_box: the initial limits are inverted, with the minimum
// above the maximum.
vec3_t vehicle_shared_u::get_box_size() const { return box_max - box_min; }

void vehicle_shared_u::update_bounding_box()
{
    const aabox_t box = compute_shapes_box(chassis_shapes);
    box_min = box.minimum;
    box_max = box.maximum;
}

void vehicle_shared_u::update_effects(const core_ctrl_u* controller, float)
{
    const placement_t placement = get_placement();
    // speed is in m/s, so the threshold of 15 km/h is reached at about 4.17.
    const bool fast = speed * 3.6f > effects_speed_kmh;
    effect_flags &= ~vehicle_effect_spray;
    // Without a controller there is no spray, but the surface effects below still work.
    if (controller && !controller->is_in_no_weather_area(placement.position) && fast &&
        controller->get_rain_intensity() > spray_rain)
        effect_flags |= vehicle_effect_spray;
    effect_flags &= ~vehicle_effect_surface_mask;
    // Spray wins over the surface effects; the two are not set together.
    if (!(effect_flags & vehicle_effect_spray) && fast)
        effect_flags |= surface_effect_bit(surface_code);
    // The chassis and second models update here once the vehicles draw.
    last_placement = placement;
}

placement_t vehicle_shared_u::get_placement() const
{
    if (!chassis_body)
        return {};
    placement_t placement = chassis_body->get_world_placement();
    // The body's origin lies at centre_of_mass_offset in the vehicle frame, so the offset is
    // turned into world axes and taken off. With no rotation, an offset of y 1 and a body at y 5
    // put the vehicle at y 4. set_placement does the reverse, and the two must stay inverse to
    // each other.
    placement.position = placement.position - quat_rotate_vector(placement.orientation, centre_of_mass_offset);
    return placement;
}

void vehicle_shared_u::set_placement(const placement_t& placement)
{
    if (!chassis_body)
        return;
    placement_t body = placement;
    body.position = placement.position + quat_rotate_vector(placement.orientation, centre_of_mass_offset);
    physics_set_world_placement(body, chassis_body.get());
}

bool vehicle_shared_u::is_in_tunnel() const
{
    const kdop_item_u* item = get_ground_item();
    // The type test has to come before the cast below, which is unchecked.
    if (!item || !item->is_live() || item->get_type() != KIT_road)
        return false;
    return static_cast<const core_road_item_u*>(item)->get_tunnel_type() != 0;
}

bool vehicle_shared_u::is_on_item_18() const
{
    const kdop_item_u* item = get_ground_item();
    return item && item->is_live() && uint32_t(item->get_type()) == kind_18;
}

// The base class reports no wheels, so its own recording does not get here.
placement_t vehicle_shared_u::get_history_wheel_placement(uint32_t) const { ZL_FATAL_AT(shared_source, "Unsupported"); }

void vehicle_shared_u::set_history_wheel_placement(uint32_t, const placement_t*)
{
    ZL_FATAL_AT(shared_source, "Unsupported");
}

void vehicle_shared_u::set_position(const vec3_t& position)
{
    placement_t placement;
    placement.position = position;
    // Keeps the body's present orientation; only the position changes.
    if (chassis_body)
        placement.orientation = chassis_body->get_world_placement().orientation;
    set_placement(placement);
}

void vehicle_shared_u::align_wheel_positions()
{
    const core_vehicle_u* vehicle = owned_vehicle.get();
    // The qualifier is needed because the member of the same name hides the free function.
    if (core_vehicle_data_u* data = vehicle ? vehicle->permanent_vehicle_data.get() : nullptr)
        zarel::align_wheel_positions(*data);
}

wheel_loads_t vehicle_shared_u::compute_wheel_loads(float extra_load, float extra_distance)
{
    const core_vehicle_data_u* data = definition();
    if (!data)
        return static_loads = {};
    const float mass = chassis_body ? chassis_body->mass() : 0.0f;
    // The result is also kept in static_loads, where set_mass_distribution picks it up.
    return static_loads = zarel::compute_wheel_loads(*data, mass, extra_load, extra_distance, carried_mass, carried_z);
}

void vehicle_shared_u::set_mass_distribution(float extra_load, float extra_distance)
{
    compute_wheel_loads(extra_load, extra_distance);
    const core_vehicle_data_u* data = definition();
    const uint32_t front = data ? data->fwheel_positions.count() : 0;
    // Suspensions are ordered like the wheel positions, so an index below the front count means a
    // front wheel.
    for (uint32_t i = 0; i < suspensions.size(); ++i)
        suspensions[i].scale_for_load(i < front ? static_loads.front : static_loads.rear);
}

void vehicle_shared_u::mark_wheel_contact(size_t wheel, const vec3_t& normal)
{
    if (wheel >= wheel_contacts.size())
        return;
    wheel_contacts[wheel] = 1;
    // The normals grow to match the contact flags on first use, with straight up as the default.
    if (wheel_contact_normals.size() < wheel_contacts.size())
        wheel_contact_normals.resize(wheel_contacts.size(), vec3_t{0.0f, 1.0f, 0.0f});
    const float length = vec3_t::length(normal);
    // A degenerate, infinite or NaN normal is dropped and the wheel keeps its earlier one, while
    // the contact still counts.
    if (length > 0.5f && std::isfinite(length))
        wheel_contact_normals[wheel] = normal * (1.0f / length);
}

// With two front wheels, index 3 is the second rear wheel. The index is not checked, so it must
// stay below the two counts together.
vec3_t vehicle_shared_u::wheel_position(uint32_t wheel) const
{
    const core_vehicle_data_u* data = definition();
    if (!data)
        ZL_FATAL_AT(shared_source, "Wheel of a vehicle without a definition");
    const uint32_t front = data->fwheel_positions.count();
    return wheel < front ? data->fwheel_positions[wheel] : data->rwheel_positions[wheel - front];
}

void vehicle_shared_u::apply_suspension_forces()
{
    if (!chassis_body || !scene)
        return;
    const float h = scene->step_length;
    const placement_t chassis = chassis_body->get_world_placement();
    const vec3_t up = quat_rotate_vector(chassis.orientation, {0.0f, 1.0f, 0.0f});
    const size_t wheels = std::min(wheel_bodies.size(), suspensions.size());
    for (size_t i = 0; i < wheels; ++i) {
        // A wheel the scene refused has no body.
        if (!wheel_bodies[i])
            continue;
        physics_suspension_t& s = suspensions[i];
        const placement_t wheel = wheel_bodies[i]->get_world_placement();
        // The wheel's height along the chassis's own up axis, so x grows as the wheel moves up
        // towards the chassis.
        const float x = vec3_t::dot(wheel.position - chassis.position, up) + s.length_offset;
        // previous_compression still holds the value from two steps back here, hence the division
        // by two steps. With h 0.01 and x going from 0.10 to 0.12, v is -1: negative while the
        // spring is being compressed.
        const float v = (s.previous_compression - x) / (2.0f * h);
        // Averages the new speed with the last two smoothed ones, which damps jitter: a v of -1
        // after two zeros gives about -0.33.
        const float smoothed = (v + s.smoothed_speed + s.previous_smoothed_speed) / 3.0f;
        // Each older value must be saved before its newer one is overwritten.
        s.previous_compression = s.compression;
        s.compression = x;
        s.previous_smoothed_speed = s.smoothed_speed;
        s.smoothed_speed = smoothed;

        const float f = s.spring(x) * s.spring_scale - s.damper(smoothed) * s.damper_scale;
        vec3_t force = up * f;
        float share = wheel_share_free;
        if (i < wheel_contacts.size() && wheel_contacts[i]) {
            // The spring pushes the chassis along its own axis and the wheel,
            // on its slider, back the other way: the ground answers only
            // along its normal. The part across it would push a chassis that
            // leans on level ground along the road.
            vec3_t normal = i < wheel_contact_normals.size() ? wheel_contact_normals[i] : up;
            const float along = vec3_t::dot(normal, up);
            // Written as a negation so that NaN also falls back to the up axis. So does a normal
            // more than about 84 degrees away from it.
            if (!(std::fabs(along) > 0.1f))
                normal = up;
            else if (along < 0.0f)
                normal = normal * -1.0f;
            force = normal * vec3_t::dot(force, normal);
            // The force acts at the wheel's position in the definition, not where the wheel is
            // now. Subtracting the offset makes that position relative to the body's origin.
            add_world_force_at_relative_position(*chassis_body, force,
                                                 wheel_position(uint32_t(i)) - centre_of_mass_offset);
            share = f > 0.0f ? wheel_share_pressing : wheel_share_pulling;
        }
        // The wheel gets only a fraction of the reaction: with f at 20000 on level ground that is
        // 200 downwards when touching, and 2000 when hanging free. A free wheel puts no force on
        // the chassis.
        add_world_force(*wheel_bodies[i], force * -share);
    }
}

void vehicle_shared_u::history_begin(history_stream_set_u* set, const char* prefix)
{
    // Dropping the old streams first means a null set simply stops recording.
    history_end();
    if (!set)
        return;
    char name[256];
    std::snprintf(name, sizeof name, "%s.%s", prefix, "placement");
    placement_stream.set.assign(set);
    placement_stream.index = set->find_or_create_stream(name, history_stream_kind_t::body);
    const uint32_t wheels = get_wheel_count();
    // With too many wheels the placement stream set up above stays in use; only the wheels go
    // unrecorded.
    if (wheels > max_wheel_streams) {
        log_error("A vehicle of %u wheels records no wheel streams (at most %u).", wheels, max_wheel_streams);
        return;
    }
    wheel_streams.resize(wheels);
    for (uint32_t i = 0; i < wheels; ++i) {
        char wheel_name[32];
        std::snprintf(wheel_name, sizeof wheel_name, "wheel.%u", i);
        std::snprintf(name, sizeof name, "%s.%s", prefix, wheel_name);
        wheel_streams[i].set.assign(set);
        wheel_streams[i].index = set->find_or_create_stream(name, history_stream_kind_t::wheel);
    }
}

void vehicle_shared_u::history_record(uint64_t interval, bool force)
{
    history_stream_base_t* stream = placement_stream.get();
    if (!stream)
        return;
    // The placement stream's clock decides for the wheels too. With an interval of 100 and the
    // latest keyframe at 1000, time 1050 is skipped and 1100 is recorded; an empty stream takes
    // its first keyframe at once.
    if (!force && stream->has_keyframes() && stream->record_time() - stream->latest_keyframe_time() < interval)
        return;
    const placement_t vehicle = get_placement();
    stream->add(stream->record_time(), vehicle);
    // The wheel count may differ from what it was when history_begin made the streams, so the
    // smaller number is used.
    const uint32_t wheels = std::min(uint32_t(wheel_streams.size()), get_wheel_count());
    for (uint32_t i = 0; i < wheels; ++i)
        if (history_stream_base_t* wheel = wheel_streams[i].get())
            wheel->add(wheel->record_time(), placement_relative(get_history_wheel_placement(i), vehicle));
}

bool vehicle_shared_u::history_play()
{
    history_stream_base_t* stream = placement_stream.get();
    placement_t vehicle;
    if (!stream || !stream->sample_at(stream->play_time(), vehicle))
        return false;
    // Reached only with a valid sample, so a failed playback moves neither the vehicle nor its
    // wheels.
    set_placement(vehicle);
    for (uint32_t i = 0; i < wheel_streams.size(); ++i) {
        history_stream_base_t* wheel = wheel_streams[i].get();
        placement_t relative;
        if (wheel && wheel->sample_at(wheel->play_time(), relative)) {
            // Undoes placement_relative from history_record, using the sampled vehicle placement
            // as the frame.
            const placement_t world = placement_compose(relative, vehicle);
            set_history_wheel_placement(i, &world);
        } else {
            set_history_wheel_placement(i, nullptr);
        }
    }
    return true;
}

// May run when nothing is being recorded, as history_begin and destroy_attributes both call it
// unconditionally.
void vehicle_shared_u::history_end()
{
    placement_stream = {};
    wheel_streams.clear();
}

}  // namespace zarel
