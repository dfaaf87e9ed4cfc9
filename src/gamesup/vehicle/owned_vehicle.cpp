/*
 * Fills a new vehicle from its definition, measures and repairs its wear, and moves numbers toward
 * a target at a limited rate. Setup derives the name of a defaults unit from the definition's
 * name, clones the accessories listed there into the vehicle, and then sets the definition link,
 * look, fuel, consumption and colour. Wear and repair choose accessories by the same test. The
 * approach functions keep no state; the caller stores the value between steps.
 */
#include "gamesup/vehicle/owned_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_vehicle_u, "core_vehicle", ZL_ATTR(accessories), ZL_ATTR(odometer),
                   ZL_ATTR_AS(color, uat_uint32_b), ZL_ATTR(fuel_relative), ZL_ATTR(look), ZL_ATTR(empty_look),
                   ZL_ATTR(variant), ZL_ATTR(empty_variant), ZL_ATTR(odometer_float_part), ZL_ATTR(trailer_wear),
                   ZL_ATTR(cargo), ZL_ATTR(user_mirror_rot), ZL_ATTR(permanent_vehicle_data))
ZL_UNIT_ATTRIBUTES(vehicle_defaults_u, "vehicle_defaults", ZL_ATTR(accessories), ZL_ATTR(upgrades))

namespace {

// Opaque white: what a vehicle is painted when its definition names no
// colour.
constexpr uint32_t colourless_paint = 0xFFFFFFFFu;

uint32_t pack_component(float value)
{
    // 0.5 scales to 127.5 and rounds to 128. A full 1.0 reaches 255 through the fallback below, as
    // does anything larger.
    const float scaled = std::round(value * 255.0f);
    // Not-a-number fails both tests and packs as 255, like the Part's
    // negative values.
    if (scaled >= 0.0f && scaled < 255.0f)
        return uint32_t(scaled);
    return 255u;
}

// Add-ons dress the vehicle and do not wear; an unresolved reference has
// no wear to read.
bool counts_for_wear(const unit_base_t* unit)
{
    return unit && unit_class_is_kind_of(unit, &vehicle_accessory_u::descriptor) &&
           !unit_class_is_kind_of(unit, &vehicle_addon_accessory_u::descriptor);
}

token_t default_token()
{
    token_t token;
    token_t::from_string("default", token);
    return token;
}

}  // namespace

void defaults_unit_name(const core_vehicle_data_u& definition, mstring_t& out)
{
    string_dyn_t name;
    definition.get_name(name);
    // The name from its first dot on is kept: "truck.abc.def" gives "defaults.abc.def", and a name
    // without a dot gives plain "defaults".
    const char* dot = std::strchr(name.c_str(), '.');
    out.format("defaults%s", dot ? dot : "");
}

// The x component lands in the lowest byte and w in the highest: (1, 0.5, 0, 1) packs to
// 0xFF0080FF.
uint32_t pack_vehicle_color(const vec4_t& color)
{
    return pack_component(color.w) << 24 | pack_component(color.z) << 16 | pack_component(color.y) << 8 |
           pack_component(color.x);
}

// Accessories are appended to what the vehicle already has, so it should come in without any. A
// missing defaults unit only means that none are added; the other fields are still set.
void setup_vehicle_from_defaults(core_vehicle_u& vehicle, core_vehicle_data_u* definition)
{
    if (!definition)
        return;
    string_dyn_t defaults_name;
    defaults_unit_name(*definition, defaults_name);
    unit_t* found = find_unit_by_name(defaults_name.c_str());
    // A name can belong to a unit of any class, so the class is checked before the cast.
    if (found && found->is_live() && unit_class_is_kind_of(found, &vehicle_defaults_u::descriptor)) {
        const auto* defaults = static_cast<vehicle_defaults_u*>(found);
        for (uint32_t i = 0; i < defaults->accessories.count(); ++i) {
            unit_t* accessory = find_unit_by_name(defaults->accessories[i].c_str());
            if (!accessory || !accessory->is_live())
                continue;
            // Each vehicle gets its own copy, so wear on one does not reach the shared default
            // accessory.
            owner_ptr_t<unit_base_t> copy(accessory->clone());
            if (!copy)
                continue;
            const uint32_t n = vehicle.accessories.count();
            // If the array cannot grow, copying ends and the accessories added so far stay.
            if (!vehicle.accessories.set_count(n + 1))
                break;
            vehicle.accessories[n] = std::move(copy);
        }
    }
    vehicle.permanent_vehicle_data.assign(definition);
    vehicle.look = vehicle.variant = default_token();
    vehicle.fuel_relative = 1.0f;
    // A hundredth of the definition's figure: 32 becomes 0.32.
    vehicle.consumption = definition->avg_consumption * 0.01f;

    // Default colours are read from driveable definitions only; any other definition takes the
    // white branch and is logged.
    const auto* truck = unit_class_is_kind_of(definition, &driveable_vehicle_data_u::descriptor)
                            ? static_cast<const driveable_vehicle_data_u*>(definition)
                            : nullptr;
    if (truck && truck->default_colors.count() > 0) {
        vehicle.color = pack_vehicle_color(truck->default_colors[0]);
    } else {
        string_dyn_t name;
        definition->get_name(name);
        log_error("Vehicle definition %s has no default colour; the vehicle is painted white.", name.c_str());
        vehicle.color = colourless_paint;
    }
}

float get_wear(const core_vehicle_u& vehicle)
{
    float sum = 0.0f;
    uint32_t counted = 0;
    for (uint32_t i = 0; i < vehicle.accessories.count(); ++i) {
        const unit_base_t* unit = vehicle.accessories[i].get();
        if (!counts_for_wear(unit))
            continue;
        sum += static_cast<const vehicle_accessory_u*>(unit)->wear;
        ++counted;
    }
    // With no accessory counted there is nothing to divide by, so trailer_wear alone is the
    // answer.
    return counted > 0 ? (vehicle.trailer_wear + sum) / float(counted) : vehicle.trailer_wear;
}

// Scales down what is left: a fraction of 0.25 takes a wear of 0.4 to 0.3, and 1 clears it. A
// fraction above 1 would turn wear negative.
void repair(core_vehicle_u& vehicle, float fraction)
{
    for (uint32_t i = 0; i < vehicle.accessories.count(); ++i)
        if (counts_for_wear(vehicle.accessories[i].get()))
            vehicle.accessories.at(i)->wear *= 1.0f - fraction;
}

void set_permanent_vehicle_data(core_vehicle_u& vehicle, core_vehicle_data_u* definition)
{
    vehicle.permanent_vehicle_data.assign(definition);
}

// The step stops at the target: from 0.9 toward 1 with a step of 0.2 the result is 1, not 1.1. The
// limits apply last, so a target outside them is held at the nearer limit. The rate and dt must
// not be negative, or the value would move away.
float approach(float value, float target, float low, float high, float rate, float dt)
{
    const float step = rate * dt;
    if (value < target)
        value = std::min(value + step, target);
    else if (value > target)
        value = std::max(value - step, target);
    return std::min(std::max(value, low), high);
}

float approach_two_rates(float value, float target, float low, float high, float rate, float return_rate,
                         float dt)
{
    // The return rate holds only while value and target lie on opposite sides of zero. Going from
    // -0.5 to 1 uses it until the value reaches or crosses zero, then the normal rate; a target of
    // exactly 0 uses the normal rate throughout.
    const bool opposite = (value < 0.0f && target > 0.0f) || (value > 0.0f && target < 0.0f);
    return approach(value, target, low, high, opposite ? return_rate : rate, dt);
}

}  // namespace zarel
