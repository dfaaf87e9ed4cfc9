/*
 * Runs the main menu from its construction to the hand-over to the drive. start_menu loads the
 * windows, then either plays the intro, which reports back through on_intro_screen, or loads the
 * scene at once; both ways go through start_from_profile and end by setting started, without which
 * update does nothing. From then on update counts loading_timer down, and the frame in which it
 * runs out chooses between play and open_main_page. GAME_MODE_none during the intro keeps the
 * loading screen away while the scene loads behind it.
 */
#include "game/management/menu_ctrl.h"

#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/game_proc.h"
#include "game/management/game_state.h"
#include "game/management/scene_packets.h"
#include "render/parameter_packet.h"
#include "game/profile_career.h"
#include "game/profile_manager.h"
#include "game/projected_texture.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/intro_screen_hdl.h"
#include "game/weather.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/debug_camera.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(menu_ctrl_u, "menu_ctrl")

bool menu_ctrl_u::first_start = true;
// Shared by all controllers and not reset when a loading starts, so a remainder below half a
// second carries over into the next loading.
float menu_ctrl_u::loading_step_clock = 0.0f;

namespace {

constexpr const char* default_location = "location.default";
constexpr const char* menu_music = "/sound/music/main.ogg";

// A window of the script in the field, in place of the one it held.
void load_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name, const char* window_class,
                 uint32_t show_flags)
{
    // The old window is released before the script is loaded, so the field does not hold on to it
    // while its replacement is made.
    field.reset();
    owner_ptr_ret_t<ui::window_u> loaded = load_ui_script(name, window_class, show_flags, path);
    field.adopt(loaded);
}

base_menu_hdl_u* menu_handler(const owner_ptr_t<ui::window_u>& window)
{
    // Null both for an empty field and for a handler of another class, so callers must test the
    // result before they open a page.
    return window ? dynamic_cast<base_menu_hdl_u*>(window->handler()) : nullptr;
}

int32_t chosen_profile_id()
{
    // A missing variable counts as 0, which the callers take as "no profile chosen".
    const cvar_t* chosen = find_cvar("g_profile");
    return chosen ? cvar_get_int(chosen) : 0;
}

}  // namespace

menu_ctrl_u::menu_ctrl_u()
{
    prepare_budget_ms = menu_prepare_budget_ms;
    owner_ptr_ret_t<debug_camera_u> made = create_default_unit<debug_camera_u>();
    camera.adopt(made);
    owner_ptr_ret_t<pp_camera_u> packet = create_default_unit<pp_camera_u>();
    camera_packet_.adopt(packet);
    // The array is sized by packet_slot_time, which must therefore stay the highest slot filled
    // here; a slot numbered above it needs a larger array.
    world_packets_ = make_packet_array(packet_slot_time + 1);
    packet_array_t& packets = *world_packets_;
    packets[packet_slot_camera].assign(camera_packet_.get());
    // Without the global packets only the camera slot is filled.
    if (const global_packets_t* g = global_packets()) {
        packets[packet_slot_fog].assign(g->fog.get());
        packets[packet_slot_light].assign(g->master_scene_light.get());
        packets[packet_slot_truck_light].assign(g->truck_light.get());
        packets[packet_slot_paint].assign(g->paint.get());
        packets[packet_slot_coordinates].assign(g->texcoordinate.get());
        packets[packet_slot_time].assign(g->time.get());
    }
}

const packet_array_t* menu_ctrl_u::get_world_packets() const { return world_packets_.get(); }

