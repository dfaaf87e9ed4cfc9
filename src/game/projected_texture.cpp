/*
 * Builds textures that a projector casts onto the map, such as vehicle shadows, and renders them
 * into a view. Creation happens once: it sets up the packets, stores the box and checks the
 * materials. Each render then turns the projector's pose into a matrix, a screen rectangle and a
 * world-space volume; the map collects items under that volume, and the overlapping pieces are
 * queued and flushed. The projection packet and the device's viewport are shared state, so the
 * flush has to come after both are set and before the viewport is put back.
 */
#include "game/projected_texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "game/management/scene_packets.h"
#include "gamesup/management/core_ctrl.h"
#include "render/draw_context.h"
#include "render/projector_fit.h"
#include "render/render_pipeline.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(projected_texture_u, "projected_texture")

namespace {

// One place for each packet that set_up_packets assigns: camera, model, fog and projection.
constexpr uint32_t texture_packet_count = 4;

// The volume's box onto the unit cube: x and z across the image (the
// texture's s and t once the fit has exchanged its rows), depth growing
// down the projector's -y. None for a volume without size.
bool box_projection(const vec3_t& half, mat4_t& out)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    // Infinity needs its own test, since its reciprocal is 0 and would flatten that axis.
    for (float h : {half.x, half.y, half.z})
        if (!(h > 0.0f) || !std::isfinite(h))
            return false;
    // With half sizes {1.25, 3, 4}, x = 1.25 lands on 1, z = 4 lands on 1 in the second row, and y
    // = -3 lands on depth 1 while y = 3 lands on -1.
    out = mat4_t{{1.0f / half.x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / half.z, 0.0f, 0.0f, -1.0f / half.y, 0.0f, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f}};
    return true;
}

vec4_t to_clip(const mat4_t& m, const vec3_t& p)
{
    // The point is taken with a w of 1 and the result is left undivided, so the caller can test w
    // before dividing by it.
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z + m.at(r, 3);
    return {out[0], out[1], out[2], out[3]};
}

// The smallest rectangle holding the corners' screen positions, grown from
// empty and cut to the viewport. A corner on or behind the eye plane has no
// screen position, and the volume then reaches round the viewer: it may
// cover the whole viewport.
r_rect_t corners_rect(const r_view_t& viewport, const mat4_t& view_projection, const vec3_t (&corners)[8])
{
    // Left and bottom start at the largest integer, right and top at the smallest, so the first
    // corner replaces each of them.
    r_rect_t rect{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    // Half the size turns the -1 to 1 range into pixels: in a viewport from 0 to 1920, x / w = 0.5
    // gives 1.5 * 960 = 1440.
    const float half_width = (viewport.right - viewport.left) * 0.5f;
    const float half_height = (viewport.top - viewport.bottom) * 0.5f;
    const r_rect_t whole{int32_t(std::floor(viewport.left)), int32_t(std::ceil(viewport.right)),
                         int32_t(std::ceil(viewport.top)), int32_t(std::floor(viewport.bottom))};
    for (const vec3_t& corner : corners) {
        const vec4_t clip = to_clip(view_projection, corner);
        if (!(clip.w > 0.0f))
            return whole;
        float x = (clip.x / clip.w + 1.0f) * half_width + viewport.left;
        float y = (clip.y / clip.w + 1.0f) * half_height + viewport.bottom;
        // NaN would pass through the clamp, and converting it to an integer is undefined.
        if (std::isnan(x) || std::isnan(y))
            return whole;
        // The clamp comes before the integer conversion because a corner close to the eye plane
        // can land too far out for 32 bits. A volume wholly past one side collapses onto that
        // edge.
        x = std::clamp(x, viewport.left, viewport.right);
        y = std::clamp(y, viewport.bottom, viewport.top);
        // Rounding goes outward so partly touched pixels stay inside: corners from 100.3 to 200.2
        // give 100 to 201.
        rect.left = std::min(rect.left, int32_t(std::floor(x)));
        rect.right = std::max(rect.right, int32_t(std::ceil(x)));
        rect.bottom = std::min(rect.bottom, int32_t(std::floor(y)));
        rect.top = std::max(rect.top, int32_t(std::ceil(y)));
    }
    return rect;
}

}  // namespace

