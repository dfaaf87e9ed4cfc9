/*
 * Turns the spawn points of a prefab's descriptor into nodes on the map and makes a gas station
 * item at each point of that type. create_spawn_items carries each point through the prefab's
 * placement, writes the result to a node and hands supported points to make_gas_station.
 * update_spawn_items repeats the placing for the items already made, so they follow a moved
 * prefab. Both rely on spawned_items and spawned_points running in parallel: entry k of one
 * belongs to entry k of the other.
 */
#include "game/management/prefab_item.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(prefab_item_u, "prefab_item")

namespace {

// The message of a spawn point type the game does not make, null for a gas
// station.
const char* unsupported_spawn_line(uint32_t type)
{
    // The result doubles as the test in create_spawn_items: null lets it make the item, a text
    // makes it log that text and skip the point.
    switch (type) {
    case prefab_item_u::spawn_gas_station:
        return nullptr;
    case prefab_item_u::spawn_trailer_position:
        return "Unsupported 'trailer position' spawn type!";
    case prefab_item_u::spawn_unload:
        return "Unsupported 'unload' spawn type!";
    case prefab_item_u::spawn_service:
        return "Unsupported 'service' spawn type!";
    case prefab_item_u::spawn_truck_dealer:
        return "Unsupported 'truck dealer' spawn type!";
    case prefab_item_u::spawn_parking:
        return "Unsupported 'parking' spawn type!";
    case prefab_item_u::spawn_company:
        return "Unsupported 'company' spawn type!";
    default:
        return "Unsupported spawn type!";
    }
}

// 1/256 m, truncated toward zero.
void place_node(node_item_u& node, const vec3_t& position, const vec3_t& direction)
{
    node.position[0] = metres_to_fixed(position.x);
    node.position[1] = metres_to_fixed(position.y);
    node.position[2] = metres_to_fixed(position.z);
    node.direction = direction;
}

}  // namespace

void prefab_item_u::destroy_attributes()
{
    spawned_points.clear();
    destroy_unit_table(&descriptor, this);
    core_prefab_item_u::destroy_attributes();
}

unit_base_t* prefab_item_u::clone() const { return clone_with_properties(this); }

void prefab_item_u::place_spawn_point(const prefab_file::spawn_point_t& point, vec3_t& position,
                                      vec3_t& direction) const
{
    // The point is stored relative to the prefab, so it is turned first and shifted afterwards.
    // With an unturned prefab at (100, 0, 50), a point at (2, 0, 3) lands at (102, 0, 53).
    const quat_t rotation = placement.orientation;
    position = placement.position +
               quat_rotate_vector(rotation, vec3_t{point.position[0], point.position[1], point.position[2]});
    const quat_t orientation{point.orientation[0], point.orientation[1], point.orientation[2], point.orientation[3]};
    // Forward is -z: with neither the prefab nor the point turned, the direction is (0, 0, -1).
    direction = quat_rotate_vector(quat_product(rotation, orientation), vec3_t{0.0f, 0.0f, -1.0f});
}

void prefab_item_u::create_spawn_items()
{
    if (item_flags & PREFAB_no_activation)
        return;
    // Cleared before the controller and the descriptor are checked, so a prefab that lacks either
    // ends with both lists empty.
    spawned_items.clear();
    spawned_points.clear();
    core_ctrl_u* owner = controller();
    const uint8_t* data = descriptor_data();
    if (!owner || !data)
        return;
    const uint32_t count = prefab_file::spawn_count(data);
    for (uint32_t i = 0; i < count; ++i) {
        const prefab_file::spawn_point_t point = prefab_file::spawn_point(data, i);
        vec3_t position;
        vec3_t direction;
        place_spawn_point(point, position, direction);
        node_item_u* node = owner->find_or_create_node(position);
        if (!node)
            continue;
        // The node is placed before the type is checked, so a point of an unsupported type still
        // gets its node and lacks only the item.
        place_node(*node, position, direction);
        if (const char* line = unsupported_spawn_line(point.type)) {
            log_error("%s", line);
            continue;
        }
        make_gas_station(i, node);
    }
}

bool prefab_item_u::make_gas_station(uint32_t index, node_item_u* node)
{
    core_ctrl_u* owner = controller();
    owner_ptr_ret_t<kdop_item_u> made = owner->new_item(KIT_services);
    kdop_item_u* station = made.get() ? owner->append_item(made) : nullptr;
    if (!station)
        return false;
    // Kind 0, a gas station, made by a prefab.
    station->item_flags = (station->item_flags & ~0xFFu) | spawned_item_flag;
    // A gas station stands on one node, so the second is null.
    station->attach_nodes(node, nullptr);
    station->update_bounds(true);
    spawned_items.emplace_back();
    spawned_items.back().assign(station);
    // Recorded only once the station is on the map, which keeps the lists in step. Point types 1,
    // 3, 3 give spawned_points {1, 2}.
    spawned_points.push_back(index);
    return true;
}

void prefab_item_u::update_spawn_items()
{
    if (item_flags & PREFAB_no_activation)
        return;
    const uint8_t* data = descriptor_data();
    // Without a descriptor the count is 0, so the range test below skips each entry before data is
    // read.
    const uint32_t count = data ? prefab_file::spawn_count(data) : 0;
    for (size_t k = 0; k < spawned_items.size() && k < spawned_points.size(); ++k) {
        kdop_item_u* item = spawned_items[k].get();
        // The map may have dropped the item since it was made; a dead one is passed over.
        node_item_u* node = item && item->is_live() ? item->get_node(0) : nullptr;
        if (!node || spawned_points[k] >= count)
            continue;
        vec3_t position;
        vec3_t direction;
        place_spawn_point(prefab_file::spawn_point(data, spawned_points[k]), position, direction);
        place_node(*node, position, direction);
        item->update_bounds(true);
    }
}

}  // namespace zarel
