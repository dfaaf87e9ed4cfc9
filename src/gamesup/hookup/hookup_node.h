// What every hookup does with its placement node: hang it under the owner's
// node and read its world placement; and the base of the hookups that do
// no more than that at their set-up.
#pragma once

#include "gamesup/hookup/hookup_controller.h"
#include "model/model_hookup.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

// A hookup's node leaves the hierarchy with the hookup.
struct hookup_node_t : placement_node_t {
    hookup_node_t() = default;
    hookup_node_t(const hookup_node_t&) = delete;
    hookup_node_t& operator=(const hookup_node_t&) = delete;
    ~hookup_node_t() { detach(); }
};

// Links the node under the owner's node (when there is an owner with one)
// and makes the placement its local placement.
void attach_hookup_node(placement_node_t& node, model_hookup_u* owner, const placement_t& placement);
// The node's world placement, brought up to date first.
const placement_t& hookup_world_placement(placement_node_t& node);

// The value the owner published under the class, null when it published
// none; `present` tells the two apart where a hookup needs it.
void* find_published(const hookup_map_t& map, const unit_descriptor_t* hookup_class, bool* present = nullptr);

// A hookup with a node of its own: its set-up takes the controller the owner
// published, hangs the node under the owner's at the placement and runs
// update_hookup; the other operations do nothing until a class gives them
// work.
class placed_hookup_u : public model_hookup_u {
    ZL_UNIT_CLASS_ABSTRACT(placed_hookup_u, model_hookup_u)

    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void update_hookup(const hookup_map_t&) override {}
    void handler() override {}
    void draw(r_draw_context_t&) override {}
    placement_node_t* get_placement_node() override { return &node; }

    hookup_node_t node;
    // The map controller the owner works for, from the set-up's map; null
    // when the owner published none (the hookup then hands nothing over).
    hookup_controller_t* controller = nullptr;
};

}  // namespace zarel
