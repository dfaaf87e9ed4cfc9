// The truck's model side: its models and add-ons, what its hookups read,
// where the wheels are drawn, the light parts, the paint, and the dashboard
// values the cab shows.
#include <algorithm>
#include <cmath>
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_model_instance.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr float radians_per_degree = 0.017453292f;

token_t token_of(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token;
}

std::string text_of(token_t token)
{
    char text[token_t::text_capacity] = {};
    token_t::to_string(token, text);
    return text;
}

// Whether the locator lies in a part that is switched on.
bool locator_in_shown_part(const model_object_u& model, int32_t locator)
{
    // A locator of -1, as a failed name lookup gives, is turned away here, so callers may pass a
    // lookup result unchecked. The loop is bounded by both the geometry's part count and the
    // model's flag count. A part owns a run of locators: first 4 and count 3 cover 4, 5 and 6.
    const model_geom_u* geom = model.get_geom();
    if (!geom || locator < 0)
        return false;
    for (uint32_t p = 0; p < geom->get_part_count() && p < model.part_flags.count(); ++p) {
        uint32_t count = 0, first = 0;
        if (model.is_part_visible(p) && geom->get_part_locators(p, count, first) && uint32_t(locator) >= first &&
            uint32_t(locator) < first + count)
            return true;
    }
    return false;
}

placement_t locator_placement(const model_object_u& model, int32_t locator)
{
    // The default placement stands when there is no geometry or the transform can't be read. The
    // position sits in floats 0 to 2 and the quaternion in 4 to 7. The index is cast to unsigned,
    // so callers rule out a negative locator first.
    placement_t placement;
    float transform[8] = {};
    if (model.get_geom() && model.get_geom()->get_locator_transform(uint32_t(locator), transform)) {
        placement.position = {transform[0], transform[1], transform[2]};
        placement.orientation = {transform[4], transform[5], transform[6], transform[7]};
    }
    return placement;
}

void hang(model_object_u& child, model_object_u& parent, const placement_t& at)
{
    child.node.set_parent(&parent.node);
    child.node.local_placement = at;
    child.node.invalidate();
}

void keep(owner_array_t<model_object_u>& models, model_object_u* made)
{
    // The array takes over ownership of the model. create_addons goes on using its raw pointer
    // afterwards as the parent for hookups, so the model has to stay in the array while they hang
    // on it.
    owner_ptr_t<unit_base_t> held(made);
    models.append_move(models.count() - 1, std::move(held));
}

// Places a root model at the world placement, relative to the view.
void place(model_object_u& model, placement_t world, const r_draw_context_t& view)
{
    // The placement came in by value, so this shift stays local. update_models still needs its
    // unshifted vehicle placement after placing the chassis, to work out where the cargo goes.
    world.position = position_relative_to_origin(world.position, view.view_origin);
    model.node.set_world_placement(world);
}

bool seen(model_object_u& model, const r_draw_context_t& view)
{
    const sphere_t sphere = model.get_world_bounding_sphere();
    return view.is_visible(sphere.centre, sphere.radius);
}

float random_spread() { return (physics_vehicle_u::random_unit() - 0.5f) * 0.1f; }

}  // namespace

