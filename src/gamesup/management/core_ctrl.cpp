/*
 * Holds the map's items and nodes and runs what works on them: frame updates, collision, segment
 * caches, cameras, visibility and spatial trees. An adopted item and an appended node each carry
 * the index of their slot, and the tree leaves store item slots too, so the trees must be rebuilt
 * once slots or volumes change. Item updates feed the collision queue, which feeds the physics
 * step of the same frame. The time spent preparing items adds up across calls until pre_update
 * clears it. Several queries give fixed answers, null among them, so callers must test the
 * pointers they get.
 */
#include "gamesup/management/core_ctrl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/tr_light_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/surface_transition.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "render/render_context.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/timer.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(core_ctrl_u, "core_ctrl")

namespace {

// Set as the last step of the constructor, so nobody finds a half-made controller here; with
// several controllers the latest one made is the current one.
core_ctrl_u* current_controller = nullptr;
// The answer for a null item or node, and so no valid slot.
constexpr uint32_t no_index = 0xFFFFFFFF;
constexpr const char* camera_storage_path = "/def/camera/camera_storage.kul";

// The controller's leaf: the union of the items' own 10-DOPs, no margin, so
// a leaf is exactly as large as what it holds.
kdop_bounds_t* write_item_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    // This writer needs the controller as user data, the gathered one needs the volume array:
    // rebuild_kdop_trees must choose writer and user data together, because neither cast is
    // checked.
    const core_ctrl_u& controller = *static_cast<const core_ctrl_u*>(user);
    auto* leaf = new (memory) kdop_bounds_t;
    for (uint32_t i = 0; i < count; ++i)
        kdop_bounds_t::add_bounds(*leaf, controller.items.at(entries[i].id)->bounds);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

// The same leaf from the items' volumes gathered in item order: the leaves
// take the items in the split's order, where a unit apiece costs two cache
// misses (its pointer, then its volume) and a gathered volume one.
kdop_bounds_t* write_gathered_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    // Indexed by entry id, which is the item's slot, so the array needs a volume at every slot
    // that has an entry, gaps included.
    const kdop_bounds_t* volumes = static_cast<const kdop_bounds_t*>(user);
    auto* leaf = new (memory) kdop_bounds_t;
    for (uint32_t i = 0; i < count; ++i)
        kdop_bounds_t::add_bounds(*leaf, volumes[entries[i].id]);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

// The unit may fail to be made, so the constructor tests an owner before it reaches through it.
template <typename T>
void adopt_new_unit(owner_ptr_t<T>& owner)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    owner.adopt(made);
}

}  // namespace

core_ctrl_u* core_ctrl_u::current() { return current_controller; }

// The clock counts microseconds; timed_prepare turns its differences into milliseconds.
core_ctrl_u::core_ctrl_u() : prepare_clock(get_time_us)
{
    // The boxes are indexed directly by view class later on, so each array must have its full
    // count from the start; going on without it is not possible.
    for (array_dyn_t<kdop_bounds_t>* boxes : {&visibility_boxes, &keep_boxes, &segment_keep_boxes})
        if (!boxes->set_count(view_class_count))
            ZL_FATAL("Failed to make the view-class boxes.");
    adopt_new_unit(segment_cache);
    adopt_new_unit(segment_cache_cube);
    adopt_new_unit(traffic_light_timer);
    if (traffic_light_timer)
        traffic_light_timer->set_durations(11.0f, 2.0f);
    water_levels.reserve(max_water_levels);
    load_filtered_unit_array(camera_storage_path, camera_storage);
    adopt_new_unit(camera_manager);
    if (camera_manager)
        camera_manager->controller = this;
    current_controller = this;
}

core_ctrl_u::~core_ctrl_u()
{
    // A later controller may have taken the place already; clearing it regardless would leave that
    // one unreachable through current().
    if (current_controller == this)
        current_controller = nullptr;
}

