// The records the segment builders fill: a render piece (`segment_data_t`)
// with its 36-byte vertices and 16-bit indices, a collision piece, and the
// collision box of a plant. Vertices are in metres relative to the segment's
// fixed-point origin, so their precision does not depend on where the
// segment lies on the map.
#pragma once

#include <cstdint>

#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class parameter_packet_u;
struct segment_cache_item_t;

struct segment_vertex_t {
    vec3_t position;  // metres, from the segment origin
    vec3_t normal;
    uint32_t colour = 0;  // 0xAARRGGBB
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(segment_vertex_t) == 36, "segment render buffers have 36-byte vertices");

enum segment_piece_flag_t : uint32_t {
    SEGP_no_surface = 0x1,                // left out of the neighbourhood's surfaces
    SEGP_not_in_cube = 0x2,
    SEGP_secondary_projection = 0x4,      // projected textures take their second material too
    SEGP_never_alone = 0x10,              // drawn only through its cache entry
    SEGP_detail_mask = 0xC0,              // a low flag byte of 64 or more: a detail piece
    SEGP_far = 0x100,
    SEGP_water = 0x200,                   // holds a use of a water level
    SEGP_refilled = 0x10000000,
};

// The streams a piece's prototype draws its own arrays through: a reference
// whose owner is the piece reads its vertices (position, normal, colour, one
// texture coordinate) or its 16-bit indices as they are at the draw.
extern const stream_descriptor_t segment_vertex_stream;
extern const stream_descriptor_t segment_index_stream;

// One render piece: one material, one packet set. A piece with SEGP_water
// holds one use of its controller's water level and gives it back when it
// is destroyed; moving a piece moves that use, so exactly one piece holds it,
// and its prototype then reads the packets and arrays where they now are.
class segment_data_t {
public:
    segment_data_t() = default;
    virtual ~segment_data_t();
    segment_data_t(segment_data_t&& other) noexcept;
    segment_data_t& operator=(segment_data_t&& other) noexcept;
    segment_data_t(const segment_data_t&) = delete;
    segment_data_t& operator=(const segment_data_t&) = delete;

    // Takes a use of the controller's water level at the height; false
    // (nothing changed) when the controller has no room for another level.
    // A use the piece held before is given back first.
    bool take_water_level(core_ctrl_u& controller, float level);
    void release_water_level();

    // Null until the piece's render set-up.
    smart_proto_t proto;
    // Slot 0: the main segment cache's entry holding the piece, slot 1: the
    // cube cache's.
    segment_cache_item_t* cache_entries[2] = {nullptr, nullptr};
    vec3_t centre{};  // metres, from the segment origin
    float radius = -1.0f;
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
    array_dyn_t<segment_vertex_t> vertices;
    array_dyn_t<uint16_t> indices;
    uint32_t flags = 0;
    float water_level = 0.0f;  // metres, with SEGP_water

private:
    void move_from(segment_data_t& other);

    // The controller whose water level the piece holds a use of.
    core_ctrl_u* water_owner_ = nullptr;
};

// World positions in metres and 32-bit triangle indices, for the collision
// shapes.
class segment_col_data_t {
public:
    virtual ~segment_col_data_t() = default;

    array_dyn_t<vec3_t> vertices;
    array_dyn_t<uint32_t> indices;
};

// A plant's collision box, turned into a box shape once the segment is
// ready.
struct segment_collision_box_t {
    vec3_t centre;
    vec3_t size;
};
static_assert(sizeof(segment_collision_box_t) == 24);

}  // namespace zarel
