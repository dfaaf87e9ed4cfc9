/*
 * Draws a north-up map seen from straight above, with an arrow for the followed position.
 * update_position moves the centre and, once it has strayed far enough, has rebuild search the
 * controller's trees and fill the segments and icon lists. The next draw projects those icons
 * once, lays them out as screen mark-up and empties the lists; later draws slide the finished
 * mark-up by the distance the world's origin has moved on the screen. Zoom changes touch sizes and
 * distances only, so a rebuild must follow before the collected content matches them.
 */
#include "game/screens/widgets/ui_map.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/game_process.h"
#include "game/management/game_ctrl.h"
#include "game/management/parking_item.h"
#include "game/management/scene_packets.h"
#include "game/management/services_item.h"
#include "game/world/job_data.h"
#include "gamesup/management/box_tree_builder.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/place_defs.h"
#include "render/canvas.h"
#include "render/p2ct_vertex.h"
#include "render/parameter_packet.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ui/window_manager.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_map_u, "ui_map")

// Our cameras look along their -z: a quarter turn about -x turns that
// straight down with north (-z) at the top of the screen and east on the
// right, as the top camera does; a turn about +x would look up at the sky.
const quat_t map_camera_rotation = quat_from_axis_angle(vec3_t{-1.0f, 0.0f, 0.0f}, 1.5707964f);

namespace {

// The camera hangs extent metres above the ground at height 0, and the far plane is extent + 200.
// At an extent of 1000 the ground is 1000 away, 200 short of the far plane, and anything higher
// than 800 is cut off by the near plane.
constexpr float map_near_plane = 200.0f;
constexpr float map_far_margin = 200.0f;
constexpr float map_fov_degrees = 70.0f;
// Labels may reach this far past the view's right and bottom edges.
constexpr float map_label_overhang = 20.0f;
constexpr float map_road_number_half_size = 12.0f;
// Two triangles over the corner order that update_position writes: front left, front right, back
// left, back right. Changing either order, or that of the texture coordinates in the constructor,
// twists the arrow.
constexpr uint16_t map_marker_indices[6] = {0, 1, 2, 2, 1, 3};

// Hands out the arrow's corners in place, through the owner pointer stored in the reference. New
// positions from update_position therefore need no new prototype, but the prototype must not
// outlive its view.
buffer_range_t map_marker_vertex_range(const buffer_ref_t& reference)
{
    const auto* map = static_cast<const ui_map_u*>(reference.owner);
    if (!map)
        return {};
    return {map->marker_vertices, 4};
}
buffer_range_t map_marker_index_range(const buffer_ref_t&) { return {map_marker_indices, 6}; }

const stream_descriptor_t map_marker_vertex_stream = {&sysmem_vertex_layout, map_marker_vertex_range};
const stream_descriptor_t map_marker_index_stream = {&index16_layout, map_marker_index_range};

// Node positions are fixed point with 256 steps to the metre, so 2560 becomes 10.0. The height is
// dropped: everything placed through this lies on the plane y = 0.
vec3_t map_node_metres(const node_item_u* node)
{
    return {float(node->position[0]) * (1.0f / 256.0f), 0.0f, float(node->position[2]) * (1.0f / 256.0f)};
}

// The whole depth range and no scissor: left and bottom the greatest
// integer, right and top the smallest.
r_view_t map_view_record(const rect_t& pixels)
{
    r_view_t record = make_view(pixels);
    record.min_depth = 0.0f;
    record.max_depth = 1.0f;
    record.mirrored = 0;
    record.scissor = 0;
    record.scissor_rect = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    return record;
}

// Null as long as there are no global packets or they hold no map set. The constructor stores
// whatever it gets, and draw asks again while the arrow's prototype still has none.
const array_t<link_ptr_t<parameter_packet_u>>* map_packet_set()
{
    global_packets_t* globals = global_packets();
    return globals && globals->map_packets ? globals->map_packets.get() : nullptr;
}

// An image item of the icon mark-up: the picture over the rectangle, the
// run key of an image.
void map_add_icon(zml_buffer_t& buffer, const char* material, float x, float y, float hw, float hh)
{
    // The name is the material's path. When the buffer gives no item, this one icon is left out
    // and the layout goes on. Screen y grows upward here, so the top edge is y + hh.
    zml_item_t* item = buffer.add_item(material);
    if (!item)
        return;
    item->set_rect(rect_t{x - hw, x + hw, y + hh, y - hh});
    item->set_tex(tex_rect_t{0.0f, 1.0f, 0.0f, 1.0f});
    item->set_material_index(-1);
    item->set_flags(zml_item_no_character);
}

}  // namespace

