// A ground decal: the textured patch a sign or a traffic light lays on the
// road or prefab below it (a sign's light pool and sun shadow, a traffic
// light's glow). The owner projects a box onto its segment's triangles once
// per segment build; the decal keeps the clipped triangles, where they lie in
// the map and the material it was attached with, fades out from 200 to
// 300 m, and is drawn through the map controller's decal batches, where the
// decals of one material share a draw.
//
// Made, attached and drawn on the main thread; only the projection may run
// in the owner's segment build job.
#pragma once

#include <cstdint>

#include "gamesup/segment/projected_decal_builder.h"
#include "render/render_proto.h"
#include "zlcore/math/vec.h"

namespace zarel {

class c_item_t;
class decal_batch_list_t;
class r_draw_context_t;
struct segment_t;

class ground_decal_t {
public:
    // Squared distances: full alpha up to 200 m, none beyond 300 m.
    static constexpr float fade_start_squared = 40000.0f;
    static constexpr float draw_limit_squared = 90000.0f;

    // Empty, not projected (radius -1).
    ground_decal_t() = default;
    virtual ~ground_decal_t() = default;
    ground_decal_t(const ground_decal_t&) = delete;
    ground_decal_t& operator=(const ground_decal_t&) = delete;

    // The box onto the segment's triangles, by the current builder. The
    // mesh's coordinates are relative to the segment's origin, which becomes
    // the decal's fixed position. True when triangles were made; the owner
    // then sets the position and the radius.
    bool project(const decal_projection_t& projection, const segment_t& segment);
    // After a projection that made triangles: the decal draws with the
    // material (counted; null keeps none).
    void attach(c_item_t* material);
    // The distance-faded drawing: nothing beyond 300 m or outside the view,
    // else every vertex white with the faded alpha times the intensity.
    void draw(r_draw_context_t& view, float intensity, decal_batch_list_t& batches);
    // The triangles, every vertex of the colour (red first), join the batch
    // of the decal's material for the view: what the owners that colour the
    // decal themselves call.
    void submit(const r_draw_context_t& view, const uint8_t colour[4], decal_batch_list_t& batches) const;

    // The alpha byte at a squared distance: 255 up to 200 m, falling to 0 at
    // 300 m, times the intensity, truncated.
    static uint8_t fade_alpha(float distance_squared, float intensity);

    decal_mesh_t mesh;
    // Metres: the centre of the visibility sphere, in the frame of the
    // camera's position.
    vec3_t position{0.0f, 0.0f, 0.0f};
    // Negative until a projection made triangles.
    float radius = -1.0f;
    bool attached = false;
    // 1/256 m: the origin of the mesh's coordinates in the map.
    int32_t fixed_position[3] = {0, 0, 0};
};

}  // namespace zarel
