/*
 * Turns a filled segment piece into something the renderer can draw. Setup finds the piece, makes
 * a fresh prototype with its material, fills the piece's own packet list from the controller's,
 * and hooks the vertex and index streams to the piece. The prototype refers to the piece by
 * address, so the piece must stay in place while that prototype is in use.
 */
#include "gamesup/segment/segment_draw_setup.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "render/parameter_packet.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t draw_model_packet_slot = packet_slot_model;

core_ctrl_u* controller_of(const segment_t& segment)
{
    if (segment.pool)
        return segment.pool;
    const kdop_item_u* item = segment.owner.get();
    return item ? item->controller() : nullptr;
}

}  // namespace

segment_data_t& segment_piece_at(segment_t& segment, int32_t index)
{
    if (index == -1 && segment.joint_piece)
        return *segment.joint_piece;
    // -1 without a joint piece ends here too, caught by the negative test before the cast.
    if (index < 0 || uint32_t(index) >= segment.pieces.count())
        ZL_FATAL("Index outside array boundaries.");
    return segment.pieces[uint32_t(index)];
}

void segment_setup_piece_render(segment_t& segment, int32_t index, c_item_t* material, uint32_t packet_set)
{
    segment_data_t& piece = segment_piece_at(segment, index);
    smart_proto_t made = smart_proto_t::adopt(proto_alloc());
    r_proto_t* proto = made.get();
    proto->set_material(material);
    proto->flags = 0;

    const core_ctrl_u* controller = controller_of(segment);
    const packet_array_t* list = controller ? controller->get_segment_packets(packet_set) : nullptr;
    piece.packets.clear();
    if (list) {
        if (list->count() <= draw_model_packet_slot)
            ZL_FATAL("Index outside array boundaries.");
        piece.packets = *list;
    } else if (!piece.packets.set_count(draw_model_packet_slot + 1)) {
        ZL_FATAL("Failed to make the packet list of a segment piece.");
    }
    // Written after the list is filled, so the segment's model packet replaces whatever the
    // controller's list had in this slot.
    piece.packets[draw_model_packet_slot].assign(segment.packet.get());
    proto->packets = &piece.packets;

    proto->vertex_refs.emplace_back(&segment_vertex_stream, nullptr, &piece, nullptr, -1);
    proto->index_refs.emplace_back(&segment_index_stream, nullptr, &piece, nullptr, -1);
    piece.proto = std::move(made);
    segment.forget_material_refs();
}

segment_data_t* segment_append_piece(segment_t& segment)
{
    const uint32_t count = segment.pieces.count();
    // At UINT32_MAX, count + 1 would wrap to 0 and ask for an empty array.
    if (count == UINT32_MAX || !segment.pieces.set_count(count + 1))
        return nullptr;
    return &segment.pieces[count];
}

}  // namespace zarel
