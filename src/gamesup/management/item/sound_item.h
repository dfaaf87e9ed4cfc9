// A sound item: an ambient sound placed on one node. While the item is in
// the view its sound exists; it starts when the camera comes within the
// activation distance of the node, in a loop or once per visit (the item
// must leave the visible list and come back before a one-shot sound plays
// again). What it plays comes from a map sound definition
// (sound_item_data_u): the sound file, whether it is positioned, and its
// distances.
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_item.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class sound_item_data_u;
class sound_u;

class sound_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(sound_item_u, kdop_item_u)

    static constexpr float default_activation_distance = 50.0f;
    // Within this distance of the camera the item is near (drawn every
    // frame while visible).
    static constexpr float near_distance = 400.0f;
    // How far the bounds reach around the node on every axis.
    static constexpr float bounds_reach = 15.0f;
    static constexpr uint32_t editor_colour = 0xFF77F77F;
    // The sound's group, and the group whose volume it takes.
    static constexpr int32_t sound_group_key = 10;
    static constexpr int32_t volume_group_key = 100;

    // The stored view class starts at 3 (view class 2).
    sound_item_u();
    // Leaves the active list and lets the sound go first.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 20, the header, the definition's token, the activation distance,
    // looped, the node index.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_sound; }
    const char* get_type_name() const override { return "Sound"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return 1; }
    // The one node, whatever the index.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // Takes the start node; the end node is not used.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // Dialog 132 (the defaults) with true, else dialog 131, brought to the
    // front when it is the open one already.
    int32_t edit_properties(bool defaults) override;
    // The node's point widened by 15 m.
    void update_bounds(bool full) override;
    // A line 10 m along the node's direction.
    void draw_editor(r_draw_context_t* view) override;
    // Every frame while active: near, and the start when the camera is
    // within the activation distance.
    void update() override;
    // Makes the sound when there is none, and joins the active list.
    void prepare(bool over_budget) override;
    // Leaves the active list; the sound goes, and a one-shot sound may play
    // again at the next visit.
    void leave_view() override;
    // The definition, the activation distance and looped.
    void copy_properties(const kdop_item_u* other) override;

    link_ptr_t<node_item_u> node;
    float activation_distance = default_activation_distance;
    bool looped = false;
    link_ptr_t<sound_item_data_u> sound_data;
    owner_ptr_t<sound_u> sound;
    // The one-shot sound has started during this visit.
    bool played = false;

private:
    void make_sound();
};

}  // namespace zarel
