// A scene light that can follow another light and blend smoothly to a new
// one. A master (its own master) keeps a world direction and takes its
// eye-space direction from the main camera; a slave copies its master's
// direction and its colours scaled by its own intensity; a blending light
// mixes its master and its blend target until the blend ends, when the
// target becomes its master. Traffic and road looks switch their lights this
// way (entering a tunnel, lamps on and off) without a jump.
//
// Every instance is in one list, so a camera change refreshes them all in one
// pass, masters before slaves.
#pragma once

#include "render/game_effect_packets.h"
#include "zlcore/collections/lists/elist.h"

namespace zarel {

class pp_scene_light_u : public rynpp_scene_light_u {
    ZL_UNIT_CLASS_CUSTOM(pp_scene_light_u, rynpp_scene_light_u)

    pp_scene_light_u();
    ~pp_scene_light_u() override;
    // Lets go of the master and the blend target and leaves the list.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Holds the new master (none frees the light) and follows it at once when
    // it is another live light.
    static void set_master(pp_scene_light_u* light, pp_scene_light_u* master);
    // Only a light that is its own master or has none may turn; a slave's
    // request is refused, the first refusal logged.
    static void set_direction(pp_scene_light_u* light, const vec3_t& world);
    // A slave takes its master's direction and scaled colours; a master or a
    // free light turns its world direction into eye space. A blend owns the
    // values while it runs.
    static void follow_master(pp_scene_light_u* light);
    // Starts mixing towards the target, which ends as the master with the
    // intensity given. A duration that is no positive number ends the blend
    // at the next update.
    static void start_blend(pp_scene_light_u* light, pp_scene_light_u* target, float intensity, float duration);
    static void update_blend(pp_scene_light_u* light, float dt);

    // Eye-space direction from a world direction through the main camera.
    void set_world_direction(const vec3_t& world);
    bool is_own_master() const { return master.stored() == this; }

    elist_node_t<pp_scene_light_u> links[1];
    vec3_t world_direction{0.0f, -1.0f, 0.0f};
    // A master links to itself.
    link_ptr_t<pp_scene_light_u> master;
    link_ptr_t<pp_scene_light_u> blend_target;
    float blend_time = 0.0f;
    // Factor on the master's colours.
    float light_intensity = 1.0f;
    // Further factor on the master's specular colour.
    float specular_factor = 1.0f;
    // The intensity the blend ends with.
    float blend_intensity = 1.0f;
    bool blending = false;
    float blend_duration = 0.8f;
    float blend_rate = 1.25f;
};

using scene_light_list_t = elist_t<pp_scene_light_u, 0>;
// Every live scene light, in creation order.
const scene_light_list_t& scene_lights();

// With a light: it follows its master, then every light whose master it is.
// With none: every master turns its direction first, then every other light
// follows, so each slave is computed once from an up-to-date master.
void refresh_scene_lights(pp_scene_light_u* light);

// The refusal of a slave's turn is logged once; the global packets' creation
// lets the next refusal be logged again.
void rearm_slave_direction_message();

}  // namespace zarel