// Builds the models once; a call with a chassis already present returns true at once. The chassis
// comes first because the cargo offset and the wiper's parent depend on it, and it is the one
// model whose failure makes the call fail. A cargo, cabin, wiper or hood that gives no instance
// leaves its pointer empty, and loading goes on.
bool physics_vehicle_u::load_models()
{
    if (chassis_model)
        return true;
    const driveable_vehicle_data_u* data = vehicle_definition.get();
    core_vehicle_u* vehicle = owned_vehicle.get();
    if (!data || !vehicle)
        return false;
    std::string name;
    {
        string_dyn_t text;
        data->get_name(text);
        name = text.c_str();
    }
    chassis_model.assign(vehicle_model_instance(data->model.get(), vehicle->look, data->variant));
    if (!chassis_model) {
        log_error("[physics_vehicle_u] Truck %s: its model gives no instance; no truck is built.", name.c_str());
        return false;
    }
    if (const cargo_item_u* cargo = vehicle->cargo.get(); cargo && cargo->cargo_model.get()) {
        cargo_model.assign(
            vehicle_model_instance(cargo->cargo_model.get(), cargo->cargo_model_look, cargo->cargo_model_variant));
        if (cargo_model) {
            const int32_t locator = find_model_locator(chassis_model.get(), "cargo");
            if (locator < 0) {
                string_dyn_t cargo_name;
                cargo->get_name(cargo_name);
                log_warning("Cargo item ('%s') defined for truck ('%s') but no cargo locator found in the truck model!",
                            cargo_name.c_str(), name.c_str());
            } else {
                // Just the locator's position is kept; update_models draws the cargo with the
                // truck's own orientation. Without a locator the offset keeps the value it had,
                // and the cargo is still drawn.
                cargo_offset = locator_placement(*chassis_model.get(), locator).position;
            }
            if (cargo->cargo_animations.count() != 0) {
                cargo_animator.move_assign(create_default_unit<anim_ctrl_u>());
                cargo_animator->init(cargo_model.get(), cargo->cargo_animations);
            }
        } else {
            const std::string variant = text_of(cargo->cargo_model_variant);
            const std::string look = text_of(cargo->cargo_model_look);
            log_error("Can't load cargo model: '%s' [variant='%s'; look='%s']!",
                      cargo->cargo_model.get()->get_item() ? cargo->cargo_model.get()->get_item()->name().c_str() : "",
                      variant.c_str(), look.c_str());
        }
    }
    // A zero variant token means the truck has no separate cabin model. The cabin has to be
    // settled before the wiper, which hangs on it when it exists and on the chassis otherwise.
    if (data->cabin_variant.value != 0)
        cabin_model.assign(vehicle_model_instance(data->model.get(), vehicle->look, data->cabin_variant));
    if (model_object_u* wiper = vehicle_model_instance(data->wiper_model.get(), vehicle->look, data->variant)) {
        wiper_model.assign(wiper);
        hang(*wiper, cabin_model ? *cabin_model.get() : *chassis_model.get(), {});
    }
    switch_model_part(chassis_model.get(), false, token_of("traffic"));
    interior_hood_model.assign(vehicle_model_instance(data->interior_hood_model.get(), vehicle->look, data->variant));
    // Has to follow the chassis and cargo loading, since hookups are created on just those two
    // models and one that is absent at this point is passed over.
    bind_model_variables();
    return true;
}

// Rebuilds both lists from the vehicle's accessories. They are emptied before the checks, so a
// repeated call doesn't double the add-ons, and a call without a vehicle or chassis leaves none. A
// bad accessory, locator or slot skips that one item and the loop carries on.
void physics_vehicle_u::create_addons(core_vehicle_u* vehicle)
{
    addon_models.clear();
    hookup_models.clear();
    model_object_u* chassis = chassis_model.get();
    if (!vehicle || !chassis)
        return;
    model_object_u* cabin = cabin_model.get();
    for (uint32_t i = 0; i < vehicle->accessories.count(); ++i) {
        unit_base_t* unit = vehicle->accessories[i].get();
        if (!unit || !unit_class_is_kind_of(unit, &vehicle_addon_accessory_u::descriptor))
            continue;
        const auto* addon = static_cast<vehicle_addon_accessory_u*>(unit);
        const std::string locator_name = text_of(addon->locator_name);
        const int32_t locator = find_model_locator(chassis, locator_name.c_str());
        if (locator < 0) {
            log_error("%s", ("[physics_vehicle_u] Cannot find addon locator (" + locator_name + ")").c_str());
            continue;
        }
        // The cabin wins when the locator lies in one of its visible parts, then the chassis by
        // the same test. If neither shows it, the add-on is left out without a log line, as the
        // locator exists but its part is switched off.
        model_object_u* parent = nullptr;
        if (cabin && locator_in_shown_part(*cabin, find_model_locator(cabin, locator_name.c_str())))
            parent = cabin;
        else if (locator_in_shown_part(*chassis, locator))
            parent = chassis;
        model_object_u* made =
            parent ? vehicle_model_instance(addon->exterior_model.get(), addon->look, addon->variant) : nullptr;
        if (!made)
            continue;
        // The offset is read from the chassis locator even when the cabin is the parent, and is
        // then applied in the parent's frame.
        hang(*made, *parent, locator_placement(*chassis, locator));
        keep(addon_models, made);
        for (uint32_t s = 0; s < addon->slot_name.count(); ++s) {
            const std::string slot = text_of(addon->slot_name[s]);
            const int32_t slot_locator = find_model_locator(made, slot.c_str());
            if (slot_locator < 0) {
                log_error("Unable to find addon locator (%s)", slot.c_str());
                continue;
            }
            // A slot without its hookup name takes none.
            if (s >= addon->slot_hookup.count()) {
                log_error("Unable to find addon hookup (%s)", slot.c_str());
                continue;
            }
            unit_t* found = find_unit_by_name(addon->slot_hookup[s].c_str());
            // The class check must come before the static_cast below, because the lookup by name
            // can find a unit of another kind.
            if (!found || !found->is_live() ||
                !unit_class_is_kind_of(found, &vehicle_hookup_accessory_u::descriptor)) {
                log_error("Unable to find addon hookup (%s)", addon->slot_hookup[s].c_str());
                continue;
            }
            const auto* hookup = static_cast<vehicle_hookup_accessory_u*>(found);
            if (model_object_u* hung = vehicle_model_instance(hookup->model.get(), hookup->look, hookup->variant)) {
                hang(*hung, *made, locator_placement(*made, slot_locator));
                keep(hookup_models, hung);
            }
        }
    }
}

