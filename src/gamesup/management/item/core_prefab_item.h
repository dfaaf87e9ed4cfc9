// A prefab item: one prefabricated piece of road network (a crossroads, a
// roundabout, a road end) placed on up to four map nodes. Its shape comes
// from a prefab definition and that definition's descriptor (nodes, traffic
// curves, signs and traffic lights in the prefab's own coordinates). The item
// keeps the chosen definition and look, its nodes, its rotation, per-node
// terrain settings, vegetation assignments and the signs the user placed;
// it places the descriptor's nodes, signs and lights in the world.
//
// Traffic drives on the descriptor's curves (core_prefab_item_traffic.cpp);
// crossroads and roundabouts share a yield table that tells vehicles when
// to wait (core_prefab_item_yield.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/hookup/model_hookups.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/tr_light_item.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/prefab_curves.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/placement.h"

namespace zarel {

class core_resource_server_u;
class core_traffic_u;

// The prefab's item flags (the prefab properties dialog's values).
enum prefab_item_flag_t : uint32_t {
    PREFAB_no_boundary = 0x10000,
    PREFAB_hidden_on_ui_map = 0x20000,
    PREFAB_state_border = 0x40000,
    PREFAB_traffic_lights = 0x80000,
    PREFAB_no_activation = 0x200000,
    PREFAB_left_hand_traffic = 0x400000,
    PREFAB_no_detail_vegetation = 0x800000,
    PREFAB_no_shadows = 0x1000000,
};

class core_prefab_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS_CUSTOM(core_prefab_item_u, kdop_segment_item_u)

    static constexpr uint32_t node_slot_count = 4;
    // Record forms: before the first, definitions by their index in the
    // server's lists; before the second, the terrain profile from the
    // node's flags; before the third, no vegetation assignments; before the
    // fourth, one vegetation set a node and one assigned set a slot.
    static constexpr uint32_t token_record_version = 600;
    static constexpr uint32_t profile_token_version = 602;
    static constexpr uint32_t assignment_version = 604;
    static constexpr uint32_t second_vegetation_version = 607;
    static constexpr uint32_t node_record_size = 34;
    // Terrain flag bits of a node.
    static constexpr uint32_t quad_count_mask = 0xFF;
    static constexpr uint32_t no_detail_vegetation_bit = 0x10000;
    // The yield table: three lane classes by six node slots.
    static constexpr uint32_t yield_classes = 3;
    static constexpr uint32_t yield_nodes = 6;
    // A node with more entry lanes gets no traffic light.
    static constexpr uint32_t max_light_lanes = 3;
    // The editor draws the first curves of a descriptor in this colour.
    static constexpr uint32_t max_drawn_curves = 256;
    static constexpr uint32_t curve_colour = 0xFFFFFF00;