// The arrow's prototype is built once and keeps this view as the owner of both its references. All
// four corners start at the origin, so the arrow covers no area until update_position has placed
// it.
ui_map_u::ui_map_u()
{
    font_name.assign_cstr("map");
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        marker_vertices[i].position[0] = marker_vertices[i].position[1] = marker_vertices[i].position[2] = 0.0f;
        marker_vertices[i].color = 0xFFFFFFFFu;
        marker_vertices[i].tex_coord[0] = uv[i][0];
        marker_vertices[i].tex_coord[1] = uv[i][1];
    }
    marker_proto = smart_proto_t::adopt(proto_alloc());
    marker_proto->primitive_type = r_triangle_list;
    marker_proto->vertex_refs.emplace_back(&map_marker_vertex_stream, nullptr, this, nullptr, -1);
    marker_proto->index_refs.emplace_back(&map_marker_index_stream, nullptr, this, nullptr, -1);
    marker_proto->packets = map_packet_set();
    // Without the file, or when it fails to load, the arrow's prototype is kept but gets no
    // material.
    if (fs_file_exists(player_material_path)) {
        resource_tie_t<material_u> player = load_material(player_material_path);
        if (player)
            marker_proto->set_material(player.get()->get_item());
    }
}

ui_map_u::~ui_map_u() = default;

