// The model that items and vehicles place in the world: an instance with its
// own placement node, one render prototype per piece, the parameter packets
// its effects draw with, per-part visibility that is saved by part name, and
// the hookups made from its locators. An object can itself hang on another
// model's locator: it is attached there and drawn with its owner.
#pragma once

#include <cstdint>

#include "model/model_inst.h"
#include "model/model_packets.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

class model_object_u : public model_inst_u {
    ZL_UNIT_CLASS_CUSTOM(model_object_u, model_inst_u)

    void destroy_attributes() override;
    // The instance's setup, then the prototypes with their materials and the
    // parts the two lists name shown and hidden; the lists are emptied.
    bool on_loaded() override;
    // Rebuilds the two part lists from the part flags.
    bool prepare_save() override;

    // Attaches the object's node under the owner's at the placement.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    // Nothing for an object hung on a locator; any other call ends the
    // program.
    void update_hookup(const hookup_map_t& map) override;
    void handler() override;
    // The pose, the visible parts' pieces, then every hookup of a visible
    // part.
    void draw(r_draw_context_t& context) override;
    placement_node_t* get_placement_node() override { return &node; }

    void set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag) override;
    void set_look(uint32_t look_index, const char* directory) override;

    // Holds the array; every effect class draws with it. Passing the array
    // already held keeps it (to change only the extra packet).
    void set_parameter_packets(shared_packet_array_t packet_array, pp_model_u* extra);
    void set_part_visible(token_t name, bool visible);
    // The cached pipeline setups go: they are built again at the next draw.
    void release_proto_setups();

    // Clones the units the locators' hookup names name and sets each up at
    // its locator; a hookup is drawn while its locator's part is visible.
    void create_hookups(const hookup_map_t& map);
    void update_hookups(const hookup_map_t& map);
    // Those of visible parts, of the class (or derived) when one is given.
    void draw_hookups(r_draw_context_t& context, const unit_descriptor_t* hookup_class);

    array_dyn_t<token_t> visible_parts;
    array_dyn_t<token_t> invisible_parts;

    placement_node_t node;
    model_proto_array_t protos;
    array_dyn_t<owner_ptr_t<model_hookup_u>> hookups;
    // The part each hookup belongs to.
    array_dyn_t<uint32_t> hookup_parts;
    model_packets_t packets;

protected:
    void complete_clone(const model_template_u& source) override;

private:
    bool attached_ = false;
};

// Draws the pieces of the visible parts of `source` with the prototypes
// given (one per piece): what an object and its duplicates share.
void submit_visible_pieces(model_inst_u& source, const model_proto_array_t& protos, r_draw_context_t& context);
// After a holder replaced its packet array: prototypes the new array did not
// reach (their effect is not live) would still point at the replaced one,
// which may be gone; they take the held one.
void repoint_packets(model_proto_array_t& protos, const packet_array_t* replaced, const packet_array_t* held);

}  // namespace zarel
