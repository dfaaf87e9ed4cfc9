/*
 * Runs the game on top of the engine's process: console commands swap the active controller
 * between menu, drive, preview and editor, and a per-frame tick updates and draws whichever one is
 * active. A switch is spread over several calls of its command: the old controller is dropped, the
 * command waits until core_ctrl_u::current() is empty, and only then is the new one created and
 * handed to active_controller. Most other commands look at active_controller and cast it to the
 * kind they need, so they fail or do nothing in the wrong mode. The music, with its fade and one
 * queued successor, and the message box are requested at any time, but the fade and the box's
 * opening advance in the frame tick.
 */
#include "game/game_proc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/actors/game_actor.h"
#include "game/control_options.h"
#include "game/game_variables.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/management/menu_ctrl.h"
#include "game/management/showroom_camera.h"
#include "game/management/scene_packets.h"
#include "game/preview_export.h"
#include "game/screens/low_framerate_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/profile_career.h"
#include "game/weather.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "input/input_bindings.h"
#include "input/input_manager.h"
#include "media/radio.h"
#include "render/debug_lines.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "ui/localizer.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "system/command_line.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {

// Command states of the controller switch.
constexpr int32_t state_wait_for_no_controller = 2;
// The drive and preview states differ only in the game mode they set; both lead on to
// state_create. preview_command relies on this by swapping one for the other.
constexpr int32_t state_set_drive_mode = 3;
constexpr int32_t state_set_preview_mode = 4;
constexpr int32_t state_create = 5;

// "g_atrans" changed: the running drive's truck takes the other gearbox.
void choose_drive_gearbox(void* context, bool automatic)
{
    // The context is the process pointer registered in the constructor. Without a running drive,
    // or before its actor exists, there is nothing to switch and the call does nothing.
    auto* process = static_cast<game_proc_t*>(context);
    auto* drive = dynamic_cast<game_ctrl_u*>(process->active_controller.get());
    if (drive && drive->actor)
        drive->actor->choose_gearbox(automatic);
}

// "g_mirrors" changed: the running drive's cab shows or hides its mirrors.
void show_drive_mirrors(void* context, bool shown)
{
    // The interior is checked as well as the actor, because a drive can have an actor without a
    // cab interior.
    auto* process = static_cast<game_proc_t*>(context);
    auto* drive = dynamic_cast<game_ctrl_u*>(process->active_controller.get());
    if (drive && drive->actor && drive->actor->interior)
        drive->actor->interior->set_mirrors_shown(shown);
}

// Looped, streamed music, heard in every sound group.
constexpr uint32_t faded_sound_flags = 14;
// The cab speedometers of the game show miles with this factor.
constexpr float game_mile_factor = 0.625f;
// The dialogs: modal, over the windows below.
constexpr uint32_t dialog_flags = 9;
// The defaults of new sounds: the engine's 6 and 666 m carry too far for
// the game's scenes.
constexpr float game_sound_min_distance = 10.0f;
constexpr float game_sound_max_distance = 100.0f;

// "[+]HH[:mm]", each part in C notation, as minutes.
int64_t clock_minutes(const char* text)
{
    // "7:30" gives 7 * 60 + 30 = 450, and "7" alone gives 420. Base 0 lets a prefix choose the
    // number system, so "0x10" is 16 hours and "010" is 8. Text without digits reads as 0, and
    // minutes above 59 are simply added.
    const char* colon = std::strchr(text, ':');
    const int64_t hours = std::strtol(text, nullptr, 0);
    const int64_t minutes = colon ? std::strtol(colon + 1, nullptr, 0) : 0;
    return hours * 60 + minutes;
}

const char* const g_time_usage[] = {
    "Usage:",
    "    g_time <command> [<value>]\n",
    "    <command>:",
    "        print - print current game time to console in HH:mm format",
    "        print duration - print duration of the game (in real time) to console",
    "        set <HH[:mm]> - set the game time to <HH:mm> (time jump)",
    "        set +<HH[:mm]> - advance the game time by <HH:mm> (continuous time shift)",
    "        warp <float_value> - multiply time compression coeficient by <float_value>",
    "            (subsequent calls do not stack, i.e. old <float_value> is replaced by new)",
};