void ui_map_u::destroy_attributes()
{
    // The mark-up prototypes go first, because they refer to the ranges and to the two buffers
    // released after them. The base class comes last, once everything this class holds is gone.
    release_markup_protos();
    icon_buffer.release_buffers();
    label_buffer.release_buffers();
    release_segments();
    road_material.reset();
    marker_proto.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

// The prototype reads the arrow from the view that made it: a copy makes
// its own.
unit_base_t* ui_map_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_map_u::init_after_load()
{
    view_u::init_after_load();
    // Dropping the old material first means that a second load with the file gone does not keep
    // it. A missing file and a failed load both end in the message below.
    road_material.reset();
    if (fs_file_exists(road_material_path))
        road_material = load_material(road_material_path);
    if (!road_material)
        log_error("[ui_map] cannot load the road material \"%s\"", road_material_path);
}

// The pipeline passed in is left alone: draw changes view and projection between its flushes and
// so runs a pipeline of its own.
void ui_map_u::geometry_pass(render_pipeline_t*) { draw(current_pip_frame()); }

// --- The view.

void ui_map_u::update_position(const vec3_t& position, const quat_t& orientation)
{
    core_game_proc_t* process = core_game_process();
    update_position(position, orientation, process ? process->active_controller.get() : nullptr);
}

// The controller may be null; a rebuild then finds no items. The centre has to be set before the
// distance check, because rebuild searches around it.
void ui_map_u::update_position(const vec3_t& position, const quat_t& orientation, core_ctrl_u* controller)
{
    centre = vec3_t{position.x, 0.0f, position.z};
    const float dx = rebuild_centre.x - centre.x;
    const float dy = rebuild_centre.y - centre.y;
    const float dz = rebuild_centre.z - centre.z;
    // Both sides are squared metres. At an extent of 1000 the limit is 10 metres, squared 100: a
    // move of 6 east and 8 south gives 36 + 64 = 100 and does not rebuild yet, anything farther
    // does.
    if (dx * dx + dy * dy + dz * dz > rebuild_threshold_sq) {
        rebuild(controller);
        rebuild_centre = centre;
    }
    // The orientation passed in turns only the arrow; the camera keeps north at the top whatever
    // the heading.
    camera_rotation = map_camera_rotation;

    const vec3_t forward = quat_rotate_vector(orientation, vec3_t{0.0f, 0.0f, -1.0f});
    vec3_t d{forward.x, 0.0f, forward.z};
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // A truck pointing straight up or down has no heading: keep north.
    if (length > 0.0f && std::isfinite(length))
        d = vec3_t{d.x / length, 0.0f, d.z / length};
    else
        d = vec3_t{0.0f, 0.0f, -1.0f};
    // s points to the right of the heading d: north (0, 0, -1) gives (1, 0, 0), which is east. The
    // arrow reaches marker_size ahead and behind and 0.8 of that to each side, so a size of 10
    // makes it 20 long and 16 wide.
    const vec3_t s{-d.z, 0.0f, d.x};
    const float m = marker_size;
    const vec3_t c = position;
    const vec3_t corners[4] = {c - s * (0.8f * m) + d * m, c + s * (0.8f * m) + d * m, c - d * m - s * (0.8f * m),
                               c - d * m + s * (0.8f * m)};
    for (int i = 0; i < 4; ++i) {
        marker_vertices[i].position[0] = corners[i].x;
        // A fixed metre above the ground plane, whatever the height of the position passed in.
        marker_vertices[i].position[1] = 1.0f;
        marker_vertices[i].position[2] = corners[i].z;
    }
}

// Everything here scales with the extent. An extent of 2600 gives a rebuild distance and a road
// half width of 26 metres and a marker size of 100, doubled to 200 at the two lowest levels.
// Nothing is collected here, while the next draw already uses the new extent for its camera: call
// invalidate or rebuild afterwards.
void ui_map_u::set_zoom_level(uint32_t level)
{
    if (level >= zoom_level_count) {
        log_error("[ui_map] zoom level %u is above %u: %u is used", level, zoom_level_count - 1,
                  zoom_level_count - 1);
        level = zoom_level_count - 1;
    }
    zoom_level = level;
    extent = zoom_extents[level];
    const float t = extent * 0.01f;
    rebuild_threshold_sq = t * t;
    road_half_width = t;
    marker_size = extent / 26.0f;
    if (level == 0) {
        icon_half_width = icon_half_height = 16.0f;
        marker_size *= 2.0f;
    } else if (level == 1) {
        icon_half_width = icon_half_height = 5.0f;
        marker_size *= 2.0f;
    }
}

// Puts the last rebuild so far away that the next update_position is over the threshold at any
// zoom level. The work waits for that call, which brings the new centre with it.
void ui_map_u::invalidate() { rebuild_centre = vec3_t{far_away, far_away, far_away}; }

void ui_map_u::rebuild()
{
    core_game_proc_t* process = core_game_process();
    rebuild(process ? process->active_controller.get() : nullptr);
}

// Throws away the previous collection and gathers everything in a cube reaching extent to every
// side of the centre: at x = 5000 with an extent of 1000, from 4000 to 6000. With no controller
// only the end point can still be added.
void ui_map_u::rebuild(core_ctrl_u* controller)
{
    const vec3_t reach{extent, extent, extent};
    const kdop_bounds_t query = kdop_bounds_t::of_box(centre - reach, centre + reach);
    release_segments();
    icons.clear();
    gas_icons.clear();
    prefab_error_logged = false;
    ++collection_count;
    if (controller) {
        // An empty tree has no root and is passed over.
        for (uint32_t tree : {0u, 1u})
            if (const kdop_bounds_t* root = controller->tree(tree).root())
                collect_items(*controller, root, query);
    }
    add_end_point(controller);
    // Set even when nothing was found; otherwise draw would keep sliding the icons of the previous
    // collection.
    icons_dirty = true;
}

// Walks the tree depth first with its own stack instead of recursion. A node outside the query is
// dropped with all that lies below it, and leaves only list item numbers. The items themselves are
// handled after the walk, so a walk cut short by lack of memory still delivers what it had listed.
void ui_map_u::collect_items(core_ctrl_u& controller, const kdop_bounds_t* node, const kdop_bounds_t& query)
{
    walk_stack.clear();
    walk_items.clear();
    while (node) {
        if (kdop_bounds_t::overlap(query, *node)) {
            if (!box_tree_is_leaf(*node)) {
                // The second child waits; the first is taken at once.
                if (!walk_stack.set_count(walk_stack.count() + 1)) {
                    log_error("[ui_map] the tree walk cannot grow its stack: the map is left incomplete");
                    walk_stack.clear();
                    break;
                }
                walk_stack[walk_stack.count() - 1] = box_tree_second_child(*node);
                node = box_tree_first_child(*node);
                continue;
            }
            const uint32_t count = box_tree_leaf_count(*node);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t index = box_tree_leaf_id(*node, i);
                // The only range check on these numbers: collect_walked_items uses them to index
                // the slot array directly, so a bad one must not get into the list.
                if (index >= controller.items.count()) {
                    log_error("[ui_map] a tree leaf names item %u of %u", index, controller.items.count());
                    continue;
                }
                if (!walk_items.set_count_for_overwrite(walk_items.count() + 1)) {
                    log_error("[ui_map] the tree walk cannot list another item: the map is left incomplete");
                    walk_stack.clear();
                    // The break below leaves only the loop over the leaf; the null node is what
                    // then ends the walk itself.
                    node = nullptr;
                    break;
                }
                walk_items[walk_items.count() - 1] = index;
            }
            if (!node)
                break;
        }
        if (walk_stack.empty())
            break;
        // Reached after a leaf or a node outside the query: go on with the second child that was
        // put aside last. For a root with leaves A and B, B is put aside, A is listed, then B is
        // taken from here.
        node = walk_stack[walk_stack.count() - 1];
        walk_stack.set_count(walk_stack.count() - 1);
    }
    collect_walked_items(controller);
}

