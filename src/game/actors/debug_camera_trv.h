// The game's developer camera (camera mode 0): the engine's free-flying
// camera, which the player's actor puts in the developer slot for a drive,
// with an overlay that shows the camera's locks or the state of the
// selected traffic vehicle. "del" shows and hides the overlay, "ins" moves
// its panels to the next corner of the screen.
#pragma once

#include <cstdint>
#include <string>

#include "gamesup/camera/debug_camera.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class core_traffic_vehicle_t;

namespace ui {
class window_u;
}

class debug_camera_trv_u : public debug_camera_u {
    ZL_UNIT_CLASS_CUSTOM(debug_camera_trv_u, debug_camera_u)

    static constexpr const char* overlay_script = "/ui/debug_camera_hud.kul";
    // A key toggles at most once in this time.
    static constexpr float key_repeat_seconds = 0.4f;
    static constexpr uint32_t layout_count = 4;
    // The layout the overlay starts in: the bottom right corner.
    static constexpr uint32_t start_layout = 2;
    // The overlay's panels: 10 moves to every corner, 20 and 30 only across.
    static constexpr uint32_t corner_panel = 10;
    static constexpr uint32_t across_panels[2] = {20, 30};

    debug_camera_trv_u();
    ~debug_camera_trv_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The base's activation; with a traffic the overlay is loaded; then the
    // frame's update with dt 0.
    void reset() override;
    // The base's update, then the overlay's keys and texts.
    void update(float dt) override;

    // The overlay's text for the view id in the current overlay mode; empty
    // for a view the mode does not write.
    std::string overlay_text(uint32_t view_id) const;
    // A panel's offset from the top-left corner in a layout (y upward): the
    // room is the screen less the panel.
    static void layout_offset(uint32_t layout, bool vertical, float room_x, float room_y, float& dx, float& dy);
    // The drive state's name as the traffic page shows it.
    static const char* state_name(int32_t state);

    // The flags the overlay shows; the fly camera sets them.
    bool position_lock = false;
    bool rotation_lock = false;
    bool orbit = false;
    // 0 the camera's page, 1 the traffic's.
    uint32_t overlay_mode = 0;
    // 0 select, 1 create, 2 remove.
    uint32_t traffic_edit_mode = 0;
    // Records of the controller's traffic, null for none; the followed one
    // is the player's own record, taken at activation.
    const core_traffic_vehicle_t* selected_vehicle = nullptr;
    const core_traffic_vehicle_t* followed_vehicle = nullptr;
    float overlay_timer = 0.0f;
    uint32_t overlay_layout = 0;
    // The drive whose traffic the overlay shows; set by the actor.
    core_ctrl_u* controller = nullptr;
    owner_ptr_t<ui::window_u> overlay;

private:
    void load_overlay();
    void step_keys(float dt);
    void move_panels(uint32_t from, uint32_t to);
    void fill_texts();
};

}  // namespace zarel