const char* const cheat_usage[] = {
    "Usage: cheat <option>",
    "  <option>:",
    "    heal - fully restore truck's condition",
    "    jobs [<max>] - (re)generate job offers; if <max> is specified, offer maximum number of jobs",
    "    level <x> - sets progress to the level <x> for the current location",
};

}  // namespace

// Null when the running core process is not a game_proc_t, so callers have to check the result.
game_proc_t* game_process() { return dynamic_cast<game_proc_t*>(core_game_process()); }

std::string first_command_from_command_line()
{
    // "-edit" wins when both options are given. The + 1 on the option word below skips its dash,
    // so "-edit town" becomes the command "edit town" and "-preview town" becomes "preview town".
    const bool edit = find_option(1, "-edit") >= 0;
    const int at = edit ? find_option(1, "-edit") : find_option(1, "-preview");
    if (at < 0)
        return "exit";
    // The word after the option is taken as the map name, whatever it is.
    if (uint32_t(at) + 1 < command_line_parameter_end())
        return std::string(command_line_word(uint32_t(at)) + 1) + " " + command_line_word(uint32_t(at) + 1);
    // Without a map name the editor can still open, on an empty map path, but a preview has
    // nothing to show and falls back to "exit", which leads to the main menu.
    return edit ? "edit" : "exit";
}

game_proc_t::game_proc_t()
{
    job_manager.move_assign(create_default_unit<job_manager_u>());
    profile_manager.reload_career = [this] { reload_job_manager(*this); };
    speedometer_mile_factor = game_mile_factor;
    // Both listeners receive this object as a raw pointer, so the destructor has to unregister
    // them before the process goes away.
    set_gearbox_choice_listener(choose_drive_gearbox, this);
    set_mirrors_choice_listener(show_drive_mirrors, this);
}

game_proc_t::~game_proc_t()
{
    // shutdown() releases the sound too. A second release finds the pointer empty and only resets
    // the fade state, so this also covers a process destroyed without a shutdown.
    release_faded_sound();
    set_mirrors_choice_listener(nullptr, nullptr);
    set_gearbox_choice_listener(nullptr, nullptr);
}

bool game_proc_t::init()
{
    const bool started = core_game_proc_t::init();
    // The packets are created even when the base start failed, so this line must stay ahead of the
    // early return. shutdown() is their counterpart.
    create_global_packets();
    if (!started)
        return false;
    message_box_window.move_assign(load_ui_script("msgbox", "dialog", dialog_flags, "/ui/message_box.kul"));
    low_framerate_window.move_assign(load_ui_script("fps_drop", "dialog", dialog_flags, "/ui/low_framerate.kul"));
    weather_init();
    sound_set_default_distances(game_sound_min_distance, game_sound_max_distance);
    // Posted last, so that the dialogs, the weather and the sound defaults exist before the first
    // command can bring up a controller.
    post_first_command();
    return true;
}

void game_proc_t::shutdown()
{
    // The flag makes a second call return at once, so the windows, the weather and the packets are
    // torn down a single time.
    if (game_shut_down_)
        return;
    game_shut_down_ = true;
    core_game_proc_t::shutdown();
    message_box_window.reset();
    low_framerate_window.reset();
    job_manager.reset();
    release_faded_sound();
    weather_shutdown();
    destroy_global_packets();
}

void game_proc_t::setup_ufs()
{
    // The base call comes first because it sets up the file system in which the profile list is
    // then looked up.
    core_game_proc_t::setup_ufs();
    if (fs_file_exists(profile_manager_t::list_path)) {
        profile_manager.load_profiles();
        log_info("Profiles loaded (%u).", profile_manager.profiles.count());
    } else {
        log_info("Profiles empty.");
    }
}

