#include "game/management/game_ctrl.h"

#include <algorithm>
#include <cmath>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/drive_activation_player.h"
#include "game/management/game_state.h"
#include "game/management/scene_packets.h"
#include "game/profile_manager.h"
#include "game/rain_texture.h"
#include "game/screens/bug_report_hdl.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/sound_data.h"
#include "gamesup/world/core_environment.h"
#include "input/input_events.h"
#include "input/input_triggers.h"
#include "render/parameter_packet.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_ctrl_u, "game_ctrl")

namespace {
// The collision the truck meets is built this far around it every frame.
constexpr vec3_t collision_extents{5.0f, 30.0f, 10.0f};
// The sounds of a drive being loaded; those of the drive itself (the
// truck's and the ambient loops among them) are heard from the warm-up's end.
constexpr int32_t loading_sound_group = 30;
constexpr int32_t drive_sound_group = vehicle_sound_group;
// Two-dimensional and looped.
constexpr uint32_t faded_sound_flags = 6;
constexpr const char* bug_report_script = "/ui/bugreport.kul";
constexpr uint32_t bug_report_show_flags = 1;
constexpr uint32_t bug_report_impulse = 90;
constexpr uint32_t bug_report_centred = 0x20000000;
// A new job's random start fuel is told once the player can read it.
constexpr const char* refuel_message = "@@ui_msg_refuel@@";
constexpr float refuel_message_seconds = 7.0f;
}  // namespace

game_ctrl_u::game_ctrl_u()
{
    prepare_budget_ms = drive_prepare_budget_ms;
    // The drive steps its physics after the actor moved the truck.
    steps_physics_in_update = false;
    owner_ptr_ret_t<radio_u> made = create_default_unit<radio_u>();
    radio.adopt(made);
    owner_ptr_ret_t<rain_texture_u> decals = create_default_unit<rain_texture_u>();
    rain_texture.adopt(decals);
    owner_ptr_ret_t<pp_camera_u> packet = create_default_unit<pp_camera_u>();
    camera_packet_.adopt(packet);
    world_packets_ = make_packet_array(packet_slot_time + 1);
    fill_world_packets();
    activation_player_ = std::make_unique<drive_activation_player_t>(*this);
}

game_ctrl_u::~game_ctrl_u() = default;

// The map pieces and the items draw with these alone: without the scene's
// light, fog and time their effects would see no sun, no fog and a frozen
// clock, whatever the weather writes into the global packets.
void game_ctrl_u::fill_world_packets()
{
    packet_array_t& packets = *world_packets_;
    packets[packet_slot_camera].assign(camera_packet_.get());
    const global_packets_t* g = global_packets();
    if (!g)
        return;
    packets[packet_slot_fog].assign(g->fog.get());
    packets[packet_slot_light].assign(g->master_scene_light.get());
    packets[packet_slot_truck_light].assign(g->truck_light.get());
    packets[packet_slot_paint].assign(g->paint.get());
    packets[packet_slot_coordinates].assign(g->texcoordinate.get());
    packets[packet_slot_time].assign(g->time.get());
}

// The map's segments go before the traffic and the actor that their items
// and collision refer to; the actor's truck lives in the map's physics world,
// so it goes before the base's teardown takes the world.
void game_ctrl_u::destroy_attributes()
{
    faded_sound.reset();
    bug_report_window.reset();
    radio.reset();
    game_state.reset();
    free_all_segments();
    traffic.reset();
    actor.reset();
    rain_texture.reset();
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
    world_packets_.reset();
    camera_packet_.reset();
}

unit_base_t* game_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

activation_player_t* game_ctrl_u::activation_player() const
{
    return activation_player_ && activation_player_->actor() ? activation_player_.get() : nullptr;
}

void game_ctrl_u::start()
{
    input_clear_events();
    if (process)
        process->stop_faded_sound();
    sound_set_active_group(loading_sound_group);
    base_ctrl_u::start();
    if (process)
        process->preload_directory_units();
    bug_report_window.move_assign(
        load_ui_script("bugreport", "system_04", bug_report_show_flags, bug_report_script));
    warming = true;
}

void game_ctrl_u::pre_update() { base_ctrl_u::pre_update(); }

void game_ctrl_u::update(float dt)
{
    prepare_budget_ms = warming ? warm_up_prepare_budget_ms : drive_prepare_budget_ms;
    // The items update inside the base's update.
    item_frame_time = dt;
    base_ctrl_u::update(dt);
    if (warming)
        run_warm_up(dt);
    // The application is active while the game's window is.
    if (radio)
        radio->update(input_window_state().render_window_active);

    const float game_dt = dt * game_time_factor;
    if (game_state)
        game_state->advance_time(game_dt);
    if (weather) {
        const float compression =
            game_state ? game_state->fake_slow_down * game_state->time_compression_coef : 1.0f;
        weather_update(*weather.get(), game_dt, compression);
        // A weather whose flow failed never learnt the time of day: the map
        // keeps its own.
        if (!weather->initialising && !weather->is_day != night)
            set_night(!weather->is_day);
    }

    if (actor)
        actor->update(dt);
    if (traffic)
        traffic->update(dt);
    if (actor && actor->truck)
        build_collision_around(actor->truck->get_placement().position, collision_extents, false);
    // A pause keeps the world where it is; the map still prepares.
    if (physics_server && !(process && process->pause_counts[PAUSE_physics] > 0))
        physics_server->step(dt);
    if (actor && game_state) {
        game_state->time_compression_coef = actor->in_special_area ? game_state->time_compression_city
                                                                   : game_state->time_compression_normal;
        time_compression = game_state->time_compression_coef;
    }
    step_fade(dt);
    open_bug_report();
}

