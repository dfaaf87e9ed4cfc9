/*
 * Lets a render piece be drawn straight from its own arrays and keeps that working when the piece
 * moves. Two stream descriptors pair a layout with a function that finds the arrays through a
 * reference's owner, so a move has to redirect the prototype's packet pointer and those owners to
 * the new address. The piece also holds at most one use of a controller's water level, recorded by
 * the flag, the owner and the height together; moving hands it over, and destruction or
 * replacement gives it back.
 */
#include "gamesup/segment/segment_data.h"

#include <utility>

#include "gamesup/management/core_ctrl.h"
#include "render/parameter_packet.h"
#include "render/pnct_vertex.h"

namespace zarel {

namespace {

buffer_range_t piece_vertices(const buffer_ref_t& reference)
{
    // The owner is cast unchecked, so a reference using this stream must name a segment_data_t.
    const auto* piece = static_cast<const segment_data_t*>(reference.owner);
    return {piece->vertices.data(), piece->vertices.count()};
}

buffer_range_t piece_indices(const buffer_ref_t& reference)
{
    const auto* piece = static_cast<const segment_data_t*>(reference.owner);
    return {piece->indices.data(), piece->indices.count()};
}

// The references of a moved prototype that read the piece it left.
void follow_piece(std::vector<buffer_ref_t>& references, const segment_data_t* from, segment_data_t* to)
{
    // Both owner and stream must match, so references to other buffers keep their owner.
    for (buffer_ref_t& reference : references)
        if (reference.owner == from && (reference.stream == &segment_vertex_stream ||
                                        reference.stream == &segment_index_stream))
            reference.owner = to;
}

}  // namespace

// The segment vertex has the light sprites' layout: position, normal,
// colour at 24, texture coordinate at 28.
static_assert(sizeof(segment_vertex_t) == sizeof(pnct_vertex_t) && offsetof(segment_vertex_t, colour) == 24 &&
              offsetof(segment_vertex_t, u) == 28);
const stream_descriptor_t segment_vertex_stream = {&pnct_vertex_layout, piece_vertices};
const stream_descriptor_t segment_index_stream = {&index16_layout, piece_indices};

segment_data_t::~segment_data_t() { release_water_level(); }

segment_data_t::segment_data_t(segment_data_t&& other) noexcept { move_from(other); }

segment_data_t& segment_data_t::operator=(segment_data_t&& other) noexcept
{
    if (&other != this) {
        // Must come before the move, which overwrites the flag, owner and height needed to give
        // back the old use.
        release_water_level();
        move_from(other);
    }
    return *this;
}

// Everything moves; the prototype reads the packets where they are now, and
// the water use goes with the flag.
void segment_data_t::move_from(segment_data_t& other)
{
    proto = std::move(other.proto);
    cache_entries[0] = other.cache_entries[0];
    cache_entries[1] = other.cache_entries[1];
    centre = other.centre;
    radius = other.radius;
    packets = std::move(other.packets);
    vertices = std::move(other.vertices);
    indices = std::move(other.indices);
    flags = other.flags;
    water_level = other.water_level;
    water_owner_ = other.water_owner_;
    if (r_proto_t* moved = proto.get()) {
        moved->packets = &packets;
        follow_piece(moved->vertex_refs, &other, this);
        follow_piece(moved->index_refs, &other, this);
    }
    // Without this the source's destructor would give back the use that now belongs to this piece.
    other.flags &= ~SEGP_water;
    other.water_owner_ = nullptr;
}

bool segment_data_t::take_water_level(core_ctrl_u& controller, float level)
{
    // Acquired before the old use is released, so a refusal leaves the piece holding what it had.
    if (controller.acquire_water_level(level) < 0)
        return false;
    release_water_level();
    water_owner_ = &controller;
    water_level = level;
    flags |= SEGP_water;
    return true;
}

void segment_data_t::release_water_level()
{
    if ((flags & SEGP_water) && water_owner_)
        water_owner_->release_water_level(water_level);
    // Clearing both makes a repeated call do nothing.
    flags &= ~SEGP_water;
    water_owner_ = nullptr;
}

}  // namespace zarel
