// A decal cast from above onto the map's road and prefab geometry: the soft
// shadows under the player's truck, its trailers and the showroom truck. The
// engine keeps the covered items and their pieces; the game owns the
// projection packet the decal effects read, draws the covered pieces the
// projector's volume overlaps and renders a texture from its projector.
#pragma once

#include "gamesup/management/core_projected_texture.h"
#include "render/game_effect_packets.h"
#include "render/render_context.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class r_draw_context_t;

class projected_texture_u : public core_projected_texture_u {
    ZL_UNIT_CLASS_CUSTOM(projected_texture_u, core_projected_texture_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The projection packet and the packet list every covered piece draws
    // with: the scene's camera, its model packet (whose place each item's
    // segment packet takes), its fog and the projection.
    void set_up_packets();
    // The projection packet takes the texture matrix and the projector's
    // eye-space direction; then every covered piece whose box overlaps the
    // bounds on all five axes goes to the view. Nothing while the decal
    // material is missing.
    void draw_items(r_draw_context_t& view, const kdop_bounds_t& bounds, const mat4_t& texture_matrix,
                    const vec3_t& eye_direction);

    // Half sizes of the projected volume in the projector's frame; the
    // projector looks down its own -y.
    vec3_t extents{1.0f, 1.0f, 1.0f};
    // From the owner's origin, turned by the owner's orientation.
    vec3_t projector_offset{0.0f, 0.0f, 0.0f};
    owner_ptr_t<rynpp_texprojection_u> projection;
    // Set when the decal material could not be found: its stand-in would
    // cover the roads in the missing-material checker.
    bool material_missing = false;
};

// A texture with its packets, the decal and depth-fill materials (an empty
// name for none), the volume's half sizes and the projector's offset. A decal
// material that does not exist is logged once and the texture draws nothing;
// a missing depth-fill material is logged and left out.
owner_ptr_ret_t<projected_texture_u> create_projected_texture(const char* decal_material,
                                                              const char* depth_fill_material, const vec3_t& extents,
                                                              const vec3_t& projector_offset);

// Half the height of a vehicle shadow's volume, and how far below the
// vehicle's origin its projector sits: the volume reaches from a metre above
// the origin to five below, so a road under a wheel on a kerb is still met.
inline constexpr float vehicle_shadow_half_height = 3.0f;
inline constexpr float vehicle_shadow_drop = 2.0f;

// A vehicle's shadow sized from its bounding box (vehicle frame): half its
// width and length, centred under the box along z. None, with a logged line,
// for a box that is empty or not finite (a vehicle without collision shapes
// has nothing to cast).
owner_ptr_ret_t<projected_texture_u> create_vehicle_shadow(const vec3_t& box_min, const vec3_t& box_max,
                                                           const char* depth_fill_material);

// Where a projector stands for one render.
struct projector_desc_t {
    // Relative to the view's origin.
    vec3_t position{0.0f, 0.0f, 0.0f};
    quat_t orientation{};
    // Scales the texture's extents.
    vec3_t scale{1.0f, 1.0f, 1.0f};
};

// What a frame's drawing knows that the projection needs.
struct projection_frame_t {
    // The viewport the device draws the frame into, in pixels.
    r_view_t viewport;
    // The active camera's.
    mat4_t camera_projection{};
    // Its first kdop tree finds the items under the projector; none: nothing
    // new is covered.
    core_ctrl_u* map = nullptr;
    // Takes the viewport cut to the projector's rectangle for the draw, and
    // the frame's viewport again after it; none in the tests.
    r_context_t* device = nullptr;
};

// A scene's frame for its projected textures: the game's viewport, or the
// whole screen where there is none (a controller without a game process).
projection_frame_t scene_projection_frame(const r_view_t* viewport, r_context_t& device, const mat4_t& projection,
                                          core_ctrl_u* map);

// Renders one projected texture from its projector: the projector fitted to
// the view, the device cut to the rectangle its volume can touch on screen,
// the map's items under the volume covered, the covered pieces that overlap
// it drawn and the view's list flushed. Answers the viewport the draw used.
r_view_t update_projected_texture(const projection_frame_t& frame, projected_texture_u& texture,
                                  r_draw_context_t& view, const projector_desc_t& projector);

// A vehicle's shadow for one frame: the covered items' timers advance by dt,
// and the texture is rendered from its offset turned and moved by the owner's
// world placement, with the owner's orientation.
r_view_t draw_projected_shadow(const projection_frame_t& frame, projected_texture_u& texture,
                               r_draw_context_t& view, const placement_t& owner, float dt);

}  // namespace zarel
