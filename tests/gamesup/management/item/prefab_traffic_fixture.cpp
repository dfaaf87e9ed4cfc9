/*
 * Builds the worlds the prefab traffic tests run in. Descriptor layouts are put together as plain
 * curve and node records, serialised to bytes, wrapped in a definition that the fixture owns, and
 * then placed as a prefab with roads joined to its nodes. Curve numbers follow fixed formulas or
 * the order of creation, and links between curves are added once both ends exist. The random
 * sequence is static, so every placed prefab draws from the same queue, which is emptied before
 * each test.
 */
#include "prefab_traffic_fixture.h"

#include <cmath>
#include <string>
#include <utility>

#include "zlcore/units/unit_resource_tie.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(test_prefab_desc_u, "test_prefab_desc")

const uint8_t* test_prefab_desc_u::get_data()
{
    std::string error;
    // The check runs on every call and its error text is dropped, so malformed bytes show up only
    // as a null result. The pointer looks into the vector and holds only until the bytes are
    // changed.
    return prefab_file::check(bytes.data(), bytes.size(), error) ? bytes.data() : nullptr;
}

std::deque<int32_t> scripted_random_t::values;
int32_t scripted_random_t::otherwise = 0;

int32_t scripted_random_t::next()
{
    // The fallback is not used up: once the queue is empty, every further draw gives the same
    // number.
    if (values.empty())
        return otherwise;
    const int32_t value = values.front();
    values.pop_front();
    return value;
}

namespace {

// The definitions tie no resource here: their empty ties have nothing to
// let go of.
class empty_ties_t : public unit_resource_tie_t {
public:
    void destroy_scalar(unit_base_t*, const unit_attribute_t*) override {}
    void destroy_array(unit_base_t*, const unit_attribute_t*) override {}
};

void put3(float (&out)[3], const vec3_t& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The point at `radius` m in the direction of angle degrees (0 south, 90
// east) and the node directions of the four nodes.
vec3_t at_angle(float degrees, float radius)
{
    const float a = degrees * 3.14159265f / 180.0f;
    return {std::sin(a) * radius, 0.0f, std::cos(a) * radius};
}

// South, west, north, east.
float node_angle(uint32_t node) { return -90.0f * float(node); }

void add_nodes(prefab_file::contents_t& c, float radius)
{
    c.nodes.resize(4);
    for (uint32_t k = 0; k < 4; ++k) {
        put3(c.nodes[k].position, at_angle(node_angle(k), radius));
        put3(c.nodes[k].direction, at_angle(node_angle(k), 1.0f));
    }
}

// Both curves must already be in the list. Slots fill in call order, so the order of the calls
// decides which follower a scripted random index picks.
void link(prefab_file::contents_t& c, int32_t from, int32_t to)
{
    prefab_file::curve_t& a = c.curves[uint32_t(from)];
    prefab_file::curve_t& b = c.curves[uint32_t(to)];
    a.next[a.next_count++] = to;
    b.previous[b.previous_count++] = from;
}

}  // namespace

prefab_file::curve_t straight_curve(const vec3_t& a, const vec3_t& b, uint32_t flags, uint32_t end_node_mask)
{
    prefab_file::curve_t c;
    put3(c.start, a);
    put3(c.end, b);
    vec3_t d = b - a;
    c.length = vec3_t::length(d);
    // A curve of no length keeps a zero direction instead of dividing by zero; the looping layouts
    // in the tests are made of such curves.
    if (c.length > 0.0f)
        d = d * (1.0f / c.length);
    put3(c.start_direction, d);
    put3(c.end_direction, d);
    c.flags = flags;
    c.end_node_mask = end_node_mask;
    return c;
}

int32_t crossroads_entry(uint32_t node) { return int32_t(5 * node); }
int32_t crossroads_exit(uint32_t node) { return int32_t(5 * node + 4); }
// Needs two different nodes. From 3 to 0 the remainder is 0, giving curve 16; from 0 to 3 it is 2,
// giving curve 3. With equal nodes the result would be the number of the exit curve.
int32_t crossroads_turn(uint32_t from, uint32_t to) { return int32_t(5 * from + 1 + (to + 4 - from - 1) % 4); }

prefab_file::contents_t four_way_crossroads()
{
    prefab_file::contents_t c;
    add_nodes(c, 12.0f);
    c.curves.resize(20);
    for (uint32_t k = 0; k < 4; ++k) {
        const vec3_t node = at_angle(node_angle(k), 12.0f);
        const vec3_t inner = at_angle(node_angle(k), 8.0f);
        // An entry may lead to each node but its own: for node 0 the bits are 4, 8 and 16, a mask
        // of 28.
        uint32_t others = 0;
        for (uint32_t j = 0; j < 4; ++j)
            others |= j != k ? end_bit(j) : 0;
        c.curves[uint32_t(crossroads_entry(k))] = straight_curve(node, inner, 0, others);
        c.curves[uint32_t(crossroads_exit(k))] = straight_curve(inner, node, 0, end_bit(k));
        c.nodes[k].entry_curves[0] = crossroads_entry(k);
        c.nodes[k].exit_curves[0] = crossroads_exit(k);
    }
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t step = 1; step <= 3; ++step) {
            const uint32_t to = (k + step) % 4;
            // Step 1 is the next node, step 3 the previous one, and step 2 goes straight across
            // without flags.
            const uint32_t flags = step == 1 ? 0x10 | 0x40 : step == 3 ? 0x8 | 0x40 : 0;
            const int32_t turn = crossroads_turn(k, to);
            c.curves[uint32_t(turn)] = straight_curve(at_angle(node_angle(k), 8.0f), at_angle(node_angle(to), 8.0f),
                                                      flags, end_bit(to));
        }
    // Linking waits until all twenty records are filled, since assigning a curve replaces the
    // whole record, links and counts included. The entry's followers end up in the order next,
    // straight, previous, so cutting its count to 2 drops the turn to the previous node.
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t step = 1; step <= 3; ++step) {
            link(c, crossroads_entry(k), crossroads_turn(k, (k + step) % 4));
            link(c, crossroads_turn(k, (k + step) % 4), crossroads_exit((k + step) % 4));
        }
    return c;
}

