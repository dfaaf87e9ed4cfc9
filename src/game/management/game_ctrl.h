// The controller of a drive (and of a preview drive on a named map).
//
// It owns what belongs to one drive: the traffic, the radio, the saved game
// state, the player's actor, the raindrop decals and the bug report window,
// and the ambient sound it crossfades; the weather it runs is the base
// controller's. The drive load fills it (drive_load.cpp), the game process
// runs its frame, and it draws the drive (game_scene.cpp). A drive gives
// segment preparation half the editor's time, since the player's frame rate
// matters more than how soon a far segment appears; during the warm-up after
// the load it takes all the time it needs, so the drive begins with the
// world around the truck ready.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/management/base_ctrl.h"
#include "media/radio.h"
#include "model/model_packets.h"
#include "render/render_pipeline.h"

namespace zarel {

namespace ui {
class window_u;
}
class core_traffic_u;
class drive_activation_player_t;
class game_actor_u;
class game_proc_t;
class game_state_u;
class location_u;
class pp_camera_u;
class profile_manager_t;
class rain_texture_u;
class sound_u;
class traffic_u;

class game_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(game_ctrl_u, base_ctrl_u)

    static constexpr float drive_prepare_budget_ms = 10.0f;
    static constexpr float warm_up_prepare_budget_ms = 40000.0f;
    static constexpr float warm_up_seconds = 6.0f;
    // Segment cache refills per warm-up frame.
    static constexpr uint32_t warm_up_cache_updates = 200;
    // A road whose item flags have it carries no traffic.
    static constexpr uint32_t no_traffic_flag = 0x400000;
    // The ambient crossfade: in or out over this long.
    static constexpr float fade_seconds = 2.0f;
    enum fade_state_t : int32_t { fade_idle = 0, fade_in = 1, fade_out = 2 };

    game_ctrl_u();
    ~game_ctrl_u() override;
    // The drive's parts in their order (teardown), then the base's.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Pending input is dropped, the loading sounds take over, the physics
    // world and the bug report window are made, the warm-up begins.
    void start() override;
    // Once a frame, before the update and the drawing: the frame's prepare
    // budget starts unspent.
    void pre_update() override;
    // The map, the warm-up, the radio, the game clock, the weather with day
    // and night, the actor, the traffic, the collision around the truck, the
    // physics step, the time compression and the ambient crossfade, in that
    // order.
    void update(float dt) override;
    // The drive's pictures (game_scene.cpp). Prepare: the water
    // reflections, then (unless the process skips rendering) the queued
    // model draws dropped and, in the cab camera, the dashboard and the
    // mirrors.
    void prepare_frame() override;
    // The environment cubes: half the vehicle cube each frame with the
    // reflections on, the generic sky cube every 0.1 s; only with an actor.
    void render() override;
    // The main view into the viewport.
    void draw(r_draw_context_t* viewport) override;
    // A cab mirror: the sky, the map within 100 m at 55 degrees, the
    // traffic, the queued models turned left for right, the raindrops.
    void draw_mirror_scene(render_view_t& view, r_draw_context_t& context) override;
    // Three faces of the vehicle cube around the truck (game_scene_cube.cpp):
    // 2, 5 and 4, then 3, 0 and 1 at the next call.
    void render_vehicle_reflection();
    // The cab's dashboard display into its target, in the cab camera.
    virtual void draw_dashboard();
    // The raindrop splashes on what the view sees, above the rain
    // intensity at which they start.
    void draw_rain_decals(r_draw_context_t& view);
    // Whether it rains hard enough for raindrop splashes.
    bool rain_decals_fall() const { return get_rain_intensity() > rain_decal_intensity; }
    environment_target_t* environment_target(uint32_t index) const override;
    // Also takes the segment's pieces off the truck's and trailers' shadows.
    void uncache_segment(segment_t* segment) override;
    const packet_array_t* get_world_packets() const override;
    vec3_t get_player_position() const override;
    quat_t get_player_rotation() const override;
    // The game state's minutes of the day; 0 without a game state.
    int64_t get_game_time_minutes() const override;
    core_traffic_u* get_traffic() const override;
    // The actor's truck and HUD while the drive has them.
    activation_player_t* activation_player() const override;
    // Roads (unless flagged as without traffic) and prefabs join and leave
    // the traffic's network as their segments become ready and go.
    void register_road(kdop_item_u* road) override;
    void unregister_road(kdop_item_u* road) override;
    void register_prefab(kdop_item_u* prefab) override;
    void unregister_prefab(kdop_item_u* prefab) override;
    // Rain at or below this leaves no splashes.
    static constexpr float rain_decal_intensity = 0.02f;
    // The generic cube's refresh interval (seconds).
    static constexpr float cube_interval = 0.1f;
    static bool road_carries_traffic(uint32_t item_flags) { return !(item_flags & no_traffic_flag); }