// Places and draws the whole truck for one view. Chassis and cabin are placed first because their
// bounding spheres decide visibility, and the hung models get their place through their parents.
// When neither is visible nothing is drawn, wheels and cargo included.
void physics_vehicle_u::update_models(r_draw_context_t& view)
{
    model_object_u* chassis = chassis_model.get();
    if (!chassis)
        return;
    const placement_t vehicle = get_placement();
    place(*chassis, vehicle, view);
    model_object_u* cabin = cabin_model.get();
    if (cabin) {
        placement_t at = get_cabin_placement();
        // Taking off the rotated offset puts the model's own point cabin_offset exactly on the
        // position get_cabin_placement returned.
        at.position = at.position - quat_rotate_vector(at.orientation, cabin_offset);
        place(*cabin, at, view);
    }
    if (!seen(*chassis, view) && !(cabin && seen(*cabin, view)))
        return;
    chassis->draw(view);
    if (model_object_u* cargo = cargo_model.get()) {
        placement_t at = vehicle;
        at.position = vehicle.position + quat_rotate_vector(vehicle.orientation, cargo_offset);
        place(*cargo, at, view);
        cargo->draw(view);
    }
    if (cabin)
        cabin->draw(view);
    if (model_object_u* wiper = wiper_model.get())
        wiper->draw(view);
    for (owner_array_t<model_object_u>* models : {&addon_models, &hookup_models})
        for (uint32_t i = 0; i < models->count(); ++i)
            if (model_object_u* model = models->at(i))
                model->draw(view);
    // Rear wheels first, then the front ones, each where it is drawn.
    const uint32_t front = front_wheel_count;
    // Wheel numbers count the front wheels first. With two front wheels, rear model 0 takes the
    // placement of wheel 2.
    for (uint32_t i = 0; i < rear_wheel_models.count(); ++i)
        if (model_object_u* wheel = rear_wheel_models.at(i)) {
            place(*wheel, get_wheel_placement(front + i), view);
            wheel->draw(view);
        }
    for (uint32_t i = 0; i < front_wheel_models.count(); ++i)
        if (model_object_u* wheel = front_wheel_models.at(i)) {
            place(*wheel, get_wheel_placement(i), view);
            wheel->draw(view);
        }
}

// Gathers what the hookups read. The light mask goes in by address rather than by value, and the
// particle state as a raw pointer, so this object has to outlive any use of the map. Without blink
// the blink entry is set to null.
hookup_map_t physics_vehicle_u::hookup_bindings(bool blink) const
{
    hookup_map_t map;
    publish_hookup_controller(map, controller);
    map.set(&flare_vehicle_u::descriptor, const_cast<uint32_t*>(&part_light_mask));
    map.set(&vehicle_particle_u::descriptor, particle_state.get());
    map.set(&flare_blink_u::descriptor, blink ? const_cast<physics_vehicle_u*>(this) : nullptr);
    return map;
}

