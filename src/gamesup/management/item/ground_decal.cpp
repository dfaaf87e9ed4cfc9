/*
 * Projects a box onto a segment's triangles, keeps the resulting mesh together with the segment's
 * origin, and hands both to the batch of its material with an alpha that fades with distance. The
 * order is project, attach, then draw; submit is the last step of draw and can also be called by
 * itself.
 */
#include "gamesup/management/item/ground_decal.h"

#include "gamesup/management/decal_batches.h"
#include "gamesup/segment/segment.h"
#include "render/draw_context.h"

namespace zarel {

bool ground_decal_t::project(const decal_projection_t& projection, const segment_t& segment)
{
    for (int axis = 0; axis < 3; ++axis)
        fixed_position[axis] = segment.origin[axis];
    return current_projected_decal_builder().build(projection, segment, mesh);
}

void ground_decal_t::attach(c_item_t* material)
{
    mesh.proto->set_material(material);
    attached = true;
}

uint8_t ground_decal_t::fade_alpha(float distance_squared, float intensity)
{
    // Linear in the squared distance, not in metres: at 250 m it is (90000 - 62500) / 50000 =
    // 0.55, so intensity 1 gives 140.25, cut to 140.
    float fade = (draw_limit_squared - distance_squared) / (draw_limit_squared - fade_start_squared);
    fade = fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
    const float alpha = fade * intensity * 255.0f;
    // Also what a NaN intensity gives.
    if (!(alpha > 0.0f))
        return 0;
    // The limit comes before the cast, since converting a float beyond the byte's range is
    // undefined.
    return alpha >= 255.0f ? 255 : uint8_t(alpha);
}

void ground_decal_t::draw(r_draw_context_t& view, float intensity, decal_batch_list_t& batches)
{
    const float distance_squared = vec3_t::length_squared(position - view.camera_position);
    if (distance_squared > draw_limit_squared)
        return;
    // Spheres are tested in the view's frame, as the models' are.
    if (!view.is_visible(position_relative_to_origin(position, view.view_origin), radius))
        return;
    const uint8_t colour[4] = {255, 255, 255, fade_alpha(distance_squared, intensity)};
    submit(view, colour, batches);
}

void ground_decal_t::submit(const r_draw_context_t& view, const uint8_t colour[4], decal_batch_list_t& batches) const
{
    batches.add(view, mesh.proto->material, mesh, fixed_position, colour);
}

}  // namespace zarel
