/*
 * Ties the accessory classes to their unit names and keys, and gives those that need it a starting
 * state. Each table lists only the keys its own class adds, which is why the hood's is empty and
 * the shared ones appear once, under vehicle_accessory. A new member that should be a key has to
 * be added to its class's table as well.
 */
#include "gamesup/vehicle/vehicle_accessories.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_accessory_u, "vehicle_accessory", ZL_ATTR(name), ZL_ATTR(price), ZL_ATTR(wear),
                   ZL_ATTR(suitable_vehicles), ZL_ATTR(info))
ZL_UNIT_ATTRIBUTES(pacejka_data_u, "pacejka_data", ZL_ATTR(a))
ZL_UNIT_ATTRIBUTES(transmission_names_u, "transmission_names", ZL_ATTR(ratios))
ZL_UNIT_ATTRIBUTES(vehicle_engine_accessory_u, "vehicle_engine_accessory", ZL_ATTR(torque),
                   ZL_ATTR(front_wheel_engine))
ZL_UNIT_ATTRIBUTES(vehicle_transmission_accessory_u, "vehicle_transmission_accessory", ZL_ATTR(differential_ratio),
                   ZL_ATTR(rpm_limit), ZL_ATTR(ratios), ZL_ATTR(transmission_names))
ZL_UNIT_ATTRIBUTES(vehicle_brakes_accessory_u, "vehicle_brakes_accessory", ZL_ATTR(torque), ZL_ATTR(balance))
ZL_UNIT_ATTRIBUTES(vehicle_tire_accessory_u, "vehicle_tire_accessory", ZL_ATTR(pacejka_longitudinal),
                   ZL_ATTR(pacejka_lateral))
ZL_UNIT_ATTRIBUTES(vehicle_head_lights_accessory_u, "vehicle_head_lights_accessory", ZL_ATTR(reflectors_distance),
                   ZL_ATTR(left_rot), ZL_ATTR(right_rot), ZL_ATTR(hi_beam_color), ZL_ATTR(low_beam_color),
                   ZL_ATTR(volume_length), ZL_ATTR(volume_radius), ZL_ATTR(hi_beam_mask), ZL_ATTR(low_beam_mask))
ZL_UNIT_ATTRIBUTES(vehicle_hood_accessory_u, "vehicle_hood_accessory")
ZL_UNIT_ATTRIBUTES(vehicle_addon_accessory_u, "vehicle_addon_accessory", ZL_ATTR(addon_group), ZL_ATTR(locator_name),
                   ZL_ATTR(exterior_model), ZL_ATTR(interior_model), ZL_ATTR(look), ZL_ATTR(variant),
                   ZL_ATTR(slot_name), ZL_ATTR(slot_hookup))
ZL_UNIT_ATTRIBUTES(vehicle_hookup_accessory_u, "vehicle_hookup_accessory", ZL_ATTR(model), ZL_ATTR(look),
                   ZL_ATTR(variant))

namespace {

// Wraps the conversion, which writes through an argument, so that the constructors below can use
// it in their initialiser lists.
token_t default_token()
{
    token_t token;
    token_t::from_string("default", token);
    return token;
}

}  // namespace

// An accessory that is never given a name shows up as "unknown" instead of blank.
vehicle_accessory_u::vehicle_accessory_u() { name.assign_cstr("unknown"); }

// Look and variant start out as the token "default", not as an empty token.
vehicle_addon_accessory_u::vehicle_addon_accessory_u() : look(default_token()), variant(default_token()) {}

vehicle_hookup_accessory_u::vehicle_hookup_accessory_u() : look(default_token()), variant(default_token()) {}

}  // namespace zarel