void game_proc_t::post_first_command() { post_command(command_queue_game, first_command_from_command_line().c_str()); }

// The active profile's options and the profile list.
void game_proc_t::save_settings() { profile_manager.save(); }

void game_proc_t::after_video_mode_change()
{
    auto* drive = dynamic_cast<game_ctrl_u*>(active_controller.get());
    if (drive && drive->actor)
        drive->actor->apply_control_settings();
}

void game_proc_t::drop_controller() { active_controller.reset(); }

void game_proc_t::hide_pointer() { ui::select_pointer(-1); }

void game_proc_t::take_controller(core_ctrl_u* controller)
{
    // The process takes over a controller that the caller has released from its local owner. Until
    // that hand-over, an early return in a command still frees the new controller through that
    // local owner.
    active_controller.assign(controller);
}

void game_proc_t::apply_game_bindings()
{
    input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), game_bindings_document);
}

int32_t game_proc_t::game_command(command_context_t& context)
{
    // Each return value is the state for the next call: -1 drops the old controller, 2 repeats
    // until it is gone, 3 or 4 sets the mode, and 5 creates the drive. The drop and the creation
    // stay in separate calls, so two controllers never overlap.
    switch (context.state) {
    case -1:
        drop_controller();
        hide_pointer();
        return state_wait_for_no_controller;
    case state_wait_for_no_controller:
        return core_ctrl_u::current() ? state_wait_for_no_controller : state_set_drive_mode;
    case state_set_drive_mode:
        game_mode = GAME_MODE_drive;
        return state_create;
    case state_set_preview_mode:
        game_mode = GAME_MODE_preview;
        return state_create;
    case state_create: {
        // Pauses left over from the previous controller would otherwise hold back the new drive's
        // update and rendering.
        clear_pause_counts();
        owner_ptr_t<game_ctrl_u> drive;
        drive.move_assign(create_default_unit<game_ctrl_u>());
        if (!drive)
            return command_failed;
        drive->preload_resources = 1;
        // The map name is used for a preview only. A normal drive passes an empty name, even if
        // the command came with an argument.
        const char* map = game_mode == GAME_MODE_preview && context.count() >= 2 ? context.argument(1) : "";
        // The map load has said what went wrong; the menu comes back, as at
        // the start (no mode yet), not as from a preview.
        if (!drive->load_game(*this, map)) {
            drive.reset();
            // The mode has to be cleared before "exit" runs: left at preview, exit_command would
            // send the player to the editor instead of the menu.
            game_mode = GAME_MODE_none;
            post_command(command_queue_game, "exit");
            return command_failed;
        }
        take_controller(drive.release());
        apply_game_bindings();
        // The input holds the pointer captured in its relative mode and lets
        // it go while the window is without the focus; a second capture here
        // would outlive that release and keep the pointer in the window.
        if (oswindow_t* window = render_window())
            oswindow_t::center_cursor(window);
        return command_done;
    }
    default:
        return command_failed;
    }
}

int32_t game_proc_t::preview_command(command_context_t& context)
{
    // The wait and creation states are shared with game_command; only state 3 is replaced by 4.
    // The change is made on a copy, so the caller's context keeps its own state while the
    // arguments stay available.
    if (context.state != state_set_drive_mode)
        return game_command(context);
    command_context_t copy = context;
    copy.state = state_set_preview_mode;
    return game_command(copy);
}