// The items a walk meets lie scattered over the heap, each behind its slot
// in the item array: taken one at a time, every one waits for two misses in
// a row. The slot some items ahead and the item a few ahead are asked for
// early, so that their loads overlap the work on the current one; the items
// are still handed over in the walk's order.
void ui_map_u::collect_walked_items(core_ctrl_u& controller)
{
    // The slot distance must be the larger one, because the item's address is read out of the
    // slot. Slot 16 is asked for at step 0, read at step 8 to ask for its item, and the item is
    // used at step 16.
    constexpr uint32_t slot_distance = 16;
    constexpr uint32_t item_distance = 8;
    const uint32_t count = walk_items.count();
    const uint32_t* ids = walk_items.data();
    const owner_ptr_t<unit_base_t>* slots = controller.items.data();
    for (uint32_t i = 0; i < count; ++i) {
        if (i + slot_distance < count)
            __builtin_prefetch(slots + ids[i + slot_distance]);
        if (i + item_distance < count) {
            if (const unit_base_t* ahead = slots[ids[i + item_distance]].get()) {
                // Asks for the first 192 bytes in steps of 64. A prefetch does not fault, so an
                // item shorter than that does no harm.
                const char* bytes = reinterpret_cast<const char*>(ahead);
                __builtin_prefetch(bytes);
                __builtin_prefetch(bytes + 64);
                __builtin_prefetch(bytes + 128);
            }
        }
        if (kdop_item_u* item = controller.items.at(ids[i]))
            collect_item(controller, item);
    }
    walk_items.clear();
}

// Sorts one item into segments or icons by its type. Its first node gives the place for icons, so
// an item with no nodes, or whose first node is not live, is left off the map.
void ui_map_u::collect_item(core_ctrl_u&, kdop_item_u* item)
{
    node_item_u* first = item->get_node_count() > 0 ? item->get_node(0) : nullptr;
    if (!first || !first->is_live())
        return;
    const vec3_t at = map_node_metres(first);
    switch (item->get_type()) {
    case KIT_road:
        if (!(item->item_flags & (road_terrain_flag | road_hidden_flag)))
            add_road(static_cast<core_road_item_u*>(item));
        break;
    case KIT_prefab:
        if (!(item->item_flags & prefab_hidden_flag))
            add_prefab(static_cast<core_prefab_item_u*>(item));
        break;
    case KIT_services:
        // The low byte of the flags holds the kind of service; only gas stations are shown.
        if ((item->item_flags & 0xFF) == services_item_u::gas_station)
            merge_gas_station(at);
        break;
    // The class check walks the unit's descriptors: a dynamic_cast per item
    // cost more than the rest of a wide collection's work on the item.
    case KIT_city: {
        const auto* city =
            unit_class_is_kind_of(item, &city_item_u::descriptor) ? static_cast<const city_item_u*>(item) : nullptr;
        const city_data_u* definition = city ? city->city.get() : nullptr;
        // The flag bit is taken out of the token here. layout_icons later turns the token into the
        // text after "city." to find the same definition by name.
        if (!(item->item_flags & city_hidden_flag) && definition && definition->is_live())
            append_icon(icons, at, ICO_city, token_t{definition->get_name_token().value & ~token_t::flag_bit});
        break;
    }
    case KIT_parking:
        append_icon(icons, at, ICO_parking, token_t{});
        break;
    case KIT_map_overlay:
        if (unit_class_is_kind_of(item, &map_overlay_item_u::descriptor))
            append_icon(icons, vec3_t{at.x, 1.0f, at.z}, ICO_road_number,
                        static_cast<const map_overlay_item_u*>(item)->label);
        break;
    default:
        break;
    }
}

