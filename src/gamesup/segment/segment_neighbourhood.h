// What a segment's second step looks at around its item: private copies of
// the segment items that overlap the item's bounds widened by how far its
// shadows and decals reach, their private segments (built outside every
// pool), and the surface triangles the surface collection job gathers from
// them and from the segment itself. The segment owns it until the end of its
// second step or the release of its geometry.
//
// Stand-in: the reach is 0 until the kind builders give theirs, so the
// neighbourhood covers exactly the item's own bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/segment/triangle_heap.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class kdop_item_u;
class kdop_segment_item_u;
struct segment_t;

class segment_neighbourhood_t {
public:
    // The item's bounds widened by the reach on all five axes, filled by the
    // item's controller (none: no neighbours) with copies of the segment
    // items overlapping them, the item itself left out.
    explicit segment_neighbourhood_t(kdop_item_u& item, float reach = 0.0f);
    // The copies go first (each lets go of its segment reference), then the
    // private segments, then the surfaces.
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
