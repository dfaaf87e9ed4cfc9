/*
 * Keeps a symbol model posed at one map node and tracks whether the player's truck has stopped
 * beside it. Once a node is set, update_bounds and prepare load the model for the kind and pose it
 * there. After that, update maintains the arrived flag, which draw reads to hide the symbol.
 * Without a node the bounds stay empty and update returns early.
 */
#include "game/management/services_item.h"

#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "ufs/binary_stream.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(services_item_u, "services_item")

void services_item_u::destroy_attributes()
{
    leave_view();
    node.reset();
    destroy_unit_table(&descriptor, this);
    activation_item_u::destroy_attributes();
}

unit_base_t* services_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* services_item_u::get_node(uint32_t) const { return node.get(); }

void services_item_u::set_node(uint32_t, node_item_u* value) { node.assign(value); }

void services_item_u::attach_nodes(node_item_u* start, node_item_u*) { attach_single_node(node, start); }

bool services_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_services);
    // The header write runs before ok is tested, as does the index write below, so a failure does
    // not skip what follows, yet still makes the result false.
    ok = save_header(file) && ok;
    return file_write_u32(file, context.node_index(node.get())) && ok;
}

bool services_item_u::load(file_t* file, map_read_context_t& context)
{
    // A header failure is only remembered: the node index is still read and the node assigned
    // before false is returned.
    const bool ok = load_header(file, context);
    node_item_u* found = nullptr;
    if (!load_node_index(file, context, found))
        return false;
    node.assign(found);
    return ok;
}

int32_t services_item_u::edit_properties(bool) { return edit_properties_in_editor(*this, false); }

bool services_item_u::load_kind_symbol()
{
    if (kind() == gas_station)
        return load_symbol_model("/model/symbol/gas.zmd", "/model/symbol/gas.zma", 0xFFFFFFFFu);
    return load_symbol_model("/model/symbol/unknown.zmd", "/model/symbol/unknown.zma", 0xFF000000u);
}

void services_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    if (!node)
        return;
    kdop_bounds_t::add_point(bounds, node->position_metres());
    kdop_bounds_t::widen(bounds, bounds_reach);
    if (load_kind_symbol())
        pose_symbol(0.0f, node->position_metres());
}

void services_item_u::prepare(bool)
{
    join_active_list();
    if (!symbol && load_kind_symbol() && node)
        pose_symbol(0.0f, node->position_metres());
}

// Once arrived, only distance closes the activation: speeding up at the
// pump does not.
void services_item_u::update()
{
    activation_player_t* truck = player();
    if (!node)
        return;
    pose_symbol(truck ? truck->frame_time() : 0.0f, node->position_metres());
    if (!truck)
        return;
    // Squares are compared, which saves a root: 3 m gives 9, under 16, while 5 m gives 25 and ends
    // the stay.
    const float d2 = distance_squared_to(*truck, *node.get());
    if (d2 < arrive_distance_squared) {
        // The flag is set for every kind, so the symbol hides at each of them.
        if (!arrived && truck->truck_speed() < stop_speed) {
            arrived = true;
            if (kind() == gas_station)
                truck->request_activation(this);
        }
    } else if (arrived) {
        arrived = false;
        if (kind() == gas_station) {
            truck->close_activation_window();
            truck->show_views_401_402();
        }
    }
}

void services_item_u::draw(r_draw_context_t* view)
{
    if (!arrived)
        draw_symbol(view);
}

void services_item_u::copy_properties(const kdop_item_u* other)
{
    // Null or an item of another class changes nothing.
    if (const auto* source = dynamic_cast<const services_item_u*>(other))
        item_flags = source->item_flags;
}

}  // namespace zarel
