#include "gamesup/management/item/cut_plane_item.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(cut_plane_item_u, "cut_plane_item")

namespace {

// The editor's new plane reaches this far along x from its first node.
constexpr int32_t second_node_step = 10 * 256;

// The end line of the chain at a node: cap_half_length to both sides along
// the perpendicular (dz, -dx) of the direction, at the node's height.
void draw_cap_line(const node_item_u& node, float dx, float dz)
{
    const int64_t along_x = metres_to_fixed(cut_plane_item_u::cap_half_length * dz);
    const int64_t along_z = metres_to_fixed(cut_plane_item_u::cap_half_length * -dx);
    const int32_t from[3] = {fixed_moved(node.position[0], along_x), node.position[1],
                             fixed_moved(node.position[2], along_z)};
    const int32_t to[3] = {fixed_moved(node.position[0], -along_x), node.position[1],
                           fixed_moved(node.position[2], -along_z)};
    draw_line_fixed(to, from, cut_plane_item_u::cap_colour, nullptr);
}

}  // namespace

void cut_plane_item_u::destroy_attributes()
{
    nodes.clear();
    bsp.clear();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* cut_plane_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* cut_plane_item_u::get_node(uint32_t index) const { return static_cast<node_item_u*>(nodes[index].get()); }

void cut_plane_item_u::set_node(uint32_t index, node_item_u* node) { nodes[index].assign(node); }

bool cut_plane_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_cut_plane);
    ok = save_header(file) && ok;
    ok = file_write_u32(file, nodes.count()) && ok;
    for (uint32_t i = 0; i < nodes.count(); ++i)
        ok = file_write_u32(file, context.node_index(get_node(i))) && ok;
    return ok;
}

// The count comes from the file: each index costs four bytes of it, and the
// first one that cannot be read ends the record, so a large count in a short
// file costs nothing. An index outside the map's nodes, or a node the map
// has linked too often already, fails the load.
bool cut_plane_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint32_t count = 0;
    if (!context.read_u32(file, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t stored = 0;
        if (!context.read_u32(file, stored))
            return false;
        // Negative indices name no node.
        if (int32_t(stored) < 0)
            continue;
        node_item_u* node = nullptr;
        if (!context.node_from_record(stored, node) || !context.link_allowed(node))
            return false;
        const uint32_t n = nodes.count();
        if (!nodes.set_count(n + 1))
            return false;
        nodes[n].assign(node);
    }
    return ok;
}

void cut_plane_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    core_ctrl_u* owner = controller();
    if (!start || !owner)
        return;
    uint32_t n = nodes.count();
    if (!nodes.set_count(n + 1))
        return;
    nodes[n].assign(start);
    node_item_u* first = get_node(0);
    first->flags |= 1;
    first->forward_item.assign(this);

    // Made where it belongs at once: the second node is new whatever lies
    // near the first one.
    const node_item_u* last = get_node(n);
    const int32_t position[3] = {fixed_moved(last->position[0], second_node_step), last->position[1],
                                 last->position[2]};
    node_item_u* second = owner->append_node(position);
    if (!second)
        return;
    second->forward_item.assign(this);
    n = nodes.count();
    if (nodes.set_count(n + 1))
        nodes[n].assign(second);
}

node_item_u* cut_plane_item_u::append_node()
{
    core_ctrl_u* owner = controller();
    const uint32_t n = nodes.count();
    const node_item_u* last = n ? get_node(n - 1) : nullptr;
    if (!owner || !last)
        return nullptr;
    const int32_t position[3] = {fixed_moved(last->position[0], second_node_step), last->position[1],
                                 last->position[2]};
    node_item_u* added = owner->append_node(position);
    if (!added)
        return nullptr;
    if (!nodes.set_count(n + 1)) {
        owner->remove_node(added);
        return nullptr;
    }
    added->forward_item.assign(this);
    nodes[n].assign(added);
    return added;
}

bool cut_plane_item_u::remove_last_node()
{
    const uint32_t n = nodes.count();
    if (n <= 2)
        return false;
    node_item_u* last = get_node(n - 1);
    nodes.set_count(n - 1);
    if (core_ctrl_u* owner = controller(); owner && last)
        owner->remove_node(last);
    return true;
}

int32_t cut_plane_item_u::edit_properties(bool defaults)
{
    if (defaults)
        return -1;
    return edit_properties_in_editor(*this, false);
}

std::vector<const node_item_u*> cut_plane_item_u::live_chain() const
{
    std::vector<const node_item_u*> chain;
    chain.reserve(nodes.count());
    for (uint32_t i = 0; i < nodes.count(); ++i)
        if (const node_item_u* node = get_node(i))
            chain.push_back(node);
    return chain;
}

void cut_plane_item_u::rebuild()
{
    uint64_t work = 0;
    rebuild_within(cut_plane_bsp_work_limit, work);
}