int32_t game_proc_t::exit_command(command_context_t& context)
{
    // Leaving a preview returns to the editor on the same map: a path ending in "town.ext" has the
    // stem "town", which posts "edit town". The check stands before the state handling, so none of
    // the menu's steps run.
    if (game_mode == GAME_MODE_preview) {
        const std::string name = std::filesystem::path(current_map_path).stem().string();
        post_command(command_queue_game, ("edit " + name).c_str());
        return command_done;
    }
    int32_t state = context.state;
    if (state == -1) {
        // With no mode yet, as at the start, there is no controller to drop, so the first call
        // goes straight on to the waiting state and may build the menu at once.
        if (game_mode != GAME_MODE_none) {
            hide_pointer();
            drop_controller();
            return state_wait_for_no_controller;
        }
        state = state_wait_for_no_controller;
    }
    if (state != state_wait_for_no_controller)
        return command_failed;
    if (core_ctrl_u::current())
        return state_wait_for_no_controller;
    current_map_path.clear();
    apply_game_bindings();
    owner_ptr_t<menu_ctrl_u> menu;
    menu.move_assign(create_default_unit<menu_ctrl_u>());
    if (!menu)
        return command_failed;
    // The raw pointer is kept because release() empties the local owner, while start_menu must run
    // after the controller has become the active one.
    menu_ctrl_u* started = menu.get();
    take_controller(menu.release());
    // The old mode is read before it is overwritten, since start_menu needs to know what the
    // player came from.
    const int32_t old_mode = game_mode;
    game_mode = GAME_MODE_menu;
    // Only a drive that a job screen ended (mode 2) goes on after the menu's
    // loading, with the offers or the next location; one left through the
    // pause menu's "Save & quit" (mode 4) stays in the main menu.
    started->start_menu(old_mode == GAME_MODE_job_screens);
    return command_done;
}

int32_t game_proc_t::edit_command(command_context_t& context)
{
    // This command keeps no states of its own: it runs from the top on each call. Dropping again
    // is harmless once the pointer is empty, and 1 is returned until the old controller is gone.
    drop_controller();
    if (core_ctrl_u::current())
        return 1;
    // A map is taken only when exactly one argument follows the command; otherwise the current map
    // is set to an empty name.
    set_current_map(context.count() == 2 ? context.argument(1) : "");
    clear_pause_counts();
    owner_ptr_t<edit_ctrl_u> editor;
    editor.move_assign(create_default_unit<edit_ctrl_u>());
    if (!editor)
        return command_failed;
    edit_ctrl_u* started = editor.get();
    take_controller(editor.release());
    game_mode = GAME_MODE_editor;
    started->start();
    return command_done;
}

int32_t game_proc_t::g_time_command(command_context_t& context)
{
    auto* drive = dynamic_cast<game_ctrl_u*>(active_controller.get());
    if (!drive) {
        log_error("You need to be in the game to be able to use 'g_time' command!");
        return command_failed;
    }
    if (context.count() < 2) {
        for (const char* line : g_time_usage)
            log_warning("%s", line);
        return command_done;
    }
    const std::string word = context.argument(1);
    // The value may be null when the command has only two words, so each branch tests it before
    // use. "print" and "warp" work without one, "set" does not.
    const char* value = context.argument(2);
    if (word == "print") {
        if (value && std::strcmp(value, "duration") == 0) {
            const uint64_t minutes = drive->game_state ? drive->game_state->real_time_duration : 0;
            log_info("The game runs for %u hours and %02u minutes (of real time).", uint32_t(minutes / 60),
                     uint32_t(minutes % 60));
        } else {
            // The hours are not wrapped at a day: 1500 minutes print as 25:00.
            const uint64_t minutes = uint64_t(drive->get_game_time_minutes());
            log_info("Current game time is %u:%02u.", uint32_t(minutes / 60), uint32_t(minutes % 60));
        }
        return command_done;
    }
    if (word == "set") {
        if (!value) {
            log_error("g_time set: Missing <HH:mm> value! (Type 'g_time' to print usage.)");
            return command_failed;
        }
        // The plus sign is skipped before parsing, so "+1:30" is a shift of 90 minutes, while
        // "1:30" is a jump to minute 90.
        const bool relative = value[0] == '+';
        drive->set_game_time(clock_minutes(relative ? value + 1 : value), relative);
        return command_done;
    }
    if (word == "warp") {
        if (!value) {
            log_info("Current time warp factor: %.2f.", double(drive->game_time_factor));
            return command_done;
        }
        float factor = 1.0f;
        if (!finite_factor(value, factor)) {
            log_error("g_time warp: '%s' is not a finite number.", value);
            return command_failed;
        }
        // The factor is stored, not multiplied onto the previous one: "warp 2" followed by "warp
        // 3" leaves 3.
        drive->game_time_factor = factor;
        return command_done;
    }
    log_error("g_time: Unknown command '%s'!", word.c_str());
    return command_failed;
}

