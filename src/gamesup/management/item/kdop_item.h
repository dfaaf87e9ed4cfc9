// The map item base: every object placed on the map is a unit of a class
// derived from kdop_item_u. The base holds what the map controller needs of
// any item (its 10-DOP for the spatial trees, the item flags the map file
// keeps, the view-distance class, its index in the controller's item array)
// and the fixed list of virtual operations through which the controller, the
// map file, the editor and the traffic reach it. The order of those
// operations is part of the design: the item classes fill the same slots.
#pragma once

#include <cstdint>

#include "zlcore/math/kdop_bounds.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class file_t;
class map_read_context_t;
class map_write_context_t;
class node_item_u;
class r_draw_context_t;
class core_traffic_vehicle_t;
struct segment_t;

// The kind codes the map file stores. 5, 15, 16 and 18 are not used.
enum kdop_item_type_t : uint32_t {
    KIT_buildings = 1,
    KIT_road = 2,
    KIT_prefab = 3,
    KIT_model = 4,
    KIT_services = 6,
    KIT_cut_plane = 7,
    KIT_mover = 8,
    KIT_shadow_map = 9,
    KIT_no_weather = 10,
    KIT_city = 11,
    KIT_hinge = 12,
    KIT_parking = 13,
    KIT_animated_model = 14,
    KIT_map_overlay = 17,
    KIT_mission_point = 19,
    KIT_sound = 20,
};

// The name of a kind ("Road", "Cut plane" ...); null for a code no kind has.
const char* kdop_item_type_name(uint32_t kind);

// Bits of the runtime flag word: never saved.
enum item_runtime_flag_t : uint32_t {
    IRF_visible = 0x2,     // in the controller's visible list
    IRF_near = 0x4,        // drawn every frame while visible
    IRF_leaving = 0x8,     // leaves the visible list at the next draw pass
    IRF_active = 0x10,     // in the controller's per-frame update list
    IRF_culled = 0x20,     // hidden by a cut plane at the last visibility pass
    IRF_registered = 0x40, // an area item registered with the controller, a road with its traffic
};

class kdop_item_u : public unit_base_t {
    ZL_UNIT_CLASS_ABSTRACT(kdop_item_u, unit_base_t)

    static constexpr uint32_t max_view_class = 3;
    static constexpr uint32_t header_size = 45;

    kdop_item_u();

