// The vehicles a player owns: each points to its definition and holds what
// belongs to this one vehicle (fitted accessories with their wear, odometer,
// paint, fuel, looks, trailer wear, cargo and mirror adjustments). Profiles
// store them in unit files; a new one is equipped from the defaults unit that
// matches its definition's name.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class cargo_item_u;
class core_vehicle_data_u;
class vehicle_accessory_u;

class core_vehicle_u : public unit_t {
    ZL_UNIT_CLASS(core_vehicle_u, unit_t)

    owner_array_t<vehicle_accessory_u> accessories;
    uint32_t odometer = 0;
    // alpha << 24 | blue << 16 | green << 8 | red; nil (all bits) allowed.
    uint32_t color = 0;
    float fuel_relative = 0.0f;
    // Litres per km; worked out from the definition, never stored.
    float consumption = 1.0f;
    token_t look;
    token_t empty_look;
    token_t variant;
    token_t empty_variant;
    float odometer_float_part = 0.0f;
    // Wear of the vehicle's own body.
    float trailer_wear = 0.0f;
    link_ptr_t<cargo_item_u> cargo;
    // New entries are the identity.
    array_dyn_t<quat_t> user_mirror_rot;
    link_ptr_t<core_vehicle_data_u> permanent_vehicle_data;
};

// The accessories a new vehicle of one definition gets, by unit name.
class vehicle_defaults_u : public unit_t {
    ZL_UNIT_CLASS(vehicle_defaults_u, unit_t)

    array_dyn_t<string_dyn_t> accessories;
    // Kept for the game's upgrade screens.
    array_dyn_t<string_dyn_t> upgrades;
};

// "defaults" and the definition's name from its first dot on.
void defaults_unit_name(const core_vehicle_data_u& definition, mstring_t& out);
// Equips a new vehicle of the definition: accessories cloned from the
// matching defaults unit (unknown names skipped), look and variant
// "default", a full tank, the definition's consumption and first colour.
void setup_vehicle_from_defaults(core_vehicle_u& vehicle, core_vehicle_data_u* definition);
// Packs an RGBA colour of 0..1 components; a component that is not below
// 255 once scaled, or is negative, packs to 255.
uint32_t pack_vehicle_color(const vec4_t& color);
// The mean wear of the counted accessories (no add-ons, nothing unresolved)
// and the vehicle's own body.
float get_wear(const core_vehicle_u& vehicle);
// Each counted accessory keeps (1 - fraction) of its wear.
void repair(core_vehicle_u& vehicle, float fraction);
void set_permanent_vehicle_data(core_vehicle_u& vehicle, core_vehicle_data_u* definition);

// Moves value toward target by rate x dt without passing it, then clamps
// it to [low, high].
float approach(float value, float target, float low, float high, float rate, float dt);
// approach, with the return rate whenever value and target have opposite
// signs.
float approach_two_rates(float value, float target, float low, float high, float rate, float return_rate,
                         float dt);

}  // namespace zarel
