/*
 * Gives road items a file record that can be saved and loaded, and builds maps out of them.
 * use_editor_bench_world() must run first, since the units here are made through the default unit
 * system it sets. A controller's new_item() makes an empty road for a record's kind, and load()
 * then fills it from what save() wrote.
 */
#include "editor_bench_world.h"

#include <memory>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/map_record_context.h"
#include "ufs/binary_stream.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(bench_road_item_u, "bench_road_item")
ZL_UNIT_ATTRIBUTES(bench_editor_ctrl_u, "bench_editor_ctrl")

bool bench_road_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_road) && save_header(file);
    // The write stands left of the && so that both indices are attempted even after an earlier
    // failure, which ok still reports.
    for (const link_ptr_t<node_item_u>& end : nodes)
        ok = file_write_u32(file, context.node_index(end.get())) && ok;
    return ok;
}

bool bench_road_item_u::load(file_t* file, map_read_context_t& context)
{
    // The kind that save() puts first is not read here: the caller must have consumed it, as
    // new_item() chooses by it.
    if (!load_header(file, context))
        return false;
    for (link_ptr_t<node_item_u>& end : nodes) {
        uint32_t index = 0;
        node_item_u* node = nullptr;
        if (!context.read_u32(file, index) || !context.node_from_record(index, node) || !context.link(end, node))
            return false;
    }
    return true;
}

owner_ptr_ret_t<kdop_item_u> bench_editor_ctrl_u::new_item(uint32_t kind)
{
    if (kind != KIT_road)
        return owner_ptr_ret_t<kdop_item_u>();
    owner_ptr_ret_t<bench_road_item_u> item = create_default_unit<bench_road_item_u>();
    return owner_ptr_ret_t<kdop_item_u>(static_cast<bench_road_item_u*>(item.take()));
}

namespace bench {

void use_editor_bench_world()
{
    struct world_t {
        // Declared before the system built on it, so that it is destroyed after it.
        unit_bank_t bank;
        std::unique_ptr<unit_system_t> system;
        world_t() : system(std::make_unique<unit_system_t>(bank))
        {
            set_default_unit_system(system.get());
            register_gamesup_unit_types(1);
            register_unit_type(bank, &bench_ctrl_u::descriptor);
            register_unit_type(bank, &bench_road_item_u::descriptor);
            register_unit_type(bank, &bench_editor_ctrl_u::descriptor);
        }
    };
    static world_t world;
}

void append_road_chain(core_ctrl_u& controller, uint32_t n)
{
    const int32_t first[3] = {0, 0, 0};
    node_item_u* previous = controller.append_node(first);
    for (uint32_t i = 0; i < n; ++i) {
        // 10 m is 2560 units: n = 2 gives nodes at x = 0, 2560 and 5120, and n = 0 leaves the
        // first node alone.
        const int32_t at[3] = {int32_t(i + 1) * 2560, 0, 0};
        node_item_u* next = controller.append_node(at);
        owner_ptr_ret_t<bench_road_item_u> item = create_default_unit<bench_road_item_u>();
        bench_road_item_u* placed = controller.append_item(item);
        placed->set_node(0, previous);
        placed->set_node(1, next);
        previous->forward_item.assign(placed);
        previous->flags |= 1;
        next->backward_item.assign(placed);
        previous = next;
    }
}

}  // namespace bench
}  // namespace zarel
