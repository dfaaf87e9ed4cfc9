// The parameter packets a placed model draws with: the client's packet array
// and an extra model-matrix packet that also sits at index 1 of that array,
// which the model keeps at its own world placement.
#pragma once

#include <memory>

#include "render/parameter_packet.h"

namespace zarel {

struct placement_node_t;

struct model_packets_t {
    // Takes the array (deleting the one held) and the extra packet (killing
    // the one held). With an extra packet the array must have an entry 1,
    // else the program ends with the array-index report.
    void set(packet_array_t* packets, pp_model_u* extra_packet);
    // Hands the extra packet the node's world placement, brought up to date.
    void place(placement_node_t& node) const;
    void release();

    std::unique_ptr<packet_array_t> array;
    owner_ptr_t<pp_model_u> extra;
};

}  // namespace zarel
