// A mover: a model that runs along a chain of map nodes, back and forth or
// round, at a set speed, waiting at the ends when asked, along straight lines
// or curves through the node directions, turning with its path when asked.
// It plays its animation, carries its hookups, plays a looped 3-D sound that
// follows it, and gets static collision shapes when it stands still. What it
// shows and sounds like comes from a mover definition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/world/model_defs.h"
#include "model/model_object.h"
#include "sound/sound_unit.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/quat.h"

namespace zarel {

class core_resource_server_u;
class physics_actor_static_t;
class physics_shape_t;

// Item flags of a mover, kept in the map.
enum mover_flag_t : uint32_t {
    MOVER_curved = 0x1,
    MOVER_by_day = 0x2,
    MOVER_by_night = 0x4,
    MOVER_bounce = 0x8,
    MOVER_follow_direction = 0x10,
};

class mover_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(mover_item_u, kdop_item_u)

    static constexpr uint32_t token_record_version = 600;
    static constexpr uint32_t new_mover_flags = MOVER_by_day | MOVER_by_night;
    static constexpr float min_segment_length = 0.1f;
    static constexpr float default_activity_radius = 350.0f;
    // Path state: the current segment in the low bits, then two state bits.
    static constexpr uint32_t segment_mask = 0x0FFFFFFF;
    static constexpr uint32_t waiting_bit = 0x10000000;
    static constexpr uint32_t backward_bit = 0x20000000;
    // The sound's group and the group whose volume it takes.
    static constexpr int32_t sound_group_key = 10;
    static constexpr int32_t volume_group_key = 100;
    static constexpr uint32_t collision_group = 8;
    static constexpr uint32_t shape_setting = 3;
    static constexpr float margin_without_model = 5.0f;
    // A new mover's second node lies this far along +x (1/256 m).
    static constexpr int32_t new_segment_fixed = 2560;
    static constexpr uint32_t path_colour = 0xFFF7777Fu;
    static constexpr uint32_t direction_colour = 0xFFFFFFFFu;
    static constexpr uint32_t curve_pieces = 16;
    static constexpr const char* definition_prefix = "mover";

    mover_item_u();
    ~mover_item_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The server's first mover definition and its model's look 0; without
    // any the mover keeps none (logged) and builds nothing.
    void take_default_definitions(const core_resource_server_u* server);

    bool save(file_t* file, const map_write_context_t& context) override;
    // Counts are consumed entry by entry: a failed read ends the record. A
    // node index outside the file's nodes or a link past the reference limit
    // answers false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_mover; }
    const char* get_type_name() const override { return "Mover"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return nodes.count(); }
    // An index outside the path is a broken contract.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The start node and a new node 10 m along +x.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // A new node 10 m along +x from the last one, with the mover as its
    // forward item, and a segment of 10 m to it; null (nothing changed)
    // without a node to start from or a controller.
    node_item_u* append_node();
    // Above two nodes: the last node out of the path and the controller's
    // node array, the last segment's length with it, and the mover back at
    // the first segment's start. False when nothing was removed.
    bool remove_last_node();
    // -1 for the defaults; else dialog 112, refreshed when it is open.
    int32_t edit_properties(bool defaults) override;
    void update_bounds(bool full) override;
    void draw_editor(r_draw_context_t* view) override;
    // The near flag, the animation and the step along the path.
    void update() override;
    // The model when the mover runs at this time of day; the active list.
    void prepare(bool over_budget) override;
    void leave_view() override;
    void draw(r_draw_context_t* view) override;
    // From another mover: definition, speed, delay, look, flags, view class.
    void copy_properties(const kdop_item_u* other) override;
    void init_after_load(map_read_context_t& context) override;

    // The model object with its packets, animation and hookups, the sound,
    // and static shapes when the mover stands still. Whatever was built
    // before goes first.
    void build_model();
    void release_runtime();
    // Moves along the path by the frame's game time.
    void advance(float dt);
    // The segments the path has: one fewer than the nodes, and never more
    // than the lengths.
    uint32_t segment_count() const;
    uint32_t current_segment() const { return path_state & segment_mask; }
    // The stored length, at least 0.1 m.
    float segment_length(uint32_t segment) const;
    // Where the mover is on a segment, relative to the first node, and the
    // direction it runs there (forward).
    void point_on_segment(uint32_t segment, float t, vec3_t& point, vec3_t& direction) const;
    vec3_t first_node_position() const;
    // The model at the first node + offset with the orientation.
    void place_model();
    // Towards the first segment's direction, with the follow flag.
    void face_first_segment();
    // Whether the mover runs now, by the controller's night flag.
    bool active_now() const;

    array_dyn_t<link_ptr_t<node_item_u>> nodes;
    array_dyn_t<float> lengths;
    link_ptr_t<mover_model_u> definition;
    float speed = 1.0f;
    float delay_at_end = 0.0f;
    token_t look;
    float activity_radius_squared = default_activity_radius * default_activity_radius;
    uint32_t path_state = 0;
    // Along the current segment, 0 to 1; while waiting, the time left.
    float path_parameter = 0.0f;
    // From the first node, metres.
    vec3_t offset{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    owner_ptr_t<model_object_u> model;
    // The look the model was built with.
    token_t built_look;
    owner_ptr_t<sound_u> sound;
    std::unique_ptr<physics_actor_static_t> actor;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
};

}  // namespace zarel
