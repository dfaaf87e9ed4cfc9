// A vehicle's scene light follows the road it drives on: a road look may
// name one of the scene's extra lights, else the vehicle is lit by the sun
// at the strength the map's shadows give its place. The player's truck and
// every traffic vehicle keep the same rule.
#pragma once

#include <cstdint>

namespace zarel {

class pp_scene_light_u;
class road_look_u;
struct global_packets_t;

// Remembers the look it last refused, so that a broken look is said once
// rather than at every frame of every vehicle on it.
class road_scene_light_rule_t {
public:
    explicit road_scene_light_rule_t(const char* speaker) : speaker_(speaker) {}

    // The extra light's index, or -1 for the sun's. A number past the
    // scene's extra lights counts as none, with one error line.
    int32_t extra_light_of(const road_look_u* look);

private:
    const char* speaker_;
    const road_look_u* refused_ = nullptr;
};

// Starts the light's blend towards the extra light (extra >= 0) or towards
// the sun at `ambient`, unless it is there already.
void blend_to_road_light(pp_scene_light_u& light, const global_packets_t& globals, int32_t extra, float ambient,
                         float rate);

}  // namespace zarel