// Adds the job's goal, only in drive mode and with an active job. While the truck's trailer is not
// attached, the icon marks the trailer instead of the destination. A null controller passes
// through the dynamic_cast as null and leaves the destination.
void ui_map_u::add_end_point(core_ctrl_u* controller)
{
    core_game_proc_t* core = core_game_process();
    game_proc_t* game = game_process();
    if (!core || !game || core->game_mode != GAME_MODE_drive || !game->job_manager ||
        !game->job_manager->active_job.get())
        return;
    int32_t fixed[3] = {0, 0, 0};
    game->job_manager->get_destination_position(fixed);
    vec3_t at{float(fixed[0]) * (1.0f / 256.0f), 0.0f, float(fixed[2]) * (1.0f / 256.0f)};
    auto* drive = dynamic_cast<game_ctrl_u*>(controller);
    game_actor_u* actor = drive && drive->actor && drive->actor->is_live() ? drive->actor.get() : nullptr;
    game_trailer_actor_u* trailer = actor ? actor->trailer.get() : nullptr;
    if (trailer && trailer->is_live() && !trailer->is_attached()) {
        const placement_t placement = trailer->get_placement();
        at = vec3_t{placement.position.x, 0.0f, placement.position.z};
    }
    append_icon(icons, at, ICO_end_point, token_t{});
}

// When the list cannot grow, only this icon is lost; those already listed stay.
void ui_map_u::append_icon(array_dyn_t<ico_item_t>& list, const vec3_t& position, int32_t kind, token_t token)
{
    if (!list.set_count(list.count() + 1)) {
        log_error("[ui_map] no room for another map icon");
        return;
    }
    ico_item_t* record = &list[list.count() - 1];
    record->position = position;
    record->kind = kind;
    record->token = token;
}

// Joins a station to the first shown one that is near enough, not to the nearest, and moves that
// icon halfway. The result depends on order: stations at x = 0, 10 and 30, all near enough, give 5
// and then 17.5.
void ui_map_u::merge_gas_station(const vec3_t& position)
{
    for (ico_item_t& shown : gas_icons) {
        if (shown.kind != ICO_gas_station)
            continue;
        const float dx = shown.position.x - position.x;
        const float dy = shown.position.y - position.y;
        const float dz = shown.position.z - position.z;
        if (dx * dx + dy * dy + dz * dz < gas_merge_distance_sq) {
            shown.position.x = 0.5f * shown.position.x + 0.5f * position.x;
            shown.position.z = 0.5f * shown.position.z + 0.5f * position.z;
            return;
        }
    }
    append_icon(gas_icons, vec3_t{position.x, 0.0f, position.z}, ICO_gas_station, token_t{});
}

// --- The drawing.

bool ui_map_u::project_to_view(const vec3_t* point, const mat4_t& matrix, const rect_t& area, float out[3])
{
    float nx = 0.0f;
    float ny = 0.0f;
    if (!point) {
        // No point means the world's origin: multiplying (0, 0, 0, 1) leaves just the matrix's
        // last column. A w of 0 is left undivided.
        const float w = matrix.at(3, 3);
        nx = matrix.at(0, 3);
        ny = matrix.at(1, 3);
        if (w != 0.0f && w != 1.0f) {
            nx /= w;
            ny /= w;
        }
    } else {
        const float x = matrix.at(0, 0) * point->x + matrix.at(0, 1) * point->y + matrix.at(0, 2) * point->z +
                        matrix.at(0, 3);
        const float y = matrix.at(1, 0) * point->x + matrix.at(1, 1) * point->y + matrix.at(1, 2) * point->z +
                        matrix.at(1, 3);
        const float w = matrix.at(3, 0) * point->x + matrix.at(3, 1) * point->y + matrix.at(3, 2) * point->z +
                        matrix.at(3, 3);
        // A point in the camera's plane has no place on the screen.
        if (w == 0.0f || !std::isfinite(w))
            return false;
        nx = x / w;
        ny = y / w;
    }
    if (!std::isfinite(nx) || !std::isfinite(ny))
        return false;
    const float width = std::fabs(area.left - area.right);
    const float height = std::fabs(area.bottom - area.top);
    out[0] = area.left + (nx + 1.0f) * 0.5f * width;
    out[1] = area.bottom + (ny + 1.0f) * 0.5f * height;
    out[2] = height - (ny + 1.0f) * 0.5f * height;
    return true;
}

