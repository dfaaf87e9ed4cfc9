// A projected texture: a decal laid over the map's road and prefab geometry
// (marks that follow the vehicles, rain drops on the ground). For every map
// item under it, it keeps render prototypes that draw the item's segment
// pieces again with the decal's material and parameter packets, and forgets
// an item that the controller's walk has not met for two seconds. The
// game's subclasses place the projection, choose which pieces to keep and
// draw the prototypes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class c_item_t;
class kdop_item_u;
class segment_data_t;
struct segment_t;

class core_projected_texture_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(core_projected_texture_u, unit_base_t)

    // An item not met for longer than this is dropped.
    static constexpr float forget_after_s = 2.0f;
    // The slot of the packet list that holds the projected segment's packet.
    static constexpr uint32_t segment_packet_slot = 1;

    // One drawable piece: a prototype drawing a segment piece's buffers with
    // the decal's material and a packet list of its own.
    struct proto_owner_t {
        proto_owner_t() = default;
        proto_owner_t(const proto_owner_t&) = delete;
        proto_owner_t& operator=(const proto_owner_t&) = delete;

        smart_proto_t proto;
        // The prototype points here: the record never moves.
        array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
        link_ptr_t<kdop_item_u> item;
        kdop_bounds_t box;
        // What the copy was made from: the item's segment, the segment's
        // piece (none for a prototype that is not a piece's) and that
        // piece's prototype, held so that its address names it, with the
        // elements it drew. The copy reads the piece's arrays where they were
        // and as many elements as they had.
        const segment_t* segment = nullptr;
        const segment_data_t* source = nullptr;
        smart_proto_t source_proto;
        uint32_t source_elements = 0;
    };

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Empty here: the subclasses place the projection.
    virtual void set_projection(const placement_t& placement, float width, float height, float depth);
    // Keeps a piece of the segment: with the flag set and a secondary
    // material named, first a prototype with the secondary material, then
    // always one with the primary. Subclasses may cut the geometry to the
    // box first.
    virtual void add_projected_piece(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box, bool secondary);

    // The controller's walk met a complete segment under the texture: its
    // item becomes covered with every finished piece, or, covered already
    // through this segment, has its timer restarted (covered through
    // another, it is covered again from this one). The packet list must hold at least two
    // entries: the segment's packet takes the second.
    void project_onto_segment(segment_t* segment);
    // Ages the covered items; drops those not met for more than two seconds,
    // those that lost their segment and those with a piece no longer
    // current, with their pieces.
    void update(float dt);
    // Forgets the segment's item and its pieces; nothing for an item that is
    // not covered.
    void remove_item(segment_t* segment);
    // Whether the piece still reads what it was made from: its item still
    // has the segment, and the piece it copied is still a piece of that
    // segment with the same prototype and element count. A segment that
    // moved, dropped or remade its pieces without the texture being told
    // (the detail pieces dropped in place) leaves a piece that would draw
    // another piece's arrays, or emptied ones, with the old count.
    bool piece_current(const proto_owner_t& piece) const;

    // Kept for the subclasses; this class does not read them.
    vec3_t scale{1.0f, 1.0f, 1.0f};
    uint32_t words[3] = {0, 0, 0};

    array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
    std::vector<std::unique_ptr<proto_owner_t>> pieces;
    // Parallel lists, in the order the items were first met.
    link_array_t<kdop_item_u> covered_items;
    std::vector<float> timers;
    // The segment each item was covered through.
    std::vector<const segment_t*> covered_segments;
    std::string primary_material;
    std::string secondary_material;

private:
    void add_piece_owner(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box, c_item_t* material);
    // The covered item at `index`, its timer and every piece of it.
    void forget(uint32_t index);
};

}  // namespace zarel
