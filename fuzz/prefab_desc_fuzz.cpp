// Reads arbitrary bytes as a prefab descriptor: the check decides whether the
// prefab readers may trust them, and over a descriptor it takes every node
// look-up runs (each node's entry and exit curves and the curves they lead
// to, each light's node, each sign), and so do the traffic's curve look-ups:
// each lane's entry curve, each curve's exit slot and end nodes, the random
// choice of the next curve from several starts and open nodes, the walk
// over the curves ahead as far as 150 m, and the pairing of crossing curves.
// The bytes sit in a block of exactly their size, so a read past a table is
// seen. One input walks at most 4,096 curves from each node and looks up at
// most 4,096 curves.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "gamesup/world/prefab_curves.h"
#include "gamesup/world/prefab_desc_file.h"

namespace {

constexpr uint32_t max_walk = 4096;

// Follows the first following curve from a curve, as a vehicle's route does.
void walk(const uint8_t* data, int32_t curve)
{
    using namespace zarel;
    for (uint32_t steps = 0; curve != prefab_file::no_curve && steps < max_walk; ++steps) {
        if (curve < 0 || uint32_t(curve) >= prefab_file::curve_count(data))
            std::abort();
        const prefab_file::curve_t record = prefab_file::curve(data, uint32_t(curve));
        if (record.next_count > prefab_file::max_linked_curves || record.previous_count > prefab_file::max_linked_curves)
            std::abort();
        for (uint32_t k = 0; k < record.previous_count; ++k)
            if (record.previous[k] < 0 || uint32_t(record.previous[k]) >= prefab_file::curve_count(data))
                std::abort();
        curve = record.next_count ? record.next[steps % record.next_count] : prefab_file::no_curve;
    }
}

// The look-ups of the prefab traffic over one curve: whatever they answer
// must name a curve or node of the descriptor.
void look_up(const uint8_t* data, int32_t curve)
{
    using namespace zarel;
    const uint32_t nodes = prefab_file::node_count(data);
    prefab_curves::exit_slot_t slot;
    if (prefab_curves::find_exit_slot(data, curve, slot) &&
        (slot.node >= nodes || slot.slot >= prefab_file::lanes_per_node))
        std::abort();
    const prefab_file::curve_t record = prefab_file::curve(data, uint32_t(curve));
    const int32_t first = prefab_curves::first_end_node(data, record.end_node_mask);
    if (first >= int32_t(nodes) || prefab_curves::single_end_node(data, record.end_node_mask) > nodes)
        std::abort();
    for (const int32_t random15 : {0, 12345, 32767}) {
        for (const uint32_t open : {0u, 0x5u, 0xFu}) {
            bool fallback = false;
            const int32_t next =
                prefab_curves::choose_next_curve(data, curve, random15 & 1, open, random15, &fallback);
            if (next != prefab_file::no_curve && !prefab_curves::is_curve(data, next))
                std::abort();
            if ((next == prefab_file::no_curve) != (record.next_count == 0))
                std::abort();
        }
    }
    const vec3_t from{record.start[0], record.start[1], record.start[2]};
    uint32_t visited = 0;
    const uint32_t visits = prefab_curves::walk_ahead(
        data, curve, 256,
        [&](int32_t c) {
            if (!prefab_curves::is_curve(data, c))
                std::abort();
            const prefab_file::curve_t ahead = prefab_file::curve(data, uint32_t(c));
            const vec3_t to_end = vec3_t{ahead.end[0], ahead.end[1], ahead.end[2]} - from;
            return vec3_t::dot(to_end, to_end) <= 22500.0f;
        },
        [&](int32_t c) {
            if (!prefab_curves::is_curve(data, c))
                std::abort();
            ++visited;
        });
    if (visits != visited || visits > 256)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(block.get(), bytes, size);
    const uint8_t* data = block.get();
    std::string error;
    if (!prefab_file::check(data, size, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const uint32_t nodes = prefab_file::node_count(data);
    if (nodes > prefab_file::max_nodes)
        std::abort();
    for (uint32_t i = 0; i < nodes; ++i) {
        const prefab_file::node_t node = prefab_file::node(data, i);
        for (uint32_t lane = 0; lane < prefab_file::lanes_per_node; ++lane) {
            walk(data, node.entry_curves[lane]);
            walk(data, node.exit_curves[lane]);
        }
    }
    for (uint32_t i = 0; i < nodes; ++i)
        for (int32_t lane = -9; lane <= 9; ++lane) {
            const int32_t entry = prefab_curves::entry_curve(data, i, lane);
            if (entry != prefab_file::no_curve && !prefab_curves::is_curve(data, entry))
                std::abort();
        }
    for (uint32_t i = 0; i < prefab_file::curve_count(data) && i < max_walk; ++i)
        look_up(data, int32_t(i));
    prefab_curves::crossing_map_t crossings;
    placement_t placement;
    prefab_curves::find_crossings(data, placement, crossings);
    for (const auto& [key, crossing] : crossings)
        if (!prefab_curves::is_curve(data, key) || !prefab_curves::is_curve(data, crossing.partner) ||
            !prefab_curves::is_curve(data, crossing.partner_key))
            std::abort();
    for (uint32_t i = 0; i < prefab_file::light_count(data); ++i)
        prefab_file::node(data, prefab_file::light(data, i).node);
    for (uint32_t i = 0; i < prefab_file::sign_count(data) && i < max_walk; ++i)
        prefab_file::sign(data, i);
    // The game turns spawn points into map nodes: the check lets through
    // only finite numbers.
    for (uint32_t i = 0; i < prefab_file::spawn_count(data) && i < max_walk; ++i) {
        const prefab_file::spawn_point_t point = prefab_file::spawn_point(data, i);
        for (float value : point.position)
            if (!std::isfinite(value))
                std::abort();
        for (float value : point.orientation)
            if (!std::isfinite(value))
                std::abort();
    }
    return 0;
}