void menu_ctrl_u::destroy_attributes()
{
    camera.reset();
    jobs_window.reset();
    main_menu_window.reset();
    intro_window.reset();
    free_all_segments();
    destroy_menu_truck();
    // The array goes before the camera packet that one of its slots refers to.
    world_packets_.reset();
    camera_packet_.reset();
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

unit_base_t* menu_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// A process set on the controller wins over the global one. The result can still be null, so the
// callers test it.
game_proc_t* menu_ctrl_u::game() const { return process ? process : game_process(); }

void menu_ctrl_u::loading_step()
{
    // Counted even when there is no game process to step, so the number tells how often this
    // method was called.
    ++loading_steps_run;
    if (game_proc_t* g = game())
        g->loading_step();
}

void menu_ctrl_u::feed_music() const
{
    for (uint32_t i = 0; i < music_feed_rounds; ++i) {
        sound_update();
        update_hw_devices();
    }
}

void menu_ctrl_u::switch_to_chosen_profile(profile_manager_t& profiles)
{
    // The list must have profiles and the number must not be 0; otherwise the active profile stays
    // without a message.
    const int32_t id = chosen_profile_id();
    // A number no listed profile bears is refused by the switch, logged, and
    // the menu comes up with the profile it has.
    if (!profiles.profiles.empty() && id != 0)
        profiles.switch_profile(uint32_t(id));
}

void menu_ctrl_u::start_menu(bool from_drive)
{
    if (!process)
        process = game_process();
    game_proc_t* g = game();
    // Both page windows are loaded ahead of the branch, because open_main_page and play look for
    // their handlers once the loading is over, whichever way the menu starts.
    load_window(main_menu_window, "/ui/main_menu.kul", "menu", "main", 16);
    load_window(jobs_window, "/ui/jobs.kul", "menu", "jobs", 80);
    if (first_start) {
        first_start = false;
        // start_game shows the loading screen and sets its five seconds only when the mode is not
        // GAME_MODE_none, so a scene loaded behind the intro does neither. on_intro_screen sets
        // GAME_MODE_menu when the intro ends.
        if (g)
            g->game_mode = GAME_MODE_none;
        load_window(intro_window, "/ui/intro_screen.kul", "intro", "main", 0);
        auto* intro = intro_window ? dynamic_cast<intro_screen_hdl_u*>(intro_window->handler()) : nullptr;
        if (intro) {
            intro->menu.assign(this);
            intro->load_data();
        }
        // Without its window (logged by the load) the intro is over before it
        // began, and the menu comes up at once.
        if (!intro || !intro->start())
            on_intro_screen(-1);
        if (g)
            g->draw_frame_now(true);
    } else {
        start_from_profile();
        loading_step();
        // Kept until update finds the loading timer run out; only then does it decide whether the
        // drive goes on.
        came_from_drive = from_drive;
        started = 1;
        // Without a loading screen to wait for (no profile's scene), the
        // main page comes at the next frame; left alone the menu would show
        // no page at all.
        if (!(loading_timer > 0.0f))
            loading_timer = 0.01f;
    }
    // No head lights in the menu.
    if (global_packets_t* packets = global_packets())
        if (pp_truck_light_u* light = packets->truck_light.get()) {
            light->diffuse = vec4_t{0.0f, 0.0f, 0.0f, 0.0f};
            light->specular = vec4_t{0.0f, 0.0f, 0.0f, 0.0f};
        }
}

void menu_ctrl_u::on_intro_screen(int32_t event)
{
    if (event >= 0) {
        // The flag goes up before the load, so the scene is loaded once per controller here. With
        // reports 0, 1, -1 the first loads the scene, the second does nothing and the last only
        // starts the menu; with -1 alone the load happens below.
        if (!intro_loaded_scene) {
            intro_loaded_scene = true;
            start_from_profile();
        }
        return;
    }
    if (event != -1)
        return;
    if (!intro_loaded_scene) {
        intro_loaded_scene = true;
        start_from_profile();
    }
    // Set after the load above, which must still see GAME_MODE_none to do without the loading
    // screen.
    if (game_proc_t* g = game())
        g->game_mode = GAME_MODE_menu;
    started = 1;
    // Only the manager lets go of the window here; intro_window goes on owning it until the
    // teardown or another load into the field.
    if (ui::window_manager_t* manager = ui::get_window_manager(); manager && intro_window)
        manager->forget_window(intro_window.get());
    // A tiny remainder sends update through its end-of-loading branch: at a frame of 0.016 s the
    // timer drops to -0.006 and the main page or the drive follows at once. A timer already
    // running is left alone.
    if (!(loading_timer > 0.0f))
        loading_timer = 0.01f;
}

void menu_ctrl_u::start_from_profile()
{
    game_proc_t* g = game();
    const int32_t id = chosen_profile_id();
    if (g)
        switch_to_chosen_profile(g->profile_manager);
    if (g)
        g->play_faded_sound(menu_music, 1.0f);
    // The music is fed between the long steps, since no frame is run until this method returns.
    feed_music();
    start();
    // The hookup and tree units the map's items look up as they load.
    if (g)
        g->preload_directory_units();
    feed_music();
    load_resources(true);
    feed_music();
    // The test is on the number asked for, not on whether the switch succeeded: a refused number
    // still leads to start_game, with the profile that is active.
    if (g && !g->profile_manager.profiles.empty() && id != 0) {
        start_game();
    } else {
        const resource_server_u* server = game_resource_server(*this);
        location_u* location = server ? server->find_location(default_location) : nullptr;
        if (location) {
            load_menu_map(*location);
        } else {
            log_error("The menu's location \"%s\" is not among the locations; the menu shows no map.",
                      default_location);
            clear_map();
            place_camera(placement_t{});
        }
    }
    feed_music();
}

void menu_ctrl_u::start_game()
{
    game_proc_t* g = game();
    if (!g)
        return;
    if (!g->job_manager) {
        log_error("Job manager is missing! Creating an empty one.");
        reset_job_manager(*g);
    }
    // The manager can still be null after the reset, so it is tested again here and before the
    // jobs are looked at.
    job_manager_u* career = g->job_manager.get();
    const std::string name = career && career->location.c_str()[0] ? career->location.c_str() : default_location;
    if (g->game_mode != GAME_MODE_none) {
        // This must come before load_menu_map, which runs loading steps of its own. The timer is
        // only counted by update, so its five seconds begin after the blocking load.
        g->show_loading_screen(read_loading_count(name.c_str()));
        loading_timer = loading_seconds;
    }
    const resource_server_u* server = game_resource_server(*this);
    location_u* location = server ? server->find_location(name.c_str()) : nullptr;
    if (location) {
        load_menu_map(*location);
    } else {
        // The map load reads the location at once: without one the menu
        // shows no map, and the camera stands at the origin.
        log_error("The career's location \"%s\" is not among the locations; the menu shows no map.",
                  name.c_str());
        clear_map();
        // Building from nothing empties the path and leaves its index at -1, so update does not
        // move the camera along the former location's path.
        camera_path.build(nullptr, 0, nullptr, 0, 0.0f, name.c_str());
        place_camera(placement_t{});
    }
    if (!career)
        return;
    const job_world_t world = g->job_world(&job_routes());
    // New offers are made only when no location can be unlocked and the list is empty; offers
    // already there are kept.
    if (!career->find_unlockable_location(world) && career->job_list.count() == 0)
        career->generate_jobs(world, false);
}

void menu_ctrl_u::place_camera(const placement_t& at)
{
    if (debug_camera_u* eye = camera.get()) {
        // move_by is relative, so the position is cleared first to make the placement absolute.
        // The update with 0 seconds applies it without letting time pass.
        eye->clear_position();
        eye->move_by(at.position);
        eye->view_angles = quat_to_euler_radians(at.orientation);
        eye->update(0.0f);
        if (get_active_camera() != eye)
            set_active_camera(eye);
    }
}

void menu_ctrl_u::update(float dt)
{
    if (!started)
        return;
    // The game process keeps its language window after the choice hides
    // it: a hidden one is as good as gone.
    if (waiting_for_language && !ui::ui_find_window("selection", "language", true)) {
        waiting_for_language = false;
        open_main_page();
    }
    // The ground under the parked truck stays solid: collision that is not
    // asked for again is let go.
    if (truck_body)
        queue_collision_area(truck_body->get_placement().position, truck_collision_extents);
    base_ctrl_u::update(dt);
    if (weather) {
        weather_update(*weather.get(), dt, 1.0f);
        // Compares "not day" with night, so set_night is called only when they differ: with is_day
        // false and night false it switches to night once.
        if (!weather->initialising && !weather->is_day != night)
            set_night(!weather->is_day);
    }
    if (loading_timer > 0.0f) {
        // One step at most runs per update, and the remainder is kept. At 0.25 s a frame, starting
        // from a clock of 0, every second update steps: nine steps, until the twentieth update
        // ends the five seconds.
        loading_step_clock += dt;
        loading_timer -= dt;
        if (loading_timer > 0.0f) {
            // current() does not advance the path, so the camera waits at its point until the
            // loading is over.
            if (camera_path.moving())
                place_camera(camera_path.current());
            if (loading_step_clock >= loading_step_seconds) {
                loading_step_clock -= loading_step_seconds;
                loading_step();
            }
            return;
        }
        game_proc_t* g = game();
        if (g)
            g->show_loading_screen(0);
        const bool unlockable =
            g && g->job_manager && g->job_manager->find_unlockable_location(g->job_world(&job_routes()));
        // A return from a drive or a location to unlock leads to play, but only with an active
        // profile; without one the main page opens.
        if ((came_from_drive || unlockable) && g && g->profile_manager.active_profile_id != 0) {
            came_from_drive = false;
            play();
        } else {
            open_main_page();
        }
    }
    // Also reached in the frame that ends the loading, so the flight starts without a pause.
    if (camera_path.moving())
        place_camera(camera_path.advance(dt));
}

void menu_ctrl_u::open_main_page()
{
    sound_set_active_group(menu_sound_group);
    ui::select_pointer(menu_pointer);
    game_proc_t* g = game();
    if (g && g->language_choice) {
        g->choose_language();
        // Cleared before returning, because update calls this method again once the language
        // window is hidden, and that second call must get through to the page.
        g->language_choice = false;
        waiting_for_language = true;
        return;
    }
    if (base_menu_hdl_u* page = menu_handler(main_menu_window))
        page->open();
}

void menu_ctrl_u::play()
{
    sound_set_active_group(menu_sound_group);
    game_proc_t* g = game();
    bool has_truck = false;
    if (g) {
        // The saved state is read only to learn whether it holds a truck, and is released at the
        // end of this block. Profile 0 has no state read and counts as having no truck.
        owner_ptr_t<game_state_u> state;
        if (g->profile_manager.active_profile_id != 0) {
            owner_ptr_ret_t<game_state_u> read = load_profile_unit_tree<game_state_u>(&g->profile_manager);
            state.adopt(read);
        }
        has_truck = state && state->truck;
    }
    const bool active_job = g && g->job_manager && g->job_manager->active_job;
    if (has_truck || active_job) {
        // The drive is requested by a posted command; the jobs page is left unopened.
        post_command(command_queue_game, "game");
        return;
    }
    if (base_menu_hdl_u* page = menu_handler(jobs_window))
        page->open();
    ui::select_pointer(menu_pointer);
}

void menu_ctrl_u::refresh_jobs_page()
{
    // A page hidden with its jobs window stays hidden.
    if (ui::window_u* page = ui::ui_find_window("jobs_page", "missions", false); page && ui::window_shown(page)) {
        ui::hide_window(page);
        ui::show_window(page, 0);
    }
}

void menu_ctrl_u::destroy_menu_truck()
{
    // The trailers come off the hook before the body that holds it goes.
    if (trailer_actor)
        trailer_actor->disconnect();
    trailer_actor.reset();
    truck_body.reset();
    trailers.clear();
    truck.reset();
    shadow.reset();
}

}  // namespace zarel
