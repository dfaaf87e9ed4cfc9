// A road item: one stretch of road between two map nodes, a cubic curve from
// its start node to its end node with a road look in the middle and two
// sides configured on their own (railing, roadside models, terrain,
// vegetation, sidewalk, height). With item flag 0x10000 the same item is a
// terrain strip without a road surface. The road owns the signs placed on it
// and the stamps painted on its terrain, saves both inside its record, and
// makes its roadside models at fixed spacing whenever it places its signs.
//
// Its geometry is built by the segment builders through the segment item
// base; the traffic drives vehicles along its lanes through the traffic hooks
// (core_road_item_lanes.cpp).
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "render/material.h"

namespace zarel {

class core_resource_server_u;

// The settings of one side of a road (right or left of its direction from
// the start node to the end node).
struct road_side_t {
    static constexpr uint32_t vegetation_count = 3;
    // No sidewalk.
    static constexpr uint16_t no_sidewalk = 0xFFFF;

    link_ptr_t<railing_model_u> railing;
    int16_t railing_offset = 0;  // cm
    link_ptr_t<sign_model_u> model;
    int16_t model_offset = 0;      // cm
    int16_t model_distance = 4000;  // cm
    uint16_t terrain_shader = 0;
    uint16_t quad_count = 8;
    link_ptr_t<terrain_profile_u> terrain_profile;
    float profile_coefficient = 1.0f;
    link_ptr_t<vegetation_data_u> vegetation[vegetation_count];
    uint16_t sidewalk = no_sidewalk;
    int32_t road_height_offset = 0;  // cm

    // Every field, links one by one.
    void assign(const road_side_t& other);
    void reset();
};

// The road item's flags (the item flag word the map file keeps).
enum road_item_flag_t : uint32_t {
    ROAD_right_vegetation_collision = 0x1000,
    ROAD_left_vegetation_collision = 0x2000,
    ROAD_cracks = 0x4000,
    ROAD_left_hand_traffic = 0x8000,
    ROAD_terrain_only = 0x10000,
    ROAD_city = 0x80000,
    ROAD_right_models_shifted = 0x100000,
    ROAD_left_models_shifted = 0x200000,
    ROAD_no_traffic = 0x400000,
    ROAD_half_step = 0x1000000,
    ROAD_hidden_on_map = 0x2000000,
    ROAD_no_collision = 0x4000000,
    ROAD_no_boundary = 0x8000000,
};

class core_road_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS_CUSTOM(core_road_item_u, kdop_segment_item_u)

    // The record from map version 603 on: kind, header, look, material,
    // nodes, two sides, centre, length, chain; then the signs and stamps.
    static constexpr uint32_t record_fixed_size = 225;
    static constexpr uint32_t side_record_size = 68;
    // Versions before this name definitions by their index in the resource
    // server's lists; versions before the second give a side two vegetation
    // sets.
    static constexpr uint32_t token_record_version = 600;
    static constexpr uint32_t three_vegetation_version = 603;
    static constexpr uint32_t no_chain = 0xFFFFFFFF;
    // The width of a traffic lane.
    static constexpr float lane_width = 4.5f;
    // A side's roadside models beyond this many are not placed (the spacing
    // and the length come from the map).
    static constexpr uint32_t max_roadside_models = 4096;

    core_road_item_u();
    // Gives the segment back first (its jobs read the signs), then the
    // links, signs, roadside models and stamps.
    void destroy_attributes() override;
    // A road of the same properties (copy_properties), without nodes.
    unit_base_t* clone() const override;

    // The look and the sides' terrain profiles a new road starts with: the
    // road definition's first look and the server's first profile. A road
    // definition without any look leaves the road without one (logged).
    void take_default_definitions(const core_resource_server_u* server);

    bool save(file_t* file, const map_write_context_t& context) override;
    // The form of the context's version. Definitions that cannot be found
    // leave their links empty (logged); a node index outside the file's
    // nodes, a link past the reference limit or a failed read answer false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    // 0 the start node, 1 the end node; any other index is a broken
    // contract.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // The road dialogs (defaults 115, properties 100); answers 0.
    int32_t edit_properties(bool defaults) override;
    // After an edit: the length again, then the segment emptied for a
    // rebuild (full, or without the second pass), or without a segment the
    // bounds from a scratch build.
    void update_bounds(bool full) override;
    void update() override;
    // The segment's geometry is released: off the active list, out of the
    // traffic, the signs reset, the roadside models gone, no segment.
    void leave_view() override;
    // The signs and roadside models, once the segment's second pass is done.
    void draw(r_draw_context_t* view) override;
    // From another road only: everything but the chain, nodes and index;
    // the stamps and (but for a terrain strip) the signs copied anew.
    void copy_properties(const kdop_item_u* other) override;
    // With the controller's preload switch: loads what the road's build
    // will use by placing its signs once and letting them go again.
    void init_after_load(map_read_context_t& context) override;
    // Hands the road to the controller's traffic (but for terrain strips).
    void on_segment_ready() override;