    // One vegetation slot of the descriptor given its two sets.
    struct vegetation_assignment_t {
        token_t name;
        link_ptr_t<vegetation_data_u> first;
        link_ptr_t<vegetation_data_u> second;
    };
    // A crossing of a special prefab's curve with another, keyed by the
    // curve that leads into it.
    using intersect_info_t = prefab_curves::crossing_t;
    // Where a curve that leaves the prefab goes on: a road and its lane.
    struct lane_exit_t {
        kdop_item_u* item = nullptr;
        int32_t lane = 0;
    };
    // The engine's rand; tests put their own sequence in.
    using random_source_t = int32_t (*)();
    // The parts of the route value.
    enum route_byte_t : uint32_t { route_curves = 0, route_class = 1, route_entry = 2, route_exit = 3 };
    // Turn kinds: on a four-node prefab kind 1 leads to the next node, kind
    // 2 to the previous one, kind 4 straight across.
    static constexpr uint8_t turn_next = 1;
    static constexpr uint8_t turn_previous = 2;
    static constexpr uint8_t turn_straight = 4;
    static constexpr uint8_t no_exit_node = 255;
    static constexpr uint8_t no_reservation = 255;
    // A map node with this flag ends no randomly chosen curve.
    static constexpr uint32_t closed_node_flag = 0x8;
    // A vehicle standing still at an exit marks it so.
    static constexpr uint8_t blocked_mask = 7;
    // A vehicle's curve: a stop curve holds it this long.
    static constexpr float stop_seconds = 3.0f;
    // A vehicle's caps on slow and very slow curves (m/s).
    static constexpr float slow_cap = 15.0f;
    static constexpr float very_slow_cap = 10.0f;
    // What a vehicle on a prefab lists ahead of it, and how far.
    static constexpr float ahead_reach = 150.0f;
    static constexpr uint32_t max_items_ahead = 256;
    // A planned route counts its curves in four bits.
    static constexpr uint32_t max_route_curves = 15;
    // Announcements on a road start within this radius of the prefab, or
    // the radius the speed gives (40 m at the location's top speed).
    static constexpr float announce_radius_min = 15.0f;
    static constexpr float announce_radius_at_top_speed = 40.0f;
    // A vehicle on a road marks its exit blocked within this distance.
    static constexpr float blocking_reach = 15.0f;

    core_prefab_item_u();
    // Gives the segment back first (its jobs read the signs and lights),
    // then the links, signs, lights and hookups.
    void destroy_attributes() override;
    // A prefab of the same properties (copy_properties), without nodes.
    unit_base_t* clone() const override;

    // The model a new prefab starts with: the server's first prefab model,
    // and the name of its model's look 0. Without any prefab model the
    // prefab keeps none (logged) and builds nothing.
    void take_default_definitions(const core_resource_server_u* server);

    bool save(file_t* file, const map_write_context_t& context) override;
    // The form of the context's version. Definitions that cannot be found
    // leave their links empty (logged); more than four node indices, a node
    // index outside the file's nodes, a link past the reference limit or a
    // failed read answer false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_prefab; }
    const char* get_type_name() const override { return "Prefab"; }
    uint32_t get_tree_index() const override { return 0; }
    // The descriptor's node count; without a descriptor the slots up to the
    // last node the prefab holds, so that a prefab whose definition is
    // missing stays joined to the roads the map gives it.
    uint32_t get_node_count() const override;
    // A slot past the four is a broken contract.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The start node becomes node 0; the other nodes are found or made at
    // their descriptor positions (Algorithms in the .cpp).
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // The next or previous model of the server's list, wrapping around.
    void step_definition(bool forward) override;
    // Dialog 103 (defaults) or 101 (properties); answers 0.
    int32_t edit_properties(bool defaults) override;
    // Whole degrees added to the rotations (x to 1, y to 2, z to 3); the
    // nodes other than node 0 move to their descriptor positions.
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    // The editor's preview: the placement, then rotate with no change.
    void draw_preview(r_draw_context_t* view) override;
    // Rotation, hookups and areas gone, placement, nodes snapped; then as
    // for roads: the segment emptied for a rebuild, or the bounds of the
    // placed nodes without one.
    void update_bounds(bool full) override;
    // The descriptor's traffic curves among the debug lines.
    void draw_editor(r_draw_context_t* view) override;
    void refresh_attachments(uint32_t value) override;
    void update() override;
    // Out of the active list and the traffic; signs reset, lights gone, no
    // segment.
    void leave_view() override;
    // The signs, lights and hookups, once the segment's second pass is done.
    void draw(r_draw_context_t* view) override;
    // From another prefab only.
    void copy_properties(const kdop_item_u* other) override;
    // The yield table, the normal-with-lights warning, the placement, the
    // crossing curves of a special prefab, and with the preload switch the
    // resources the build will use.
    void init_after_load(map_read_context_t& context) override;
    // Placement, then the controller's register-prefab hook.
    void on_segment_ready() override;