void projected_texture_u::destroy_attributes()
{
    projection.reset();
    destroy_unit_table(&descriptor, this);
    core_projected_texture_u::destroy_attributes();
}

unit_base_t* projected_texture_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void projected_texture_u::set_up_packets()
{
    owner_ptr_ret_t<rynpp_texprojection_u> made = create_default_unit<rynpp_texprojection_u>();
    projection.adopt(made);
    packets.clear();
    // If the list cannot be sized, the projection packet still exists but no slot is filled.
    if (!packets.set_count(texture_packet_count))
        return;
    if (const global_packets_t* globals = global_packets()) {
        packets[packet_slot_camera].assign(globals->main_camera.get());
        packets[packet_slot_model].assign(globals->model.get());
        packets[packet_slot_fog].assign(globals->fog.get());
    }
    // The light slot is given the packet that `projection` owns, the same one draw_items rewrites
    // for each render. It is assigned even when there are no global packets.
    packets[packet_slot_light].assign(projection.get());
}

void projected_texture_u::draw_items(r_draw_context_t& view, const kdop_bounds_t& bounds, const mat4_t& texture_matrix,
                                     const vec3_t& eye_direction)
{
    if (rynpp_texprojection_u* packet = projection.get()) {
        packet->projection = texture_matrix;
        packet->projection_direction = eye_direction;
    }
    if (material_missing)
        return;
    // A piece whose segment changed since it was covered is let go at the
    // next update; until then it is not drawn.
    for (const std::unique_ptr<proto_owner_t>& piece : pieces)
        if (kdop_bounds_t::overlap(piece->box, bounds) && piece_current(*piece))
            view.add(piece->proto.get(), 0.0f);
}

owner_ptr_ret_t<projected_texture_u> create_projected_texture(const char* decal_material,
                                                              const char* depth_fill_material, const vec3_t& extents,
                                                              const vec3_t& projector_offset)
{
    owner_ptr_ret_t<projected_texture_u> made = create_default_unit<projected_texture_u>();
    projected_texture_u* texture = made.get();
    if (!texture)
        return made;
    texture->set_up_packets();
    texture->primary_material = decal_material ? decal_material : "";
    texture->secondary_material = depth_fill_material ? depth_fill_material : "";
    texture->extents = extents;
    texture->projector_offset = projector_offset;
    // The files are looked up here and draw_items reads just the flag, so a missing material costs
    // one message per texture and not one per frame.
    if (texture->primary_material.empty() || !fs_file_exists(texture->primary_material.c_str())) {
        log_error("[projected_texture] The decal material '%s' does not exist; the texture is not drawn.",
                  texture->primary_material.c_str());
        texture->material_missing = true;
    }
    // Without its depth fill the decal still draws, only over the pieces'
    // own depth.
    if (!texture->secondary_material.empty() && !fs_file_exists(texture->secondary_material.c_str())) {
        log_error("[projected_texture] The depth-fill material '%s' does not exist; the texture draws without it.",
                  texture->secondary_material.c_str());
        texture->secondary_material.clear();
    }
    return made;
}

owner_ptr_ret_t<projected_texture_u> create_vehicle_shadow(const vec3_t& box_min, const vec3_t& box_max,
                                                           const char* depth_fill_material)
{
    const float width = box_max.x - box_min.x;
    const float length = box_max.z - box_min.z;
    const float centre_z = 0.5f * (box_min.z + box_max.z);
    // The centre has its own test because the sum of two huge ends can overflow although their
    // difference, the length, is finite.
    if (!(width > 0.0f) || !(length > 0.0f) || !std::isfinite(width) || !std::isfinite(length) ||
        !std::isfinite(centre_z)) {
        log_error("[projected_texture] A vehicle without a sound bounding box casts no shadow.");
        return {};
    }
    // A box with x from -1.25 to 1.25 and z from -6 to 2 gives half sizes 1.25 and 4 and a centre
    // at z = -2. The offset's x stays 0, so the box's x range sets the width alone.
    return create_projected_texture("/material/decal/proj_shadow.mat", depth_fill_material,
                                    {0.5f * width, vehicle_shadow_half_height, 0.5f * length},
                                    {0.0f, -vehicle_shadow_drop, centre_z});
}