    // The traffic hooks (core_road_item_lanes.cpp).
    void ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt) override;
    void ai_precache_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_fill_vehicle_offsets(core_traffic_vehicle_t* vehicle) override;
    void ai_update_next_curves(core_traffic_vehicle_t* vehicle) override;
    void ai_change_lane(core_traffic_vehicle_t* vehicle, int32_t lane) override;
    void ai_announce_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_release_vehicle(core_traffic_vehicle_t* vehicle) override;
    void ai_update_blocking(core_traffic_vehicle_t* vehicle) override;

    // Material index + 1 of the road definition's list (index -1 is the
    // fallback); an index past the list answers the fallback, logged.
    resource_tie_t<material_u> get_road_material(const core_resource_server_u* server) const;
    // The left railing's tunnel type when it has one, else the right's.
    uint32_t get_tunnel_type() const;
    // The curve between the nodes (the sign's form of it).
    sign_curve_t curve() const;
    bool has_curve() const { return start_node() && end_node(); }
    // Point and unit tangent at t: 0 the start node, 1 the end node.
    void point_and_tangent(float t, vec3_t& point, vec3_t& tangent) const;
    void curve_midpoint(vec3_t& point, vec3_t& tangent) const { point_and_tangent(0.5f, point, tangent); }
    // The parameter of the curve point nearest to x, by 25 bisections
    // between the ends; with its point and unit tangent.
    float nearest_parameter(const vec3_t& x, vec3_t& point, vec3_t& tangent) const;
    // The same for count points at once (the traffic asks it of the three
    // points of the player's truck every frame).
    void nearest_parameters(const vec3_t* xs, uint32_t count, float* parameters, vec3_t* points,
                            vec3_t* tangents) const;
    // Where a railing or roadside part stands at t: beside the road's edge
    // of that side, at the side's height, turned about when left.
    placement_t roadside_placement(float t, bool left) const;
    // The mean of the two node positions, metres.
    vec3_t get_center() const;
    // One user sign reset and placed on the curve (the sign dialog's).
    void place_sign(sign_item_u& sign) const;
    // The user signs placed, the roadside models made and placed.
    void place_signs();
    // The segment build's sign steps, over the user signs and then the
    // roadside models: make each sign's ground decals, project them onto
    // the segment (in the road-signs job), attach them or drop the empty.
    void create_sign_decals();
    void build_sign_decals(const segment_t& segment);
    void attach_sign_decals();

    // The look's lane geometry: how far lane L lies from the centre line,
    // to the right of its direction of travel.
    float lane_offset(int32_t lane) const;
    float road_offset() const { return look ? look->road_offset : 0.0f; }
    int32_t lane_count() const { return look ? look->ai_lane_count : 0; }
    bool one_way() const { return look && look->one_way; }
    // The start node's backward item, when it is a live road.
    core_road_item_u* previous_road() const;

    node_item_u* start_node() const { return nodes[0].get(); }
    node_item_u* end_node() const { return nodes[1].get(); }

    link_ptr_t<road_look_u> look;
    int16_t road_material = 0;
    link_ptr_t<node_item_u> nodes[2];
    road_side_t right;
    road_side_t left;
    uint16_t center_material = 0;
    link_ptr_t<vegetation_data_u> center_vegetation;
    float length = 0.0f;
    uint32_t chain_id = no_chain;
    owner_array_t<sign_item_u> signs;
    owner_array_t<sign_item_u> roadside_models;
    owner_array_t<stamp_item_u> stamps;

private:
    // The copy a neighbour's segment build looks at (the controller's
    // copy maker for roads).
    friend owner_ptr_ret_t<kdop_item_u> make_road_neighbour_copy(kdop_item_u* source);

    // Everything copy_properties copies but the stamps and signs.
    void copy_definitions(const core_road_item_u& other);
    // A sign of this road's map (its controller's factory).
    owner_ptr_ret_t<sign_item_u> new_sign() const;
    void place_side_models(const road_side_t& side, bool left_side);
    void reset_signs();
    // The vehicle's item ahead and behind on its lane, live or null.
    kdop_item_u* item_ahead(const core_traffic_vehicle_t& vehicle) const;
    kdop_item_u* item_behind(const core_traffic_vehicle_t& vehicle) const;
    // The rest of a step handed to what follows the curve, or the vehicle
    // stopped at the curve's end.
    void hand_over(core_traffic_vehicle_t& vehicle, float remaining);
    void place_on_curve(core_traffic_vehicle_t& vehicle);
};

// The copy maker of roads for segment neighbourhoods: roads without a
// tunnel, copied without signs or stamps, with their nodes, without
// collision, boundary or cracks. Registered with the game-support classes.
owner_ptr_ret_t<kdop_item_u> make_road_neighbour_copy(kdop_item_u* source);

}  // namespace zarel