    // Added operations. The game makes its own items at the spawn points of
    // the descriptor and moves them with the prefab (update_bounds runs the
    // second); the map's prefab makes none.
    virtual void create_spawn_items();
    virtual void set_hookup_parameters(hookup_map_t& map);
    virtual void update_spawn_items() {}

    // The traffic hooks (core_prefab_item_traffic.cpp): the vehicle's lane
    // is its curve while it is on the prefab.
    void ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt) override;
    void ai_precache_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_fill_vehicle_offsets(core_traffic_vehicle_t* vehicle) override;
    void ai_update_next_curves(core_traffic_vehicle_t* vehicle) override;
    // The yield table's bookkeeping (core_prefab_item_yield.cpp).
    void ai_announce_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_release_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_update_blocking(core_traffic_vehicle_t* vehicle) override;

    // The entry curve of the vehicle's lane at the prefab node it drives
    // to, -1 when there is none or the node is not the prefab's.
    int32_t entry_curve(const core_traffic_vehicle_t& vehicle) const;
    // The road and lane a curve leaves onto: lane k + 1 of a road that
    // begins at the exit node, -(k + 1) of one that ends there (k the exit
    // slot). False when the curve leaves by no node, or the road there is
    // missing, unbuilt, or one-way against the lane.
    bool exit_of(int32_t curve, lane_exit_t& out) const;
    // The random choice of the curve after `curve` (-1 when none follows);
    // "No suitable curve found..." when no acceptable one turns up in four
    // tries, the vehicle still getting a curve.
    int32_t choose_next_curve(int32_t curve, bool wants_avoided) const;
    // Appends to the vehicle's first list the curves after `curve` and,
    // where they leave the prefab, the roads and lanes they lead to, as far
    // as 150 m from the vehicle (at most 256 curves).
    void collect_items_ahead(core_traffic_vehicle_t& vehicle, int32_t curve);
    // The route through the prefab for a vehicle on the road before it.
    void plan_route(core_traffic_vehicle_t& vehicle);
    // The descriptor index of a map node of the prefab, -1 for any other
    // node.
    int32_t node_index_of(const node_item_u* node) const;
    // 0 for lane 1, 1 for the road's outermost lane, 2 between.
    static uint8_t lane_class(int32_t lane, const kdop_item_u* road);

    // The yield rules (core_prefab_item_yield.cpp). Whether the vehicle
    // must wait; on a roundabout it also marks a vehicle held on the circle.
    bool wait_test(const core_traffic_vehicle_t& vehicle);
    uint8_t turn_kind(uint32_t entry_node, uint32_t exit_node) const;
    uint8_t turn_exit_node(uint32_t node, uint8_t kind) const;
    bool is_main_road_node(uint32_t node) const;
    // The movements (entry node, exit node) a crossroads route conflicts
    // with, at most six; answers how many.
    uint32_t conflicting_movements(const uint8_t (&route)[4], uint8_t (&out)[6][2]) const;
    // The turn kind a vehicle takes first on a roundabout (the near turn)
    // and the one that crosses the most (the far turn).
    uint8_t near_turn() const;
    uint8_t far_turn() const;

    // The checked descriptor bytes of the model, or null.
    const uint8_t* descriptor_data() const;
    prefab_type_t prefab_type() const { return model ? model->prefab_type : prefab_normal; }
    // The descriptor node on map node i: (i + origin) mod n.
    uint32_t descriptor_node(uint32_t map_node) const;
    // The orientation from the rotations.
    quat_t orientation_from_rotations() const;
    // Orientation from the rotations; origin so that the descriptor's origin
    // node lies on map node 0.
    void update_placement();
    // The descriptor direction of the map node's descriptor node turned by
    // the orientation; (-1, 0, 0) for a node that is not the prefab's.
    vec3_t get_node_direction(const node_item_u* node) const;
    // Every map node moved to its descriptor node's placed position (1/256
    // m, truncated toward zero) where it differs.
    void snap_nodes();
    // The user signs and, with the traffic-light flag, the descriptor's
    // lights placed in the world.
    void place_signs_and_lights();
    // The editor's: one user sign reset and placed at its prefab-relative
    // position, when the prefab has no segment or a ready one.
    void place_sign(sign_item_u& sign);
    // A world point as a sign's position relative to the prefab.
    void sign_position_from_world(sign_item_u& sign, const vec3_t& point) const;
    // Hookups of the look's model template: markers register areas, the
    // others are cloned into model_hookups.
    void create_hookups();
    void destroy_hookups();
    // The editor's descriptor signs: added when missing (add) or removed
    // when present.
    void sync_descriptor_signs(bool add);
    void get_spawned_items(std::vector<kdop_item_u*>& out) const;
    // The segment build's steps over every sign and light: make the ground
    // decals, project them onto the segment (in the signs-and-lights job),
    // attach them or drop the empty.
    void create_sign_decals();
    void build_sign_decals(const segment_t& segment);
    void attach_sign_decals();

    // The prefab-relative position a sign keeps: across, up, along.
    static vec3_t sign_relative_position(const sign_item_u& sign);
    static void set_sign_relative_position(sign_item_u& sign, const vec3_t& position);

    link_ptr_t<prefab_model_u> model;
    token_t look;
    link_ptr_t<node_item_u> nodes[node_slot_count];
    link_ptr_t<vegetation_data_u> vegetation_a[node_slot_count];
    link_ptr_t<vegetation_data_u> vegetation_b[node_slot_count];
    link_ptr_t<terrain_profile_u> terrain_profile[node_slot_count];
    int16_t terrain_material[node_slot_count] = {0, 0, 0, 0};
    float profile_coefficient[node_slot_count] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t terrain_flags[node_slot_count] = {0, 0, 0, 0};
    uint16_t traffic_light_types = 0;
    uint16_t origin = 0;
    int16_t rotation_1 = 0;
    int16_t rotation_3 = 0;
    int16_t rotation_2 = 0;
    std::vector<vegetation_assignment_t> vegetation;
    owner_array_t<sign_item_u> signs;
    placement_t placement;
    owner_array_t<tr_light_item_u> traffic_lights;
    owner_array_t<model_hookup_u> model_hookups;
    std::vector<link_ptr_t<kdop_item_u>> spawned_items;
    uint8_t yield_table[yield_classes][yield_nodes][4] = {};
    prefab_curves::crossing_map_t intersections;
    random_source_t random_source = &zarel::rand;