int32_t game_proc_t::cheat_command(command_context_t& context)
{
    // Outside developer mode the command ends as done without a message, so it has no visible
    // effect.
    if (!developer_mode_on())
        return command_done;
    if (!active_controller)
        return command_failed;
    if (context.count() < 2) {
        for (const char* line : cheat_usage)
            log_warning("%s", line);
        return command_done;
    }
    const std::string option = context.argument(1);
    if (option == "heal") {
        auto* drive = dynamic_cast<game_ctrl_u*>(active_controller.get());
        if (!drive || !drive->actor)
            return command_failed;
        physics_vehicle_u* truck = drive->actor->truck.get();
        // Each link may be missing, so a drive without a truck, or a truck without an owned
        // vehicle, leaves the loop out and still reports success. Addon accessories and those
        // derived from them are skipped and keep their wear.
        if (core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr)
            for (uint32_t i = 0; i < vehicle->accessories.count(); ++i)
                if (vehicle_accessory_u* accessory = vehicle->accessories.at(i);
                    accessory && !unit_is_kind_of(accessory, &vehicle_addon_accessory_u::descriptor))
                    accessory->wear *= 1.0f - 1.0f;
        return command_done;
    }
    if (option == "jobs") {
        if (!job_manager)
            return command_failed;
        // An accepted job keeps the offers it came from.
        if (job_manager->active_job)
            return command_done;
        const char* word = context.argument(2);
        auto* controller = dynamic_cast<base_ctrl_u*>(active_controller.get());
        // The last argument is true only when the third word is exactly "max". A controller that
        // is not a base_ctrl_u gives null routes.
        job_manager->generate_jobs(job_world(controller ? &controller->job_routes() : nullptr),
                                   word && std::strcmp(word, "max") == 0);
        return command_done;
    }
    if (option == "level") {
        // A level belongs to a location, so the command fails while the job manager has none.
        if (context.count() < 3 || !job_manager || job_manager->location.c_str()[0] == '\0')
            return command_failed;
        // Text without digits reads as 0 and so means level 0; a negative number is refused.
        const long level = std::strtol(context.argument(2), nullptr, 10);
        if (level < 0)
            return command_failed;
        return job_manager->set_location_level(job_world(nullptr), uint32_t(std::min(level, long(UINT32_MAX))))
                   ? command_done
                   : command_failed;
    }
    return command_done;
}

job_world_t game_proc_t::job_world(job_routes_t* routes) const
{
    // The result is filled as far as the current mode allows. Without a base_ctrl_u it holds only
    // the profiles and the given routes, and real time and odometer are added only for a drive.
    // Its pointers are borrowed from the process and the controller, so it must not be kept beyond
    // the controller's life.
    job_world_t world;
    world.profiles = &profile_manager;
    world.routes = routes;
    auto* controller = dynamic_cast<base_ctrl_u*>(active_controller.get());
    if (!controller)
        return world;
    world.server = game_resource_server(*controller);
    world.cargo = &controller->cargo;
    world.special_cargo = &controller->special_cargo;
    world.game_data = controller->game_data.get();
    // The offers take their weather from the flow the controller runs now.
    if (const weather_u* weather = controller->weather.get())
        world.weather_flow = weather->flow.get();
    if (const auto* drive = dynamic_cast<const game_ctrl_u*>(controller)) {
        if (const game_state_u* state = drive->game_state.get())
            world.real_time_duration = state->real_time_duration;
        const physics_vehicle_u* truck = drive->actor ? drive->actor->truck.get() : nullptr;
        if (const core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr)
            world.truck_odometer = vehicle->odometer;
    }
    return world;
}

