/*
 * Drives an item that plays one sound at a map node. prepare makes the sound from the linked
 * definition and enters the item in the controller's active list; update then compares the
 * camera's distance with the activation distance and starts playback; leave_view undoes both, so
 * the next prepare begins afresh. IRF_active records the list membership, and played remembers a
 * one-shot start. save and load must keep the same field order, except that load begins after the
 * kind word, which its caller has to have read.
 */
#include "gamesup/management/item/sound_item.h"

#include <cstring>
#include <memory>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/world/model_defs.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sound_item_u, "sound_item",
    ZL_ATTR(activation_distance),
    ZL_ATTR(looped),
    ZL_ATTR(sound_data))

namespace {

constexpr float editor_line_length = 10.0f;

bool write_f32(file_t* file, float value)
{
    // The bits are copied unchanged, so a value survives saving and loading exactly: 50.0f goes
    // out as 0x42480000.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return file_write_u32(file, bits);
}

bool read_f32(file_t* file, map_read_context_t& context, float& value)
{
    uint32_t bits;
    // A failed read leaves value alone, so load keeps the activation distance the item had.
    if (!context.read_u32(file, bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// The token a record stores for a definition: its name's last part, 0 for
// none.
uint64_t definition_token(const unit_t* definition)
{
    if (!definition || definition->is_nameless())
        return 0;
    // The flag bit is cleared here, and load looks the definition up from this bare token together
    // with sound_item_prefix.
    return definition->get_name_token().value & ~token_t::flag_bit;
}

}  // namespace

sound_item_u::sound_item_u() { set_stored_view_class(3); }

void sound_item_u::destroy_attributes()
{
    // This comes first because leaving the active list needs the controller and the runtime flags.
    // It also releases the sound; node is let go by hand since it is not in the attribute list.
    leave_view();
    node.reset();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* sound_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* sound_item_u::get_node(uint32_t) const { return node.get(); }

void sound_item_u::set_node(uint32_t, node_item_u* value) { node.assign(value); }

bool sound_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_sound);
    // Each call stands left of "&& ok", so the later fields are still written after a failure and
    // the result remembers it.
    ok = save_header(file) && ok;
    ok = file_write_u64(file, definition_token(sound_data.get())) && ok;
    ok = write_f32(file, activation_distance) && ok;
    const uint8_t looped_byte = looped ? 1 : 0;
    ok = file->write(&looped_byte, 1) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

// A definition that cannot be found leaves the item silent; a node index
// outside the map's nodes, or a unit the map has linked too often already,
// fails the load.
bool sound_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint64_t token = 0;
    ok = file_read_u64(file, token) && ok;
    // Token 0 means the item was saved without a definition, so there is nothing to look up and no
    // error to log.
    if (token != 0) {
        unit_t* found = find_unit_by_prefixed_token(token_t{token}, sound_item_prefix);
        // A failed cast gives null, so a unit of another class is treated like one that was not
        // found. Reading goes on afterwards, which keeps the following fields in step.
        auto* definition = dynamic_cast<sound_item_data_u*>(found);
        if (!definition || !definition->is_live())
            log_error("Cannot find sound data!");
        else if (!context.link(sound_data, definition))
            return false;
    }
    ok = read_f32(file, context, activation_distance) && ok;
    uint8_t looped_byte = 0;
    if (file->read(&looped_byte, 1))
        looped = looped_byte != 0;
    else
        ok = false;
    uint32_t stored = 0;
    if (!context.read_u32(file, stored))
        return false;
    // Negative indices name no node.
    if (int32_t(stored) >= 0) {
        node_item_u* found_node = nullptr;
        if (!context.node_from_record(stored, found_node) || !context.link(node, found_node))
            return false;
    }
    return ok;
}

void sound_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    // The link is made in both directions: the item holds the node, and the node's forward_item
    // leads back to the item. A null start changes neither.
    node.assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

int32_t sound_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

void sound_item_u::update_bounds(bool)
{
    // Resetting first drops the box of an earlier place; without a node the bounds stay in that
    // reset state. A node at x = 100 m gives 85 to 115 on that axis.
    kdop_bounds_t::reset(bounds);
    if (!node)
        return;
    kdop_bounds_t::add_point(bounds, node->position_metres());
    kdop_bounds_t::widen(bounds, bounds_reach);
}

// Views carry no origin of their own yet: the line is drawn in map
// coordinates.
void sound_item_u::draw_editor(r_draw_context_t*)
{
    if (!node)
        return;
    const vec3_t start = node->position_metres();
    // The end is worked out from the node's fixed-point position, as the drawing call takes a
    // float start in metres and a fixed-point end. A direction of (0, 0, 1) moves only z, by 10 m.
    const int32_t end[3] = {
        fixed_moved(node->position[0], metres_to_fixed(editor_line_length * node->direction.x)),
        fixed_moved(node->position[1], metres_to_fixed(editor_line_length * node->direction.y)),
        fixed_moved(node->position[2], metres_to_fixed(editor_line_length * node->direction.z))};
    draw_line_float_fixed(start, end, editor_colour);
}

void sound_item_u::make_sound()
{
    const sound_item_data_u* data = sound_data.get();
    if (!data || !data->is_live())
        return;
    uint32_t flags = looped ? uint32_t(SOUND_LOOPED) : 0u;
    if (data->sound_is_3d)
        flags |= SOUND_3D;
    // Assigning replaces a sound that is no longer live. Creation can fail, so the result is
    // tested before its fields are set.
    sound.assign(sound_create(data->sound_path.c_str(), flags, sound_group_key));
    sound_u* made = sound.get();
    if (!made)
        return;
    made->volume_group = sound_find_group(volume_group_key);
    made->flags |= SOUND_CHANGED;
    if (data->sound_is_3d) {
        made->min_distance = data->min_dist;
        made->max_distance = data->max_dist;
        // The position is handed over once, when the sound is made; update does not pass it on
        // again if the node moves.
        if (node)
            made->set_position(node->position_metres());
    }
}

void sound_item_u::prepare(bool)
{
    // May be called repeatedly: a live sound is kept and a missing one is tried again. A sound
    // remade during the same visit does not replay a one-shot, because only leave_view clears
    // played.
    if (!sound || !sound->is_live())
        make_sound();
    if (runtime_flags & IRF_active)
        return;
    // The flag is set only once the item is in the list, so without a controller the next call
    // tries again.
    if (core_ctrl_u* owner = controller()) {
        owner->add_active(this);
        runtime_flags |= IRF_active;
    }
}

// The test is inclusive: a camera exactly at the activation distance starts
// the sound.
void sound_item_u::update()
{
    sound_u* playing = sound.get();
    const core_ctrl_u* owner = controller();
    if (!playing || !playing->is_live() || !node || !owner)
        return;
    // Squared distances are compared to save a square root: 50 m becomes 2500, and the near limit
    // of 400 m becomes 160000.
    const float d2 = vec3_distance_squared(owner->get_camera_position(), node->position_metres());
    if (d2 <= near_distance * near_distance)
        runtime_flags |= IRF_near;
    else
        runtime_flags &= ~IRF_near;
    // Written as a negated test so that a distance that is not a number also returns here. Going
    // out of range does not stop a playing sound; leave_view releases it.
    if (!(d2 <= activation_distance * activation_distance))
        return;
    if (looped) {
        // A loop relies on the sound's own request flag instead of played, so it is started again
        // whenever that flag is found clear.
        if (!(playing->flags & SOUND_PLAY_REQUESTED))
            playing->play();
    } else if (!played) {
        playing->play();
        played = true;
    }
}

void sound_item_u::leave_view()
{
    // The flag guards the removal, so a second call, as from destroy_attributes after the item has
    // left the view, does not touch the list.
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    played = false;
    sound.reset();
}

void sound_item_u::copy_properties(const kdop_item_u* other)
{
    // Null or an item of another kind copies nothing. The node stays the item's own, and a sound
    // already made keeps its old settings until it is made anew.
    const auto* source = dynamic_cast<const sound_item_u*>(other);
    if (!source)
        return;
    sound_data.assign(source->sound_data.get());
    activation_distance = source->activation_distance;
    looped = source->looped;
}

}  // namespace zarel