// Takes down everything the controller holds, unlike clear_map, which keeps the physics, the
// resource server, the segment caches and the cameras for the next map. The unit's own attribute
// table and the base class come last, once the members above have been emptied.
void core_ctrl_u::destroy_attributes()
{
    active_items.clear();
    shadow_areas.clear();
    no_weather_areas.clear();
    visible_items.clear();
    cut_planes.clear();
    collision_areas.clear();
    items.clear();
    nodes.clear();
    free_trees();
    free_all_segments();
    stop_segment_tables();
    light_sprites.clear();
    decal_batches.clear();
    water_levels.clear();
    // The shared materials must not outlive the material system either.
    clear_surface_material_caches();
    resource_server.reset();
    free_vehicle_data();
    // Scenes go before their server.
    physics_scene.reset();
    physics_server.reset();
    physics_data.reset();
    segment_cache.reset();
    segment_cache_cube.reset();
    traffic_light_timer.reset();
    camera_storage.clear();
    camera_manager.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_ctrl_u::clone() const { fatal_abstract_clone(&descriptor); }

// Kinds that are not listed, such as 5 or 21, answer false, so a new core kind has to be added
// here by hand.
bool core_ctrl_u::is_core_item_type(uint32_t kind) const
{
    switch (kind) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 12: case 17: case 20: case 22:
        return true;
    default:
        return false;
    }
}

void core_ctrl_u::start()
{
    init_physics();
    start_segment_tables();
}

void core_ctrl_u::draw(r_draw_context_t*) {}
void core_ctrl_u::render() {}
void core_ctrl_u::prepare_frame() {}

// The order matters: areas queued by an item's update are built in the same frame, and the physics
// step then already meets their collision.
void core_ctrl_u::update(float dt)
{
    // An item's update may take itself or another item off the list: the
    // list is walked as it stood when the frame began.
    std::vector<link_ptr_t<kdop_item_u>> active;
    // The copies are links rather than plain pointers, so an item destroyed by an earlier update
    // reads as null and is skipped. One that was merely taken off the list still gets its update
    // this frame, and one added meanwhile waits for the next.
    active.reserve(active_items.count());
    for (auto* entry = active_items.first(); entry; entry = active_items.next(entry))
        active.push_back(entry->element);
    for (const link_ptr_t<kdop_item_u>& link : active)
        if (kdop_item_u* item = link.get())
            item->update();
    // An area's build may queue another: that one waits for the next frame.
    std::vector<collision_area_t> queued;
    // The swap leaves the member empty, so a build that queues an area appends to a list nobody is
    // walking.
    queued.swap(collision_areas);
    for (const collision_area_t& area : queued)
        build_collision_around(area.centre, area.extents, false);
    // The new collision is in: the world's fixed steps for the frame.
    if (physics_server && steps_physics_in_update)
        physics_server->step(dt);
    if (traffic_light_timer)
        traffic_light_timer->update(dt);
    if (segment_cache)
        segment_cache->update();
    advance_material_switch(dt);
}

// Has to run once per frame: without it the time keeps adding up, and once past the budget every
// later item would be told that it is over.
void core_ctrl_u::pre_update() { prepare_spent_ms = 0.0f; }

void core_ctrl_u::load_resources(bool definitions)
{
    if (!resource_server)
        return;
    if (definitions)
        resource_server->load_all();
    else
        resource_server->reload_game_data();
}

core_editor_u* core_ctrl_u::get_editor() const { return nullptr; }

// The pieces are found through the segment, not through its item: an item
// may already point at another segment, or at none, when this one goes.
void core_ctrl_u::uncache_segment(segment_t* segment)
{
    if (!segment)
        return;
    const auto* item = static_cast<const kdop_item_u*>(segment->owner.stored());
    // Both caches are asked, each with the same item and segment, since nothing here tells which
    // of them holds pieces of it.
    if (segment_cache)
        segment_cache->uncache_segment(item, *segment);
    if (segment_cache_cube)
        segment_cache_cube->uncache_segment(item, *segment);
}

vec3_t core_ctrl_u::get_camera_position() const
{
    if (const core_camera_u* camera = get_active_camera())
        return camera->world_position;
    return {0.0f, 0.0f, 0.0f};
}