int32_t game_proc_t::change_item_flags(uint32_t road_set, uint32_t road_clear, uint32_t prefab_set,
                                       uint32_t prefab_clear)
{
    if (!developer_mode_on())
        return command_done;
    if (!active_controller)
        return command_failed;
    // Items are changed only in the editor; in a drive or the menu the command reports success and
    // touches nothing.
    if (!dynamic_cast<edit_ctrl_u*>(active_controller.get()))
        return command_done;
    owner_array_t<kdop_item_u>& items = active_controller->items;
    for (uint32_t i = 0; i < items.count(); ++i) {
        kdop_item_u* item = items.at(i);
        if (!item)
            continue;
        // The set bits go in before the clear bits come out, so a bit named in both masks ends up
        // cleared. Roads and prefabs have separate masks because the same property sits on
        // different bits in each.
        if (item->get_type() == KIT_road)
            item->item_flags = (item->item_flags | road_set) & ~road_clear;
        else if (item->get_type() == KIT_prefab)
            item->item_flags = (item->item_flags | prefab_set) & ~prefab_clear;
    }
    return command_done;
}

int32_t game_proc_t::set_no_col_command(command_context_t&) { return change_item_flags(0x8000000, 0, 0x10000, 0); }
// The right-hand command below clears exactly these bits again. A road with flags 0x1 becomes
// 0x8001 here and returns to 0x1 there.
int32_t game_proc_t::set_left_hand_command(command_context_t&) { return change_item_flags(0x8000, 0, 0x400000, 0); }
int32_t game_proc_t::set_right_hand_command(command_context_t&) { return change_item_flags(0, 0x8000, 0, 0x400000); }

int32_t game_proc_t::pause_command(command_context_t& context)
{
    core_ctrl_u* controller = active_controller.get();
    if (dynamic_cast<menu_ctrl_u*>(controller))
        return command_done;
    // A camera gliding through a showroom is no drive to pause.
    if (controller && dynamic_cast<showroom_camera_u*>(controller->get_active_camera()))
        return command_done;
    // These two conditions hold back a drive only: while it is warming, or while world rendering
    // is already paused. Other controllers that get this far, such as the editor, go to the base
    // command.
    if (auto* drive = dynamic_cast<game_ctrl_u*>(controller))
        if (drive->warming || pause_counts[PAUSE_world_render] > 0)
            return command_done;
    return core_game_proc_t::pause_command(context);
}

sound_u* game_proc_t::faded_sound() const
{
    // The pointer can still name a sound that was destroyed elsewhere, so the other methods ask
    // here rather than reading it directly when they want to use the sound.
    sound_u* sound = faded_sound_.get();
    return sound && sound->is_live() ? sound : nullptr;
}

// A sound that has stopped on its own (or was destroyed) counts as none, so
// that it never blocks the next one.
void game_proc_t::play_faded_sound(const char* name, float volume)
{
    // In a drive, a playing radio takes precedence: the request is dropped, not queued for later.
    if (game_mode == GAME_MODE_drive)
        if (auto* drive = dynamic_cast<game_ctrl_u*>(active_controller.get()); drive && drive->radio &&
                                                                                drive->radio->is_playing())
            return;
    sound_u* current = faded_sound();
    if (current && !(current->flags & SOUND_PLAY_REQUESTED)) {
        release_faded_sound();
        current = nullptr;
    }
    if (current) {
        // While the current sound fades, the request waits in a single slot and a later one
        // replaces it. While it plays without a fade, the new request is ignored, so a caller that
        // wants a change must start the fade first.
        if (fade_pending_) {
            next_sound_ = name ? name : "";
            next_volume_ = volume;
        }
        return;
    }
    release_faded_sound();
    faded_sound_.assign(sound_create(name ? name : "", faded_sound_flags, -1));
    if (sound_u* sound = faded_sound_.get()) {
        sound->set_volume(volume);
        sound->flags |= SOUND_CHANGED;
        sound->play();
    }
    sound_update();
    update_hw_devices();
}

