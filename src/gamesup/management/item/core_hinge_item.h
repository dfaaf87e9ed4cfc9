// A hinge item: a gate or a barrier standing on one map node. While the
// camera is near, its model hangs in the map's physics world as a body on two
// hinge joints about the vertical axis, held between two swing limits (none
// when both are 0). The game derives its own class that gives the model its
// render parameter packets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/world/model_defs.h"
#include "model/model_object.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_dynamic_t;
class physics_joint_t;
class physics_shape_t;

class core_hinge_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(core_hinge_item_u, kdop_item_u)

    // Before this map version the look is an index into the model's looks.
    static constexpr uint32_t token_record_version = 600;
    // Within this distance of the camera the item is near.
    static constexpr float near_distance = 200.0f;
    static constexpr float near_distance_squared = near_distance * near_distance;
    static constexpr float mass = 100.0f;
    static constexpr uint32_t collision_group = 8;
    static constexpr uint32_t shape_setting = 3;
    // Half the edge of the box the bounds keep around the node.
    static constexpr float bounds_margin = 5.0f;
    static constexpr float editor_line_length = 10.0f;
    static constexpr uint32_t editor_colour = 0xFFFFFFFFu;
    static constexpr const char* definition_prefix = "hinge";

    core_hinge_item_u();
    ~core_hinge_item_u() override;
    // The live parts go first, then the links.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    bool save(file_t* file, const map_write_context_t& context) override;
    // A definition token that finds none leaves the item without one
    // (logged); a node outside the file's nodes, a link past the reference
    // limit or a failed read answer false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_hinge; }
    const char* get_type_name() const override { return "Hinge"; }
    uint32_t get_tree_index() const override { return 1; }
    // The stored byte minus one, else the definition's distance type.
    uint32_t get_view_class() const override;
    uint32_t get_node_count() const override { return 1; }
    node_item_u* get_node(uint32_t) const override;
    void set_node(uint32_t, node_item_u* replacement) override;
    // The start node becomes the item's, with the item as its forward item.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // The hinge properties dialog, modal; answers its result.
    int32_t edit_properties(bool defaults) override;
    // Heading and pitch (the first two angles) added to the node's
    // direction.
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    void update_bounds(bool full) override;
    // Lines of 10 m from the node along the two limits.
    void draw_editor(r_draw_context_t* view) override;
    // The near flag within 200 m of the camera.
    void update() override;
    // Joins the active list once; builds the live hinge when it has none.
    void prepare(bool over_budget) override;
    void leave_view() override;
    void draw(r_draw_context_t* view) override;
    // From another hinge item: definition, look, angles, flags, view class.
    void copy_properties(const kdop_item_u* other) override;

    // The model object, the body, its shapes and the two joints, at the
    // node. Nothing without a live definition.
    void setup();
    // The model object's render parameter packets: the game's class gives
    // them.
    virtual void setup_pp();
    // Model object, joints, shapes and body go.
    void release_live_parts();

    // The node's position and its direction's heading and pitch.
    placement_t node_placement() const;
    // The two limits in degrees, each in [-180, 180]: lower first.
    void limits(float& lower, float& upper) const;
    bool has_limits() const { return angle_a != 0.0f || angle_b != 0.0f; }

    link_ptr_t<hinge_model_u> definition;
    link_ptr_t<node_item_u> node;
    // Kept with the item; the model always shows its default look.
    token_t look;
    float angle_a = 0.0f;
    float angle_b = 0.0f;
    owner_ptr_t<model_object_u> model;
    std::unique_ptr<physics_actor_dynamic_t> actor;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    std::vector<std::unique_ptr<physics_joint_t>> joints;
};

}  // namespace zarel
