// A ground decal: the textured patch a sign or a traffic light lays on the
// road or prefab below it (a sign's light pool and sun shadow, a traffic
// light's glow). The owner projects a box onto its segment's triangles once
// per segment build; the decal keeps the clipped triangles, where they lie in
// the map, the material it was attached with, and fades out from 200 to
// 300 m.
//
// Made, attached and drawn on the main thread; only the projection may run
// in the owner's segment build job.
#pragma once

#include <cstdint>

#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class c_item_t;
class r_draw_context_t;
struct segment_t;

class ground_decal_t {
public:
    // Squared distances: full alpha up to 200 m, none beyond 300 m.
    static constexpr float fade_start_squared = 40000.0f;
    static constexpr float draw_limit_squared = 90000.0f;

    // Empty, not projected (radius -1), with its model packet.
    ground_decal_t();
    virtual ~ground_decal_t();
    ground_decal_t(const ground_decal_t&) = delete;
    ground_decal_t& operator=(const ground_decal_t&) = delete;

    // The box onto the segment's triangles, by the current builder. The
    // mesh's coordinates are relative to the segment's origin, which becomes
    // the decal's fixed position. True when triangles were made; the owner
    // then sets the position and the radius.
    bool project(const decal_projection_t& projection, const segment_t& segment);
    // After a projection that made triangles: the render item takes the
    // material (counted; null keeps none) and draws with a copy of the
    // world packets whose element 1 is the decal's model packet. Without
    // world packets the copy holds the model packet alone, at element 1; a
    // world array of fewer than two elements is a broken contract.
    void attach(c_item_t* material, const packet_array_t* world_packets);
    // The distance-faded drawing: nothing beyond 300 m or outside the view,
    // else every vertex white with the faded alpha times the intensity.
    void draw(r_draw_context_t& view, float intensity);
    // Every vertex takes the colour (red first), the model packet is placed
    // for the view, and the render item goes to the view's list: what the
    // owners that colour the decal themselves call.
    void submit(r_draw_context_t& view, const uint8_t colour[4]);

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
    owner_ptr_t<segment_pp_model_u> model_packet;
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
};

}  // namespace zarel
