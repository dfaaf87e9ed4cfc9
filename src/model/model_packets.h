// The parameter packets a placed model draws with: the client's packet array
// and an extra model-matrix packet that also sits at index 1 of that array,
// which the model keeps at its own world placement.
//
// The array is shared: the model holds it, and so does whatever draws with
// it besides (a duplicate following its source's packets), so no prototype
// reads an array its holder has replaced while a drawing of it is pending.
#pragma once

#include <memory>

#include "render/parameter_packet.h"

namespace zarel {

struct placement_node_t;

using shared_packet_array_t = std::shared_ptr<packet_array_t>;

// A new packet array of `count` empty entries.
shared_packet_array_t make_packet_array(uint32_t count = 0);
// A new packet array with the links of `source`.
shared_packet_array_t copy_packet_array(const packet_array_t& source);

struct model_packets_t {
    // Holds the array (the one held goes once nothing else holds it; the
    // array already held stays) and the extra packet (killing the one held).
    // With an extra packet the array must have an entry 1, else the program
    // ends with the array-index report.
    void set(shared_packet_array_t packets, pp_model_u* extra_packet);
    // Hands the extra packet the node's world placement, brought up to date.
    void place(placement_node_t& node) const;
    void release();

    shared_packet_array_t array;
    owner_ptr_t<pp_model_u> extra;
};

}  // namespace zarel
