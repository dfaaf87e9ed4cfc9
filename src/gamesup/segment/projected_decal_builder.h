// Projected decals: the ground patches of signs and traffic lights and the
// shadows of models and vegetation are baked once into a small mesh lying on
// the map's triangles, never projected per frame. A builder clips the
// triangles of a triangle heap near an oriented box against the box's six
// faces, in the box's own level frame, and appends what is left, fanned into
// triangles, to a decal mesh with texture coordinates from the box.
//
// A segment's decals are projected onto the surfaces its neighbourhood
// collected (the second step holds it); a segment without a neighbourhood
// has nothing to project onto. Another builder can be put in place of the
// default (the item tests put one that lays a fixed quad), as the segment
// builder can.
#pragma once

#include <cstdint>

#include "render/render_proto.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct segment_t;
class triangle_heap_t;

enum decal_projection_mode_t : uint32_t {
    // The box is centred on its centre.
    DECAL_centred = 0,
    // Shadows and glows: the box reaches from its centre twice the half
    // size along its -z axis, away from the light.
    DECAL_cast = 1,
};

// One decal's box and the part of its texture the box spreads over its x
// and z.
struct decal_projection_t {
    // Metres, in the frame of the segment's origin.
    vec3_t centre{0.0f, 0.0f, 0.0f};
    vec3_t half_size{0.5f, 0.5f, 0.5f};
    quat_t rotation;
    uint32_t mode = DECAL_centred;
    // u min, v min, u max, v max.
    float texture_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

class projected_decal_builder_t {
public:
    // A polygon never keeps more vertices than a triangle clipped by six
    // planes can have.
    static constexpr uint32_t max_polygon = 12;
    // A mesh holds no more vertices than 16-bit indices can name.
    static constexpr uint32_t vertex_limit = 65535;
    // Distances to a face below this count as on the face.
    static constexpr float on_plane = 0.00001f;

    virtual ~projected_decal_builder_t() = default;

    // Appends the clipped triangles of the segment's collected surfaces to
    // the mesh; true when the mesh holds any index afterwards. Runs on the
    // thread of the segment's build with a builder of its own, so several
    // builds may run at once over different segments.
    virtual bool build(const decal_projection_t& projection, const segment_t& segment, decal_mesh_t& mesh);

    // Identity rotation, unit half sizes, everything else zero.
    void init();
    // Takes the box: a rotation about the up axis by the box's heading
    // alone, the centre moved 'hz' back along the box's -z in the cast mode,
    // the search bounds from the box's eight corners under its full
    // rotation around the centre it was given.
    void setup(const decal_projection_t& box);
    // The texture mapping from the box's rectangle, the heap's top tree
    // built when it is missing or stale, then every triangle the search
    // bounds touch clipped into the mesh until one overflows it. True when
    // the mesh holds any index afterwards.
    bool build(triangle_heap_t& heap, decal_mesh_t& mesh);
    // Clips one triangle (positions in the heap's frame) and appends it;
    // false, with a logged line, when the mesh would reach the vertex limit.
    bool operator()(const vec3_t triangle[3], decal_mesh_t& mesh) const;

    vec3_t centre{0.0f, 0.0f, 0.0f};
    quat_t rotation;
    float half[3] = {1.0f, 1.0f, 1.0f};
    float inverse_half[3] = {1.0f, 1.0f, 1.0f};
    kdop_bounds_t search;
    // u min, v min, u max, v max, and the mapping from the box frame.
    float texture_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float su = 0.0f, sv = 0.0f, ou = 0.0f, ov = 0.0f;
};

// The builder the decals use; null puts the default back. The caller keeps
// the builder alive while it is set, and sets it while no build runs.
void set_projected_decal_builder(projected_decal_builder_t* builder);
projected_decal_builder_t& current_projected_decal_builder();

}  // namespace zarel