// Offsets are listed by zoom level; one that is missing or not finite counts as 0. The list of
// reported cities keeps the message to one per city rather than one per layout, and both axes
// share it.
float ui_map_u::city_offset(token_t city, const array_t<float>& offsets, const char* which)
{
    if (zoom_level < offsets.count()) {
        const float value = offsets[zoom_level];
        if (std::isfinite(value))
            return value;
    }
    for (const token_t& logged : short_offset_cities)
        if (logged == city)
            return 0.0f;
    char name[token_t::text_capacity];
    token_t::to_string(city, name);
    log_error("[ui_map] city \"%s\" has no usable %s for zoom level %u: its label is not moved", name, which,
              zoom_level);
    if (short_offset_cities.set_count(short_offset_cities.count() + 1))
        short_offset_cities[short_offset_cities.count() - 1] = city;
    return 0.0f;
}

// Turns the collected icons into compiled mark-up in screen coordinates. It must be given the
// matrix of the frame being drawn, because later frames only shift the result.
void ui_map_u::layout_icons(const mat4_t& view_projection)
{
    zml_buffer_t icon_scratch(icon_scratch_size);
    zml_buffer_t label_scratch(label_scratch_size);
    const rect_t area = absolute_rect().to_rect();
    const ui::ui_globals_t& globals = ui::ui_globals();
    canvas_set_area(false, area, globals.viewport_width, globals.viewport_height);
    // The bottom edge moves by subtraction because y grows upward: a bottom of 50 becomes 30.
    const rect_t label_area{area.left, area.right + map_label_overhang, area.top, area.bottom - map_label_overhang};

    char material[zml_item_name_size];
    for (const ico_item_t& icon : icons) {
        float at[3];
        if (!project_to_view(&icon.position, view_projection, area, at))
            continue;
        switch (icon.kind) {
        case ICO_road_number: {
            char text[token_t::text_capacity];
            if (icon.token.value == 0 || !token_t::to_string(icon.token, text))
                break;
            std::snprintf(material, sizeof material, road_number_material_format, text);
            map_add_icon(icon_scratch, material, at[0], at[1], map_road_number_half_size, map_road_number_half_size);
            break;
        }
        case ICO_end_point:
            map_add_icon(icon_scratch, end_point_material_path, at[0], at[1], 2.0f * icon_half_width,
                         2.0f * icon_half_height);
            break;
        case ICO_parking:
            map_add_icon(icon_scratch, parking_material_path, at[0], at[1], icon_half_width, icon_half_height);
            break;
        case ICO_city: {
            char text[token_t::text_capacity];
            if (icon.token.value == 0 || !token_t::to_string(icon.token, text))
                break;
            string_dyn_t unit_name;
            unit_name.format("city.%s", text);
            auto* city = dynamic_cast<city_data_u*>(find_unit_by_name(unit_name.c_str()));
            if (!city || !city->is_live())
                break;
            // The mark-up's shifts count from the left and top edges, hence the subtraction of
            // area.left here and the use of at[2] below. A city at x = 250 in a view starting at
            // 100, with an offset of 5, gets 155.
            const float hshift = at[0] - area.left + city_offset(icon.token, city->map_x_offsets, "map_x_offsets");
            const float vshift = at[2] + city_offset(icon.token, city->map_y_offsets, "map_y_offsets");
            string_dyn_t markup;
            markup.format("<nowrap><offset hshift=%g vshift=%g><font face=/font/@@encoding@@/%s.font>%s</font>"
                          "</nowrap><ret>",
                          double(hshift), double(vshift), font_name.c_str(), city->city_name.c_str());
            zml_buffer_t* shared = zml_layout_buffer();
            if (!shared)
                break;
            canvas_set_area(false, label_area, globals.viewport_width, globals.viewport_height);
            // The layout buffer is shared, so it is emptied before use to keep foreign items out
            // of this label, and again after the copy to leave nothing behind.
            shared->clear();
            zml_layout(*shared, markup.c_str());
            label_scratch.append(*shared);
            shared->clear();
            break;
        }
        default:
            break;
        }
    }
    for (const ico_item_t& icon : gas_icons) {
        float at[3];
        if (!project_to_view(&icon.position, view_projection, area, at))
            continue;
        zml_item_t* item = icon_scratch.alloc_item(zml_item_name_size);
        if (!item)
            continue;
        std::strncpy(item->name(), gas_material_path, zml_item_name_size);
        // strncpy writes no terminator when the path fills the whole name.
        item->name()[zml_item_name_size - 1] = 0;
        item->set_rect(rect_t{at[0] - icon_half_width, at[0] + icon_half_width, at[1] + icon_half_height,
                              at[1] - icon_half_height});
        item->set_tex(tex_rect_t{0.0f, 1.0f, 0.0f, 1.0f});
        item->set_material_index(-1);
        item->set_flags(zml_item_no_character);
    }
    // From here on the compiled buffers are the only record of the icons. Setting icons_dirty
    // without a new rebuild would lay out empty lists and wipe the icons off the map.
    icons.clear();
    gas_icons.clear();

    // The kept prototypes read the blocks about to be rewritten.
    release_markup_protos();
    icon_buffer.release_buffers();
    icon_buffer.add(&icon_scratch, 0.0f, 0.0f);
    icon_buffer.compile(area);
    label_buffer.release_buffers();
    label_buffer.add(&label_scratch, 0.0f, 0.0f);
    label_buffer.compile(area);
    make_markup_protos();
}