prefab_file::contents_t ring_roundabout(uint32_t exit_lanes)
{
    prefab_file::contents_t c;
    add_nodes(c, 14.0f);
    // Hands out indices, not references, because the vector may move its records as it grows.
    auto add = [&c](const vec3_t& from, const vec3_t& to, uint32_t flags, uint32_t mask) {
        c.curves.push_back(straight_curve(from, to, flags, mask));
        return int32_t(c.curves.size() - 1);
    };
    // Anticlockwise from above the angle grows: a node's exit leaves the
    // ring 15 degrees before its entry joins it.
    auto joins = [](uint32_t k) { return at_angle(node_angle(k) + 15.0f, 6.0f); };
    auto leaves = [](uint32_t k) { return at_angle(node_angle(k) - 15.0f, 6.0f); };
    const uint32_t every_node = end_bit(0) | end_bit(1) | end_bit(2) | end_bit(3);
    int32_t entry[4];
    // Room for at most three exit lanes per node.
    int32_t exits[4][3];
    for (uint32_t k = 0; k < 4; ++k)
        entry[k] = add(at_angle(node_angle(k), 14.0f), joins(k), 0x40, every_node);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t slot = 0; slot < exit_lanes; ++slot) {
            exits[k][slot] = add(leaves(k), at_angle(node_angle(k), 14.0f), 0, end_bit(k));
            c.nodes[k].entry_curves[slot] = entry[k];
            c.nodes[k].exit_curves[slot] = exits[k][slot];
        }
    // Each pair of entry and exit gets its own ring curves, even where they lie on top of others,
    // so each can carry the bit of one exit only. The choice made at the end of the entry
    // therefore settles the exit. An entry has chains of 1, 3, 5 and 7 ring curves, 64 in all for
    // the four entries.
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t step = 1; step <= 4; ++step) {
            // Driving round passes the nodes in falling order: from node 1, three steps pass 0 and
            // 3 and reach 2. Four steps come back to the starting node.
            const uint32_t exit = (k + 4 - step) % 4;
            int32_t previous = entry[k];
            uint32_t at = k;
            for (uint32_t s = 0; s < step; ++s) {
                const uint32_t on = (at + 3) % 4;
                const int32_t onto = add(joins(at), leaves(on), 0x40, end_bit(exit));
                link(c, previous, onto);
                previous = onto;
                at = on;
                // The last piece stops where the exit leaves; only nodes driven past need the
                // short piece across to their join.
                if (s + 1 == step)
                    break;
                const int32_t past = add(leaves(at), joins(at), 0x40, end_bit(exit));
                link(c, previous, past);
                previous = past;
            }
            for (uint32_t slot = 0; slot < exit_lanes; ++slot)
                link(c, previous, exits[exit][slot]);
        }
    return c;
}

