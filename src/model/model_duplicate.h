// A second drawing of a model object: its own placement, prototypes and
// packets over the source's pieces, pose and part visibility. It cannot be
// a hookup or be cloned; set_source is how it gets its source and
// prototypes, after which draw works.
#pragma once

#include "model/model_inst.h"
#include "model/model_packets.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

class model_object_u;

class model_duplicate_u : public model_hookup_u {
    ZL_UNIT_CLASS_CUSTOM(model_duplicate_u, model_hookup_u)

    void destroy_attributes() override;
    // Each ends the program.
    unit_base_t* clone() const override;
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void update_hookup(const hookup_map_t& map) override;
    void handler() override;
    // The source's pose and visible parts with this duplicate's prototypes;
    // nothing without a live source.
    void draw(r_draw_context_t& context) override;
    placement_node_t* get_placement_node() override { return &node; }

    // Draws `source` from now on (null: nothing): one prototype per piece
    // with the source's materials, and the duplicate's own packet array or,
    // without one, the packets of the source's prototypes. The prototypes
    // are built again when the source's draw setup changes.
    void set_source(model_object_u* source);
    // As the object's: holds the array, every effect class draws with it.
    void set_parameter_packets(shared_packet_array_t packet_array, pp_model_u* extra);

    model_object_u* get_source() const;

    model_packets_t packets;
    placement_node_t node;
    model_proto_array_t protos;

private:
    // The source's packets are read again at each draw: the source may have
    // replaced the array they were in.
    void follow_source_packets(const model_object_u& source);

    link_ptr_t<model_hookup_u> source_;
    // The source's array the prototypes were last given, held until the
    // next draw: a drawing queued with it outlives the source replacing it.
    shared_packet_array_t followed_;
    uint32_t source_setup_ = 0;
};

}  // namespace zarel