const int32_t* core_ctrl_u::get_camera_fixed_position() const
{
    // Static, so that the returned pointer stays good after the call.
    static const int32_t zero[3] = {0, 0, 0};
    if (const core_camera_u* camera = get_active_camera())
        return camera->anchor;
    return zero;
}

// The reset comes before the viewport, so the screen's size is what stands at the end. The height
// is top minus bottom, so top is the larger edge: right 1920, left 0, top 1080 and bottom 0 give
// 1920 by 1080. Without a render context or with an empty screen the camera keeps the viewport it
// has.
void core_ctrl_u::update_camera_view(bool reset)
{
    core_camera_u* camera = get_active_camera();
    if (!camera)
        return;
    if (reset)
        camera->reset();
    // The game's viewport is the screen of the current render context.
    if (const r_context_t* context = current_render_context())
        if (!context->screen.empty())
            camera->set_viewport(uint32_t(context->screen.right - context->screen.left),
                                 uint32_t(context->screen.top - context->screen.bottom));
}

uint32_t core_ctrl_u::get_item_index(const kdop_item_u* item) const { return item ? item->item_index() : no_index; }

uint32_t core_ctrl_u::get_node_index(const node_item_u* node) const { return node ? node->node_index() : no_index; }

// Nodes are matched by pointer, not by their stored index, and the search ends at the first match.
// A null node matches no slot and ends in the log message.
void core_ctrl_u::remove_node(node_item_u* node)
{
    for (uint32_t i = 0; i < nodes.count(); ++i) {
        if (node && nodes.at(i) == node) {
            nodes.remove(i);
            return;
        }
    }
    log_error("Cannot find given node to remove !");
}

// A cut plane with a camera side hides an item whose nodes all lie on the
// other side; an item without nodes has nothing to place it by and is hidden
// by any live cut plane.
bool core_ctrl_u::cut_planes_hide(const kdop_item_u* item) const
{
    for (auto* entry = cut_planes.first(); entry; entry = cut_planes.next(entry)) {
        const kdop_item_u* plane = entry->element.get();
        if (!plane)
            continue;
        // The item must not be null. This test stands before the class check on purpose of order:
        // an item without nodes is hidden by whatever live entry the list holds, even one with no
        // camera side.
        const uint32_t count = item->get_node_count();
        if (count == 0)
            return true;
        if (!unit_class_is_kind_of(plane, &cut_plane_item_u::descriptor))
            continue;
        const auto* cut = static_cast<const cut_plane_item_u*>(plane);
        // Side 0 means the plane favours neither side and hides no item that has nodes.
        if (cut->camera_side == 0)
            continue;
        bool all_beyond = true;
        for (uint32_t i = 0; i < count && all_beyond; ++i) {
            const node_item_u* node = item->get_node(i);
            // A negative product means that the node lies opposite the camera side. With camera
            // side 1, nodes at -2 and -5 hide the item; one node at 0 or 3 keeps it visible, and
            // so does a missing node.
            all_beyond = node && cut->point_side(node->position_metres()) * cut->camera_side < 0;
        }
        if (all_beyond)
            return true;
    }
    return false;
}

// An edge costs its plain length; the two nodes have no influence.
float core_ctrl_u::route_edge_weight(const node_item_u*, const node_item_u*, float length) const { return length; }

// The lane a point lies in, as a number with its fraction: the distance
// from the road's centre curve beyond the road's offset (blended from the
// previous road's along the road), in lanes; negative on the left.
float core_ctrl_u::lane_offset_at(const kdop_item_u* item, const vec3_t& point) const
{
    float lane = 0.0f;
    lane_offsets_at(item, &point, 1, &lane);
    return lane;
}