// The bugreport impulse is read and cleared every frame, so a press while
// the note cannot open is not kept for later.
void game_ctrl_u::open_bug_report()
{
    input_impulse_t& impulse = input_impulse(bug_report_impulse);
    const bool pressed = impulse.pressed;
    impulse.pressed = false;
    if (!pressed)
        return;
    const cvar_t* developer = find_cvar("g_developer");
    core_camera_u* camera = get_active_camera();
    ui::window_u* window = bug_report_window.get();
    if (!developer || cvar_get_int(developer) == 0 || !camera || !window)
        return;
    if (auto* note = dynamic_cast<bug_report_hdl_u*>(window->handler())) {
        const placement_t placement = camera->get_placement();
        note->position = placement.position;
        note->orientation = placement.orientation;
    }
    ui::show_window(window, bug_report_centred);
}

// Input is dropped, the loading bar moves once every 0.2 s, the camera
// turns once around the truck and the segment cache fills; at the end the
// loading screen closes and the actor gets its camera back.
void game_ctrl_u::run_warm_up(float dt)
{
    input_clear_events();
    const int32_t before = int32_t(warm_up_left * 5.0f);
    warm_up_left -= dt;
    if (int32_t(warm_up_left * 5.0f) != before && process)
        process->loading_step();
    if (core_camera_u* camera = get_active_camera())
        camera->view_angles.x = warm_up_left * 2.0f * 3.14159265f / warm_up_seconds;
    if (segment_cache)
        for (uint32_t i = 0; i < warm_up_cache_updates; ++i)
            segment_cache->update();
    if (warm_up_left > 0.0f)
        return;
    if (process)
        process->show_loading_screen(0);
    warm_up_left = 0.0f;
    warming = false;
    if (actor) {
        actor->set_camera_mode(camera_to_restore);
        if (refuel_message_pending && actor->hud) {
            refuel_message_pending = false;
            actor->hud->show_message(-1, refuel_message, refuel_message_seconds);
        }
    }
    sound_set_active_group(drive_sound_group);
}

void game_ctrl_u::play_faded_sound(const char* name)
{
    if (faded_sound) {
        fade_time = 0.0f;
        fade_state = fade_out;
        queued_sound_name = name ? name : "";
        return;
    }
    faded_sound.assign(sound_create(name, faded_sound_flags, drive_sound_group));
    if (sound_u* sound = faded_sound.get()) {
        sound->set_volume(0.0f);
        sound->play();
    }
    fade_time = 0.0f;
    fade_state = fade_in;
}

void game_ctrl_u::step_fade(float dt)
{
    if (fade_state == fade_idle)
        return;
    fade_time += dt;
    if (sound_u* sound = faded_sound.get()) {
        const float v = fade_state == fade_out ? 1.0f - fade_time * 0.5f : fade_time * 0.5f;
        sound->set_volume(std::clamp(v, 0.0f, faded_sound_volume));
    }
    if (fade_time < fade_seconds)
        return;
    if (fade_state == fade_out)
        faded_sound.reset();
    fade_state = fade_idle;
    if (!queued_sound_name.empty()) {
        const std::string next = std::move(queued_sound_name);
        queued_sound_name.clear();
        play_faded_sound(next.c_str());
    }
}

void game_ctrl_u::set_game_time(int64_t minutes, bool relative)
{
    if (!game_state)
        return;
    constexpr int64_t day = 24 * 60;
    if (relative && minutes >= 0) {
        game_state->add_minutes(minutes > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(minutes));
    } else {
        const int64_t now = relative ? int64_t(game_state->game_time) + minutes : minutes;
        game_state->game_time = float(((now % day) + day) % day);
        if (!relative)
            game_state->game_time_secs = 0.0f;
    }
    if (weather)
        weather_set_time(*weather.get(), "", uint32_t(game_state->game_time), 1.0f, 1.0f);
}

const profile_manager_t* game_ctrl_u::profiles() const { return process ? &process->profile_manager : nullptr; }

bool game_ctrl_u::save_progress()
{
    const bool state_saved = save_profile_unit_tree(profiles(), game_state.get());
    const bool weather_saved = save_profile_unit_tree(profiles(), weather.get());
    return state_saved && weather_saved;
}

const packet_array_t* game_ctrl_u::get_world_packets() const { return world_packets_.get(); }

vec3_t game_ctrl_u::get_player_position() const
{
    if (actor && actor->truck)
        return actor->truck->get_placement().position;
    return base_ctrl_u::get_player_position();
}

quat_t game_ctrl_u::get_player_rotation() const
{
    if (actor && actor->truck)
        return actor->truck->get_placement().orientation;
    return base_ctrl_u::get_player_rotation();
}

int64_t game_ctrl_u::get_game_time_minutes() const
{
    return game_state ? int64_t(game_state->game_time) : 0;
}

}  // namespace zarel