void game_proc_t::set_faded_volume(float volume)
{
    // During a fade the volume belongs to fade_step, which would overwrite any value set here on
    // the next frame.
    if (sound_u* sound = faded_sound(); sound && !fade_pending_)
        sound->set_volume(volume);
}

void game_proc_t::fade_out_faded_sound()
{
    // If a fade is already running, asking again cancels the queued successor, so the fade ends in
    // silence.
    if (fade_pending_)
        next_sound_.clear();
    else
        stop_faded_sound();
}

void game_proc_t::stop_faded_sound()
{
    sound_u* sound = faded_sound();
    if (!sound || !(sound->flags & SOUND_PLAY_REQUESTED))
        return;
    // This method has two roles, told apart by fade_time_. At zero it only marks the fade as
    // pending and clears the queue; once fade_step has added time, the same call releases the
    // sound.
    if (fade_time_ == 0.0f) {
        fade_pending_ = true;
        next_sound_.clear();
        return;
    }
    release_faded_sound();
}

// The live list holds the sound until it is destroyed: a town's loop only
// stopped would stay there, one more at every town and fade.
void game_proc_t::release_faded_sound()
{
    // The raw pointer is read before the reset, which empties faded_sound_. The queued name is
    // deliberately left alone here, because fade_step releases the old sound first and then plays
    // the queued one.
    sound_u* sound = faded_sound_.get();
    faded_sound_.reset();
    fade_pending_ = false;
    fade_time_ = 0.0f;
    if (sound && sound->is_live()) {
        sound->stop();
        sound->set_volume(1.0f);
        destroy_unit(sound);
    }
}

void game_proc_t::fade_step(float dt)
{
    if (!fade_pending_)
        return;
    sound_u* sound = faded_sound();
    if (!sound) {
        // Gone under the fade: nothing is left to fade, the queued one plays.
        release_faded_sound();
    } else {
        fade_time_ += dt;
        // The volume falls in a straight line from 1 to 0: halfway through fade_seconds it is 0.5.
        // The maximum catches the last frame, which can overshoot the end.
        sound->set_volume(std::max(0.0f, 1.0f - fade_time_ / fade_seconds));
        if (fade_time_ < fade_seconds)
            return;
        stop_faded_sound();
        // A sound that stopped on its own during the fade is released here.
        release_faded_sound();
    }
    // The name is copied because play_faded_sound gets a pointer into it, and the slot is cleared
    // first so that the same sound is not started again after the next fade.
    const std::string next = next_sound_;
    next_sound_.clear();
    if (!next.empty())
        play_faded_sound(next.c_str(), next_volume_);
}

bool game_proc_t::show_message_box(int32_t kind, const char* title, const char* text, int32_t default_code,
                                   int32_t pointer_index)
{
    ui::window_u* window = message_box_window.get();
    // False means the request was not taken: the window is gone or a box is already on screen. A
    // request that is queued but not yet open does not block another; the later texts and pointer
    // then replace the earlier ones.
    if (!window || !window->is_live() || ui::window_shown(window))
        return false;
    if (auto* handler = dynamic_cast<msgbox_hdl_u*>(window->handler()))
        handler->setup(title, text, kind, default_code);
    // The box opens in open_queued_message_box on the next frame tick, not inside the caller.
    message_box_queued = true;
    message_box_pointer = pointer_index;
    return true;
}

void game_proc_t::open_queued_message_box()
{
    if (!message_box_queued)
        return;
    // The request is cleared before the window is checked, so a missing window drops it instead of
    // retrying every frame.
    message_box_queued = false;
    ui::window_u* window = message_box_window.get();
    if (!window || !window->is_live())
        return;
    if (auto* handler = dynamic_cast<msgbox_hdl_u*>(window->handler())) {
        handler->pointer_index = message_box_pointer;
        handler->open();
    } else {
        // A script without the box's handler still shows its text.
        ui::show_window(window);
    }
}

