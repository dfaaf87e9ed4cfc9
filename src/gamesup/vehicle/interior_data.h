// A truck's cab interior definition (models, gauges, lamps, glasses,
// mirrors), linked by interior_data of the truck definition.
#pragma once

#include <array>
#include <cstdint>

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class interior_data_u : public unit_t {
    ZL_UNIT_CLASS(interior_data_u, unit_t)

    // The value ranges: each a minimum and maximum key, and the range
    // between them derived after loading.
    enum range_t : uint32_t {
        range_wheel,
        range_wiper,
        range_oil_psi,
        range_water_temp,
        range_battery,
        range_oil_temp,
        range_tachometer,
        range_speedometer,
        range_air_psi,
        range_fuel,
        range_generic,
        range_clock_big,
        range_clock_small,
        range_count
    };
    static constexpr uint32_t lamp_count = 14;

    // The range of each pair, maximum - minimum.
    bool on_loaded() override;
    float minimum_of(range_t range) const;

    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_desc_u> animated_model;
    token_t active_mirrors_part;
    token_t passive_mirrors_part;
    token_t variant;
    token_t look;

    resource_tie_t<model_anim_u> wheel_anim;
    resource_tie_t<model_anim_u> wiper_anim;
    resource_tie_t<model_anim_u> gadget_anim;
    resource_tie_t<model_anim_u> blinker_anim;
    resource_tie_t<model_anim_u> lights_anim;
    resource_tie_t<model_anim_u> high_beam_anim;
    resource_tie_t<model_anim_u> wiper_stick_anim;
    resource_tie_t<model_anim_u> parking_stick_anim;
    resource_tie_t<model_anim_u> flasher_4way_anim;
    resource_tie_t<model_anim_u> engine_start_anim;
    resource_tie_t<model_anim_u> beacon_anim;
    resource_tie_t<model_anim_u> trailer_stick_anim;
    resource_tie_t<model_anim_u> oil_psi_anim;
    resource_tie_t<model_anim_u> water_temp_anim;
    resource_tie_t<model_anim_u> battery_anim;
    resource_tie_t<model_anim_u> oil_temp_anim;
    resource_tie_t<model_anim_u> tachometer_anim;
    resource_tie_t<model_anim_u> speedometer_anim;
    resource_tie_t<model_anim_u> air_psi_anim;
    resource_tie_t<model_anim_u> fuel_anim;
    resource_tie_t<model_anim_u> generic_anim;
    resource_tie_t<model_anim_u> clock_big_anim;
    resource_tie_t<model_anim_u> clock_small_anim;

    // Lamps 0 to 13 in this order.
    resource_tie_t<model_anim_u> button_left_blinker;
    resource_tie_t<model_anim_u> button_right_blinker;
    resource_tie_t<model_anim_u> button_water_temp;
    resource_tie_t<model_anim_u> button_lights;
    resource_tie_t<model_anim_u> button_high_beam_lights;
    resource_tie_t<model_anim_u> button_low_air_psi;
    resource_tie_t<model_anim_u> button_battery_warning;
    resource_tie_t<model_anim_u> button_low_fuel;
    resource_tie_t<model_anim_u> button_jakebrake;
    resource_tie_t<model_anim_u> button_parking_brake;
    resource_tie_t<model_anim_u> button_abs;
    resource_tie_t<model_anim_u> button_bbw;
    resource_tie_t<model_anim_u> button_avi;
    resource_tie_t<model_anim_u> button_4way;

    string_dyn_t glass;
    // UI script of the dashboard display; empty means no display.
    string_dyn_t dashboard_path;
    // One windscreen glass per bone; each needs a pane and a wiper length.
    array_dyn_t<string_dyn_t> wiper_bone;
    // Per glass: pane width, pane height, pivot ratio.
    array_dyn_t<vec3_t> pane_data;
    array_dyn_t<float> wiper_length;
    // Rest and end angle, degrees.
    vec2_t wiper_angle_limits{0.0f, 0.0f};
    float glass_angle = 0.0f;

    float wheel_anim_min = 0.0f;
    float wheel_anim_max = 1.0f;
    float wiper_anim_min = 0.0f;
    float wiper_anim_max = 1.0f;
    float oil_psi_anim_min = 0.0f;
    float oil_psi_anim_max = 1.0f;
    float water_temp_anim_min = 0.0f;
    float water_temp_anim_max = 1.0f;
    float battery_anim_min = 0.0f;
    float battery_anim_max = 1.0f;
    float oil_temp_anim_min = 0.0f;
    float oil_temp_anim_max = 1.0f;
    float tachometer_anim_min = 0.0f;
    float tachometer_anim_max = 1.0f;
    float speedometer_anim_min = 0.0f;
    float speedometer_anim_max = 1.0f;
    float air_psi_anim_min = 0.0f;
    float air_psi_anim_max = 1.0f;
    float fuel_anim_min = 0.0f;
    float fuel_anim_max = 1.0f;
    float generic_anim_min = 0.0f;
    float generic_anim_max = 1.0f;
    float clock_big_anim_min = 0.0f;
    float clock_big_anim_max = 60.0f;
    float clock_small_anim_min = 0.0f;
    // A full day wants 24; the default keeps 12.
    float clock_small_anim_max = 12.0f;
    // Half period of the turn signals, seconds.
    float blinker_delay = 0.5f;
    bool use_mile_units = false;

    // Derived after loading: maximum - minimum of each pair.
    std::array<float, range_count> ranges{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                          1.0f, 1.0f, 1.0f, 1.0f, 60.0f, 12.0f};

    // The lamp animations in lamp order.
    std::array<const resource_tie_t<model_anim_u>*, lamp_count> lamp_anims() const;

private:
    // The minimum and maximum members of each pair, in range order.
    std::array<std::array<const float*, 2>, range_count> pairs() const;
};

}  // namespace zarel
