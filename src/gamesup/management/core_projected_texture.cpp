#include "gamesup/management/core_projected_texture.h"

#include <algorithm>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "render/material.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_projected_texture_u, "core_projected_texture")

namespace {

// The box of a piece: its sphere around the segment's origin, the diagonal
// axes from the centre with the same radius.
kdop_bounds_t piece_box(const segment_t& segment, const segment_data_t& piece)
{
    const vec3_t c{float(segment.origin[0]) * (1.0f / 256.0f) + piece.centre.x,
                   float(segment.origin[1]) * (1.0f / 256.0f) + piece.centre.y,
                   float(segment.origin[2]) * (1.0f / 256.0f) + piece.centre.z};
    const float r = piece.radius;
    const float centres[5] = {c.x, c.y, c.z, (c.x + c.z) * 0.5f, (c.x - c.z) * 0.5f};
    kdop_bounds_t box;
    for (int axis = 0; axis < 5; ++axis) {
        box.minima[axis] = centres[axis] - r;
        box.maxima[axis] = centres[axis] + r;
    }
    return box;
}

// A piece with a prototype and the triangles the builders made for it.
bool piece_projects(const segment_data_t& piece)
{
    return !(piece.flags & SEGP_no_surface) && piece.indices.count() != 0 && piece.proto.get();
}

// Whatever the memory manager answers for the name: its loaders' fallbacks
// included, null when it has none.
c_item_t* primary_material_item(const std::string& name)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return nullptr;
    resource_request_t request;
    request.mode = 3;
    request.name = name.c_str();
    request.expected_class = &material_u::descriptor;
    return manager->get_resource(request);
}

// The segment's piece whose prototype this is, or none.
const segment_data_t* piece_of(const segment_t& segment, const r_proto_t* proto)
{
    if (const segment_data_t* joint = segment.joint_piece.get(); joint && joint->proto.get() == proto)
        return joint;
    for (const segment_data_t& piece : segment.pieces)
        if (piece.proto.get() == proto)
            return &piece;
    return nullptr;
}

// Whether the record is one of the segment's pieces now.
bool holds_record(const segment_t& segment, const segment_data_t* record)
{
    if (record == segment.joint_piece.get())
        return true;
    const segment_data_t* first = segment.pieces.data();
    return first && record >= first && record < first + segment.pieces.count();
}

}  // namespace

