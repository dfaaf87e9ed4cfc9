/*
 * Takes a traffic vehicle's wheel positions, wheel radius and hitch point from named locators in
 * its models. The body model supplies the wheels and the hitch, the front wheel model the radius.
 * Each value has a fallback, so a missing model or locator still leaves it set.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "gamesup/traffic/core_traffic_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_desc.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t wheel_slots = 6;
// Where a wheel the model lacks is kept: below the body, never drawn on it.
constexpr vec3_t missing_wheel{0.0f, -1.0f, 0.0f};
constexpr float default_wheel_radius = 1.0f;

// Leaves out unchanged on failure, so a caller can preset its fallback there.
bool locator_position(model_desc_u* model, const char* name, vec3_t& out)
{
    placement_t placement;
    if (!model || !find_desc_locator(*model, name, placement))
        return false;
    out = placement.position;
    return true;
}

std::string wheel_model_name(const model_desc_u& model)
{
    return model.get_item() ? model.get_item()->name().c_str() : "";
}

}  // namespace

void core_traffic_vehicle_t::find_wheel_locators()
{
    wheel_count = 0;
    const traffic_vehicle_data_u* data = vehicle_data.get();
    model_desc_u* body = data ? data->model.get() : nullptr;
    // Slots 0 and 1 look up wheel_f_0 and wheel_f_1, slots 2 to 5 wheel_r_0 to wheel_r_3.
    for (uint32_t i = 0; i < wheel_slots; ++i) {
        char name[32];
        if (i < 2)
            std::snprintf(name, sizeof name, "%s%u", "wheel_f_", i);
        else
            std::snprintf(name, sizeof name, "%s%u", "wheel_r_", i - 2);
        vec3_t position = missing_wheel;
        if (locator_position(body, name, position))
            ++wheel_count;
        // A missing wheel still adds an entry, so wheel_count can be smaller than the number of
        // positions.
        wheel_positions.push_back(position);
    }

    model_desc_u* front_wheel = data ? data->fwheel_model.get() : nullptr;
    vec3_t bb;
    // The locator's z is the radius; zero, negative, NaN and infinite values fall back to the
    // default.
    if (!locator_position(front_wheel, "bb", bb)) {
        log_error("Unable to find wheel bb locator.");
        wheel_radius = default_wheel_radius;
    } else if (!(bb.z > 0.0f) || !std::isfinite(bb.z)) {
        // The wheel angle divides by the radius.
        log_error("[Traffic] The wheel model %s has a bb locator with a radius of %g: 1 is used.",
                  wheel_model_name(*front_wheel).c_str(), double(bb.z));
        wheel_radius = default_wheel_radius;
    } else {
        wheel_radius = bb.z;
    }

    if (!locator_position(body, "hook_t", hitch_offset))
        hitch_offset = {0.0f, 0.0f, 0.0f};
}

}  // namespace zarel
