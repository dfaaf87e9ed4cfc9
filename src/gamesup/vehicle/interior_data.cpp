/*
 * Lists the attributes of a cab interior and derives the span of each gauge's key range after
 * loading. The private pairs method ties a range index to its minimum and maximum members, and
 * both on_loaded and minimum_of go through it, so a span and its minimum belong to the same gauge.
 * Until on_loaded has run, the spans are those of the default keys.
 */
#include "gamesup/vehicle/interior_data.h"

namespace zarel {

// The ranges array is left out because on_loaded computes it from the minimum and maximum keys.
ZL_UNIT_ATTRIBUTES(interior_data_u, "interior_data", ZL_ATTR(model), ZL_ATTR(animated_model),
                   ZL_ATTR(active_mirrors_part), ZL_ATTR(passive_mirrors_part), ZL_ATTR(variant), ZL_ATTR(look),
                   ZL_ATTR(wheel_anim), ZL_ATTR(wiper_anim), ZL_ATTR(gadget_anim), ZL_ATTR(blinker_anim),
                   ZL_ATTR(lights_anim), ZL_ATTR(high_beam_anim), ZL_ATTR(wiper_stick_anim),
                   ZL_ATTR(parking_stick_anim), ZL_ATTR(flasher_4way_anim), ZL_ATTR(engine_start_anim),
                   ZL_ATTR(beacon_anim), ZL_ATTR(trailer_stick_anim), ZL_ATTR(oil_psi_anim),
                   ZL_ATTR(water_temp_anim), ZL_ATTR(battery_anim), ZL_ATTR(oil_temp_anim), ZL_ATTR(tachometer_anim),
                   ZL_ATTR(speedometer_anim), ZL_ATTR(air_psi_anim), ZL_ATTR(fuel_anim), ZL_ATTR(generic_anim),
                   ZL_ATTR(clock_big_anim), ZL_ATTR(clock_small_anim), ZL_ATTR(button_left_blinker),
                   ZL_ATTR(button_right_blinker), ZL_ATTR(button_water_temp), ZL_ATTR(button_lights),
                   ZL_ATTR(button_high_beam_lights), ZL_ATTR(button_low_air_psi), ZL_ATTR(button_battery_warning),
                   ZL_ATTR(button_low_fuel), ZL_ATTR(button_jakebrake), ZL_ATTR(button_parking_brake),
                   ZL_ATTR(button_abs), ZL_ATTR(button_bbw), ZL_ATTR(button_avi), ZL_ATTR(button_4way),
                   ZL_ATTR(glass), ZL_ATTR(dashboard_path), ZL_ATTR(wiper_bone), ZL_ATTR(pane_data),
                   ZL_ATTR(wiper_length), ZL_ATTR(wiper_angle_limits), ZL_ATTR(glass_angle),
                   ZL_ATTR(wheel_anim_min), ZL_ATTR(wheel_anim_max), ZL_ATTR(wiper_anim_min), ZL_ATTR(wiper_anim_max),
                   ZL_ATTR(oil_psi_anim_min), ZL_ATTR(oil_psi_anim_max), ZL_ATTR(water_temp_anim_min),
                   ZL_ATTR(water_temp_anim_max), ZL_ATTR(battery_anim_min), ZL_ATTR(battery_anim_max),
                   ZL_ATTR(oil_temp_anim_min), ZL_ATTR(oil_temp_anim_max), ZL_ATTR(tachometer_anim_min),
                   ZL_ATTR(tachometer_anim_max), ZL_ATTR(speedometer_anim_min), ZL_ATTR(speedometer_anim_max),
                   ZL_ATTR(air_psi_anim_min), ZL_ATTR(air_psi_anim_max), ZL_ATTR(fuel_anim_min),
                   ZL_ATTR(fuel_anim_max), ZL_ATTR(generic_anim_min), ZL_ATTR(generic_anim_max),
                   ZL_ATTR(clock_big_anim_min), ZL_ATTR(clock_big_anim_max), ZL_ATTR(clock_small_anim_min),
                   ZL_ATTR(clock_small_anim_max), ZL_ATTR(blinker_delay), ZL_ATTR(use_mile_units))

std::array<std::array<const float*, 2>, interior_data_u::range_count> interior_data_u::pairs() const
{
    // Rows follow range_t, so index 6, range_tachometer, finds the tachometer keys. A new range
    // needs its row at the same position; a row missing at the end would leave null pointers that
    // on_loaded reads through. The pointers lead into this object and are good only as long as it
    // lives.
    return {{{&wheel_anim_min, &wheel_anim_max},
             {&wiper_anim_min, &wiper_anim_max},
             {&oil_psi_anim_min, &oil_psi_anim_max},
             {&water_temp_anim_min, &water_temp_anim_max},
             {&battery_anim_min, &battery_anim_max},
             {&oil_temp_anim_min, &oil_temp_anim_max},
             {&tachometer_anim_min, &tachometer_anim_max},
             {&speedometer_anim_min, &speedometer_anim_max},
             {&air_psi_anim_min, &air_psi_anim_max},
             {&fuel_anim_min, &fuel_anim_max},
             {&generic_anim_min, &generic_anim_max},
             {&clock_big_anim_min, &clock_big_anim_max},
             {&clock_small_anim_min, &clock_small_anim_max}}};
}

// Keys of 10 and 130 give a span of 120. Equal keys give 0 and swapped ones a negative span;
// neither makes loading fail.
bool interior_data_u::on_loaded()
{
    const auto all = pairs();
    for (uint32_t i = 0; i < range_count; ++i)
        ranges[i] = *all[i][1] - *all[i][0];
    return true;
}

// The range must be below range_count, which is itself a value of the enum but has no row.
float interior_data_u::minimum_of(range_t range) const { return *pairs()[range][0]; }

std::array<const resource_tie_t<model_anim_u>*, interior_data_u::lamp_count> interior_data_u::lamp_anims() const
{
    // The position is the lamp number: 0 is the left blinker, 9 the parking brake, 13 the 4way
    // lamp. Each pointer addresses a member and is not null, so whether a lamp has an animation
    // must be asked of the tie behind it.
    return {&button_left_blinker, &button_right_blinker, &button_water_temp, &button_lights,
            &button_high_beam_lights, &button_low_air_psi, &button_battery_warning, &button_low_fuel,
            &button_jakebrake, &button_parking_brake, &button_abs, &button_bbw, &button_avi, &button_4way};
}

}  // namespace zarel
