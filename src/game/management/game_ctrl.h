// The controller of a drive (and of a preview drive on a named map).
//
// It owns what belongs to one drive: the radio, the saved game state, the
// player's actor and, until the weather arrives, a fixed light (the
// environment's fine profile at the game state's hour). The drive load
// fills it (drive_load.cpp), the game process runs its frame, and it draws
// the drive (game_scene.cpp). A drive gives segment preparation half the
// editor's time, since the player's frame rate matters more than how soon a
// far segment appears; during the warm-up after the load it takes all the
// time it needs, so the drive begins with the world around the truck ready.
#pragma once

#include <cstdint>

#include "game/management/base_ctrl.h"
#include "media/radio.h"
#include "model/model_packets.h"
#include "render/render_pipeline.h"

namespace zarel {

class core_environment_u;
class core_game_proc_t;
class game_actor_u;
class game_state_u;
class pp_camera_u;
class sun_profile_u;
class traffic_u;

class game_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(game_ctrl_u, base_ctrl_u)

    static constexpr float drive_prepare_budget_ms = 10.0f;
    static constexpr float warm_up_prepare_budget_ms = 40000.0f;
    static constexpr float warm_up_seconds = 6.0f;
    // Segment cache refills per warm-up frame.
    static constexpr uint32_t warm_up_cache_updates = 200;

    game_ctrl_u();
    ~game_ctrl_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Pending input is dropped, the physics world made, the warm-up begins.
    void start() override;
    // Once a frame, before the update and the drawing: the frame's prepare
    // budget starts unspent.
    void pre_update() override;
    // The map, the warm-up, the radio, the actor, the collision around the
    // truck and the physics step, in that order.
    void update(float dt) override;
    // The drive's main view into the viewport (game_scene.cpp).
    // The passes into targets of their own before the window's view: the
    // cab's mirrors.
    void render() override;
    void draw(r_draw_context_t* viewport) override;
    const packet_array_t* get_world_packets() const override;
    vec3_t get_player_position() const override;
    quat_t get_player_rotation() const override;
    int64_t get_game_time_minutes() const override;

    // The drive load for the process's loading screen and current map.
    // False when the drive is refused, after the line that says why: a
    // normal drive (empty name) needs the career's location, which has no
    // map yet; a preview's game state or truck definition that cannot be had
    // stops the load before the map; a map that cannot be read ends it. A
    // drive whose map loaded runs, with or without its actor.
    bool load_game(core_game_proc_t& process, const char* map_name);
    // "g_time set": the clock jumps to the minutes of the day or, relative,
    // moves on by them.
    void set_game_time(int64_t minutes, bool relative);

    // The drive's traffic (game_ctrl_traffic.cpp): made by the drive load,
    // handed each road and prefab once its segment is ready, and each one
    // that leaves again.
    core_traffic_u* get_traffic() const override;
    void register_road(kdop_item_u* road) override;
    void unregister_road(kdop_item_u* road) override;
    void register_prefab(kdop_item_u* prefab) override;
    void unregister_prefab(kdop_item_u* prefab) override;
    // Made and configured for a drive without a location (the defaults).
    void create_traffic();

    owner_ptr_t<traffic_u> traffic;
    owner_ptr_t<radio_u> radio;
    // "g_time warp": the time compression multiplier.
    float time_compression = 1.0f;
    int64_t last_game_time_set = 0;
    bool last_game_time_relative = false;
    bool warming = false;
    float warm_up_left = warm_up_seconds;
    owner_ptr_t<game_state_u> game_state;
    owner_ptr_t<game_actor_u> actor;
    // The camera mode the warm-up hands back to the actor.
    uint32_t camera_to_restore = 0;
    // The fixed light of a drive without weather (its sky the environment's).
    link_ptr_t<sun_profile_u> light_profile;
    // Where the game process's loading screen is stepped; set by the load.
    core_game_proc_t* process = nullptr;

private:
    void run_warm_up(float dt);
    void prime_visibility(const vec3_t& at);
    // The truck body's velocity, for the sound listener; 0 without one.
    vec3_t truck_velocity() const;

    // The camera packet every map piece and model of the drive is drawn
    // with; the draw fills it from the active camera.
    owner_ptr_t<pp_camera_u> camera_packet_;
    shared_packet_array_t world_packets_;
    // A bad camera view is logged once until the view is good again.
    bool bad_view_logged_ = false;
    // The frame's pipeline, kept so that its passes and the capacity of its
    // lists outlive the frame; every frame's last flush leaves it empty.
    scene_pipeline_t scene_pipeline_;
};

}  // namespace zarel
