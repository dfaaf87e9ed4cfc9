/*
 * Turns the scene light number of a road look into an index, and starts a vehicle's light blending
 * towards that extra light, or towards the sun when the index is negative.
 */
#include "game/actors/road_scene_light.h"

#include <cmath>

#include "game/management/scene_packets.h"
#include "gamesup/world/road_defs.h"
#include "system/log.h"

namespace zarel {

int32_t road_scene_light_rule_t::extra_light_of(const road_look_u* look)
{
    if (!look || look->scene_light <= 0)
        return -1;
    // Looks count the lights from 1, so number 1 gives index 0; with four extra lights 4 gives 3,
    // and 5 is refused.
    if (uint32_t(look->scene_light) <= extra_scene_light_count)
        return look->scene_light - 1;
    if (look != refused_)
        log_error("%s The road look '%s' names scene light %d; the scene has %u, so the road keeps the sun's.",
                  speaker_, look->name.c_str(), int(look->scene_light), extra_scene_light_count);
    refused_ = look;
    return -1;
}

void blend_to_road_light(pp_scene_light_u& light, const global_packets_t& globals, int32_t extra, float ambient,
                         float rate)
{
    if (extra >= 0) {
        pp_scene_light_u* target = globals.extra_scene_lights[uint32_t(extra)].get();
        // An empty slot leaves the light as it is and does not fall back to the sun.
        if (target && light.master.get() != target)
            pp_scene_light_u::start_blend(&light, target, 1.0f, rate);
        return;
    }
    pp_scene_light_u* sun = globals.master_scene_light.get();
    // The margin keeps tiny changes from starting a blend: from 0.50 to 0.505 nothing happens, to
    // 0.52 one starts.
    if (sun && (light.master.get() != sun || std::fabs(light.light_intensity - ambient) > 0.01f))
        pp_scene_light_u::start_blend(&light, sun, ambient, rate);
}

}  // namespace zarel
