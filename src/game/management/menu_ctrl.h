// The main menu's map controller (game mode 1). Behind the menu's pages it
// shows a location's map in clear weather at 11:00 with a parked truck and
// its trailers, seen from a camera that flies along the location's menu
// camera path. It decides what follows the loading: the language choice on
// a first start, the main page, or the player's drive again.
//
// The start (menu_ctrl.cpp), the menu's map and weather (menu_map.cpp), the
// parked truck (menu_truck.cpp) and the picture (menu_scene.cpp).
#pragma once

#include <cstdint>

#include "game/management/base_ctrl.h"
#include "game/management/menu_camera_path.h"
#include "model/model_packets.h"
#include "render/render_pipeline.h"

namespace zarel {

namespace ui {
class window_u;
}
class debug_camera_u;
class game_physics_vehicle_u;
class game_proc_t;
class game_trailer_actor_u;
class location_u;
class profile_manager_t;
class projected_texture_u;
class vehicle_u;
class weather_flow_u;

// The profile of the flow that the menu shows: one of those whose weather at
// 11:00 is clear (fog density at most 0.01), drawn with the engine's rand;
// the first when none is clear or the flow has no profiles.
uint32_t pick_clear_weather_profile(const weather_flow_u& flow);

class menu_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(menu_ctrl_u, base_ctrl_u)

    // The menu's map is prepared without a time limit.
    static constexpr float menu_prepare_budget_ms = 3.37e38f;
    static constexpr float menu_minute = 660.0f;
    static constexpr float clear_fog_density = 0.01f;
    static constexpr uint32_t prepare_walks = 700;
    static constexpr uint32_t cache_updates = 700;
    // One loading step before every this many cache updates.
    static constexpr uint32_t cache_updates_per_step = 30;
    static constexpr float loading_seconds = 5.0f;
    static constexpr float loading_step_seconds = 0.5f;
    static constexpr int32_t menu_sound_group = 20;
    static constexpr int32_t menu_pointer = 2;
    // Rounds of sound and device updates that keep the music fed while the
    // start blocks the frame.
    static constexpr uint32_t music_feed_rounds = 15;
    static constexpr uint32_t truck_settle_steps = 90;
    // Metres around the parked truck whose collision is built, and kept
    // while the truck stands there.
    static constexpr vec3_t truck_collision_extents{35.0f, 10.0f, 35.0f};
    static constexpr float cube_interval = 0.1f;

    menu_ctrl_u();
    // The teardown: the camera and the windows, the segments, then the
    // parked truck; then the base's.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void update(float dt) override;
    // The sky's environment cube around the camera every 0.1 s.
    void render() override;
    void draw(r_draw_context_t* viewport) override;
    // Also takes the segment's pieces off the parked truck's and trailers'
    // shadows.
    void uncache_segment(segment_t* segment) override;
    // The menu camera's packet with the scene's light, fog, head lights,
    // paint, texture coordinates and time: what the map's pieces draw with.
    const packet_array_t* get_world_packets() const override;

    // Brings up the menu; came_from_drive lets the loading's end continue the
    // player's drive.
    void start_menu(bool came_from_drive);
    // The intro's reports: a screen's index once it is up (the first one
    // loads the menu's scene), -1 once the intro is over (the scene loads
    // then when no screen came up).
    void on_intro_screen(int32_t event);
    // The menu's scene for the active profile ("g_profile"), or for
    // "location.default" without one, with the menu's music.
    void start_from_profile();
    // The scene of the active profile's location; the profile screen calls it
    // after a profile change.
    void start_game();
    // The location's map, camera path, weather and parked truck.
    void load_menu_map(location_u& location);
    void setup_menu_truck(location_u& location);
    void open_main_page();
    // The drive again when the profile has a truck or an accepted job, else
    // the jobs page.
    void play();
    // The offers' page shown anew, so that it lists the offers as they are.
    void refresh_jobs_page();

    // A profile named by "g_profile" becomes the active one; 0, an empty
    // list or a number no listed profile bears leave it as it is.
    static void switch_to_chosen_profile(profile_manager_t& profiles);
    // The camera stands still without a path and flies along one.
    void place_camera(const placement_t& at);
    void destroy_menu_truck();

    // Set at program start; the first menu plays the intro.
    static bool first_start;
    // Seconds towards the next loading step while the loading timer runs.
    static float loading_step_clock;

    owner_ptr_t<ui::window_u> main_menu_window;
    owner_ptr_t<ui::window_u> jobs_window;
    owner_ptr_t<ui::window_u> intro_window;
    owner_ptr_t<debug_camera_u> camera;
    uint32_t started = 0;
    menu_camera_path_t camera_path;
    float cube_timer = 0.0f;
    owner_ptr_t<vehicle_u> truck;
    owner_ptr_t<game_physics_vehicle_u> truck_body;
    owner_array_t<vehicle_u> trailers;
    owner_ptr_t<game_trailer_actor_u> trailer_actor;
    owner_ptr_t<projected_texture_u> shadow;
    bool waiting_for_language = false;
    bool intro_loaded_scene = false;
    float loading_timer = 0.0f;
    bool came_from_drive = false;
    // Where the loading screen is stepped and the profiles are; the game
    // process unless a test gives another.
    game_proc_t* process = nullptr;
    // The loading steps this controller ran.
    uint32_t loading_steps_run = 0;

private:
    game_proc_t* game() const;
    void loading_step();
    void feed_music() const;
    // The frame time the drawing steps by.
    float scene_frame_time() const;
    owner_ptr_t<pp_camera_u> camera_packet_;
    shared_packet_array_t world_packets_;
    // The frame's pipeline, kept so that the capacity of its lists outlives
    // the frame.
    scene_pipeline_t scene_pipeline_;
    bool bad_view_logged_ = false;
};

}  // namespace zarel
