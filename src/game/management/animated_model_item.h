// An animated model on the map, such as a barrier that opens: node 0 places
// the model of an animated model definition, every further node is a
// trigger point. The animation rests paused at its first frame until the
// player's truck comes within the definition's trigger distance of a
// trigger node; it then plays once through, and a one-shot model never
// plays again in this map's life.
#pragma once

#include <cstdint>

#include "game/management/pp_array.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/world/model_defs.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class model_object_u;

class animated_model_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(animated_model_item_u, kdop_item_u)

    static constexpr const char* definition_prefix = "anim_model";
    // How far the bounds reach around node 0 on every axis (metres).
    static constexpr float bounds_reach = 5.0f;
    static constexpr uint32_t editor_colour = 0xFF77F77F;
    static constexpr float editor_line_length = 10.0f;
    // The editor keeps the model node and one trigger node.
    static constexpr uint32_t least_editor_nodes = 2;
    // A new item's trigger node, this far along node 0's direction (metres).
    static constexpr float new_trigger_distance = 10.0f;

    animated_model_item_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 14, the header, the definition's name token (0 without one), the
    // node count and each node's index. A count that the bytes left in the
    // file cannot hold fails the load before anything is made for it; a
    // node index outside the file's nodes fails it too.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_animated_model; }
    const char* get_type_name() const override { return "Animated Model"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return nodes.count(); }
    // Null outside the nodes.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The start node, and with a controller a trigger node 10 m ahead.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // The editor's turn of one of its nodes (heading and pitch).
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    // Node 0 widened by 5 m; the model placed there.
    void update_bounds(bool full) override;
    // A line along each node's direction.
    void draw_editor(r_draw_context_t* view) override;
    // The near flag.
    void set_near(bool near, node_item_u* node) override;
    // The animation on the game's frame step, and the pose.
    void update() override;
    // Joins the active list; makes the model, or checks the triggers.
    void prepare(bool over_budget) override;
    // Leaves the active list; the model and packets go.
    void leave_view() override;
    void draw(r_draw_context_t* view) override;
    // The item flags.
    void copy_properties(const kdop_item_u* other) override;

    // The editor's property dialog; nothing for the defaults.
    int32_t edit_properties(bool defaults) override;
    // The editor's new last node, 10 m along x from the last one.
    node_item_u* append_node();
    // The editor's removal of the last node (from the map too), refused at
    // two nodes or fewer.
    bool remove_last_node();
    // After another definition: model, packets and animation made anew.
    void reset_model();
    // The model with its packets and its animation paused at frame 0; false
    // (logged when the instance cannot be made) without one.
    bool create_model();
    void drop_model();
    // Node 0's position and facing given to the model.
    void place_model();
    // Plays the animation once through when the truck is within the
    // trigger distance of a trigger node; only while it rests.
    void check_triggers();

    link_array_t<node_item_u> nodes;
    link_ptr_t<animated_model_data_u> definition;
    owner_ptr_t<model_object_u> model;
    shared_pp_array_t packets;
    int32_t animation_slot = -1;
    // A one-shot animation was triggered.
    bool played = false;
};

}  // namespace zarel