    // The drive load for the process's loading screen and current map: an
    // empty name a normal drive on the location's map, another name a
    // preview of that map. False when the drive is refused, after the line
    // that says why: a location, a preview's game state or its truck
    // definition that cannot be had stops the load before the map; a map
    // that cannot be read ends it. A drive whose map loaded runs, with or
    // without its actor.
    bool load_game(game_proc_t& process, const char* map_name);
    // Starts the ambient sound with a crossfade; while one plays, it fades
    // out first and only the last name asked for in that time follows.
    void play_faded_sound(const char* name);
    // "g_time set": the clock jumps to the minutes of the day or, relative,
    // moves on by them (counted in the drive's duration; a step back is
    // not); the weather follows the new time.
    void set_game_time(int64_t minutes, bool relative);
    // The game state and the weather into the active profile. A part that is
    // missing keeps its file on disk (logged); false when either was not
    // written.
    bool save_progress();
    // The active profile's list, from the process; null reads no profile.
    const profile_manager_t* profiles() const;

    // Made and configured by the drive load (game_ctrl_traffic.cpp) before
    // the map, so that roads and prefabs join it as their segments become ready.
    void create_traffic(const location_u* location);

    owner_ptr_t<traffic_u> traffic;
    owner_ptr_t<radio_u> radio;
    bool warming = false;
    float warm_up_left = warm_up_seconds;
    owner_ptr_t<game_state_u> game_state;
    owner_ptr_t<game_actor_u> actor;
    owner_ptr_t<rain_texture_u> rain_texture;
    owner_ptr_t<ui::window_u> bug_report_window;
    // The water reflection pass and the environment cube ("g_reflection").
    bool reflections = false;
    float cube_timer = 0.0f;
    // Which half of the vehicle cube the next pass renders: faces 2, 5 and
    // 4 while set, 3, 0 and 1 while clear.
    bool vehicle_faces_upper = true;
    owner_ptr_t<sound_u> faded_sound;
    // Started when the fade-out of the faded sound ends.
    std::string queued_sound_name;
    int32_t fade_state = fade_idle;
    float fade_time = 0.0f;
    // The fade's top: the actor lowers it in the cab.
    float faded_sound_volume = 1.0f;
    // "g_time warp": the game clock's speed.
    float game_time_factor = 1.0f;
    // The camera mode the warm-up hands back to the actor.
    uint32_t camera_to_restore = 0;
    // A new job's random start fuel is told once the drive begins.
    bool refuel_message_pending = false;
    // Where the loading screen is stepped and the profiles are; set by the
    // load.
    game_proc_t* process = nullptr;
    // The frame time of this frame's update, which the map's items animate
    // and measure by.
    float item_frame_time = 0.0f;

protected:
    // The steps of the raindrop splashes that hand over to the rain
    // texture: its frame step for the height of the eye above the ground
    // under the truck, and its drawing over the items found within the
    // bounds. Until the rain texture projects, they draw nothing.
    virtual void step_rain_texture(float dt, float height);
    virtual void draw_rain_texture(r_draw_context_t& view, const kdop_bounds_t& bounds);
    // The weather's rain and snow for the view (the mirrors' pass flag set);
    // nothing until the weather draws them.
    virtual void draw_precipitation(r_draw_context_t& view, bool mirror_pass);
    bool in_cab_camera() const;
    // The main view's map and sky into the view's pipeline: the sky behind
    // the map's solid passes where they left the far depth, the blended
    // passes over both.
    void draw_map_and_sky(r_draw_context_t& view, scene_pipeline_t& pipeline);
    // The frame time the drawing steps by: the process's frame time times
    // its time scale, or the last update's without a process.
    float scene_frame_time() const;

private:
    void run_warm_up(float dt);
    void step_fade(float dt);
    // With "g_developer" on, the bugreport impulse opens the bug note at the
    // active camera.
    void open_bug_report();
    void prime_visibility(const vec3_t& at);
    // The truck body's velocity, for the sound listener; 0 without one.
    vec3_t truck_velocity() const;
    // The drive's camera, and the scene's global packets in the other slots.
    void fill_world_packets();

    // The camera packet every map piece and model of the drive is drawn
    // with; the draw fills it from the active camera.
    owner_ptr_t<pp_camera_u> camera_packet_;
    shared_packet_array_t world_packets_;
    // A bad camera view is logged once until the view is good again.
    bool bad_view_logged_ = false;
    bool no_camera_logged_ = false;
    // The frame's pipeline, kept so that its passes and the capacity of its
    // lists outlive the frame; every frame's last flush leaves it empty.
    scene_pipeline_t scene_pipeline_;
    // The main view's sky, drawn at the far plane behind the opaque map.
    scene_pipeline_t sky_pipeline_;
    // The vehicle cube's collection, kept so that its capacity outlives the
    // frame.
    std::vector<segment_t*> cube_segments_;
    std::vector<kdop_item_u*> cube_items_;
    std::unique_ptr<drive_activation_player_t> activation_player_;
};

}  // namespace zarel