void ui_map_u::release_markup_protos()
{
    markup_protos.clear();
    markup_ranges.clear();
    markup_protos_made = false;
}

// Joins neighbouring batches into runs, so that draw submits fewer prototypes. Batches of 4, 8 and
// 4 vertices with one material, lying end to end, become a single run of 16; a change of material
// or a gap in the vertices starts a new run.
void ui_map_u::make_markup_protos()
{
    release_markup_protos();
    // One run per batch is the worst case, so this much room is enough for any outcome.
    const uint32_t most = icon_buffer.block_batch_count() + label_buffer.block_batch_count();
    // The references point into markup_ranges: it must not move once they do.
    if (!markup_ranges.reserve(most) || !markup_protos.reserve(most)) {
        log_error("[ui_map] no room for the map's icon prototypes: the icons are drawn batch by batch");
        release_markup_protos();
        return;
    }
    for (zml_bin_buffer* buffer : {&icon_buffer, &label_buffer}) {
        r_proto_t* run = nullptr;
        zml_bin_buffer::range_t* range = nullptr;
        const p2ct_vertex_t* run_end = nullptr;
        for (uint32_t n = 0; n < buffer->block_batch_count(); ++n) {
            const zml_bin_buffer::batch_t* batch = buffer->batch(n);
            // Batches without a prototype have no material, and no vertices
            // either unless their prototype could not be kept.
            if (!batch->proto || !batch->vertex_count)
                continue;
            if (run && run->material == batch->proto->material && batch->vertices == run_end) {
                // The range and the reference each hold the vertex count, and both must grow
                // together.
                range->vertex_count += batch->vertex_count;
                run->vertex_refs.front().count = int32_t(range->vertex_count);
                run_end += batch->vertex_count;
                continue;
            }
            markup_ranges.set_count(markup_ranges.count() + 1);
            range = &markup_ranges[markup_ranges.count() - 1];
            *range = zml_bin_buffer::range_t{n, 0, batch->vertex_count};
            run = proto_alloc();
            run->set_material(batch->proto->material);
            run->primitive_type = batch->proto->primitive_type;
            run->packets = batch->proto->packets;
            run->vertex_refs.push_back(buffer_ref_t(&zml_bin_buffer::compiled_stream, r_null_buffer(), buffer, range,
                                                    int32_t(batch->vertex_count)));
            markup_protos.append_move(markup_protos.count() - 1, smart_proto_t::adopt(run));
            run_end = batch->vertices + batch->vertex_count;
        }
    }
    // Set only once every run exists; until then draw falls back to the buffers' own batches.
    markup_protos_made = true;
}

