// Reads arbitrary bytes as a map file into a fresh game controller, through a
// read-only memory file. A map that loads is written again and the copy must
// load into another fresh controller, since a file we write is one we read
// back. Odd-sized inputs are read as an import moved by an offset into a
// controller that holds a map already: an import that fails must leave that
// map as it was, so it saves to the same bytes as before. A map that loads
// is asked for routes between a few of its nodes: each answer is a length
// (at most the "cannot be driven" value) or -1, never NaN. The work one input
// may cause is bounded by its size: the reader refuses counts its bytes
// cannot hold, and the cut planes' partitions share a budget of the file's
// size. A map that loads is also handed to a traffic as the game
// controller's hooks hand it (every road and prefab item), with one vehicle
// linked on each lane of each road group up to the table's size, driven a
// few frames and taken off again: the chains stay sound whatever the roads'
// ids, links and lane counts. Item kinds join the seeds as their classes
// arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "map_fuzz_setup.h"
#include "game/actors/game_traffic.h"
#include "game/management/base_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;

// The map an import goes into: a cut plane over three nodes.
void hold_a_map(core_ctrl_u& controller)
{
    owner_ptr_ret_t<cut_plane_item_u> made = create_default_unit<cut_plane_item_u>();
    cut_plane_item_u* plane = controller.append_item(made);
    if (!plane)
        std::abort();
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t position[3] = {i * 2560, 0, i * i * 2560};
        node_item_u* node = controller.append_node(position);
        const uint32_t n = plane->nodes.count();
        if (!node || !plane->nodes.set_count(n + 1))
            std::abort();
        plane->nodes[n].assign(node);
    }
    plane->update_bounds(true);
    controller.rebuild_kdop_trees();
}

// The search's lists are searched from end to end, so a map of many nodes
// is asked nothing: the time an input takes stays within its size.
constexpr uint32_t max_route_nodes = 2048;

void ask_routes(core_ctrl_u& controller)
{
    const uint32_t count = controller.nodes.count();
    if (count == 0 || count > max_route_nodes)
        return;
    const uint32_t asked[][2] = {{0, count - 1}, {count - 1, 0}, {count / 2, 0}, {1 % count, count / 2}};
    std::vector<node_item_u*> path;
    for (const auto& pair : asked) {
        const float length = controller.find_route(controller.nodes.at(pair[0]), controller.nodes.at(pair[1]), path);
        if (!(length == -1.0f || (length >= 0.0f && length <= 3.37e38f)))
            std::abort();
        if (length >= 0.0f && (path.empty() || path.size() > count))
            std::abort();
    }
}

// The game's controller as far as the items' traffic hooks reach it: its
// traffic.
class traffic_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(traffic_ctrl_u, base_ctrl_u)

    core_traffic_u* get_traffic() const override { return traffic; }

    core_traffic_u* traffic = nullptr;
};

ZL_UNIT_ATTRIBUTES(traffic_ctrl_u, "fuzz_traffic_ctrl")

constexpr uint32_t traffic_frames = 8;
constexpr uint32_t max_traffic_items = 4096;

void drive_traffic(traffic_ctrl_u& controller)
{
    if (controller.items.count() > max_traffic_items)
        return;
    owner_ptr_t<traffic_u> traffic(create_default_unit<traffic_u>());
    if (!traffic)
        std::abort();
    traffic->controller = &controller;
    traffic->configure(nullptr);
    controller.traffic = traffic.get();
    std::vector<core_road_item_u*> roads;
    std::vector<core_prefab_item_u*> prefabs;
    for (uint32_t i = 0; i < controller.items.count(); ++i) {
        kdop_item_u* item = controller.items.at(i);
        if (!item)
            continue;
        if (item->get_type() == KIT_road)
            if (auto* road = dynamic_cast<core_road_item_u*>(item); road && !(road->item_flags & ROAD_terrain_only)) {
                traffic->add_road_item(road);
                roads.push_back(road);
            }
        if (item->get_type() == KIT_prefab)
            if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item)) {
                traffic->add_prefab_item(prefab);
                prefabs.push_back(prefab);
            }
    }
    // One vehicle on each lane of each group, where the spawn would put it:
    // halfway along the group's first item.
    for (const core_traffic_u::road_group_t& group : traffic->road_groups) {
        core_road_item_u* road = group.items.empty() ? nullptr : group.items.front().get();
        const int32_t lanes = road ? road->lane_count() : 0;
        for (int32_t lane = -lanes; lane <= lanes; ++lane) {
            if (lane == 0)
                continue;
            const uint32_t index = traffic->spawn_vehicle(lane == lanes);
            if (index == core_traffic_u::none)
                break;
            core_traffic_vehicle_t& vehicle = traffic->get_vehicle(index);
            vehicle.speed = 15.0f;
            traffic->link_vehicle_to_road(vehicle, road, lane, 0.5f);
            road->ai_fill_vehicle_offsets(&vehicle);
            road->ai_precache_vehicle(&vehicle);
            vehicle.distance = vehicle.curve_length * 0.5f;
            road->ai_advance_vehicle(&vehicle, 0.0f);
        }
    }
    for (uint32_t frame = 0; frame < traffic_frames; ++frame)
        traffic->update(0.5f);
    for (core_road_item_u* road : roads)
        traffic->remove_road_item(road);
    for (core_prefab_item_u* prefab : prefabs)
        traffic->remove_prefab_item(prefab);
    traffic->update(0.0f);
    if (traffic->active_count != 0 || !traffic->road_groups.empty() || !traffic->prefab_entries.empty())
        std::abort();
    controller.traffic = nullptr;
}

std::vector<uint8_t> saved_bytes(core_ctrl_u& controller)
{
    return fuzz::written_by([&](mem_file_t* out) { return controller.save_map(out); });
}

bool load_into_fresh_controller(file_t* file, const int32_t* offset, mem_file_t* copy)
{
    owner_ptr_t<traffic_ctrl_u> controller(create_default_unit<traffic_ctrl_u>());
    std::vector<uint8_t> held;
    if (offset) {
        hold_a_map(*controller.get());
        held = saved_bytes(*controller.get());
    }
    bool loaded = controller->load_map(file, offset);
    if (!loaded && offset && saved_bytes(*controller.get()) != held)
        std::abort();
    if (loaded) {
        ask_routes(*controller.get());
        drive_traffic(*controller.get());
    }
    if (loaded && copy)
        loaded = controller->save_map(copy);
    controller.reset();
    run_deferred_unit_destruction();
    return loaded;
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    mem_file_t file(data, uint32_t(size));
    const int32_t offset[3] = {-256 * 1000, 77, 0x7FFFFF00};
    mem_file_t copy;
    if (load_into_fresh_controller(&file, size % 2 ? offset : nullptr, &copy)) {
        copy.set_position(0);
        if (!load_into_fresh_controller(&copy, nullptr, nullptr))
            std::abort();
    }
    return 0;
}
