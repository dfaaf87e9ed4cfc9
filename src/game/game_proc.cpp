#include "game/game_proc.h"

#include <filesystem>

#include "game/actors/game_actor.h"
#include "game/control_options.h"
#include "game/management/game_ctrl.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/vehicle/core_interior.h"
#include "input/input_bindings.h"
#include "input/input_manager.h"
#include "render/mirror_targets.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "system/command_line.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {

constexpr int32_t mode_none = 0;
constexpr int32_t mode_menu = 1;
constexpr int32_t mode_preview = 5;

// Command states of the controller switch.
constexpr int32_t state_wait_for_no_controller = 2;
constexpr int32_t state_set_mode = 3;
constexpr int32_t state_create = 5;

int32_t run_proc_command(command_context_t& context)
{
    auto* record = static_cast<proc_command_t*>(context.command);
    return (record->process->*record->method)(context);
}

void set_up_record(proc_command_t& record, const char* name, game_proc_t* process,
                   int32_t (game_proc_t::*method)(command_context_t&))
{
    record.name = name;
    record.handler = run_proc_command;
    record.process = process;
    record.method = method;
    register_command(&record, command_queue_game);
}

// "g_atrans" changed: the running drive's truck takes the other gearbox.
void choose_drive_gearbox(void* context, bool automatic)
{
    auto* process = static_cast<game_proc_t*>(context);
    auto* drive = dynamic_cast<game_ctrl_u*>(process->active_controller.get());
    if (drive && drive->actor)
        drive->actor->choose_gearbox(automatic);
}

// "g_mirrors" changed: the running drive's cab shows or hides its mirrors.
void show_drive_mirrors(void* context, bool shown)
{
    auto* process = static_cast<game_proc_t*>(context);
    auto* drive = dynamic_cast<game_ctrl_u*>(process->active_controller.get());
    if (drive && drive->actor && drive->actor->interior)
        drive->actor->interior->set_mirrors_shown(shown);
}

// The cab speedometers of the game show miles with this factor.
constexpr float game_mile_factor = 0.625f;

}  // namespace

std::string first_command_from_command_line()
{
    const bool edit = find_option(1, "-edit") >= 0;
    const int at = edit ? find_option(1, "-edit") : find_option(1, "-preview");
    if (at < 0)
        return "exit";
    if (uint32_t(at) + 1 < command_line_parameter_end())
        return std::string(command_line_word(uint32_t(at)) + 1) + " " + command_line_word(uint32_t(at) + 1);
    return edit ? "edit" : "exit";
}

game_proc_t::game_proc_t()
{
    speedometer_mile_factor = game_mile_factor;
    set_gearbox_choice_listener(choose_drive_gearbox, this);
    set_mirrors_choice_listener(show_drive_mirrors, this);
    set_up_record(preview_record_, "preview", this, &game_proc_t::preview_command);
    set_up_record(exit_record_, "exit", this, &game_proc_t::exit_command);
}

game_proc_t::~game_proc_t()
{
    set_mirrors_choice_listener(nullptr, nullptr);
    set_gearbox_choice_listener(nullptr, nullptr);
    // Before the render device goes with the engine-side process.
    destroy_mirror_targets();
    unregister_command(&exit_record_);
    unregister_command(&preview_record_);
}

void game_proc_t::post_first_command() { post_command(command_queue_game, first_command_from_command_line().c_str()); }

void game_proc_t::drop_controller() { active_controller.reset(); }

void game_proc_t::apply_game_bindings()
{
    input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), game_bindings_document);
}

int32_t game_proc_t::preview_command(command_context_t& context)
{
    const char* map = context.argument(1);
    switch (context.state) {
    case -1:
        // A drive without a map is a career's, which the game has not yet.
        if (!map) {
            log_error("preview: a map name is needed (preview <map>).");
            return command_failed;
        }
        drop_controller();
        return state_wait_for_no_controller;
    case state_wait_for_no_controller:
        return core_ctrl_u::current() ? state_wait_for_no_controller : state_set_mode;
    case state_set_mode:
        game_mode = mode_preview;
        return state_create;
    case state_create: {
        owner_ptr_t<game_ctrl_u> drive;
        drive.move_assign(create_default_unit<game_ctrl_u>());
        if (!drive)
            return command_failed;
        drive->preload_resources = 1;
        drive->load_game(*this, map);
        // A drive without its actor (no map, no game state, no truck) is
        // refused: the window clears as with no controller.
        if (!drive->actor) {
            drive.reset();
            game_mode = mode_none;
            return command_failed;
        }
        active_controller.assign(drive.release());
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

int32_t game_proc_t::exit_command(command_context_t& context)
{
    if (game_mode == mode_preview) {
        const std::string name = std::filesystem::path(current_map_path).stem().string();
        post_command(command_queue_game, ("edit " + name).c_str());
        return command_done;
    }
    int32_t state = context.state;
    if (state == -1) {
        if (game_mode != mode_none) {
            drop_controller();
            return state_wait_for_no_controller;
        }
        state = state_wait_for_no_controller;
    }
    if (state != state_wait_for_no_controller)
        return command_failed;
    if (core_ctrl_u::current())
        return state_wait_for_no_controller;
    // The main menu comes with the game's screens: until then the window
    // clears.
    current_map_path.clear();
    apply_game_bindings();
    game_mode = mode_menu;
    return command_done;
}

bool game_proc_t::controller_frame()
{
    core_ctrl_u* controller = active_controller.get();
    if (!controller)
        return false;
    const float dt = float(frame_time) * time_scale;
    controller->pre_update();
    controller->update(dt);
    if (!drawing_ready())
        return true;
    r_context_t* context = current_render_context();
    context->begin_scene();
    if (controller->camera_manager)
        controller->camera_manager->update(dt);
    // The camera takes the aspect of the window.
    controller->update_camera_view(false);
    controller->prepare_frame();
    controller->render();
    set_whole_window_view(*context);
    controller->draw(nullptr);
    context->clear(false, true, true);
    context->end_scene();
    run_capture_requests();
    context->present();
    return true;
}

}  // namespace zarel
