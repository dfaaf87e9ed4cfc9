// A traffic light: made by a prefab item (through its controller's factory)
// for each node of a crossroads that has lights, and gone with the prefab's
// geometry; never saved. It shows a model of a traffic light definition, its
// lamp flares read the state word of its signal group on the controller's
// one traffic light clock, it stands as a physics object, and at night it
// lays a glow of its lit lamps' colour on the road below.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class ground_decal_t;
class model_object_u;
class physics_actor_t;
class physics_shape_t;
class r_draw_context_t;
class tr_lights_model_u;
struct segment_t;

class tr_light_item_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(tr_light_item_u, unit_base_t)

    static constexpr float center_of_mass_height = 3.0f;
    static constexpr float mass_box_side = 5.0f;
    // Squared metres: the glow is full up to 100 m and gone from 200 m.
    static constexpr float glow_full_squared = 10000.0f;
    static constexpr float glow_limit_squared = 40000.0f;
    // A lit colour channel of the glow.
    static constexpr uint8_t glow_channel = 143;

    ~tr_light_item_u() override;
    // Lets go of what the light built.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The light of a prefab's node: the definition of the resource server's
    // list (an index outside it is a broken contract: the prefab checks it),
    // its model for the node's entry lanes in the variant of the node's
    // signal group, the lamps on the group's state word, the actor and
    // shapes at the placement (metres). Whatever was built before goes
    // first.
    void build(uint32_t definition_index, const placement_t& placement, uint32_t node_index, uint32_t node_count,
               uint32_t entry_lane_count);
    // The prefab's segment steps: project the glow onto the segment's
    // triangles (may run in the segment's build job); attach it with its
    // material, or drop it when it made no triangles, and forget which
    // definition and model it came from.
    void build_decal(const segment_t& segment);
    void attach_decal();
    void draw(r_draw_context_t& view);
    // Releases shapes, actor, model, glow and the pair. Knocked over stays
    // knocked over.
    void reset();

    // The signal group of a prefab's node: in a prefab of three nodes node
    // 0 against the other two, otherwise alternating.
    static uint32_t signal_group(uint32_t node_index, uint32_t node_count);
    // The model variant the node's light shows: "major" or "minor".
    static const char* variant_name(uint32_t node_index, uint32_t node_count);
    // The glow's colour (red first) for a state word at a squared distance
    // below the glow's limit.
    static void glow_colour(uint32_t state, float distance_squared, uint8_t out[4]);

    // The controller whose factory made the light; null for one made
    // elsewhere, which cannot be built.
    core_ctrl_u* controller() const { return controller_; }
    // The state word of the light's group, 0 without one.
    uint32_t state() const { return state_word ? *state_word : 0; }

    owner_ptr_t<model_object_u> model;
    std::unique_ptr<physics_actor_t> actor;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    std::unique_ptr<ground_decal_t> glow;
    // The timer's word of the light's group; null when the controller has
    // no clock.
    const uint32_t* state_word = nullptr;
    // Set the first time the actor was found moving; its lamps stay dark.
    bool knocked_over = false;
    // From build to the glow's attachment: the definition and the model the
    // glow is taken from; -1 otherwise.
    int32_t definition_index = -1;
    int32_t model_index = -1;

private:
    friend class core_ctrl_u;

    const tr_lights_model_u* built_definition() const;

    core_ctrl_u* controller_ = nullptr;
};

}  // namespace zarel
