/*
 * Places a model at the item's first node and plays its animation when the player's truck comes
 * close to one of the later nodes. The first prepare call joins the controller's active list and
 * creates the model, and later calls test the triggers. Update moves the animation on, draw places
 * the model relative to the view, and leave_view gives up both the list entry and the model. The
 * played flag outlives the model, so a one-shot animation does not start again just because the
 * item left the view and came back.
 */
#include "game/management/animated_model_item.h"

#include <cmath>

#include "game/management/editor_node_list.h"
#include "game/management/node_list_record.h"
#include "game/management/activation_item.h"
#include "game/management/base_ctrl.h"
#include "gamesup/hookup/game_time.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(animated_model_item_u, "animated_model_item")

namespace {

quat_t facing(const vec3_t& direction) { return quat_from_euler_degrees(direction_to_euler_degrees(direction)); }

}  // namespace

void animated_model_item_u::destroy_attributes()
{
    // Comes first because it takes the item off the controller's active list and drops the model,
    // which must happen while the item is still whole.
    leave_view();
    nodes.clear();
    definition.reset();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* animated_model_item_u::clone() const { return clone_with_properties(this); }

bool animated_model_item_u::save(file_t* file, const map_write_context_t& context)
{
    // Without a definition the token is 0: the item loads back without a
    // model rather than with a name that finds nothing.
    const token_t token = definition_record_token(definition.get(), definition_prefix, "animated model",
                                                  "animated model item");
    // Record order: kind, header, definition token, node list. Load starts at the header, so the
    // kind must have been read by then. Each write stands before "&& ok", so it runs even after an
    // earlier one failed, and a single failure still makes the result false.
    bool ok = file_write_u32(file, KIT_animated_model);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, token.value) && ok;
    return write_node_list(file, context, nodes) && ok;
}

bool animated_model_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint64_t token = 0;
    ok = file_read_u64(file, token) && ok;
    // The nodes first: a list the file cannot hold fails the item before
    // its definition is looked for.
    if (!ok || !read_node_list(file, context, nodes, "An animated model item"))
        return false;
    definition.reset();
    if (token != 0) {
        animated_model_data_u* found = find_definition_by_token<animated_model_data_u>(
            token_t{token}, definition_prefix, "animated model", "animated model item");
        // An unknown definition is only logged: the item loads with its nodes but without a model.
        // A definition that is found but cannot be linked fails the load.
        if (!found) {
            char text[token_t::text_capacity] = {};
            token_t::to_string(token_t{token}, text);
            log_error("Cannot find given model %s", text);
        } else if (!context.link(definition, found)) {
            return false;
        }
    }
    played = false;
    return true;
}

node_item_u* animated_model_item_u::get_node(uint32_t index) const { return node_in_list(nodes, index); }

void animated_model_item_u::set_node(uint32_t index, node_item_u* node) { set_node_in_list(nodes, index, node); }

void animated_model_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    // Node 0 carries the model. Without a controller the item stops here, with no trigger node.
    start_node_list(nodes, *start, *this);
    core_ctrl_u* owner = controller();
    if (!owner)
        return;
    // The trigger node is put new_trigger_distance metres along the start node's direction, added
    // in fixed-point units to the start position.
    const vec3_t ahead = start->direction * new_trigger_distance;
    const int32_t at[3] = {fixed_moved(start->position[0], metres_to_fixed(ahead.x)),
                           fixed_moved(start->position[1], metres_to_fixed(ahead.y)),
                           fixed_moved(start->position[2], metres_to_fixed(ahead.z))};
    node_item_u* trigger = owner->append_node(at);
    if (!trigger || !nodes.set_count(2))
        return;
    trigger->direction = start->direction;
    trigger->forward_item.assign(this);
    nodes[1].assign(trigger);
}

int32_t animated_model_item_u::edit_properties(bool defaults)
{
    // With defaults the item is accepted as it is, and the editor is not asked.
    return defaults ? 0 : edit_properties_in_editor(*this, false);
}

node_item_u* animated_model_item_u::append_node() { return append_editor_node(nodes, *this); }

bool animated_model_item_u::remove_last_node() { return remove_last_editor_node(nodes, *this); }

void animated_model_item_u::reset_model()
{
    // The next prepare call creates the model again at its first frame, and with the flag cleared
    // a one-shot animation can run once more.
    drop_model();
    played = false;
}

// As the editor turns a hinge's node: heading and pitch added.
void animated_model_item_u::rotate(const vec3_t& angles_degrees, node_item_u* node)
{
    if (!node)
        return;
    // The direction is turned into angles, changed and turned back. The z angle is not used, since
    // a direction cannot hold a turn about itself.
    vec3_t angles = direction_to_euler_degrees(node->direction);
    angles.x += angles_degrees.x;
    angles.y += angles_degrees.y;
    node->direction = euler_degrees_to_direction(angles);
}

void animated_model_item_u::update_bounds(bool)
{
    // Reset before the node is checked, so an item without a first node does not keep its old
    // bounds. The box grows from node 0 alone; neither the trigger nodes nor the model's size
    // widen it.
    kdop_bounds_t::reset(bounds);
    const node_item_u* first = get_node(0);
    if (!first)
        return;
    kdop_bounds_t::add_point(bounds, first->position_metres());
    kdop_bounds_t::widen(bounds, bounds_reach);
    // Lets an existing model follow a node that was moved.
    place_model();
}

