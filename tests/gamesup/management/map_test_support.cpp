/*
 * Builds a fresh unit system and controller for each test and supplies the items, nodes and read
 * contexts that tests put into it. SetUp registers the unit types, then creates the controller and
 * gives it the fake clock; TearDown runs the deferred destruction before the system goes. new_item
 * turns a kind code into an item, and record items write and read back their header and node
 * indices. The clock is shared state: prepare moves it on, so a test decides how long preparing
 * seems to take.
 */
#include "map_test_support.h"

#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_bsp.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(test_ctrl_u, "test_ctrl")
ZL_UNIT_ATTRIBUTES(test_item_u, "test_item",
    ZL_ATTR(item_nodes))
ZL_UNIT_ATTRIBUTES(record_item_u, "record_item")
ZL_UNIT_ATTRIBUTES(test_segment_item_u, "test_segment_item",
    ZL_ATTR(item_nodes))

uint64_t fake_now_us = 0;
uint64_t fake_clock() { return fake_now_us; }

namespace {

// The result has two slots whatever the arguments, so a null end still counts as a node slot;
// prefabs of one node are not special here.
void link_nodes(link_array_t<node_item_u>& links, node_item_u* start, node_item_u* end)
{
    links.clear();
    for (node_item_u* node : {start, end}) {
        const uint32_t n = links.count();
        links.set_count(n + 1);
        links[n].assign(node);
    }
}

}  // namespace

void test_item_u::attach_nodes(node_item_u* start, node_item_u* end) { link_nodes(item_nodes, start, end); }

void test_segment_item_u::attach_nodes(node_item_u* start, node_item_u* end) { link_nodes(item_nodes, start, end); }

owner_ptr_ret_t<kdop_item_u> test_ctrl_u::new_item(uint32_t kind)
{
    if (!kdop_item_type_name(kind)) {
        log_error("Unsupported item type !");
        return owner_ptr_ret_t<kdop_item_u>();
    }
    if (kind == KIT_cut_plane)
        return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(create_default_unit<cut_plane_item_u>().take()));
    if (kind == KIT_prefab && prefab_class)
        return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(create_unit_in_default_system(prefab_class)));
    // Without its flag a mover, like a road below, falls through to a record item that only
    // carries the kind.
    if (kind == KIT_mover && makes_movers)
        return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(create_default_unit<mover_item_u>().take()));
    if (kind == KIT_road && makes_roads)
        return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(create_default_unit<core_road_item_u>().take()));
    owner_ptr_ret_t<record_item_u> item = create_default_unit<record_item_u>();
    if (item.get())
        item.get()->kind = kdop_item_type_t(kind);
    return owner_ptr_ret_t<kdop_item_u>(static_cast<record_item_u*>(item.take()));
}

bool record_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, kind);
    // The write stands before "&& ok" so that it is still attempted after an earlier failure; the
    // first failure is kept in the result.
    ok = save_header(file) && ok;
    ok = file_write_u32(file, item_nodes.count()) && ok;
    for (uint32_t i = 0; i < item_nodes.count(); ++i)
        ok = file_write_u32(file, context.node_index(item_nodes.at(i))) && ok;
    return ok;
}

bool record_item_u::load(file_t* file, map_read_context_t& context)
{
    // Reading starts at the header, so the caller must already have consumed the kind code that
    // save writes first.
    bool ok = load_header(file, context);
    uint32_t count = 0;
    // 64 nodes are accepted and 65 refused, before any slot is made.
    if (!context.read_u32(file, count) || count > 64)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        node_item_u* node = nullptr;
        // The order matters: the index must be read before it is resolved, and the node resolved
        // before its link is checked. A failure at the third node leaves the first two linked.
        if (!context.read_u32(file, index) || !context.node_from_record(index, node) || !context.link_allowed(node))
            return false;
        item_nodes.set_count(i + 1);
        item_nodes[i].assign(node);
    }
    return ok;
}

void test_item_u::update()
{
    ++updates;
    for (kdop_item_u* item : removes_on_update)
        controller()->remove_active(item);
}

void test_item_u::prepare(bool over_budget)
{
    prepared.push_back(over_budget);
    // With the clock at 1000 and cost_us at 300, a reading after this call gives 1300.
    fake_now_us += cost_us;
}

kdop_bounds_t box_bounds(const vec3_t& lo, const vec3_t& hi) { return kdop_bounds_t::of_box(lo, hi); }

map_read_context_t map_fixture::read_context(uint32_t version, uint32_t node_base, uint32_t item_base)
{
    const uint32_t nodes = controller->nodes.count();
    const uint32_t items = controller->items.count();
    // With 10 nodes, a base of 4 leaves 6; a base of 12 gives 0 where the unsigned subtraction
    // would wrap.
    return map_read_context_t(*controller, version, node_base, nodes > node_base ? nodes - node_base : 0, item_base,
                              items > item_base ? items - item_base : 0, cut_plane_bsp_work_limit);
}

void map_fixture::SetUp()
{
    system = new unit_system_t(bank);
    set_default_unit_system(system);
    for (const unit_descriptor_t* d : {&test_ctrl_u::descriptor, &test_item_u::descriptor, &node_item_u::descriptor,
                                       &kdop_link_u::descriptor, &test_segment_item_u::descriptor})
        register_unit_type(bank, d);
    owner_ptr_ret_t<test_ctrl_u> made = create_default_unit<test_ctrl_u>();
    controller = made.get();
    controller_owner.adopt(made);
    controller->prepare_clock = fake_clock;
    // The clock is a global and would otherwise carry its time over from the previous test.
    fake_now_us = 0;
    // Without a file system the controller could not read its camera
    // storage; the tests look only at what they do themselves.
    log.messages.clear();
}

void map_fixture::TearDown()
{
    controller_owner.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(core_ctrl_u::current(), nullptr);
    delete system;
}

// The body is in this source file, so another item class used from elsewhere needs an
// instantiation here.
template <typename item_t>
item_t* map_fixture::append_item(const vec3_t& lo, const vec3_t& hi)
{
    owner_ptr_ret_t<item_t> made = create_default_unit<item_t>();
    made.get()->bounds = box_bounds(lo, hi);
    return controller->append_item(made);
}

test_item_u* map_fixture::add_item(const vec3_t& lo, const vec3_t& hi, kdop_item_type_t kind, uint32_t tree)
{
    // During the append the item still has its default kind and tree; the requested ones follow.
    test_item_u* item = append_item<test_item_u>(lo, hi);
    item->kind = kind;
    item->tree = tree;
    return item;
}

test_segment_item_u* map_fixture::add_segment_item(const vec3_t& lo, const vec3_t& hi)
{
    return append_item<test_segment_item_u>(lo, hi);
}

node_item_u* map_fixture::add_node(const vec3_t& metres)
{
    const uint32_t n = controller->nodes.count();
    // The slot must exist before a node is created in it, and the old count becomes the node's
    // index.
    controller->nodes.set_count(n + 1);
    node_item_u* node = controller->create_node_at_index(n);
    node->position[0] = metres_to_fixed(metres.x);
    node->position[1] = metres_to_fixed(metres.y);
    node->position[2] = metres_to_fixed(metres.z);
    node->set_node_index(n);
    return node;
}

}  // namespace zarel::test
