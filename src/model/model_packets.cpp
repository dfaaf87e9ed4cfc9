#include "model/model_packets.h"

#include "system/log.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

void model_packets_t::set(packet_array_t* packets, pp_model_u* extra_packet)
{
    array.reset(packets);
    extra.assign(extra_packet);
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
