// The raindrop splashes on the road and the ground around the viewer while
// it rains: a projected texture whose decal material cycles through up to
// seven splash frames, ten a second, at a size that grows with the camera's
// height above the truck. The game controller steps it each frame of rain
// and has it drawn onto the covered map items around the camera.
#pragma once

#include <cstdint>
#include <vector>

#include "game/projected_texture.h"
#include "render/material.h"
#include "system/resource_item.h"

namespace zarel {

class rain_texture_u : public projected_texture_u {
    ZL_UNIT_CLASS_CUSTOM(rain_texture_u, projected_texture_u)

    static constexpr const char* material_name = "/material/decal/raindrops/raindrops.mat";
    // Frame n is this followed by n and ".tobj", n from 1.
    static constexpr const char* texture_prefix = "/material/decal/raindrops/raindrops";
    static constexpr uint32_t max_textures = 7;
    static constexpr float frame_seconds = 0.1f;
    // The decal material's slot that shows the current frame.
    static constexpr uint32_t frame_slot = 3;
    // The material's parameter holding the generation sizes (metres per
    // repeat along x and z, then a turn of 0), which lay the image from the
    // world's zero point so that it stays put when the view's origin moves.
    static constexpr uint32_t generation_aux = 0;

    // The packets, the decal material and every splash frame that exists;
    // missing numbers are skipped without a word.
    rain_texture_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Advances the animation by at most one frame, puts the frame into the
    // material and sizes the splashes for the camera's height (metres above
    // the truck's floor). Without any frame nothing turns.
    void step(float dt, float height);
    // Every covered piece that overlaps the bounds goes to the view; pieces
    // drawn since the frame changed set themselves up again to see it.
    void draw(r_draw_context_t& view, const kdop_bounds_t& bounds);
    // A road that gives the splashes a prototype of its own is covered by
    // that one alone, boxed by the road's bounds; any other item's pieces
    // are kept as the projected texture keeps them.
    void add_projected_piece(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box,
                             bool secondary) override;

    // World metres per repeat of the splash image: 0.4 m per metre of
    // height, from 1 m to 2.5 m.
    static float scale_for_height(float height);

    float frame_timer = 0.0f;
    uint32_t current_frame = 0;
    std::vector<c_item_ptr_t> textures;
    // The material changed since the covered pieces were last drawn.
    bool changed = false;
    // Metres per repeat of the splashes, from the last step.
    float texture_scale = 1.0f;
    resource_tie_t<material_u> decal_material;
};

}  // namespace zarel
