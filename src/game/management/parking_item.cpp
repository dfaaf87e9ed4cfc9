/*
 * Keeps a row of nodes as a parking place and runs the parking activation around its first node.
 * The node list is stored and reached through the shared node list functions, while loading and
 * update_bounds cache the first node's position for the symbol and the distance tests. Each update
 * moves the symbol on, starts or ends the activation by the truck's distance, and sets the near
 * flag from the camera. The active flag carries the activation from one update to the next and
 * hides the symbol meanwhile.
 */
#include "game/management/parking_item.h"

#include "game/management/editor_node_list.h"
#include "game/management/node_list_record.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(parking_item_u, "parking_item")

namespace {

constexpr float editor_node_spacing = 10.0f;

}  // namespace

void parking_item_u::destroy_attributes()
{
    leave_view();
    link.reset();
    nodes.clear();
    destroy_unit_table(&descriptor, this);
    activation_item_u::destroy_attributes();
}

unit_base_t* parking_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* parking_item_u::get_node(uint32_t index) const { return node_in_list(nodes, index); }

void parking_item_u::set_node(uint32_t index, node_item_u* node) { set_node_in_list(nodes, index, node); }

void parking_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    // Without a start node the list stays as it was; without a controller the start node is its
    // only entry.
    if (!start)
        return;
    start_node_list(nodes, *start, *this);
    core_ctrl_u* owner = controller();
    if (!owner)
        return;
    // Counting starts at 1 because the start node holds entry 0, so i is also the index of the new
    // node.
    for (uint32_t i = 1; i <= editor_added_nodes; ++i) {
        // Each position is worked out from the start node, not from the node before, so the
        // special offset of the first added node does not carry on to the rest.
        int32_t at[3] = {start->position[0], start->position[1], start->position[2]};
        at[0] = fixed_moved(at[0], metres_to_fixed(editor_node_spacing * float(i)));
        // The first added node ends up at 10 - 45 = -35 m along x and -10 m along z from the
        // start; the second is at 20 m along x, the tenth at 100 m.
        if (i == 1) {
            at[0] = fixed_moved(at[0], metres_to_fixed(-45.0f));
            at[2] = fixed_moved(at[2], metres_to_fixed(-10.0f));
        }
        node_item_u* added = owner->append_node(at);
        if (!added || !nodes.set_count(i + 1))
            return;
        nodes[i].assign(added);
        added->forward_item.assign(this);
    }
}

int32_t parking_item_u::edit_properties(bool defaults)
{
    return defaults ? 0 : edit_properties_in_editor(*this, false);
}

node_item_u* parking_item_u::append_node() { return append_editor_node(nodes, *this); }

bool parking_item_u::remove_last_node() { return remove_last_editor_node(nodes, *this); }

void parking_item_u::set_name(token_t value)
{
    name = value;
    make_link(link, name.value, link_prefix, "parking");
}

bool parking_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_parking);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, name.value) && ok;
    return write_node_list(file, context, nodes) && ok;
}

bool parking_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint64_t token = 0;
    ok = file_read_u64(file, token) && ok;
    // The list is read before the name is set, so a refused list leaves no new link behind.
    if (!ok || !read_node_list(file, context, nodes, "A parking item"))
        return false;
    set_name(token_t{token});
    return true;
}

void parking_item_u::init_after_load(map_read_context_t&)
{
    if (const node_item_u* first = get_node(0))
        first_node_position = first->position_metres();
}

void parking_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    for (uint32_t i = 0; i < nodes.count(); ++i)
        if (const node_item_u* node = nodes.at(i))
            kdop_bounds_t::add_point(bounds, node->position_metres());
    // All nodes present count towards the bounds, but widening them and placing the symbol need
    // the first one.
    const node_item_u* first = get_node(0);
    if (!first)
        return;
    kdop_bounds_t::widen(bounds, bounds_reach);
    first_node_position = first->position_metres();
    if (load_symbol_model("/model/point/generic.zmd", "/model/point/generic.zma", 0xFFFFFFFFu))
        pose_symbol(0.0f, first_node_position);
}

void parking_item_u::draw_editor(r_draw_context_t*)
{
    for (uint32_t i = 0; i < nodes.count(); ++i)
        if (const node_item_u* node = nodes.at(i))
            draw_node_line(*node, 0.0f, editor_colour);
}

void parking_item_u::prepare(bool)
{
    join_active_list();
    if (!symbol && load_symbol_model("/model/point/generic.zmd", "/model/point/generic.zma", 0xFFFFFFFFu))
        pose_symbol(0.0f, first_node_position);
}

void parking_item_u::update()
{
    activation_player_t* truck = player();
    // Without a player the time step is 0, so the symbol is still posed but does not advance.
    const float dt = truck ? truck->frame_time() : 0.0f;
    pose_symbol(dt, first_node_position);
    blink_timer += dt;
    if (blink_timer > blink_period)
        blink_timer = 0.0f;
    if (truck) {
        const float d2 = vec3_distance_squared(truck->truck_position(), first_node_position);
        if (!active) {
            // Starting needs both nearness and a speed below stop_speed. Ending looks at distance
            // alone, so a truck that rolls on within 6 m keeps its activation.
            if (d2 < activation_distance_squared && truck->truck_speed() < stop_speed) {
                truck->start_activation();
                active = true;
            }
        } else if (d2 >= activation_distance_squared &&
                   truck->activation_kind() == activation_player_t::parking_activation) {
            truck->end_activation();
            active = false;
        }
    }
    const core_ctrl_u* owner = controller();
    // Exactly 250 m still counts as near (250 * 250 = 62500). Without a controller the flag is
    // cleared.
    if (owner && vec3_distance_squared(owner->get_camera_position(), first_node_position) <= near_distance_squared)
        runtime_flags |= IRF_near;
    else
        runtime_flags &= ~IRF_near;
}

void parking_item_u::draw(r_draw_context_t* view)
{
    if (!active)
        draw_symbol(view);
}

void parking_item_u::copy_properties(const kdop_item_u* other)
{
    // An item of another class fails the cast and leaves the name alone.
    if (const auto* source = dynamic_cast<const parking_item_u*>(other))
        name = source->name;
}

}  // namespace zarel