    // 1-2: the map-file record, read and written with the context of the
    // file (its controller, version and index bases). The bases are
    // save_header and load_header; every class's save writes its kind code
    // first, its load is called after the reader consumed it.
    virtual bool save(file_t* file, const map_write_context_t& context);
    virtual bool load(file_t* file, map_read_context_t& context);
    // 3-8
    virtual kdop_item_type_t get_type() const = 0;
    virtual const char* get_type_name() const = 0;
    // 0 items with segment geometry, 1 the others, 2 cut planes.
    virtual uint32_t get_tree_index() const = 0;
    // Stored 0 and 1 give 0, 2 gives 1, 3 gives 2.
    virtual uint32_t get_view_class() const;
    virtual uint32_t get_node_count() const = 0;
    virtual node_item_u* get_node(uint32_t index) const = 0;
    // 9-19
    virtual void set_node(uint32_t index, node_item_u* node);
    virtual void attach_nodes(node_item_u* start, node_item_u* end) = 0;
    virtual segment_t* get_segment() const;
    virtual void draw_preview(r_draw_context_t* view);
    virtual void step_definition(bool forward);
    virtual int32_t edit_properties(bool defaults);
    virtual void rotate(const vec3_t& angles_degrees, node_item_u* node);
    virtual void update_bounds(bool full);
    virtual void draw_editor(r_draw_context_t* view);
    virtual void set_near(bool near, node_item_u* node);
    virtual void refresh_attachments(uint32_t value);
    // 20-29
    virtual void update();
    // over_budget: the view has spent its time budget.
    virtual void prepare(bool over_budget);
    virtual void build_segment_data(segment_t* segment);
    virtual void build_collision();
    virtual void leave_view();
    virtual void draw(r_draw_context_t* view);
    virtual void on_segment_shown(bool shown);
    virtual bool segment_ready() const;
    virtual void copy_properties(const kdop_item_u* other);
    // After the whole file is read, with the context it was read with.
    virtual void init_after_load(map_read_context_t& context);
    // 30-37: the traffic's hooks. 30 to 33 belong to the kinds that carry
    // traffic; on any other kind they are a broken contract.
    virtual void ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt);
    virtual void ai_precache_vehicle(core_traffic_vehicle_t* vehicle);
    virtual void ai_fill_vehicle_offsets(core_traffic_vehicle_t* vehicle);
    virtual void ai_update_next_curves(core_traffic_vehicle_t* vehicle);
    virtual void ai_change_lane(core_traffic_vehicle_t* vehicle, int32_t lane);
    virtual void ai_announce_vehicle(core_traffic_vehicle_t* vehicle);
    virtual void ai_release_vehicle(core_traffic_vehicle_t* vehicle);
    virtual void ai_update_blocking(core_traffic_vehicle_t* vehicle);
    // 38: its segment's materials were switched to day or night (nothing
    // here).
    virtual void set_daylight(bool day);

    // The 45 bytes after the kind code: ten bounds floats (minima first),
    // the item flags, the stored view class. True only when every value
    // went through; a failed read keeps the field (the floats stop at the
    // first failure), a stored view class above 3 reads as 3.
    bool save_header(file_t* file) const;
    bool load_header(file_t* file);
    // The same, decoded in place when the context has the bytes at hand.
    bool load_header(file_t* file, map_read_context_t& context);

    uint32_t stored_view_class() const { return view_and_index_ & 0xFF; }
    void set_stored_view_class(uint32_t value) { view_and_index_ = (view_and_index_ & ~0xFFu) | (value & 0xFF); }
    // The item's position in the controller's item array, 24 bits.
    uint32_t item_index() const { return view_and_index_ >> 8; }
    void set_item_index(uint32_t index) { view_and_index_ = (view_and_index_ & 0xFF) | (index << 8); }
    // The controller whose map holds the item (it owns the item through its
    // array and outlives its place there); null for an item in no map,
    // such as a temporary copy.
    core_ctrl_u* controller() const { return controller_; }

    kdop_bounds_t bounds;
    uint32_t item_flags = 0;

private:
    friend class core_ctrl_u;

    // The stored view class in the low byte, the item index above it.
    uint32_t view_and_index_ = 0;
    core_ctrl_u* controller_ = nullptr;

public:
    uint32_t runtime_flags = 0;
    uint32_t serial;
};

// A unit copy of the item's class that also takes the editor's properties,
// which the unit copy leaves out (items whose properties are not all keys).
template <class item_t>
item_t* clone_with_properties(const item_t* item)
{
    auto* copy = static_cast<item_t*>(clone_unit_of_class(&item_t::descriptor, item));
    if (copy)
        copy->copy_properties(item);
    return copy;
}

// The unit named prefix + "." + the token's text; null at once for an empty
// token, null with "Unable to find unit: %s" when nothing has that name.
unit_t* find_unit_by_prefixed_token(token_t token, const char* prefix);
// The same, when the unit is of the definition class the record names:
// another unit is none, with "[map] The unit '%s' is no <kind> definition:
// the <owner> has none.".
void log_not_a_definition(const unit_t& unit, const char* kind, const char* owner);
template <typename T>
T* find_definition_by_token(token_t token, const char* prefix, const char* kind, const char* owner)
{
    unit_t* unit = find_unit_by_prefixed_token(token, prefix);
    if (!unit || unit_class_is_kind_of(unit, &T::descriptor))
        return static_cast<T*>(unit);
    log_not_a_definition(*unit, kind, owner);
    return nullptr;
}
// The token a record stores for a definition, the last part of its name; 0
// for none, and for a definition not named prefix + "." + that part (the
// token could not find it again), with "[map] The <kind> definition '%s' is
// not named under "<prefix>.": the <owner> is saved without it.".
token_t definition_record_token(const unit_t* definition, const char* prefix, const char* kind, const char* owner);

// Enters an item that runs from start to end into both nodes' links and
// turns the nodes' directions toward each other where no item of a kind
// above 2 holds them; answers the curve length between the nodes.
float connect_nodes(node_item_u* start, kdop_item_u* item, node_item_u* end);
// The length of the curve from a to b that leaves a along its direction,
// refined four times; 3.0 with "One of the node pointers is NULL !" when a
// node is missing.
float curve_length(const node_item_u* a, const node_item_u* b);

}  // namespace zarel
