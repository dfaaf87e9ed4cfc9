// The editor's map controller: it owns the editor object and a HUD whose
// windows it loads but whose driving views it hides, keeps many more
// segments and frees them in large batches, since the editor looks at the
// map from far above.
//
// It sees the map through the editor's cameras. From the top camera it
// replaces the view's pyramid by the box of everything the view straight
// down can show, down to at least 600 m: the pyramid of a camera 100 m up
// ends 120 m below it, far short of what the top view shows at its edges.
// While the editor writes a part of the map (a selection, an export) the
// item and node indices it asks for are positions among what it copies.
//
// Stand-in: the HUD owner is the player truck's, which has no windows yet.
#pragma once

#include <cstdint>
#include <memory>

#include "game/management/base_ctrl.h"
#include "render/render_pipeline.h"

namespace zarel {

class edit_camera_u;
class editor_u;
class game_actor_hud_u;
class game_proc_t;

// The depth (metres) of the top view's box for a camera at the height:
// 1.2 x the height, at least 600.
float top_view_depth(float height);
// The top view's box: the four far corners (±hx, ±hz, -depth) of the view
// turned and moved by the eye, and the eye itself; hx = depth x tan(fov /
// 2), hz = hx x height_over_width.
kdop_bounds_t top_view_box(const placement_t& eye, float fov_degrees, float height_over_width);
// The autosave's clock: dt added to the timer unless the interval (minutes)
// is 0; true once the whole minutes in it reach the interval, which are
// then taken out, the rest kept.
bool autosave_due(float& timer, uint32_t interval_minutes, float dt);
// The sound listener's velocity from the last camera position to this one
// over the frame time scaled by the process; none when the scaled time is
// 0 or not a number.
vec3_t listener_velocity(const vec3_t& from, const vec3_t& to, float frame_time, float time_scale);

class edit_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(edit_ctrl_u, base_ctrl_u)

    static constexpr uint32_t segment_pool_limit = 8192;
    static constexpr uint32_t segment_release_batch_size = 8192;
    // The box's depth at least, whatever the camera's height.
    static constexpr float top_view_min_depth = 600.0f;
    static constexpr float top_view_depth_scale = 1.2f;
    // The keep boxes around the exact one.
    static constexpr float keep_margin = 2.0f;
    static constexpr float segment_keep_margin = 20.0f;
    // The sounds of the map the editor shows.
    static constexpr int32_t editor_sound_group = 10;
    // The HUD's driving views that the editor hides: the mirrors, the HUD
    // itself and view 900 of its main window.
    static constexpr int32_t hud_mirror_view = 400;
    static constexpr int32_t hud_main_view = 10;
    static constexpr int32_t hud_window_view = 900;

    edit_ctrl_u();
    ~edit_ctrl_u() override;
    // The fog comes back on, the HUD and the segments go, then the editor,
    // and the temporary folder the start mounted is let go.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Once, by the "edit" command: the segment builders, the hookup units,
    // the physics world, the world's resources, the current location's
    // weather, the editor, "/temp", the HUD, the top camera and the editor's
    // weather settings.
    void start() override;
    // The packets, the map, the current camera, the HUD and the autosave.
    void update(float dt) override;
    // The sky's environment cube around the current camera.
    void render() override;
    // The view of the current camera: the sky, the items waiting for their
    // geometry, the editor's picture and hooks, rain or snow in the free
    // camera only, the debug lines.
    void draw(r_draw_context_t* viewport) override;
    // With the top camera: the top view's box, exact and widened by 2 m and
    // 20 m, for every view class.
    void compute_view_boxes(const r_draw_context_t& view) override;
    // Whether a tree node's box lies outside the view: with the top camera
    // the box of the view class, tested axis by axis (x, y, z, the two
    // diagonals), else the base's visibility box.
    bool node_outside_view(const kdop_bounds_t& node, uint32_t view_class) const;

    core_editor_u* get_editor() const override;
    item_editor_t* get_item_editor() const override;
    // The editor always shows full vegetation.
    int32_t get_detail_vegetation() const override { return 2; }
    // By the editor's index mode: 0 the stored index, 1 the position among
    // the copied items (nodes), 3 the position in the controller's array;
    // all ones for none, for one not found and for any other mode.
    uint32_t get_item_index(const kdop_item_u* item) const override;
    uint32_t get_node_index(const node_item_u* node) const override;
    // The node leaves the editor's selection first.
    void remove_node(node_item_u* node) override;
    // Cut planes hide nothing in the top view.
    bool cut_planes_hide(const kdop_item_u* item) const override;
    // The world is seen from the current camera.
    vec3_t get_player_position() const override;
    quat_t get_player_rotation() const override;
    // The scene's standard packets: the map draws with the main camera.
    const packet_array_t* get_world_packets() const override;

    // The editor's current camera (the controller's active one), or null.
    edit_camera_u* current_camera() const;
    bool in_top_camera() const;

    std::unique_ptr<game_actor_hud_u> hud;
    owner_ptr_t<editor_u> editor;
    float autosave_timer = 0.0f;
    // The camera's position at the last draw, for the listener's velocity.
    vec3_t listener_position{0.0f, 0.0f, 0.0f};
    // Where the sounds, the location, the frame time and the mounts are;
    // the game process unless a test gives another.
    game_proc_t* process = nullptr;

    // Items waiting for their geometry prepare; once all that have a
    // segment find it ready, the list empties and the trees are rebuilt.
    void rebuild_pending_items();

protected:
    // The weather of the current location's flow, of the default location
    // when none is chosen; a name that is no location gives the weather's
    // failure line, and the weather stays without a flow.
    void load_location_weather();
    // The editor's weather settings on the weather.
    void apply_editor_weather();
    // The HUD's windows, the driving views hidden.
    void load_hud();

private:
    game_proc_t* game() const;
    // The frame's pipeline, kept so that the capacity of its lists outlives
    // the frame.
    scene_pipeline_t scene_pipeline_;
    bool bad_view_logged_ = false;
    bool temp_mounted_ = false;
};

}  // namespace zarel
