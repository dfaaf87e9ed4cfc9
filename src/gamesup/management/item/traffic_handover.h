// What roads and prefabs share when a vehicle runs past the end of its lane
// or curve and the rest of its step goes on into what follows: the share of
// the curve driven, and a bound on how deep those hand-overs go in one
// advance (a chain or loop of zero-length curves would hand the same rest on
// and on).
#pragma once

#include <cmath>
#include <cstdint>

#include "gamesup/traffic/core_traffic.h"

namespace zarel {

inline constexpr uint32_t max_handover_depth = 64;

// The share of its curve the vehicle has driven; a curve of no length is
// done once the vehicle has moved at all.
inline float curve_share(float distance, float curve_length)
{
    if (curve_length > 0.0f)
        return distance / curve_length;
    return distance > 0.0f ? HUGE_VALF : 0.0f;
}

// Whether a hand-over with this rest of the step may go on: a rest that is
// no finite time (a vehicle standing past its curve's end) or hand-overs
// past the bound stop the vehicle instead.
inline bool handover_may_go_on(const core_traffic_vehicle_t& vehicle, float remaining)
{
    return std::isfinite(remaining) && remaining >= 0.0f && vehicle.handover_depth <= max_handover_depth;
}

// Counts the hand-overs of one advance while it runs.
class handover_scope_t {
public:
    explicit handover_scope_t(core_traffic_vehicle_t& vehicle) : vehicle_(vehicle) { ++vehicle_.handover_depth; }
    ~handover_scope_t() { --vehicle_.handover_depth; }
    handover_scope_t(const handover_scope_t&) = delete;
    handover_scope_t& operator=(const handover_scope_t&) = delete;

private:
    core_traffic_vehicle_t& vehicle_;
};

}  // namespace zarel