void core_ctrl_u::lane_offsets_at(const kdop_item_u* item, const vec3_t* points, uint32_t count, float* lanes) const
{
    // Zero is the answer for everything skipped below: a null item, another kind, a road without a
    // curve, or a point within the road's offset. Both arrays must hold count elements.
    std::fill(lanes, lanes + count, 0.0f);
    if (!item || item->get_type() != KIT_road || !unit_class_is_kind_of(item, &core_road_item_u::descriptor))
        return;
    const auto* road = static_cast<const core_road_item_u*>(item);
    if (!road->has_curve())
        return;
    const core_road_item_u* previous = road->previous_road();
    // The points go through in batches that fit the fixed arrays on the stack; the last batch
    // takes what is left.
    for (uint32_t first = 0; first < count; first += bezier_nearest_batch) {
        const uint32_t n = std::min(count - first, bezier_nearest_batch);
        float t[bezier_nearest_batch];
        vec3_t nearest[bezier_nearest_batch];
        vec3_t tangent[bezier_nearest_batch];
        road->nearest_parameters(points + first, n, t, nearest, tangent);
        for (uint32_t i = 0; i < n; ++i) {
            const vec3_t away = points[first + i] - nearest[i];
            const float d = vec3_t::length(away);
            // The offset runs from the previous road's at t = 0 to this road's at t = 1. With 4
            // here, 2 before and t = 0.25 it is 4 + (2 - 4) * 0.75 = 2.5.
            float w = road->road_offset();
            if (previous)
                w += (previous->road_offset() - w) * (1.0f - t[i]);
            if (d < w)
                continue;
            // The added half puts whole numbers on lane centres: a point right at the offset gets
            // 0.5, half a lane further out 1.0, and a full lane out 1.5.
            float lane = (d - w) / core_road_item_u::lane_width + 0.5f;
            // The second vector is the tangent turned sideways: for a road heading along +z it is
            // +x, so a point with a larger x than the curve gets a negative lane.
            if (vec3_t::dot(away, vec3_t{tangent[i].z, tangent[i].y, -tangent[i].x}) > 0.0f)
                lane = -lane;
            // On a one-way road the lanes count on across the centre instead of changing sign.
            // With two lanes, -1 becomes 1 and 1 becomes 2; the extra 1 on the negative side
            // closes the gap at the middle, where -0.5 and 0.5 both become 1.5.
            if (road->one_way()) {
                const int32_t lanes_of_road = road->lane_count();
                lane += float((lane <= 0.0f ? 1 : 0) + lanes_of_road / 2 + lanes_of_road % 2);
            }
            // Mirrored last, after the one-way shift, so a one-way lane 2 becomes -2 here.
            if (road->item_flags & ROAD_left_hand_traffic)
                lane = -lane;
            lanes[first + i] = lane;
        }
    }
}

void core_ctrl_u::register_road(kdop_item_u*) {}
void core_ctrl_u::unregister_road(kdop_item_u*) {}
void core_ctrl_u::register_prefab(kdop_item_u*) {}
void core_ctrl_u::unregister_prefab(kdop_item_u*) {}

vec3_t core_ctrl_u::get_player_position() const { return {0.0f, 0.0f, 0.0f}; }
quat_t core_ctrl_u::get_player_rotation() const { return quat_t{}; }

// Empties the map and leaves the controller running, ready for another one. The trees go along
// with the items, because their leaves hold nothing but item slots that no longer lead anywhere.
void core_ctrl_u::clear_map()
{
    if (resource_server)
        resource_server->release_city_references();
    cut_planes.clear();
    visible_items.clear();
    free_all_segments();
    // The shared transition and water materials go with the map.
    clear_surface_material_caches();
    items.clear();
    nodes.clear();
    active_items.clear();
    shadow_areas.clear();
    no_weather_areas.clear();
    free_trees();
    game_map_version = 0;
    current_map_version = map_version;
}

// Null without a camera manager, and otherwise whatever the manager has as its current camera, so
// callers must allow for null.
core_camera_u* core_ctrl_u::get_active_camera() const
{
    return camera_manager ? camera_manager->current_camera() : nullptr;
}

