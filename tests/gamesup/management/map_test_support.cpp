#include "map_test_support.h"

#include "gamesup/management/item/kdop_link.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(test_ctrl_u, "test_ctrl")
ZL_UNIT_ATTRIBUTES(test_item_u, "test_item",
    ZL_ATTR(item_nodes))

uint64_t fake_now_us = 0;
uint64_t fake_clock() { return fake_now_us; }

void test_item_u::attach_nodes(node_item_u* start, node_item_u* end)
{
    item_nodes.clear();
    for (node_item_u* node : {start, end}) {
        const uint32_t n = item_nodes.count();
        item_nodes.set_count(n + 1);
        item_nodes[n].assign(node);
    }
}

void test_item_u::prepare(bool over_budget)
{
    prepared.push_back(over_budget);
    fake_now_us += cost_us;
}

kdop_bounds_t box_bounds(const vec3_t& lo, const vec3_t& hi) { return kdop_bounds_t::of_box(lo, hi); }

void map_fixture::SetUp()
{
    system = new unit_system_t(bank);
    set_default_unit_system(system);
    for (const unit_descriptor_t* d : {&test_ctrl_u::descriptor, &test_item_u::descriptor, &node_item_u::descriptor,
                                       &kdop_link_u::descriptor})
        register_unit_type(bank, d);
    owner_ptr_ret_t<test_ctrl_u> made = create_default_unit<test_ctrl_u>();
    controller = made.get();
    controller_owner.adopt(made);
    controller->prepare_clock = fake_clock;
    fake_now_us = 0;
}

void map_fixture::TearDown()
{
    controller_owner.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(core_ctrl_u::current(), nullptr);
    delete system;
}

test_item_u* map_fixture::add_item(const vec3_t& lo, const vec3_t& hi, kdop_item_type_t kind, uint32_t tree)
{
    owner_ptr_ret_t<test_item_u> made = create_default_unit<test_item_u>();
    test_item_u* item = made.get();
    item->kind = kind;
    item->tree = tree;
    item->bounds = box_bounds(lo, hi);
    const uint32_t n = controller->items.count();
    controller->items.set_count(n + 1);
    controller->items[n].adopt(made);
    item->set_item_index(n);
    return item;
}

node_item_u* map_fixture::add_node(const vec3_t& metres)
{
    const uint32_t n = controller->nodes.count();
    controller->nodes.set_count(n + 1);
    node_item_u* node = controller->create_node_at_index(n);
    node->position[0] = metres_to_fixed(metres.x);
    node->position[1] = metres_to_fixed(metres.y);
    node->position[2] = metres_to_fixed(metres.z);
    node->set_node_index(n);
    return node;
}

}  // namespace zarel::test
