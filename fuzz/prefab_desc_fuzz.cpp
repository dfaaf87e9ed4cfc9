// Reads arbitrary bytes as a prefab descriptor: the check decides whether the
// prefab readers may trust them, and over a descriptor it takes every node
// look-up runs (each node's entry and exit curves and the curves they lead
// to, each light's node, each sign). The bytes sit in a block of exactly their
// size, so a read past a table is seen. One input walks at most 4,096 curves
// from each node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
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
    for (uint32_t i = 0; i < prefab_file::light_count(data); ++i)
        prefab_file::node(data, prefab_file::light(data, i).node);
    for (uint32_t i = 0; i < prefab_file::sign_count(data) && i < max_walk; ++i)
        prefab_file::sign(data, i);
    return 0;
}
