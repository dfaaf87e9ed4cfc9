// A second 3D view of the world inside a view's rectangle: a camera of the
// widget's choice, a perspective of its own and a world-drawing operation of
// the active controller, drawn during the window's geometry pass. The mirror
// kind shows one of the player truck's rear-view mirror cameras, turned left
// for right, so that the HUD can show mirrors on screen.
#pragma once

#include "ui/ui_view.h"

namespace zarel {

class core_camera_u;
class core_ctrl_u;
class r_context_t;
class r_draw_context_t;
class render_view_t;

// Draws the world into the context for the view; the controller is the
// active one.
using pip_draw_world_t = void (*)(core_ctrl_u& controller, render_view_t& view, r_draw_context_t& context);

// What a picture-in-picture pass needs of the game around it: the tests
// give their own, the game's comes from the running process.
struct pip_frame_t {
    core_ctrl_u* controller = nullptr;
    r_context_t* device = nullptr;
    // The game viewport's bottom in pixels: a view's pixel rectangle is
    // moved up by it.
    float viewport_bottom = 0.0f;
    // The UI's pixel area (to_pixel_rect's target) and the viewport the
    // UI is drawn in, restored afterwards.
    float ui_width = 0.0f;
    float ui_height = 0.0f;
    rect_t ui_viewport;
    // The game process's viewport in window pixels, y upward.
    rect_t game_viewport;
    // The frame time with the warp factor applied.
    float frame_time = 0.0f;
};
// The running game's frame; no controller and no device outside a game.
pip_frame_t current_pip_frame();

class ui_pip_base_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(ui_pip_base_u, ui::view_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void geometry_pass(render_pipeline_t* pipeline) override;
    // The picture into the frame's device; nothing without the global
    // camera packets, visibility, a live camera or a world drawing.
    void draw_picture(const pip_frame_t& frame);

    float near_plane = 0.1f;
    float far_plane = 200.0f;
    float fov = 60.0f;
    // The device turns the front-face winding round for a mirror image.
    bool mirrored = false;
    link_ptr_t<core_camera_u> camera;
    pip_draw_world_t draw_world = nullptr;
};

class ui_pip_u : public ui_pip_base_u {
    ZL_UNIT_CLASS_CUSTOM(ui_pip_u, ui_pip_base_u)
    ui_pip_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void geometry_pass(render_pipeline_t* pipeline) override;
    // Chooses the player's mirror camera, then the base's picture; nothing
    // (and no render state touched) without a controller or player actor.
    void draw_mirror(const pip_frame_t& frame);

    // Key: the left mirror camera (index 0), else the right one (index 1).
    bool left_mirror = false;
};

// The mirror-view drawing of a drive: the controller's mirror scene, then
// the player's truck and trailer as a mirror shows them.
void draw_mirror_world(core_ctrl_u& controller, render_view_t& view, r_draw_context_t& context);

}  // namespace zarel