void animated_model_item_u::draw_editor(r_draw_context_t*)
{
    for (uint32_t i = 0; i < nodes.count(); ++i) {
        const node_item_u* node = nodes.at(i);
        if (!node)
            continue;
        const vec3_t along = node->direction * editor_line_length;
        const int32_t end[3] = {fixed_moved(node->position[0], metres_to_fixed(along.x)),
                                fixed_moved(node->position[1], metres_to_fixed(along.y)),
                                fixed_moved(node->position[2], metres_to_fixed(along.z))};
        draw_line_float_fixed(node->position_metres(), end, editor_colour);
    }
}

void animated_model_item_u::set_near(bool near, node_item_u*)
{
    // Only the flag changes here; the model and the active list are handled by prepare and
    // leave_view.
    if (near)
        runtime_flags |= IRF_near;
    else
        runtime_flags &= ~IRF_near;
}

bool animated_model_item_u::create_model()
{
    // The old model goes first, so every failure below leaves the item without one.
    drop_model();
    animated_model_data_u* used = definition.get();
    model_desc_u* desc = used && used->is_live() ? used->model.get() : nullptr;
    if (!desc)
        return false;
    model.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
    model_object_u* object = model.get();
    if (!object || !object->is_live()) {
        model.reset();
        log_error("Unable to create the model object for the %s", used->name.c_str());
        return false;
    }
    packets = make_pp_array();
    rynpp_model_u* model_packet = packets->create_model_packet();
    packets->create_scene_light_packet();
    object->set_parameter_packets(packets, model_packet);
    place_model();
    // A definition without an animation still counts as success. The slot stays -1, and
    // check_triggers then returns early.
    if (model_anim_u* animation = used->animation.get()) {
        animation_slot = object->start_animation(animation, 1.0f);
        // The animation rests at its first frame until a trigger.
        if (animation_slot >= 0) {
            object->set_animation_frame(uint32_t(animation_slot), 0);
            object->pause_animation(uint32_t(animation_slot));
        }
    }
    return true;
}

void animated_model_item_u::drop_model()
{
    model.reset();
    packets.reset();
    animation_slot = -1;
}

void animated_model_item_u::place_model()
{
    model_object_u* object = model.get();
    const node_item_u* first = get_node(0);
    if (!object || !first)
        return;
    // This is the placement in map coordinates; draw replaces it with one relative to the view.
    object->node.set_world_placement(placement_t{first->position_metres(), facing(first->direction)});
}

void animated_model_item_u::check_triggers()
{
    model_object_u* object = model.get();
    const animated_model_data_u* used = definition.get();
    if (played || !object || animation_slot < 0 || !used)
        return;
    const uint32_t slot = uint32_t(animation_slot);
    // An animation that is not paused is already running, and a trigger must not throw it back to
    // its first frame.
    if (!(object->get_animation_flags(slot) & anim_paused))
        return;
    const auto* owner = dynamic_cast<const base_ctrl_u*>(controller());
    const activation_player_t* truck = owner ? owner->activation_player() : nullptr;
    if (!truck)
        return;
    const vec3_t at = truck->truck_position();
    // Starts at 1 because node 0 holds the model and triggers nothing.
    for (uint32_t i = 1; i < nodes.count(); ++i) {
        const node_item_u* node = nodes.at(i);
        // Both sides are squared. With a trigger distance of 20 m the limit is 400: a truck 12 m
        // and 15 m away on two axes gives 369 and starts the animation, while 12 m and 16 m gives
        // exactly 400 and does not.
        if (!node || !(vec3_distance_squared(at, node->position_metres()) < used->trigger_distance_sq))
            continue;
        object->set_animation_frame(slot, 0);
        object->set_animation_stop_frame(slot, -1);
        object->resume_animation(slot);
        // Without one_shot the animation may start again as soon as it is paused, even if the
        // truck never left the trigger's range.
        if (used->one_shot)
            played = true;
        // The first node in range is enough; further nodes would only restart the same animation.
        return;
    }
}

void animated_model_item_u::update()
{
    model_object_u* object = model.get();
    if (!object)
        return;
    // The animations advance first, so that the pose is computed from their new state.
    object->advance_animations(game_frame_step());
    object->update_pose();
}

void animated_model_item_u::prepare(bool)
{
    // The flag keeps repeated calls from adding the item twice, and without a controller it stays
    // clear for the next attempt.
    if (!(runtime_flags & IRF_active)) {
        if (core_ctrl_u* owner = controller()) {
            owner->add_active(this);
            runtime_flags |= IRF_active;
        }
    }
    // Triggers are tested from the call after the model's creation at the earliest. As long as no
    // model could be made, each call tries again.
    if (!model)
        create_model();
    else
        check_triggers();
}

void animated_model_item_u::leave_view()
{
    // The item leaves the active list before its model goes. The flag is cleared even without a
    // controller, so prepare can add the item again.
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    drop_model();
}

// The model is placed relative to the view's origin for the draw, as every
// model of the map is.
void animated_model_item_u::draw(r_draw_context_t* view)
{
    model_object_u* object = model.get();
    const node_item_u* first = get_node(0);
    if (!object || !view || !first)
        return;
    // Worked out on each draw, because the view's origin can differ from one draw to the next.
    const vec3_t at = position_relative_to_origin(first->position_metres(), view->view_origin);
    object->node.set_world_placement(placement_t{at, facing(first->direction)});
    object->draw(*view);
}

void animated_model_item_u::copy_properties(const kdop_item_u* other)
{
    // Only the item flags are copied; nodes, definition and model stay as they are. A null source
    // or an item of another type changes nothing.
    if (const auto* source = dynamic_cast<const animated_model_item_u*>(other))
        item_flags = source->item_flags;
}

}  // namespace zarel
