// Sets of triangles gathered from segment pieces, for the shadows and decals
// that are projected onto them. A subheap keeps one piece's vertex positions
// and 16-bit index list where they are (it owns neither); a heap holds up
// to 255 subheaps, one slot each.
//
// Stand-in: the box trees over the triangles (a subheap's and the heap's top
// tree) are not built yet; the heap only keeps what it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "zlcore/collections/adapter/array_adapter.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct triangle_subheap_t {
    array_adapter_t<vec3_t> positions;
    // Three a triangle, into the positions.
    array_adapter_t<uint16_t> indices;
    int32_t slot = -1;  // -1 while free

    uint32_t triangle_count() const { return indices.count() / 3; }
};

class triangle_heap_t {
public:
    static constexpr uint32_t max_subheaps = 255;

    // A subheap over every triangle of the index list, in the next slot;
    // false with nothing stored when the heap holds 255 already.
    bool add_subheap(const array_adapter_t<vec3_t>& positions, const array_adapter_t<uint16_t>& indices);
    void destroy();

    const std::vector<triangle_subheap_t>& subheaps() const { return subheaps_; }
    uint32_t triangle_count() const;

private:
    std::vector<triangle_subheap_t> subheaps_;
};

}  // namespace zarel
