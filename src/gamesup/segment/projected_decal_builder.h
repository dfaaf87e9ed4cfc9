// Projected decals: the ground patches of signs and traffic lights (and, with
// the segment builders, the shadows of models and vegetation) are baked once
// into a small mesh lying on the map's triangles, never projected per frame.
// A builder clips the triangles of a segment by an oriented box and appends
// what is left to a decal mesh, with texture coordinates from the box.
//
// Stand-in: segments hold no triangles yet, so the default builder projects
// nothing and every decal stays empty. Another builder can be put in its
// place (the tests put one that fills the mesh), as the segment builder can.
#pragma once

#include <cstdint>

#include "render/render_proto.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct segment_t;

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
    virtual ~projected_decal_builder_t() = default;
    // Appends the clipped triangles of the segment to the mesh; true when
    // the mesh holds any afterwards. The base has no triangles to clip.
    // Runs on the thread of the segment's build; keeps no state of its own.
    virtual bool build(const decal_projection_t& projection, const segment_t& segment, decal_mesh_t& mesh);
};

// The builder the decals use; null puts the default back. The caller keeps
// the builder alive while it is set, and sets it while no build runs.
void set_projected_decal_builder(projected_decal_builder_t* builder);
projected_decal_builder_t& current_projected_decal_builder();

}  // namespace zarel
