/*
 * Keeps the fixed table of environment targets and gives out its rows by index.
 */
#include "game/environment_targets.h"

namespace zarel {

namespace {

// The rows must stay in the order of the index constants: environment_dashboard is 2, the third
// row.
constexpr render_target_spec_t specs[environment_target_count] = {
    {"/procedural/vehicle_env.tobj", "/material/environment/vehicle_reflection.tobj", 256, 256, true},
    {"/procedural/generic_env.tobj", "/material/environment/generic_reflection.tobj", 128, 128, true},
    {"/procedural/dashboard.tobj", "/vehicle/truck/share/dashboard.tobj", 256, 256, false},
};

}  // namespace

const render_target_spec_t* environment_target_spec(uint32_t index)
{
    return index < environment_target_count ? &specs[index] : nullptr;
}

}  // namespace zarel