void core_ctrl_u::set_active_camera(core_camera_u* camera)
{
    if (!camera_manager)
        return;
    // The camera has to be in the custom mode's place before the manager is sent to that mode; the
    // present targets are handed over again, so a change of camera does not lose them.
    camera_manager->set_camera(camera_manager_u::custom_mode, camera);
    camera_manager->start_transition(camera_manager_u::custom_mode, camera_manager->current_target.get(),
                                     camera_manager->current_second_target.get(), 0.0f, 0.0f);
}

// The view class must be below view_class_count, the number of boxes made in the constructor.
bool core_ctrl_u::is_outside_keep_box(const kdop_bounds_t& volume, uint32_t view_class) const
{
    return !kdop_bounds_t::overlap(volume, keep_boxes[view_class]);
}

// The slot must exist already: append_node grows the array before it calls this. Answers null when
// no node could be made.
node_item_u* core_ctrl_u::create_node_at_index(uint32_t index)
{
    owner_ptr_t<unit_base_t>& slot = nodes[index];
    owner_ptr_ret_t<node_item_u> node = create_default_unit<node_item_u>();
    // Taken before the adoption, which moves the ownership into the slot and leaves the local
    // owner nothing to rely on.
    node_item_u* made = node.get();
    slot.adopt(node);
    return made;
}

int32_t core_ctrl_u::get_detail_vegetation() const
{
    // An unregistered variable reads as 0, the same as one set to 0.
    const cvar_t* variable = find_cvar("g_detail_veg");
    return variable ? cvar_get_int(variable) : 0;
}

// This and the queries next to it read no state, so they answer the same at any time, even before
// start().
int64_t core_ctrl_u::get_game_time_minutes() const { return 660; }
float core_ctrl_u::get_rain_intensity() const { return 0.0f; }
float core_ctrl_u::get_odometer_factor() const { return 1.0f; }
float core_ctrl_u::get_fog_density() const { return 0.0f; }
core_traffic_u* core_ctrl_u::get_traffic() const { return nullptr; }

float core_ctrl_u::get_traffic_speed_max() const { return 41.666f; }
vec3_t core_ctrl_u::get_light_position() const { return {0.0f, 0.0f, 0.0f}; }
// Not of unit length (about 1.732): a caller that needs a unit vector has to normalise it.
vec3_t core_ctrl_u::get_light_direction() const { return {1.0f, 1.0f, 1.0f}; }
float core_ctrl_u::get_shadow_intensity() const { return 1.0f; }
void core_ctrl_u::set_fog_enabled(int32_t) {}
const packet_array_t* core_ctrl_u::get_world_packets() const { return nullptr; }

// This and the segment variant forward to get_world_packets, so one answer there serves all three,
// null included.
const packet_array_t* core_ctrl_u::get_view_space_packets() const { return get_world_packets(); }

const packet_array_t* core_ctrl_u::get_segment_packets(uint32_t) const { return get_world_packets(); }

void core_ctrl_u::register_billboard(void*, model_hookup_u*) {}

void core_ctrl_u::draw_tree_leaf(r_draw_context_t&, model_template_u*, const placement_t&, float) {}

// The object is drawn where its node stands only through a model packet of
// its own: the world packets' model slot is empty in the drive (the object
// drew nowhere) and shared in the editor (it drew wherever that packet was
// placed last, the start marker's box around the free camera).
void core_ctrl_u::give_world_packets(model_object_u& object, uint32_t)
{
    const packet_array_t* packets = get_world_packets();
    if (!packets)
        return;
    // A copy, because the object's own model packet must not end up in the array that others
    // share.
    shared_packet_array_t own = copy_packet_array(*packets);
    // The model slot exists only when the count is above its index; a shorter array goes to the
    // object without a model packet.
    if (own->count() <= packet_slot_model) {
        object.set_parameter_packets(std::move(own), nullptr);
        return;
    }
    owner_ptr_ret_t<rynpp_model_u> packet = create_default_unit<rynpp_model_u>();
    // The object owns its packet from here on.
    object.set_parameter_packets(std::move(own), static_cast<rynpp_model_u*>(packet.take()));
}