// Draws in three passes: roads and prefabs in the map's perspective, icons and labels in the
// window's projection, then the arrow in the map's perspective again. Each pass is flushed before
// the view changes, so that it is drawn with its own matrices.
void ui_map_u::draw(const pip_frame_t& frame)
{
    if (!is_visible() || !frame.device)
        return;
    const rect_t area = absolute_rect().to_rect();
    rect_t pixels = to_pixel_rect(coords(), frame.ui_width, frame.ui_height).to_rect();
    pixels.offset(0.0f, frame.viewport_bottom);
    const float width = pixels.right - pixels.left;
    const float height = pixels.top - pixels.bottom;
    // A flat or inverted rectangle has no aspect to draw with.
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width / height))
        return;
    const float aspect = width / height;
    r_context_t& device = *frame.device;
    // Kept for the icon pass and to put the device back at the end.
    const mat4_t window_matrix = device.get_projection();
    r_view_t ui_view = make_view(frame.ui_viewport);
    ui_view.min_depth = 0.0f;
    ui_view.max_depth = 1.0f;

    const mat4_t projection =
        make_perspective_projection_fov(map_near_plane, extent + map_far_margin, map_fov_degrees, aspect);
    device.set_view(map_view_record(pixels));
    device.set_projection(projection);

    placement_t camera;
    camera.position = vec3_t{centre.x, centre.y + extent, centre.z};
    camera.orientation = camera_rotation;
    global_packets_t* globals = global_packets();
    if (globals && globals->map_camera) {
        const int32_t cells[3] = {0, 0, 0};
        pp_camera_u::set_from_placement(globals->map_camera.get(), camera, cells);
    }
    if (!marker_proto->packets)
        marker_proto->packets = map_packet_set();

    scene_pipeline_t pipeline;
    for (const ui_map_segment_t& segment : segments)
        if (segment.proto.get())
            pipeline.add(segment.proto.get());
    pipeline.flush();

    // Built from the same projection and camera as the roads, which is what makes the icons land
    // on them.
    const mat4_t view_projection = mat4_product(projection, placement_to_inverse_matrix(camera));
    // The result of project_to_view is not checked; after a failure the origin stays at the zeros
    // set here.
    float origin[3] = {0.0f, 0.0f, 0.0f};
    project_to_view(nullptr, view_projection, area, origin);

    device.set_view(ui_view);
    device.set_projection(window_matrix);

    if (icons_dirty) {
        layout_icons(view_projection);
        last_origin_screen[0] = origin[0];
        last_origin_screen[1] = origin[1];
        icons_dirty = false;
    } else {
        // Ground points all lie at the same depth below the camera, so they move across the screen
        // together. If the origin goes from (400, 300) to (397, 300), every icon moves by -3. A
        // shift cannot follow a change of scale, which takes a new layout.
        const float dx = origin[0] - last_origin_screen[0];
        const float dy = origin[1] - last_origin_screen[1];
        last_origin_screen[0] = origin[0];
        last_origin_screen[1] = origin[1];
        if (dx != 0.0f || dy != 0.0f) {
            icon_buffer.translate(dx, dy);
            label_buffer.translate(dx, dy);
        }
    }
    if (markup_protos_made) {
        for (const smart_proto_t& run : markup_protos)
            pipeline.add(run.get());
    } else {
        icon_buffer.draw(&pipeline);
        label_buffer.draw(&pipeline);
    }
    pipeline.flush();

    // The arrow's corners are in world metres, so the map's view and projection are needed again.
    // Coming last, it is drawn after the icons.
    device.set_view(map_view_record(pixels));
    device.set_projection(projection);
    pipeline.add(marker_proto.get());
    pipeline.flush();

    // Whatever is drawn next finds the window's projection and the full UI viewport again.
    device.set_view(ui_view);
    device.set_projection(window_matrix);
    pipeline.reset();
}

}  // namespace zarel
