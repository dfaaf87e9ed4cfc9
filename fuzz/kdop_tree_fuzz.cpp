// Loads arbitrary bytes as a ".btr" k-DOP tree and, when they form one,
// walks the loaded block from its root, then moves it and walks it again:
// every child pointer must stay inside the block. The walk visits each node
// once, so it is linear in the block, which is linear in the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gamesup/resource/kdop_resource.h"
#include "model_fuzz_world.h"
#include "system/resource_item.h"

namespace {

uint64_t walk(const uint8_t* block, size_t size)
{
    uint64_t sum = 0;
    std::vector<const void*> open = {block};
    while (!open.empty()) {
        const void* node = open.back();
        open.pop_back();
        if (static_cast<const uint8_t*>(node) < block || static_cast<const uint8_t*>(node) >= block + size)
            __builtin_trap();
        if (zarel::kdop_u::is_leaf(node)) {
            const uint16_t count = zarel::kdop_u::leaf_count(node);
            if (count)
                sum += zarel::kdop_u::leaf_entry(node, count - 1);
            continue;
        }
        open.push_back(zarel::kdop_u::child(node, 0));
        open.push_back(zarel::kdop_u::child(node, 1));
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    fuzz::model_fuzz_world_t* world = fuzz::model_fuzz_input("/fuzz/in.btr", data, size);
    if (!world)
        return 0;
    resource_request_t request;
    request.mode = 7;
    request.name = "/fuzz/in.btr";
    if (c_item_t* item = current_memory_manager()->get_resource(request)) {
        auto* tree = static_cast<kdop_u*>(item->unit);
        uint64_t sum = 0;
        if (const auto* root = static_cast<const uint8_t*>(tree->get_root())) {
            sum += walk(root, item->data_size);
            // The move the manager's compaction makes, into a copy.
            std::vector<uint8_t> moved(item->data_size);
            tree->before_move(item->data, moved.data());
            std::memcpy(moved.data(), item->data, item->data_size);
            sum += walk(moved.data(), moved.size());
            tree->before_move(moved.data(), item->data);
            std::memcpy(item->data, moved.data(), item->data_size);
            sum += walk(root, item->data_size);
        }
        volatile uint64_t sink = sum;
        (void)sink;
        item->release_reference();
    }
    world->flush();
    return 0;
}
