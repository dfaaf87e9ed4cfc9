/*
 * Makes shared arrays of packet links and ties a model's extra packet to its array: set() stores
 * both and links the extra at entry 1, and place() later writes the node's world placement into
 * it.
 */
#include "model/model_packets.h"

#include "system/log.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

shared_packet_array_t make_packet_array(uint32_t count)
{
    auto array = std::make_shared<array_dyn_t<link_ptr_t<parameter_packet_u>>>();
    array->set_count(count);
    return array;
}

shared_packet_array_t copy_packet_array(const packet_array_t& source)
{
    auto array = std::make_shared<array_dyn_t<link_ptr_t<parameter_packet_u>>>();
    *array = source;
    return array;
}

void model_packets_t::set(shared_packet_array_t packets, pp_model_u* extra_packet)
{
    array = std::move(packets);
    extra.assign(extra_packet);
    // Without an extra packet the array may be null, and its entry 1 stays as the client filled
    // it.
    if (!extra_packet)
        return;
    if (!array)
        ZL_FATAL("Index outside array boundaries.");
    (*array)[1].assign(extra_packet);
}

void model_packets_t::place(placement_node_t& node) const
{
    pp_model_u* packet = extra.get();
    if (!packet || !packet->is_live())
        return;
    if (node.validity < 1)
        node.update_world();
    packet->set_placement(node.world_placement);
}

void model_packets_t::release()
{
    array.reset();
    extra.reset();
}

}  // namespace zarel
