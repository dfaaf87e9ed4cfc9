// A batch of the controller's short-lived ground decals of one material: a
// render prototype whose vertex and index streams read two arrays that the
// controller refills every frame, so all decals of a material draw at once.
#pragma once

#include <cstdint>

#include "gamesup/segment/segment_data.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

class decal_batch_t {
public:
    // A prototype from the pool drawing with the material (counted), the two
    // streams reading this batch's arrays; the arrays start empty.
    explicit decal_batch_t(c_item_t* material);
    // The prototype goes back to its pool at its last release.
    ~decal_batch_t() = default;
    decal_batch_t(const decal_batch_t&) = delete;
    decal_batch_t& operator=(const decal_batch_t&) = delete;

    // The arrays' counts become the requested ones: grown (capacity twice
    // plus two until it fits) or cut without reallocating.
    void resize_to_requested();

    r_proto_t* proto() const { return proto_.get(); }

    array_dyn_t<segment_vertex_t> vertices;
    array_dyn_t<uint16_t> indices;
    // Accumulated by the controller as it adds decals.
    uint32_t requested_vertices = 0;
    uint32_t requested_indices = 0;
    // Written so far while the controller fills.
    uint32_t vertices_written = 0;
    uint32_t indices_written = 0;

private:
    smart_proto_t proto_;
};

// The batch's streams: the arrays and their counts as they are at the draw.
extern const stream_descriptor_t decal_batch_vertex_stream;
extern const stream_descriptor_t decal_batch_index_stream;

}  // namespace zarel
