#include "gamesup/management/item/node_item.h"

#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(node_item_u, "node_item",
    ZL_ATTR(backward_item),
    ZL_ATTR(forward_item),
    ZL_ATTR(route_parent))

namespace {

uint32_t next_node_serial = 0;
constexpr uint32_t no_index = 0xFFFFFFFF;

// The link is set only for an index that names one of this file's items; a
// link the unit cannot take any more fails the record.
void link_item(uint32_t index, map_read_context_t& context, link_ptr_t<kdop_item_u>& link, bool& refused)
{
    if (index == no_index)
        return;
    kdop_item_u* item = nullptr;
    if (!context.item_from_record(index, item))
        return;
    if (!context.link(link, item))
        refused = true;
}

bool read_item_link(file_t* file, map_read_context_t& context, link_ptr_t<kdop_item_u>& link, bool& refused)
{
    uint32_t index = no_index;
    if (!file_read_u32(file, index))
        return false;
    link_item(index, context, link, refused);
    return true;
}

// A direction stored at unit length is kept as it is: normalising it would
// multiply by exactly 1. Any other is normalised.
void normalise_direction(vec3_t& direction)
{
    if (vec3_t::length_squared(direction) != 1.0f)
        vec3_t::normalize(direction);
}

// Versions 600 and older stored metres; the conversion truncates toward zero,
// as those maps were converted when they were first read.
bool read_float_position(file_t* file, int32_t* position)
{
    vec3_t metres{};
    if (!file_read_float3(file, metres))
        return false;
    position[0] = metres_to_fixed(metres.x);
    position[1] = metres_to_fixed(metres.y);
    position[2] = metres_to_fixed(metres.z);
    return true;
}

}  // namespace

node_item_u::node_item_u() : serial(next_node_serial++) {}

void node_item_u::copy_from(const node_item_u* other)
{
    for (int i = 0; i < 3; ++i)
        position[i] = other->position[i];
    direction = other->direction;
    flags = other->flags;
}

bool node_item_u::save(file_t* file, const map_write_context_t& context) const
{
    bool ok = file_write_int3(file, position);
    ok = ok && file_write_float3(file, direction);
    ok = ok && file_write_u32(file, context.item_index(backward_item.get()));
    ok = ok && file_write_u32(file, context.item_index(forward_item.get()));
    return ok && file_write_u32(file, flags);
}

bool node_item_u::load(file_t* file, map_read_context_t& context)
{
    const uint32_t version = context.version();
    // The usual record decoded in place after one check that it is all
    // there; otherwise field by field.
    if (version > 600)
        if (const uint8_t* record = context.take(file, record_size))
            return load_record(record, context);
    // Fields whose read fails keep their values: the position is read aside.
    int32_t read_position[3] = {position[0], position[1], position[2]};
    bool ok = version > 600 ? file_read_int3(file, read_position) : read_float_position(file, read_position);
    if (ok)
        std::copy(read_position, read_position + 3, position);
    vec3_t read_direction = direction;
    if (file_read_float3(file, read_direction))
        direction = read_direction;
    else
        ok = false;
    normalise_direction(direction);
    bool refused = false;
    ok = read_item_link(file, context, backward_item, refused) && ok;
    ok = read_item_link(file, context, forward_item, refused) && ok;
    ok = file_read_u32(file, flags) && ok;
    if (version < 600) {
        uint8_t dropped;
        ok = file->read(&dropped, 1) && ok;
    }
    return ok && !refused;
}

bool node_item_u::load_record(const uint8_t* record, map_read_context_t& context)
{
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = decode_i32(record + 4 * axis);
    direction = {decode_f32(record + 12), decode_f32(record + 16), decode_f32(record + 20)};
    normalise_direction(direction);
    bool refused = false;
    link_item(decode_u32(record + 24), context, backward_item, refused);
    link_item(decode_u32(record + 28), context, forward_item, refused);
    flags = decode_u32(record + 32);
    return !refused;
}

// The editor of the map the node's items belong to runs the dialog; 0 for
// a node of no item or a map without an editor.
int32_t node_item_u::edit_properties(int32_t)
{
    const kdop_item_u* item = forward_item.get() ? forward_item.get() : backward_item.get();
    const core_ctrl_u* owner = item ? item->controller() : nullptr;
    item_editor_t* editor = owner ? owner->get_item_editor() : nullptr;
    return editor ? editor->edit_node_properties(*this) : 0;
}

}  // namespace zarel
