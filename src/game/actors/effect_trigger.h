// A box-shaped area of the map, hung on a model locator, that the player's
// truck breaks the ice in: the first time the truck enters it, the trigger
// plays its own model's animation, emits particles for a while, plays a
// sound and cracks the ice under the truck (the actor takes wear and starts
// its ice-break wait). It fires once in its life. The map editor draws the
// area as a wire box.
#pragma once

#include <cstdint>

#include "gamesup/hookup/hookup_node.h"
#include "gamesup/hookup/particle_set.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "sound/sound_unit.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class game_ctrl_u;

class effect_trigger_u : public placed_hookup_u {
    ZL_UNIT_CLASS(effect_trigger_u, placed_hookup_u)

    static constexpr int32_t sound_group_key = 10;
    static constexpr uint32_t editor_colour = 0xFF0FFF0F;
    // The editor's outline: two rectangles of four lines.
    static constexpr uint32_t outline_lines = 8;

    // The area's size is kept as half-extents from here on.
    bool on_loaded() override;

    // The node under the owner's at the placement; the model instance with
    // the world packets and its animation held at frame 0; the particle set
    // cloned at the placement moved by particles_offset.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    // The model at the trigger, moved by model_offset in the trigger's frame.
    void update_hookup(const hookup_map_t& map) override;
    // Only under a drive's controller: the model's animation, the particles'
    // time once fired, and the test of the truck against the area until it
    // fires.
    void handler() override;
    // The model when the view sees it and the particles; under the editor's
    // controller also the area's outline.
    void draw(r_draw_context_t& context) override;

    // Whether a truck at this world position stands in the area: its offset
    // across the side axis s = (f.z, f.y, -f.x) within the x half-extent and
    // along the forward axis f within the z half-extent.
    bool contains(const vec3_t& truck) const;
    // Plays the animation, the sound and cracks the ice under the truck.
    void fire(game_ctrl_u& drive, const vec3_t& truck);
    // The outline's lines in world positions: the rectangle at minus the y
    // half-extent, then the one at plus it, each (-x,-z) (+x,-z) (+x,+z)
    // (-x,+z) turned by the trigger's orientation.
    void area_outline(vec3_t (&from)[outline_lines], vec3_t (&to)[outline_lines]) const;
    const placement_t& trigger_placement() const;

    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_anim_u> animation;
    link_ptr_t<particle_set_u> particles;
    vec3_t area_size{1.0f, 1.0f, 1.0f};
    vec3_t model_offset{0.0f, 0.0f, 0.0f};
    bool looped_animation = false;
    float particles_time = 0.0f;
    vec3_t particles_offset{0.0f, 0.0f, 0.0f};
    string_dyn_t sound_name;

    // Run-time.
    owner_ptr_t<model_object_u> instance;
    owner_ptr_t<particle_set_u> emitter;
    owner_ptr_t<sound_u> sound;
    int32_t animation_slot = -1;
    bool fired = false;
    float particles_elapsed = 0.0f;
};

}  // namespace zarel