// Gives the sign its controller but no slot; the caller owns it, and adopt_item is what puts an
// item into the array and gives it an index. The answer may hold null.
owner_ptr_ret_t<sign_item_u> core_ctrl_u::create_sign_item()
{
    owner_ptr_ret_t<sign_item_u> made = create_default_unit<sign_item_u>();
    if (sign_item_u* sign = made.get())
        sign->controller_ = this;
    return made;
}

owner_ptr_ret_t<tr_light_item_u> core_ctrl_u::create_tr_light_item()
{
    owner_ptr_ret_t<tr_light_item_u> made = create_default_unit<tr_light_item_u>();
    if (tr_light_item_u* light = made.get())
        light->controller_ = this;
    return made;
}

// Reuses the first node, in slot order, that lies closer than 0.1 m, which need not be the
// nearest. For a node at x = 10.0, a point at 10.05 gives 0.0025 and shares it, while 10.2 gives
// 0.04 and gets its own. Answers null when a new node is needed and append_node fails.
node_item_u* core_ctrl_u::find_or_create_node(const vec3_t& position)
{
    for (uint32_t i = 0; i < nodes.count(); ++i) {
        node_item_u* node = nodes.at(i);
        if (!node)
            continue;
        double squared = 0.0;
        const float metres[3] = {position.x, position.y, position.z};
        for (int axis = 0; axis < 3; ++axis) {
            // Node positions are fixed-point, 256 steps to the metre. A double holds every 32-bit
            // value exactly, where a float would lose the small steps far from the origin.
            const double d = double(node->position[axis]) / 256.0 - double(metres[axis]);
            squared += d * d;
        }
        if (squared < 0.01)
            return node;
    }
    const int32_t fixed[3] = {metres_to_fixed(position.x), metres_to_fixed(position.y), metres_to_fixed(position.z)};
    return append_node(fixed);
}

// The position is in fixed-point steps, not metres. The array grows first, as the new node needs a
// slot to go into.
node_item_u* core_ctrl_u::append_node(const int32_t position[3])
{
    const uint32_t n = nodes.count();
    if (n >= max_index_count || !nodes.set_count(n + 1)) {
        log_error("[map] No room for another node.");
        return nullptr;
    }
    node_item_u* node = create_node_at_index(n);
    if (!node) {
        // Takes the empty slot back, so a failed call leaves the count as it was.
        nodes.set_count(n);
        return nullptr;
    }
    for (int axis = 0; axis < 3; ++axis)
        node->position[axis] = position[axis];
    node->set_node_index(n);
    return node;
}

// The item must be the very unit that the owner holds, and the slot must exist. Slot and stored
// index are set together, because the index is how an item tells its place in the array.
void core_ctrl_u::adopt_item(uint32_t slot, owner_ptr_ret_t<unit_base_t>& owner, kdop_item_u* item)
{
    items[slot].adopt(owner);
    item->set_item_index(slot);
    item->controller_ = this;
}

void core_ctrl_u::log_no_room_for_item() { log_error("[map] No room for another item."); }

// The budget is judged by the time spent before this item, so the item that crosses it is not
// told. With a budget of 2 ms and 1.9 spent, an item of 0.5 ms runs as within budget and brings
// the sum to 2.4; the next is told it is over, and is still prepared.
void core_ctrl_u::timed_prepare(kdop_item_u* item)
{
    const bool over_budget = prepare_budget_ms < prepare_spent_ms;
    const uint64_t start = prepare_clock();
    item->prepare(over_budget);
    // Microseconds to milliseconds: 1500 adds 1.5.
    prepare_spent_ms += float(prepare_clock() - start) * 0.001f;
}

// The flag keeps an item from being listed twice without a search. It is set only when the push
// succeeded, so a failed one can be tried again; whoever takes an item off must clear the flag, or
// it cannot be listed again.
void core_ctrl_u::add_visible(kdop_item_u* item)
{
    if (item->runtime_flags & IRF_visible)
        return;
    if (visible_items.push_back(link_ptr_t<kdop_item_u>(item)))
        item->runtime_flags |= IRF_visible;
}