void physics_vehicle_u::bind_model_variables_chassis(bool blink)
{
    if (model_object_u* chassis = chassis_model.get())
        chassis->update_hookups(hookup_bindings(blink));
}

void physics_vehicle_u::bind_model_variables()
{
    // Must exist before hookup_bindings takes its pointer. It is made once and kept, so binding
    // again hands out the same address.
    if (!particle_state)
        particle_state = std::make_unique<vehicle_particle_state_t>();
    const hookup_map_t map = hookup_bindings(false);
    if (model_object_u* chassis = chassis_model.get())
        chassis->create_hookups(map);
    if (model_object_u* cargo = cargo_model.get())
        cargo->create_hookups(map);
}

// Starts from the body's placement, or the default one if the wheel has no body, then multiplies
// in steering, spin and camber in that order. Quaternion products don't commute, so reordering
// these steps changes how the wheel stands.
placement_t physics_vehicle_u::get_wheel_placement(uint32_t wheel) const
{
    placement_t placement;
    if (wheel < wheel_bodies.size() && wheel_bodies[wheel])
        placement = wheel_bodies[wheel]->get_world_placement();
    const bool front = wheel < front_wheel_count;
    if (front && wheel < steering_angles.size())
        placement.orientation = quat_product(
            placement.orientation, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, steering_angles[wheel] * radians_per_degree));
    // Each wheel is turned 20 degrees further than the one before, so wheels with equal spin don't
    // look identical: wheel 3 starts at 60 degrees.
    const float spin = (wheel < wheel_spin.size() ? wheel_spin[wheel] : 0.0f) + 20.0f * float(wheel);
    placement.orientation =
        quat_product(placement.orientation, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, spin * radians_per_degree));
    const vehicle_tire_accessory_u* tyre_set = tyres_part();
    if (front && tyre_set && tyre_set->wear > 0.5f) {
        // Camber grows from 0 degrees at wear 0.5 to 5 at full wear; wear 0.75 gives 2.5.
        const float camber = (tyre_set->wear - 0.5f) * 2.0f * 5.0f;
        placement.orientation =
            quat_product(placement.orientation, quat_from_axis_angle({0.0f, 0.0f, -1.0f}, camber * radians_per_degree));
    }
    return placement;
}

void physics_vehicle_u::switch_model_part(model_object_u* model, bool on, token_t part)
{
    // A model without the part is left alone, quietly.
    if (!model || !model->get_geom() || model->get_geom()->find_part(part) < 0)
        return;
    model->set_part_visible(part, on);
}

// The result tells whether the mask changed, not whether the part did: setting 0x3 over 0x1
// returns true, and doing it again returns false. The chassis part is switched on either way.
bool physics_vehicle_u::set_part_light(uint32_t mask, token_t part)
{
    const uint32_t before = part_light_mask;
    part_light_mask |= mask;
    switch_model_part(chassis_model.get(), true, part);
    return part_light_mask != before;
}

bool physics_vehicle_u::clear_part_light(uint32_t mask, token_t part)
{
    const uint32_t before = part_light_mask;
    part_light_mask &= ~mask;
    switch_model_part(chassis_model.get(), false, part);
    return part_light_mask != before;
}

// Packs the colour with x in the lowest byte and w in the highest. With default rounding (1, 0.5,
// 0, 1) becomes 0xFF0080FF. Components above 1 end at 255, while negative ones and NaN end at 0,
// which keeps the conversion to unsigned defined.
void physics_vehicle_u::set_color(const vec4_t& color)
{
    const float components[4] = {color.x, color.y, color.z, color.w};
    uint32_t packed = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const float scaled = std::nearbyint(components[i] * 255.0f);
        const uint32_t byte = scaled >= 255.0f ? 255u : (scaled > 0.0f ? uint32_t(scaled) : 0u);
        packed |= byte << (8 * i);
    }
    core_vehicle_u* vehicle = owned_vehicle.get();
    if (vehicle)
        vehicle->color = packed;
    bool default_look = false;
    if (vehicle)
        default_look = vehicle->look == token_of("default");
    on_color_changed(packed, default_look);
}

