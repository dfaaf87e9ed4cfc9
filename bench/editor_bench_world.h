// What the editor benchmarks build their maps from: a unit system with the
// map's types and the benchmark controller, and a two-node road-kind item
// whose nodes link back to it, so that the editor's checks find it whole.
#pragma once

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "map_bench_ctrl.h"

namespace zarel {

class bench_road_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(bench_road_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    node_item_u* get_node(uint32_t index) const override { return nodes[index & 1].get(); }
    void set_node(uint32_t index, node_item_u* node) override { nodes[index & 1].assign(node); }
    void attach_nodes(node_item_u*, node_item_u*) override {}
    // A road's record: its header and its two node indices.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;

    link_ptr_t<node_item_u> nodes[2];
};

// The benchmark controller that also makes the two-node items a map file
// names, so that the editor's load reads back what its save wrote.
class bench_editor_ctrl_u : public bench_ctrl_u {
    ZL_UNIT_CLASS(bench_editor_ctrl_u, bench_ctrl_u)

    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) override;
};

namespace bench {

// Made at the first call and kept for the program's life.
void use_editor_bench_world();

// A chain of n road-kind items along x, 10 m apart, with a node between each
// pair: n items, n + 1 nodes.
void append_road_chain(core_ctrl_u& controller, uint32_t n);

}  // namespace bench
}  // namespace zarel