void game_proc_t::show_low_framerate_dialog()
{
    if (game_mode != GAME_MODE_menu && game_mode != GAME_MODE_drive)
        return;
    ui::window_u* window = low_framerate_window.get();
    if (!window || !window->is_live() || ui::window_shown(window))
        return;
    if (auto* handler = dynamic_cast<low_framerate_hdl_u*>(window->handler()))
        handler->open();
}

void game_proc_t::choose_language()
{
    const std::vector<std::string> folders = list_language_folders();
    // With exactly one language there is nothing to choose, so it is set directly and written to
    // "g_lang" when that variable exists. No folder at all, or several, goes to the engine's own
    // choice.
    if (folders.size() != 1) {
        core_game_proc_t::choose_language();
        return;
    }
    if (cvar_t* wanted = find_cvar("g_lang"))
        cvar_set_value(wanted, folders[0].c_str());
    (void)set_language(folders[0].c_str());
}

void game_proc_t::preview_export_step()
{
    if (preview_export_request == 0)
        return;
    r_context_t* context = current_render_context();
    // The result is stored before the request returns to 0, so a request of 0 means the flag
    // already holds the outcome. A missing render context counts as a failure.
    preview_export_failed = !context || !export_preview(*context, *this, preview_export_folder.c_str());
    preview_export_request = 0;
}

// The game tick: the fade and the message result, the controller's
// pre-update and (unless paused) its update with the scaled frame time;
// then, while drawing is allowed, the frame: camera, prepare, render, the
// preview export, the letterbox bars cleared, the draw into the viewport
// (or, while the view is covered, only the segment cache's refill), present.
void game_proc_t::game_frame()
{
    // Everything below that takes dt runs on scaled time, the music fade included: at a time scale
    // of 0.5 a fade lasts twice as long. The fade also goes on while the controller is paused.
    const float dt = float(frame_time) * time_scale;
    fade_step(dt);
    open_queued_message_box();
    core_ctrl_u* controller = active_controller.get();
    if (controller) {
        controller->pre_update();
        // The pre-update may itself end the permission to draw, so it is asked again before the
        // update. pre_update runs even while the controller is paused.
        if (!drawing_allowed())
            return;
        if (pause_counts[PAUSE_controller] <= 0)
            controller->update(dt);
    }
    if (!drawing_allowed())
        return;
    ui::window_manager_t* ui_manager = ui::get_window_manager();
    if (ui_manager)
        ui_manager->update();
    frame_statistics();
    // The time packet stands still while the controller is paused, so whatever reads it freezes
    // along with the game.
    if (pause_counts[PAUSE_controller] <= 0)
        if (global_packets_t* packets = global_packets(); packets && packets->time)
            packets->time->time = float(local_time);
    // The early returns all lie above begin_scene. A return added further down would leave the
    // scene open without its end_scene and present.
    if (!drawing_ready())
        return;
    r_context_t* context = current_render_context();
    context->begin_scene();
    if (controller) {
        if (controller->camera_manager)
            controller->camera_manager->update(dt);
        // The camera takes the aspect of the window.
        controller->update_camera_view(false);
        // Preparation runs even while world rendering is paused; only render() and the draw below
        // are skipped then.
        controller->prepare_frame();
        if (pause_counts[PAUSE_world_render] <= 0)
            controller->render();
    }
    preview_export_step();
    if (letterbox)
        clear_whole_window(*context);
    context->set_view(viewport);
    if (!controller) {
        clear_to_black(*context);
    } else if (pause_counts[PAUSE_world_render] <= 0) {
        controller->draw(nullptr);
    } else if (controller->segment_cache) {
        controller->segment_cache->refill_buffers();
    }
    context->clear(false, true, true);
    // The frame's debug lines; a controller draws its own with its scene.
    if (!controller)
        lines_draw();
    if (ui_manager)
        ui_manager->draw();
    context->end_scene();
    // Captures run after the scene is closed and before the frame is presented, so they see the
    // finished picture with the UI in it.
    run_capture_requests();
    context->present();
    if (ui_manager)
        ui_manager->input();
}

}  // namespace zarel