void physics_vehicle_u::update_dashboard()
{
    const float h = step_length();
    const vehicle_engine_accessory_u* motor = engine_part();
    const float engine_wear = motor ? motor->wear : 0.0f;
    core_vehicle_u* vehicle = owned_vehicle.get();
    if (!engine_running) {
        needle_targets.fill(0.0f);
        // A positive timer and step 0 make the gauges start updating on the first step after the
        // engine runs.
        sequencer_timer = 1.0f;
        sequencer_step = 0;
    } else {
        needle_targets[needle_tachometer] = engine_rpm;
        sequencer_timer += h;
        // One step is taken per update while the timer is positive. Steps 0 to 5 each set one
        // target; step 6 refreshes brake_factor and sets the timer to -10, so the round rests
        // until the step lengths have added up to more than 10.
        if (sequencer_timer > 0.0f) {
            switch (sequencer_step) {
            case 0:
                needle_targets[needle_oil_psi] =
                    std::clamp((1.0f - engine_wear + random_spread()) * 80.0f + 10.0f, 10.0f, 90.0f);
                break;
            case 1:
                needle_targets[needle_water_temp] =
                    std::clamp((engine_wear + random_spread()) * 31.0f + 89.0f, 30.0f, 120.0f);
                break;
            case 2: needle_targets[needle_battery] = condition; break;
            case 3:
                needle_targets[needle_oil_temp] =
                    std::clamp((engine_wear + random_spread()) * 27.0f + 93.0f, 30.0f, 120.0f);
                break;
            case 4: needle_targets[needle_fuel] = vehicle ? vehicle->fuel_relative : 0.0f; break;
            case 5: needle_targets[needle_generic] = 1.0f; break;
            default: {
                const vehicle_brakes_accessory_u* brake_set = brakes_part();
                brake_factor = (1.0f - (brake_set ? brake_set->wear : 0.0f)) * 140.0f;
                sequencer_timer = -10.0f;
                break;
            }
            }
            sequencer_step = sequencer_step >= 6 ? 0 : sequencer_step + 1;
        }
        // Any parking brake drops the needle's target to zero but leaves the reserve itself alone.
        // With unworn brakes and a full reserve the target is 140.
        needle_targets[needle_air_psi] = parking_brake > 0.0f ? 0.0f : air_reserve * brake_factor;
    }

    // Full braking drains a full reserve in 70 units of step time. Refilling is latched: it starts
    // once braking has taken the reserve below 0.75, waits for the brake to be at 0.1 or less, and
    // runs until the reserve passes 1. A light brake use that stays above 0.75 isn't refilled.
    if (service_brake > 0.1f) {
        air_reserve = std::max(0.0f, air_reserve - service_brake * 0.014285714f * h);
        if (air_reserve < 0.75f)
            air_refill = 1;
    } else if (air_refill && air_reserve < 1.0f) {
        air_reserve += 0.05f * h;
        if (air_reserve > 1.0f)
            air_refill = 0;
    }

    // Rows are picked by needle index, so their order must follow the needle constants. Adding a
    // needle needs its row here, or it gets a zero range and rate.
    static constexpr struct {
        float low, high, rate;
    } needle_ranges[needle_count] = {{10.0f, 90.0f, 30.0f}, {30.0f, 120.0f, 10.0f}, {0.0f, 1.0f, 0.1f},
                                     {30.0f, 120.0f, 14.0f}, {0.0f, 5000.0f, 1500.0f}, {0.0f, 180.0f, 100.0f},
                                     {0.0f, 1.0f, 0.5f},     {0.0f, 1.0f, 0.35f}};
    for (uint32_t i = 0; i < needle_count; ++i) {
        const auto& r = needle_ranges[i];
        needles[i] = approach(needles[i], needle_targets[i], r.low, r.high, r.rate, h);
    }
    steering_wheel = approach_two_rates(steering_wheel, steering, -1.0f, 1.0f, 10.0f, 10.0f, h);
    // Lever 0 moves at half the rate of the others.
    for (uint32_t i = 0; i < lever_count; ++i)
        levers[i] = approach(levers[i], lever_targets[i], 0.0f, 1.0f, i == 0 ? 1.85f : 3.7f, h);
}

}  // namespace zarel