r_view_t update_projected_texture(const projection_frame_t& frame, projected_texture_u& texture,
                                  r_draw_context_t& view, const projector_desc_t& projector)
{
    // The projector and the eye are both placed relative to the view's
    // origin, where everything the view draws is.
    r_view_t fitted = frame.viewport;
    const placement_t eye{position_relative_to_origin(view.camera.position, view.view_origin),
                          view.camera.orientation};
    const mat4_t eye_view = placement_to_inverse_matrix(eye);
    mat4_t view_projection;
    // View first, then projection: the product takes points relative to the view's origin to clip
    // space, which is the form corners_rect needs for the fitted corners.
    math_kernels.mat4_multiply(&view_projection, &eye_view, &frame.camera_projection);

    texture_projector_t fit_input;
    fit_input.placement = placement_t{projector.position, projector.orientation};
    // Parallel projection: the image keeps the size of the box at any depth below the projector.
    fit_input.perspective = false;
    const vec3_t half{texture.extents.x * projector.scale.x, texture.extents.y * projector.scale.y,
                      texture.extents.z * projector.scale.z};
    const bool sized = box_projection(half, fit_input.second_projection);
    projector_fit_t fit;
    if (sized)
        fit_projector(fitted, view_projection, fit_input, fit);

    const bool placed = sized && fit.has_world_corners;
    // Without a fitted volume the rectangle stays inverted, left beyond right, and encloses no
    // pixels.
    fitted.scissor_rect = placed ? corners_rect(fitted, view_projection, fit.world_corners)
                                 : r_rect_t{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    fitted.scissor = 1;
    if (frame.device)
        frame.device->set_view(fitted);

    kdop_bounds_t volume;
    if (placed) {
        for (const vec3_t& corner : fit.world_corners)
            kdop_bounds_t::add_point(volume, corner);
        // The view's origin counts in steps of 1/256, so 25600 is 100.0. Adding it moves the
        // volume from origin-relative to world coordinates, and this must happen before the map
        // and the pieces' boxes are compared with it.
        const vec3_t origin{float(view.view_origin[0]) * (1.0f / 256.0f), float(view.view_origin[1]) * (1.0f / 256.0f),
                            float(view.view_origin[2]) * (1.0f / 256.0f)};
        kdop_bounds_t::translate(volume, origin);
        if (frame.map)
            if (const kdop_bounds_t* root = frame.map->tree(0).root())
                frame.map->collect_projected_items(texture, volume, root);
    }
    texture.draw_items(view, volume, fit.texture_matrix, fit.eye_direction);
    // Flushed at once, while the cut viewport is set and the packet still holds this projector's
    // matrix; the next render of the texture overwrites that packet.
    if (view.pipeline)
        view.pipeline->flush();
    // The scissor must not cut what the frame draws next.
    if (frame.device)
        frame.device->set_view(frame.viewport);
    return fitted;
}

r_view_t draw_projected_shadow(const projection_frame_t& frame, projected_texture_u& texture,
                               r_draw_context_t& view, const placement_t& owner, float dt)
{
    // Runs before the drawing, since pieces with a changed segment are let go here. Each call
    // advances the timers by dt, so a second call in the same frame advances them again.
    texture.update(dt);
    projector_desc_t projector;
    // The offset turns with the owner: an offset of z = -2 points to world z = +2 once the vehicle
    // has turned half round about its vertical axis.
    projector.position = position_relative_to_origin(owner.position, view.view_origin) +
                         quat_rotate_vector(owner.orientation, texture.projector_offset);
    projector.orientation = owner.orientation;
    return update_projected_texture(frame, texture, view, projector);
}

projection_frame_t scene_projection_frame(const r_view_t* viewport, r_context_t& device, const mat4_t& projection,
                                          core_ctrl_u* map)
{
    projection_frame_t frame;
    if (viewport) {
        frame.viewport = *viewport;
    } else {
        // Only right and top are set; left and bottom keep the defaults of r_view_t.
        frame.viewport.right = float(device.screen.right);
        frame.viewport.top = float(device.screen.top);
    }
    frame.camera_projection = projection;
    frame.map = map;
    // The frame holds plain pointers to the device and the map, so both must outlive it.
    frame.device = &device;
    return frame;
}

}  // namespace zarel