void prefab_traffic_network::SetUp()
{
    road_network::SetUp();
    for (const unit_descriptor_t* d :
         {&prefab_model_u::descriptor, &prefab_desc_u::descriptor, &test_prefab_desc_u::descriptor})
        register_unit_type(bank, d);
    // These statics outlive a test, so values one test left undrawn would otherwise steer the
    // next.
    scripted_random_t::values.clear();
    scripted_random_t::otherwise = 0;
    // A handler that is already there is kept, and the flag makes TearDown remove only one
    // installed here.
    if (!get_resource_tie_handler()) {
        install_resource_tie_handler(new empty_ties_t);
        installed_ties_ = true;
    }
}

void prefab_traffic_network::TearDown()
{
    models.clear();
    road_network::TearDown();
    // Comes last, so the handler is still in place while the definitions and the network are taken
    // down.
    if (installed_ties_)
        install_resource_tie_handler(nullptr);
}

prefab_model_u* prefab_traffic_network::model(const prefab_file::contents_t& contents, prefab_type_t type,
                                              int32_t base_node_offset)
{
    return model_of_bytes(prefab_file::write(contents), type, base_node_offset);
}

// The bytes are taken unchecked, so a test can pass a damaged descriptor; the check happens when
// the data is asked for.
prefab_model_u* prefab_traffic_network::model_of_bytes(std::vector<uint8_t> bytes, prefab_type_t type,
                                                       int32_t base_node_offset)
{
    owner_ptr_ret_t<prefab_model_u> made = create_default_unit<prefab_model_u>();
    // Taken before ownership moves into the models array, which keeps the definition until
    // TearDown.
    prefab_model_u* definition = made.get();
    definition->prefab_type = type;
    definition->base_node_offset = base_node_offset;
    owner_ptr_ret_t<test_prefab_desc_u> desc = create_default_unit<test_prefab_desc_u>();
    desc.get()->bytes = std::move(bytes);
    definition->prefab_desc.adopt(desc);
    const uint32_t n = models.count();
    models.set_count(n + 1);
    models[n].adopt(made);
    return definition;
}

core_prefab_item_u* prefab_traffic_network::place(prefab_model_u* definition, const vec3_t& at, uint16_t origin,
                                                  uint32_t flags)
{
    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* added = controller->append_item(made);
    // The definition, origin and random source are set before the item is initialised. The origin
    // shifts the numbering: with origin 1, map node 0 is descriptor node 1 and map node 3 is
    // descriptor node 0.
    added->model.assign(definition);
    added->origin = origin;
    added->item_flags = flags;
    added->random_source = &scripted_random_t::next;
    added->attach_nodes(add_node(at), nullptr);
    map_read_context_t context = read_context();
    added->init_after_load(context);
    added->segment = controller->alloc_segment();
    return added;
}

core_road_item_u* prefab_traffic_network::road_at(core_prefab_item_u* prefab, uint32_t map_node, road_look_u* with,
                                                  bool begins, float length)
{
    node_item_u* node = prefab->get_node(map_node);
    const vec3_t out = prefab->get_node_direction(node);
    node_item_u* far = add_node(node->position_metres() + out * length);
    // On a road that begins at the prefab positive lanes lead away from it; on one that ends there
    // they arrive, so a vehicle on lane 1 at 90 m of 100 has 10 m left to the node.
    core_road_item_u* made = begins ? road(node, far, with) : road(far, node, with);
    made->segment = controller->alloc_segment();
    return made;
}

void prefab_traffic_network::put(core_traffic_vehicle_t& vehicle, core_road_item_u* on, int32_t lane, float distance)
{
    vehicle.lane = lane;
    vehicle.current_item.assign(on);
    on->ai_fill_vehicle_offsets(&vehicle);
    on->ai_precache_vehicle(&vehicle);
    vehicle.distance = distance;
    // A step of no time covers no distance, so the road runs its advance code with the vehicle
    // still at the given place.
    on->ai_advance_vehicle(&vehicle, 0.0f);
}

}  // namespace zarel::test