void core_projected_texture_u::destroy_attributes()
{
    packets.clear();
    pieces.clear();
    covered_items.clear();
    timers.clear();
    covered_segments.clear();
    primary_material.clear();
    secondary_material.clear();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* core_projected_texture_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void core_projected_texture_u::set_projection(const placement_t&, float, float, float) {}

void core_projected_texture_u::add_projected_piece(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box,
                                                   bool secondary)
{
    if (secondary && !secondary_material.empty()) {
        const resource_tie_t<material_u> material = load_material(secondary_material.c_str());
        add_piece_owner(piece, segment, box, material ? material->get_item() : nullptr);
    }
    add_piece_owner(piece, segment, box, primary_material_item(primary_material));
}

void core_projected_texture_u::add_piece_owner(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box,
                                               c_item_t* material)
{
    auto owner = std::make_unique<proto_owner_t>();
    owner->item.assign(segment->owner);
    owner->box = box;
    owner->segment = segment;
    owner->source = piece_of(*segment, piece);
    owner->source_proto = smart_proto_t(piece);
    owner->source_elements = piece->element_count();
    owner->packets.append_block_copy_or_abort(packets);
    owner->packets[segment_packet_slot].assign(segment->packet);

    owner->proto = smart_proto_t::adopt(proto_alloc());
    r_proto_t* proto = owner->proto.get();
    proto->primitive_type = piece->primitive_type;
    proto->vertex_refs = piece->vertex_refs;
    proto->index_refs = piece->index_refs;
    proto->first_element = piece->first_element;
    // A piece that draws its whole buffer keeps drawing what it drew when
    // it was copied.
    proto->element_count_override =
        piece->element_count_override != -1 ? piece->element_count_override : int32_t(piece->element_count());
    proto->packets = &owner->packets;
    proto->set_material(material);
    pieces.push_back(std::move(owner));
}

void core_projected_texture_u::project_onto_segment(segment_t* segment)
{
    packets[segment_packet_slot].assign(segment->packet);
    kdop_item_u* item = segment->owner.get();
    // A segment that no live item owns has nothing to cover.
    if (!item)
        return;
    for (uint32_t i = 0; i < covered_items.count(); ++i) {
        if (covered_items[i].stored() == item) {
            if (covered_segments[i] == segment) {
                timers[i] = 0.0f;
                return;
            }
            // Its pieces read a segment the item no longer has: made again
            // from this one.
            forget(i);
            break;
        }
    }

    if (const segment_data_t* joint = segment->joint_piece.get(); joint && piece_projects(*joint))
        add_projected_piece(joint->proto.get(), segment, piece_box(*segment, *joint),
                            joint->flags & SEGP_secondary_projection);
    for (uint32_t i = 0; i < segment->pieces.count(); ++i) {
        const segment_data_t& piece = segment->pieces[i];
        if (piece_projects(piece))
            add_projected_piece(piece.proto.get(), segment, piece_box(*segment, piece),
                                piece.flags & SEGP_secondary_projection);
    }

    const uint32_t n = covered_items.count();
    if (!covered_items.set_count(n + 1))
        return;
    covered_items[n].assign(item);
    timers.push_back(0.0f);
    covered_segments.push_back(segment);
}

void core_projected_texture_u::update(float dt)
{
    // Items with a piece whose segment changed under it; almost always none.
    std::vector<const unit_base_t*> changed;
    for (const std::unique_ptr<proto_owner_t>& piece : pieces)
        if (!piece_current(*piece) && std::find(changed.begin(), changed.end(), piece->item.stored()) == changed.end())
            changed.push_back(piece->item.stored());
    std::vector<uint32_t> expired;
    for (uint32_t i = 0; i < covered_items.count(); ++i) {
        timers[i] += dt;
        const kdop_item_u* item = covered_items.at(i);
        if (timers[i] > forget_after_s || !item || !item->get_segment() ||
            std::find(changed.begin(), changed.end(), covered_items[i].stored()) != changed.end())
            expired.push_back(i);
    }
    for (auto index = expired.rbegin(); index != expired.rend(); ++index)
        forget(*index);
}

void core_projected_texture_u::remove_item(segment_t* segment)
{
    const kdop_item_u* item = segment ? segment->owner.get() : nullptr;
    if (!item)
        return;
    for (uint32_t i = 0; i < covered_items.count(); ++i) {
        if (covered_items[i].stored() == item) {
            forget(i);
            return;
        }
    }
}

bool core_projected_texture_u::piece_current(const proto_owner_t& piece) const
{
    // A piece not made from a segment is its maker's to keep.
    if (!piece.segment)
        return true;
    const kdop_item_u* item = piece.item.get();
    const segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment || segment != piece.segment)
        return false;
    // A prototype that is not a piece's is its owner's to keep.
    if (!piece.source)
        return true;
    return holds_record(*segment, piece.source) && piece.source->proto.get() == piece.source_proto.get() &&
           piece.source_proto->element_count() == piece.source_elements;
}

// Pieces are matched by the unit they link, dead or not, so that an item
// destroyed while covered still takes its own pieces with it.
void core_projected_texture_u::forget(uint32_t index)
{
    const unit_base_t* item = covered_items[index].stored();
    std::erase_if(pieces, [item](const std::unique_ptr<proto_owner_t>& piece) { return piece->item.stored() == item; });
    covered_items.remove(index);
    timers.erase(timers.begin() + std::ptrdiff_t(index));
    covered_segments.erase(covered_segments.begin() + std::ptrdiff_t(index));
}

}  // namespace zarel
