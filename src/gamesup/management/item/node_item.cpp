#include "gamesup/management/item/node_item.h"

#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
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

uint32_t index_of_item(const kdop_item_u* item)
{
    if (const core_ctrl_u* controller = core_ctrl_u::current())
        return controller->get_item_index(item);
    return item ? item->item_index() : no_index;
}

// The link is set only for an index that names a slot of the controller's
// item array: the index itself below the count, and its slot after the base.
bool read_item_link(file_t* file, uint32_t base, link_ptr_t<kdop_item_u>& link)
{
    uint32_t index = no_index;
    if (!file_read_u32(file, index))
        return false;
    if (index == no_index)
        return true;
    core_ctrl_u* controller = core_ctrl_u::current();
    const uint64_t count = controller ? controller->items.count() : 0;
    const uint64_t slot = uint64_t(index) + base;
    if (index >= count || slot >= count) {
        log_error("wrong item index");
        return true;
    }
    link.assign(controller->items.at(uint32_t(slot)));
    return true;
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

int32_t metres_to_fixed(float metres)
{
    const float scaled = metres * 256.0f;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(scaled);
}

node_item_u::node_item_u() : serial(next_node_serial++) {}

void node_item_u::copy_from(const node_item_u* other)
{
    for (int i = 0; i < 3; ++i)
        position[i] = other->position[i];
    direction = other->direction;
    flags = other->flags;
}

bool node_item_u::save(file_t* file) const
{
    bool ok = file_write_int3(file, position);
    ok = ok && file_write_float3(file, direction);
    ok = ok && file_write_u32(file, index_of_item(backward_item.get()));
    ok = ok && file_write_u32(file, index_of_item(forward_item.get()));
    return ok && file_write_u32(file, flags);
}

bool node_item_u::load(file_t* file, uint32_t item_index_base)
{
    const core_ctrl_u* controller = core_ctrl_u::current();
    const uint32_t version = controller ? controller->current_map_version : core_ctrl_u::map_version;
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
    vec3_t::normalize(direction);
    ok = read_item_link(file, item_index_base, backward_item) && ok;
    ok = read_item_link(file, item_index_base, forward_item) && ok;
    ok = file_read_u32(file, flags) && ok;
    if (version < 600) {
        uint8_t dropped;
        ok = file->read(&dropped, 1) && ok;
    }
    return ok;
}

// Stand-in until the editor's dialogs exist: no dialog, result 0.
int32_t node_item_u::edit_properties(int32_t) { return 0; }

}  // namespace zarel
