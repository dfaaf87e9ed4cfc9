/*
 * Shared base of the map items that show a symbol and react to the truck. It loads the symbol
 * model with its own packets, poses and draws it, and keeps the item's place in the controller's
 * active list in step with a runtime flag. It also attaches the single node, registers the item
 * under a link name so that other code can find it by name, and gives access to the player through
 * the controller.
 */
#include "game/management/activation_item.h"

#include <string>

#include "game/management/node_list_record.h"
#include "game/management/base_ctrl.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "game/management/scene_light.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(activation_item_u, "activation_item")

void activation_item_u::destroy_attributes()
{
    // The symbol goes while the attributes are still intact; the unit table and the base class
    // follow.
    drop_symbol();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* activation_item_u::clone() const { fatal_abstract_clone(&descriptor); }

bool activation_item_u::load_symbol_model(const char* model_path, const char* animation_path, uint32_t colour)
{
    // The old symbol goes first, so a failed load leaves none rather than the previous one.
    drop_symbol();
    resource_tie_t<model_desc_u> desc(load_model_desc(model_path));
    if (!desc)
        return false;
    symbol.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
    model_object_u* model = symbol.get();
    if (!model)
        return false;
    packets = make_pp_array();
    rynpp_model_u* model_packet = packets->create_model_packet();
    if (pp_scene_light_u* light = packets->create_scene_light_packet()) {
        // The symbol keeps its own colour rather than the sun's.
        pp_scene_light_u::set_master(light, nullptr);
        // For 0xFF804020 this gives red 0.50, green 0.25, blue 0.13 and alpha 1.0.
        light->ambient = vec4_t{float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
    }
    model->set_parameter_packets(packets, model_packet);
    resource_tie_t<model_anim_u> animation(load_model_anim(animation_path));
    // A missing animation does not fail the load: the slot stays -1 and the symbol is shown
    // without one.
    if (animation)
        animation_slot = model->start_animation(animation.get(), 1.0f);
    if (animation_slot >= 0)
        model->resume_animation(uint32_t(animation_slot));
    return true;
}

void activation_item_u::drop_symbol()
{
    symbol.reset();
    packets.reset();
    // The slot belongs to the model just released; -1 keeps pose_symbol from using it on a later
    // model that has no animation.
    animation_slot = -1;
}

void activation_item_u::pose_symbol(float dt, const vec3_t& at)
{
    model_object_u* model = symbol.get();
    if (!model)
        return;
    // The animation advances before the pose is updated, so the pose belongs to this frame's time.
    if (animation_slot >= 0)
        model->advance_animation_state(uint32_t(animation_slot), dt);
    model->update_pose();
    placement_t placement;
    placement.position = at;
    model->node.set_world_placement(placement);
}

void activation_item_u::draw_symbol(r_draw_context_t* view)
{
    model_object_u* model = symbol.get();
    if (!model || !view)
        return;
    model->draw(*view);
}

void activation_item_u::leave_view()
{
    leave_active_list();
    drop_symbol();
}

// Views carry no origin of their own yet: the line is drawn in map
// coordinates.
void activation_item_u::draw_node_line(const node_item_u& node, float lift, uint32_t colour)
{
    constexpr float length = 10.0f;
    vec3_t start = node.position_metres();
    start.y += lift;
    // The lift is added to both ends, which keeps the line parallel to the node's direction. The
    // start is in metres and the end in the map's fixed-point units, as the draw call takes them.
    const int32_t end[3] = {fixed_moved(node.position[0], metres_to_fixed(length * node.direction.x)),
                            fixed_moved(node.position[1], metres_to_fixed(lift + length * node.direction.y)),
                            fixed_moved(node.position[2], metres_to_fixed(length * node.direction.z))};
    draw_line_float_fixed(start, end, colour);
}

void activation_item_u::attach_single_node(link_ptr_t<node_item_u>& node, node_item_u* start)
{
    if (!start)
        return;
    node.assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

activation_player_t* activation_item_u::player() const
{
    // The cast gives null both without a controller and for one of another kind, so callers must
    // check the result.
    const auto* owner = dynamic_cast<const base_ctrl_u*>(controller());
    return owner ? owner->activation_player() : nullptr;
}

void activation_item_u::join_active_list()
{
    // The flag keeps the item from being added twice. It is set only once a controller has taken
    // the item, so a call made without one can be repeated later.
    if (runtime_flags & IRF_active)
        return;
    if (core_ctrl_u* owner = controller()) {
        owner->add_active(this);
        runtime_flags |= IRF_active;
    }
}

void activation_item_u::leave_active_list()
{
    if (!(runtime_flags & IRF_active))
        return;
    if (core_ctrl_u* owner = controller())
        owner->remove_active(this);
    // Cleared even without a controller, so that the item can join again.
    runtime_flags &= ~IRF_active;
}

bool activation_item_u::load_node_index(file_t* file, map_read_context_t& context, node_item_u*& node)
{
    return read_node_record(file, context, node);
}

void activation_item_u::make_link(owner_ptr_t<kdop_link_u>& link, uint64_t name_token, const char* prefix,
                                  const char* kind)
{
    // The old link goes before the token is checked, so a token of 0 also removes an existing
    // link.
    link.reset();
    if (name_token == 0)
        return;
    owner_ptr_ret_t<kdop_link_u> made = create_default_unit<kdop_link_u>();
    if (!made.get()) {
        log_error("Cannot create %s kdop link !", kind);
        return;
    }
    link.adopt(made);
    char text[token_t::text_capacity] = {};
    token_t::to_string(token_t{name_token}, text);
    const std::string name = std::string(prefix) + text;
    if (!register_unit_name(true, name.c_str(), link->name_node))
        log_error("Unable to set the %s link name: %s", kind, name.c_str());
    // Set even when the name could not be registered: the link then exists and points here, but a
    // search for that name does not lead to it.
    link->item.assign(this);
}

float distance_squared_to(const activation_player_t& player, const node_item_u& node)
{
    // Compare the result with a squared radius: for 5 m, with 25.
    return vec3_distance_squared(player.truck_position(), node.position_metres());
}

}  // namespace zarel
