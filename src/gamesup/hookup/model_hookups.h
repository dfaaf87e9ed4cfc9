// The remaining hookups a model locator can name: tree leaves (handed to the
// controller, which draws nothing of them), an animated model that loops one
// animation, and the parked car that the game derives from.
#pragma once

#include <cstdint>

#include "gamesup/hookup/hookup_node.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class tree_leaf_base_u : public placed_hookup_u {
    ZL_UNIT_CLASS(tree_leaf_base_u, placed_hookup_u)

    // Draws the random factor.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;

    owner_ptr_t<model_template_u> model;

    float random_factor = 0.0f;  // 0.3 to 1.3
    float sway = 0.0f;
};

class tree_leaf_u : public tree_leaf_base_u {
    ZL_UNIT_CLASS(tree_leaf_u, tree_leaf_base_u)

    void draw(r_draw_context_t& context) override;
};

class animated_hookup_u : public placed_hookup_u {
    ZL_UNIT_CLASS(animated_hookup_u, placed_hookup_u)

    // The model object with the animation looping; without both, or when
    // no object can be made, an error and nothing to show.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    // The object follows the node.
    void update_hookup(const hookup_map_t& map) override;
    // The animation runs on game time.
    void handler() override;
    void draw(r_draw_context_t& context) override;

    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_anim_u> animation;

    owner_ptr_t<model_object_u> object;
    int32_t animation_slot = -1;
};

// The game's parked cars derive from it and do the hookup's work.
class core_parked_car_u : public model_hookup_u {
    ZL_UNIT_CLASS_ABSTRACT(core_parked_car_u, model_hookup_u)

    bool truck_model = false;
    bool low_poly_only = true;
    bool no_trailer = false;
    bool always_visible = false;
    float actor_min_distance = 20.0f;
};

}  // namespace zarel