void core_ctrl_u::free_trees()
{
    for (box_tree_t& tree : trees_)
        tree.free();
}

// Sorts the items by tree index into one builder per tree and replaces all trees at once. The
// gathered volumes and this controller's items must stay unchanged until the last build is done,
// as the leaf writers read them, possibly on several threads.
void core_ctrl_u::rebuild_kdop_trees()
{
    // Without room for the gathered volumes the leaves read the units.
    const std::unique_ptr<kdop_bounds_t[]> volumes(new (std::nothrow) kdop_bounds_t[std::max(items.count(), 1u)]);
    box_tree_builder_t builders[tree_count];
    for (box_tree_builder_t& builder : builders) {
        // Together the two limits mean that a lone item is a leaf, and several share one only in a
        // small box: two items within 0.8 on every axis stay together, while two in a box 5.0 long
        // are split.
        builder.minimum_size = 1.0f;
        builder.minimum_count = 1;
        // The leaf size hook stays null: both writers fill just the record, the count and the ids,
        // which is the default size. Three items take the record plus 4 + 12 bytes.
        builder.leaf_writer = volumes ? write_gathered_leaf : write_item_leaf;
        builder.user_data = volumes ? static_cast<void*>(volumes.get()) : static_cast<void*>(this);
    }
    // Each tree's entries counted first, so that none is copied as its list grows.
    uint32_t counts[tree_count] = {};
    for (uint32_t i = 0; i < items.count(); ++i) {
        const kdop_item_u* item = items.at(i);
        if (!item)
            continue;
        const uint32_t tree = item->get_tree_index();
        // The only range check on the tree index; the second pass uses it unchecked, so both
        // passes must skip the same items.
        if (tree >= tree_count)
            ZL_FATAL("Index outside array boundaries.");
        ++counts[tree];
    }
    for (uint32_t t = 0; t < tree_count; ++t)
        builders[t].reserve(counts[t]);
    for (uint32_t i = 0; i < items.count(); ++i) {
        const kdop_item_u* item = items.at(i);
        if (!item)
            continue;
        const uint32_t tree = item->get_tree_index();
        const kdop_bounds_t& b = item->bounds;
        // An empty slot keeps its default volume, which no leaf reads because no entry carries
        // that id.
        if (volumes)
            volumes[i] = b;
        box_tree_entry_t entry;
        entry.id = i;
        entry.centre = kdop_bounds_t::centre(b);
        // The first three of the volume's five axes are x, y and z, which makes them the entry's
        // plain box.
        entry.minimum = {b.minima[0], b.minima[1], b.minima[2]};
        entry.maximum = {b.maxima[0], b.maxima[1], b.maxima[2]};
        builders[tree].add(entry);
    }
    // All old trees go before the first build, so old and new buffers do not take up memory side
    // by side.
    free_trees();
    // A failed build leaves its tree empty, so a walk finds none of its items until a later
    // rebuild succeeds; the other trees are still built.
    for (uint32_t t = 0; t < tree_count; ++t)
        if (!builders[t].build(trees_[t]))
            log_error("[map] Not enough memory for spatial tree %u of %u items.", t, items.count());
}

// A rate of magnitude 1 or less counts as flat. Base 10 and rate 4 give 12 at t = 0.5, while rate
// 1 gives 10 at any t. The parameter is not clamped, so values outside 0 to 1 extrapolate.
float curve_value_at(const core_traffic_u::curve_t& curve, float t)
{
    return std::fabs(curve.rate) > 1.0f ? curve.base + t * curve.rate : curve.base;
}

// The same rule on the percent fields, answered as a fraction: base 50 and rate 20 at t = 0.5 give
// 60, so 0.6.
float curve_percent_at(const core_traffic_u::curve_t& curve, float t)
{
    const float value = std::fabs(curve.percent_rate) > 1.0f ? curve.percent_base + t * curve.percent_rate
                                                             : curve.percent_base;
    return value * 0.01f;
}

}  // namespace zarel
