// What a segment's second step looks at around its item: private copies of
// the segment items that overlap the item's bounds widened by how far its
// shadows and decals reach, their private segments (built outside every
// pool), and the surface triangles the surface collection job gathers from
// them and from the segment itself. The segment owns it until the end of its
// second step or the release of its geometry.
//
// The reach depends on the item's kind: a road or terrain item reaches as
// far as the shadows of its vegetation and its signs, a prefab as far as its
// nodes' vegetation, its signs and (with traffic lights) their glow, a model
// as far as its shadow. The item describes what it holds through the
// surroundings records below; the neighbourhood reads only definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gamesup/segment/triangle_heap.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class kdop_item_u;
class kdop_segment_item_u;
class model_def_u;
class sign_model_u;
class vegetation_data_u;
struct segment_t;

// How far (metres) a plant's shadow of a scheme can fall from the plant:
// over the scheme's models the largest sqrt(sy^2 + (m sx)^2 + 4 (m sz)^2),
// (sx, sy, sz) the model's shadow size and m the scheme's largest size
// factor. 0 for no scheme or no models.
float vegetation_scheme_reach(const vegetation_data_u* scheme);
// How far a sign's light pool or shadow can fall from the sign: the larger
// of |decal offset in x and z| + L(decal size) and L(shadow size), with
// L(v) = sqrt(vx^2 + vy^2 + 4 vz^2). 0 for no model.
float sign_model_reach(const sign_model_u* model);

// What a road or terrain item holds that casts onto its neighbours.
struct road_surroundings_t {
    struct side_t {
        // The side's terrain quads; a side without any has no vegetation.
        uint32_t quad_count = 0;
        const vegetation_data_u* schemes[3] = {nullptr, nullptr, nullptr};
        // The side's sign model.
        const sign_model_u* side_model = nullptr;
    };
    side_t sides[2];  // right, left
    // The models of the road's sign items.
    std::span<const sign_model_u* const> signs;
};

// What a prefab item holds that casts onto its neighbours.
struct prefab_surroundings_t {
    struct node_t {
        const vegetation_data_u* schemes[2] = {nullptr, nullptr};
    };
    // The prefab descriptor's bytes as loaded: its node count (u32 at byte
    // 4) says how many of the item's nodes carry vegetation, and a non-zero
    // u32 at byte 16 lets the traffic lights' glow reach.
    std::span<const uint8_t> descriptor;
    // The item's nodes, in order.
    std::span<const node_t> nodes;
    // The models of the prefab's sign items.
    std::span<const sign_model_u* const> signs;
};

// The reaches by kind (metres). Maxima over nothing are 0.
// A road's vegetation counts all three schemes of each side that has quads.
float road_reach(const road_surroundings_t& surroundings);
// The traffic lights' 55 m count when the item has flag 0x80000.
float prefab_reach(const prefab_surroundings_t& surroundings, uint32_t item_flags);
// The length of the definition's shadow size; 0 without a definition.
float model_reach(const model_def_u* definition);

class segment_neighbourhood_t {
public:
    // How far the glow of a prefab's traffic lights reaches.
    static constexpr float traffic_light_reach = 55.0f;
    static constexpr uint32_t prefab_uses_traffic_lights = 0x80000;

    // A road or terrain item, a prefab item or a model item: the reach of
    // its kind.
    segment_neighbourhood_t(kdop_item_u& item, const road_surroundings_t& surroundings);
    segment_neighbourhood_t(kdop_item_u& item, const prefab_surroundings_t& surroundings);
    segment_neighbourhood_t(kdop_item_u& item, const model_def_u* definition);
    // The item's bounds widened by the reach on all five axes, filled by the
    // item's controller (none: no neighbours) with copies of the segment
    // items overlapping them, in its tree walk's order, the item itself left
    // out.
    segment_neighbourhood_t(kdop_item_u& item, float reach);
    // The private segments' jobs end first (they read the copies); then the
    // copies go (each lets go of its segment reference), then the private
    // segments, then the surfaces.
    ~segment_neighbourhood_t();
    segment_neighbourhood_t(const segment_neighbourhood_t&) = delete;
    segment_neighbourhood_t& operator=(const segment_neighbourhood_t&) = delete;

    // A new private segment (flag private, in no pool) made the copy's
    // segment, owned here.
    segment_t* add_private_segment(kdop_segment_item_u& copy);
    // The neighbour leaves the list: its copy lets go of its segment and is
    // released, the segment lets go of the copy and, when it is one of the
    // private segments here, is destroyed.
    void drop_neighbour(uint32_t index);

    // Triangles with positions relative to the segment's origin.
    triangle_heap_t surfaces;
    kdop_bounds_t bounds;
    // The item the neighbourhood was made for (it outlives the
    // neighbourhood, which its segment owns).
    kdop_item_u* item;
    uint8_t bounds_set = 0;
    std::vector<std::unique_ptr<segment_t>> private_segments;
    // The copies, in the order the controller's walk found them.
    owner_array_t<kdop_item_u> neighbours;
};

}  // namespace zarel
