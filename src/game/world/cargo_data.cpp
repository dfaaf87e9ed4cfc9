/*
 * Ties the members of both cargo classes to attributes and checks a loaded object in on_loaded,
 * where false reports failure. Both classes fail on a float that is not finite; a special job also
 * fails when one of its four names is empty, while cargo has its values adjusted.
 */
#include "game/world/cargo_data.h"

#include <algorithm>
#include <cmath>

#include "game/world/finite_keys.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(cargo_special_params_u, "cargo_special_params", ZL_ATTR(truck_name), ZL_ATTR(start_point),
                   ZL_ATTR(end_point), ZL_ATTR(reward_coef), ZL_ATTR(refuel), ZL_ATTR(start_time),
                   ZL_ATTR(weather_profile_name), ZL_ATTR(weather_uglier_constraint))

ZL_UNIT_ATTRIBUTES(cargo_data_u, "cargo_data", ZL_ATTR(name), ZL_ATTR(truck_cargo), ZL_ATTR(items),
                   ZL_ATTR(fragility), ZL_ATTR(weight), ZL_ATTR(detachable), ZL_ATTR(oversized), ZL_ATTR(reward_coef),
                   ZL_ATTR(suitable_truck), ZL_ATTR(special_cargo_params), ZL_ATTR(level), ZL_ATTR(rareness_ratio),
                   ZL_ATTR(ui_preview_offset))

bool cargo_special_params_u::on_loaded()
{
    return truck_name.length() && start_point.length() && end_point.length() && weather_profile_name.length() &&
           unit_floats_finite(this);
}

namespace {

// Written as 0 or left out: -0 counts as written.
bool positive_zero(float v) { return v == 0.0f && !std::signbit(v); }

}  // namespace

bool cargo_data_u::on_loaded()
{
    // Comes before the clamp, which would let a NaN through and turn an infinity into 0 or 1.
    if (!unit_floats_finite(this))
        return false;
    rareness_ratio = std::clamp(rareness_ratio, 0.0f, 1.0f);
    const vec3_t& o = ui_preview_offset;
    // One component of -0 is enough to keep a zero offset as it is: {-0, 0, 0} is not replaced.
    if (positive_zero(o.x) && positive_zero(o.y) && positive_zero(o.z)) {
        // Only the trailers count here, not truck_cargo.
        const uint32_t trailers = items.count();
        ui_preview_offset = trailers == 0   ? preview_offset_truck
                            : trailers == 1 ? preview_offset_trailer
                                            : preview_offset_road_train;
    }
    return true;
}

}  // namespace zarel
