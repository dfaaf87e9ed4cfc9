/*
 * Holds a single map node as a delivery spot and tells the player when the truck may unload there.
 * Setting the name, by hand or through load, also makes the link that the map finds it by. Once
 * the item is the target, prepare puts it on the active list, and update compares the truck with
 * node_position, a copy taken from the node by init_after_load and update_bounds. The last answer
 * stays in in_range, so the player hears of changes only.
 */
#include "game/management/mission_point_item.h"

#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "ufs/binary_stream.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(mission_point_item_u, "mission_point_item")

void mission_point_item_u::destroy_attributes()
{
    leave_view();
    link.reset();
    node.reset();
    destroy_unit_table(&descriptor, this);
    activation_item_u::destroy_attributes();
}

unit_base_t* mission_point_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* mission_point_item_u::get_node(uint32_t) const { return node.get(); }

void mission_point_item_u::set_node(uint32_t, node_item_u* value) { node.assign(value); }

void mission_point_item_u::attach_nodes(node_item_u* start, node_item_u*) { attach_single_node(node, start); }

int32_t mission_point_item_u::edit_properties(bool defaults)
{
    return defaults ? 0 : edit_properties_in_editor(*this, false);
}

void mission_point_item_u::set_name(token_t value)
{
    name = value;
    make_link(link, name.value, link_prefix, "mission_point");
}

bool mission_point_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_mission_point);
    // The call stands left of the && so that it runs even after an earlier write failed; ok only
    // gathers the result.
    ok = save_header(file) && ok;
    ok = file_write_u64(file, name.value) && ok;
    return file_write_u32(file, context.node_index(node.get())) && ok;
}

bool mission_point_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint64_t token = 0;
    ok = file_read_u64(file, token) && ok;
    // Leaving here keeps a half-read token from becoming a name with a link.
    if (!ok)
        return false;
    set_name(token_t{token});
    node_item_u* found = nullptr;
    if (!load_node_index(file, context, found))
        return false;
    node.assign(found);
    return true;
}

void mission_point_item_u::init_after_load(map_read_context_t&)
{
    if (node)
        node_position = node->position_metres();
}

void mission_point_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    // Without a node the bounds stay as reset leaves them, and node_position keeps its last value.
    if (!node)
        return;
    node_position = node->position_metres();
    kdop_bounds_t::add_point(bounds, node_position);
    kdop_bounds_t::widen(bounds, bounds_reach);
}

void mission_point_item_u::draw_editor(r_draw_context_t*)
{
    if (node)
        draw_node_line(*node.get(), 1.0f, editor_colour);
}

void mission_point_item_u::prepare(bool)
{
    if (!target)
        return;
    join_active_list();
    // An existing symbol is kept, so preparing the item again loads nothing; a new one is posed
    // with a zero time step.
    if (!symbol && load_symbol_model("/model/symbol/unload.zmd", "/model/symbol/unload.zma", 0xFF2020FFu))
        pose_symbol(0.0f, node_position);
}

void mission_point_item_u::update()
{
    if (!target)
        return;
    activation_player_t* truck = player();
    pose_symbol(truck ? truck->frame_time() : 0.0f, node_position);
    if (!truck)
        return;
    // Distances are compared squared: 5 m gives 25 and is in range, exactly 6 m gives 36 and is
    // not. The truck must also be slower than stop_speed and its trailer ready.
    const bool ready = vec3_distance_squared(truck->truck_position(), node_position) < deliver_distance_squared &&
                       truck->truck_speed() < stop_speed && truck->trailer_ready();
    // Prompt and ready state are sent only when the answer flips: once on stopping in range, once
    // on leaving or moving off.
    if (ready == in_range)
        return;
    in_range = ready;
    truck->show_delivery_prompt(ready);
    truck->set_ready_to_deliver(ready);
}

void mission_point_item_u::draw(r_draw_context_t* view)
{
    if (target)
        draw_symbol(view);
}

void mission_point_item_u::copy_properties(const kdop_item_u* other)
{
    if (const auto* source = dynamic_cast<const mission_point_item_u*>(other))
        name = source->name;
}

}  // namespace zarel