private:
    // A sign of this prefab's map (its controller's factory).
    owner_ptr_ret_t<sign_item_u> new_sign() const;
    // A sign reset and built at its prefab-relative position.
    void build_sign(sign_item_u& sign);
    void reset_signs();
    void destroy_lights();
    void remove_areas();
    // The light type of a map node's 4 bits.
    uint32_t light_type(uint32_t descriptor_node_index) const;
    // The map node that carries a descriptor node, or null.
    node_item_u* map_node_of(uint32_t descriptor_node_index) const;
    // Bit j set when descriptor node j has a map node without flag 0x8.
    uint32_t open_end_nodes() const;
    // A descriptor point in the world.
    vec3_t placed(const float (&point)[3]) const;
    // A yield record, or null for a class or node outside the table.
    uint8_t* yield_record(uint32_t lane_class, uint32_t node);
    // The rest of a step at a curve's end: onto the next curve or road.
    void finish_curve(core_traffic_vehicle_t& vehicle, float remaining);
    void place_on_curve(core_traffic_vehicle_t& vehicle);
    // The roundabout's release of what a vehicle holds from its last
    // curve on (also the last step of its announcement).
    void release_roundabout_exit(const core_traffic_vehicle_t& vehicle);
    core_traffic_u* traffic() const;
    bool is_player(const core_traffic_vehicle_t& vehicle) const;
};

}  // namespace zarel