bool cut_plane_item_u::rebuild_within(uint64_t work_limit, uint64_t& work)
{
    work = 0;
    bsp.clear();
    centre_x = centre_z = 0.0f;
    start_cap = end_cap = cut_plane_cap_t{};

    const std::vector<const node_item_u*> chain = live_chain();
    if (chain.size() < 2)
        return true;

    double sum_x = 0.0;
    double sum_z = 0.0;
    for (const node_item_u* node : chain) {
        sum_x += double(node->position[0]) / 256.0;
        sum_z += double(node->position[2]) / 256.0;
    }
    centre_x = float(sum_x / double(chain.size()));
    centre_z = float(sum_z / double(chain.size()));
    const auto relative = [&](const node_item_u* node, float& x, float& z) {
        const vec3_t p = node->position_metres();
        x = p.x - centre_x;
        z = p.z - centre_z;
    };

    float fx, fz, lx, lz;
    relative(chain.front(), fx, fz);
    relative(chain.back(), lx, lz);
    // Ends that meet leave the direction zero (the engine's normalize keeps
    // a vector too short to turn): every point then lies between the caps.
    vec3_t u{lx - fx, 0.0f, lz - fz};
    vec3_t::normalize(u);
    start_cap = {u.x, u.z, -(u.x * fx + u.z * fz)};
    end_cap = {-u.x, -u.z, -(-u.x * lx + -u.z * lz)};

    std::vector<cut_plane_segment_t> segments;
    segments.reserve(chain.size() - 1);
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        cut_plane_segment_t s;
        relative(chain[i], s.x0, s.z0);
        relative(chain[i + 1], s.x1, s.z1);
        segments.push_back(s);
    }
    if (build_cut_plane_bsp(segments, bsp, std::min(work_limit, cut_plane_bsp_work_limit), &work))
        return true;
    // Past its own limit the chain is too complex; past a smaller one the
    // map it was read with has spent its budget, and the map says so.
    if (work_limit >= cut_plane_bsp_work_limit)
        log_error("[map] The cut plane of %zu nodes is too complex to partition; it hides only items without nodes.",
                  chain.size());
    return false;
}

int32_t cut_plane_item_u::point_side(const vec3_t& point) const
{
    if (bsp.empty())
        return 0;
    const float x = point.x - centre_x;
    const float z = point.z - centre_z;
    if (start_cap.value(x, z) < 0.0f || end_cap.value(x, z) < 0.0f)
        return 0;
    return cut_plane_bsp_side(bsp, x, z);
}

void cut_plane_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    const std::vector<const node_item_u*> chain = live_chain();
    for (const node_item_u* node : chain) {
        const vec3_t p = node->position_metres();
        kdop_bounds_t::add_point(bounds, {p.x, half_height, p.z});
        kdop_bounds_t::add_point(bounds, {p.x, -half_height, p.z});
    }
    rebuild();
    if (!is_built())
        return;
    // Beside each end along the perpendicular (-dz, dx) of that cap's
    // direction: the start cap looks along the chain, the end cap back.
    const auto reach_beside = [&](const node_item_u* node, float dx, float dz) {
        const vec3_t p = node->position_metres();
        const float wx = side_reach * -dz;
        const float wz = side_reach * dx;
        kdop_bounds_t::add_point(bounds, {p.x + wx, half_height, p.z + wz});
        kdop_bounds_t::add_point(bounds, {p.x - wx, -half_height, p.z - wz});
    };
    reach_beside(chain.front(), start_cap.a, start_cap.b);
    reach_beside(chain.back(), end_cap.a, end_cap.b);
}

// Views carry no origin of their own yet: the lines are drawn in map
// coordinates.
void cut_plane_item_u::draw_editor(r_draw_context_t*)
{
    const std::vector<const node_item_u*> chain = live_chain();
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        draw_line_fixed(chain[i + 1]->position, chain[i]->position, chain_colour, nullptr);
    if (!is_built())
        return;
    draw_cap_line(*chain.front(), start_cap.a, start_cap.b);
    draw_cap_line(*chain.back(), end_cap.a, end_cap.b);
}

void cut_plane_item_u::prepare(bool)
{
    if (const core_ctrl_u* owner = controller())
        camera_side = point_side(owner->get_camera_position());
}

// The word that holds the view class holds the item's own index too: only
// the view class is taken, so the item keeps its place in the controller's
// array.
void cut_plane_item_u::copy_properties(const kdop_item_u* other)
{
    if (!other || other->get_type() != get_type())
        return;
    item_flags = other->item_flags;
    set_stored_view_class(other->stored_view_class());
}

// The partitions of one map share the work its size allows: a file of many
// planes over one long chain cannot cost more than a file its size should.
void cut_plane_item_u::init_after_load(map_read_context_t& context)
{
    if (context.partitions_refused()) {
        bsp.clear();
        context.refuse_partition();
        return;
    }
    const uint64_t left = context.partition_work_left();
    uint64_t work = 0;
    const bool built = rebuild_within(left, work);
    context.spend_partition_work(work);
    if (!built && left < cut_plane_bsp_work_limit)
        context.refuse_partition();
}

}  // namespace zarel
