// The editor's two cameras: the top camera looks straight down from a
// height its zoom sets, and all pointer editing happens in it; the free
// camera flies through the world for a look around. The editor owns both
// and makes one the controller's current camera; the controller tells them
// apart by their kind.
//
// The current camera reads the keys every frame (editor_keys.cpp): the top
// camera carries the editor's whole key map, the free camera its flying
// controls and a few selection keys.
#pragma once

#include <cstdint>

#include "gamesup/camera/core_camera.h"

namespace zarel {

class core_editor_u;

enum edit_camera_kind_t : uint32_t {
    ECK_base = 0,
    ECK_top = 1,
    ECK_free = 2,
};

class edit_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(edit_camera_u, core_camera_u)

    // The camera stands exactly at p (metres), then its view follows.
    virtual void set_position(const vec3_t& p);
    // 1/256 m.
    virtual void position_cells(int32_t out[3]) const;
    // The world point (1/256 m) under the pointer (-1..1 over the view) on
    // the plane at the height (metres); the base knows none.
    virtual void screen_to_world(float pointer_x, float pointer_y, float plane_height, int32_t out[3]) const;
    virtual float get_zoom() const { return 0.0f; }
    // The product of the last update_view.
    virtual const mat4_t& view_projection() const { return view_projection_; }
    void reset() override {}
    // The editor controller's per-frame step of the current camera.
    virtual void tick(float dt);
    virtual void handle_input() {}
    // The placement's view matrix times the projection.
    virtual void update_view();
    // The projection from the current view's size; without one it stays.
    void fit_viewport();

    // The switch key of this camera (editor_cameras.cpp): a tap switches at
    // once, a held key back and forth every 0.2 s; the camera clears
    // switch_delay in each frame its key is up.
    void request_switch(core_editor_u& editor, uint32_t kind);

    // Guards the camera switch key (seconds).
    float switch_delay = 0.2f;
    uint32_t camera_kind = ECK_base;
    // A key with a cooldown acts only while this is at most 0.
    float key_cooldown = 0.0f;
    // The editor the keys drive; the active controller's when unset.
    link_ptr_t<core_editor_u> editor_link;
    core_editor_u* editor() const;
    // The last tick's frame time, seconds.
    float frame_time = 0.0f;

protected:
    mat4_t view_projection_{};
};

class top_camera_u : public edit_camera_u {
    ZL_UNIT_CLASS(top_camera_u, edit_camera_u)

    top_camera_u() { camera_kind = ECK_top; }

    // Metres above the map's zero height for a zoom.
    static float height_at_zoom(float zoom) { return zoom * 10250.0f - 250.0f; }

    void set_position(const vec3_t& p) override;
    // Through the projections of one grid step beside the camera along x
    // and z (editor_cameras.cpp).
    void screen_to_world(float pointer_x, float pointer_y, float plane_height, int32_t out[3]) const override;
    float get_zoom() const override { return zoom; }
    // Straight down, at the zoom's height over the world origin.
    void reset() override;
    // At the zoom's height over the camera's x and z, seeing down to the
    // ground.
    void update_view() override;
    // Zoom by the page keys and the wheel, then the editor's key map.
    void handle_input() override;

    // Zoom lost per second of a held page key, and per wheel frame.
    static constexpr float zoom_rate = 0.16f;
    static constexpr float wheel_zoom_step = 0.0002f;

    // 0 to 1: the height control.
    float zoom = 0.05f;
    float grid_step = 1.0f;
    float grid_step_inverse = 1.0f;
};

// The active pointer window hidden, and none active.
void hide_active_pointer();

class free_camera_u : public edit_camera_u {
    ZL_UNIT_CLASS(free_camera_u, edit_camera_u)

    free_camera_u() { camera_kind = ECK_free; }

    // The base tick, then, when the editor asks for it, 9 m over the ground
    // found within 3000 m below; without ground the height stays.
    void tick(float dt) override;
    // Mouse look, flying, the switch and settings keys, raising, lowering
    // and turning the selection.
    void handle_input() override;

    // No movement uses it; it only keeps the editor data's value.
    float uplift = 1.0f;
    bool raise_held = false;
    bool lower_held = false;
    bool turn_held[3] = {false, false, false};
};

}  // namespace zarel
