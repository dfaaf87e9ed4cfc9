/*
 * Brings up the game's library and takes it down again: unit types, console variables and
 * commands, model loaders and the game process. init acquires the default unit system, registers
 * the types and spawns a guard process; start then brings up rendering and spawns the game. The
 * guard outlives the objects that depend on it and finishes the teardown in its last states, so it
 * shares the memory server, the ready flag and the drawing modules with the library object. The
 * same register functions serve start and stop, told apart by the phase they are given.
 */
#include "game/game_library.h"

#include <memory>

#include "game/actors/debug_camera_trv.h"
#include "game/actors/effect_trigger.h"
#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/actors/game_trailer_traffic.h"
#include "game/actors/game_vehicles.h"
#include "game/actors/parked_car.h"
#include "game/actors/showroom_units.h"
#include "game/actors/vehicle.h"
#include "game/actors/visual_interior.h"
#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/head_tracking.h"
#include "game/job_manager.h"
#include "game/loading_screen.h"
#include "game/management/animated_model_item.h"
#include "game/management/base_ctrl.h"
#include "game/management/edit_ctrl.h"
#include "game/management/editor_weather_settings.h"
#include "game/management/game_editor.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/management/hinge_item.h"
#include "game/management/menu_ctrl.h"
#include "game/management/showroom_camera.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/gas_station_hud.h"
#include "game/screens/intro_screen_hdl.h"
#include "game/screens/widgets/ui_color_picker.h"
#include "game/screens/widgets/ui_game_buttons.h"
#include "game/tools/engine_sound_hdl.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/missions_hdl.h"
#include "game/screens/rank_hdl.h"
#include "game/screens/statistics_hdl.h"
#include "game/screens/travel_hdl.h"
#include "game/screens/lang_sel_hdl.h"
#include "game/screens/low_framerate_hdl.h"
#include "game/screens/bug_report_hdl.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/activation_hdl.h"
#include "game/screens/credits_hdl.h"
#include "game/screens/radio_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/pause_hdl.h"
#include "game/screens/pause_menu_hdl.h"
#include "game/screens/debriefing_hdl.h"
#include "game/screens/mission_failed_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/profile_select_hdl.h"
#include "game/screens/options_base_hdl.h"
#include "game/screens/display_hdl.h"
#include "game/screens/gfx_test_hdl.h"
#include "game/screens/audio_hdl.h"
#include "game/screens/controls_joy_hdl.h"
#include "game/screens/controls_kbd_hdl.h"
#include "game/screens/widgets/ui_drum.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_map.h"
#include "game/screens/widgets/ui_pip.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/prefab_item.h"
#include "game/management/road_item.h"
#include "game/management/scene_packets.h"
#include "game/management/services_item.h"
#include "game/profile_manager.h"
#include "game/projected_texture.h"
#include "game/rain_texture.h"
#include "game/weather.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "game/world/voice_overs.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/resource/kdop_resource.h"
#include "gamesup/vehicle/game_material.h"
#include "input/input_bindings.h"
#include "input/input_manager.h"
#include "input/input_process.h"
#include "media/radio.h"
#include "model/model_loaders.h"
#include "model/model_unit_types.h"
#include "platform/native_window.h"
#include "render/canvas.h"
#include "render/debug_lines.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"
#include "render/parameter_packet.h"
#include "render/render_device.h"
#include "render/substances.h"
#include "render/zml_layout.h"
#include "sound/sound_system.h"
#include "system/common_proc.h"
#include "system/library_hooks.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ui/console_window.h"
#include "ui/localizer.h"
#include "ui/template_manager.h"
#include "ui/ui_command.h"
#include "ui/ui_def.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {

// The least screens the menu and the game process's services open; the
// rest come with the game's screens.
const unit_descriptor_t* const screen_types[] = {
    &base_menu_hdl_u::descriptor,
    &main_menu_hdl_u::descriptor,
    &closing_sub_window_hdl_u::descriptor,
    &options_menu_hdl_u::descriptor,
    &credits_hdl_u::descriptor,
    &activation_hdl_u::descriptor,
    &radio_hdl_u::descriptor,
    &pause_menu_hdl_u::descriptor,
    &pause_hdl_u::descriptor,
    &debriefing_hdl_u::descriptor,
    &mission_failed_hdl_u::descriptor,
    &jobs_menu_hdl_u::descriptor,
    &missions_hdl_u::descriptor,
    &travel_hdl_u::descriptor,
    &statistics_hdl_u::descriptor,
    &rank_hdl_u::descriptor,
    &intro_screen_hdl_u::descriptor,
    &msgbox_hdl_u::descriptor,
    &lang_sel_hdl_u::descriptor,
    &low_framerate_hdl_u::descriptor,
    &bug_report_hdl_u::descriptor,
    &profile_select_hdl_u::descriptor,
    &options_base_hdl_u::descriptor,
    &display_hdl_u::descriptor,
    &gfx_test_hdl_u::descriptor,
    &settings_page_hdl_u::descriptor,
    &audio_hdl_u::descriptor,
    &gameplay_hdl_u::descriptor,
    &controls_kbd_hdl_u::descriptor,
    &controls_joy_hdl_u::descriptor,
    &ui_pip_base_u::descriptor,
    &ui_pip_u::descriptor,
    &ui_vehicle_u::descriptor,
    &gas_station_hud_u::descriptor,
    &ui_gauge_u::descriptor,
    &ui_drum_u::descriptor,
    &ui_map_u::descriptor,
    // The intro's sequence.
    &intro_screen_item_u::descriptor,
    &intro_screen_data_u::descriptor,
    // The game's own widgets.
    &ui_color_picker_u::descriptor,
    &ui_scaled_button_u::descriptor,
    &ui_star_button_u::descriptor,
    &ui_feat_button_u::descriptor,
    &ui_feat_list_u::descriptor,
    // The engine sound tuning tool's two windows.
    &engine_sound_hdl_u::descriptor,
    &engine_sound_data_hdl_u::descriptor,
};
// register_game_types walks the four lists in one order, screens, controllers, misc, vehicles,
// both when it registers and when it takes away.
const unit_descriptor_t* const controller_types[] = {
    &menu_ctrl_u::descriptor,          &game_ctrl_u::descriptor,         &game_data_u::descriptor,
    &edit_ctrl_u::descriptor,          &prefab_item_u::descriptor,       &road_item_u::descriptor,
    &hinge_item_u::descriptor,         &job_manager_u::descriptor,       &job_data_u::descriptor,
    &job_custom_data_u::descriptor,    &location_progress_u::descriptor, &job_manager_data_u::descriptor,
    &prefab_alteration_data_u::descriptor, &loading_count_data_u::descriptor, &mission_point_data_u::descriptor,
    &services_item_u::descriptor,      &mission_point_item_u::descriptor, &parking_item_u::descriptor,
    &animated_model_item_u::descriptor, &editor_u::descriptor,   &editor_weather_settings_u::descriptor,
};
// The game world's types, and the drive's radio with them.
const unit_descriptor_t* const misc_types[] = {
    &rain_texture_u::descriptor, &voice_data_u::descriptor,   &voice_table_u::descriptor,
    &voice_overs_u::descriptor,  &radio_u::descriptor,          &projected_texture_u::descriptor,
    &traffic_u::descriptor,
    &police_ctrl_u::descriptor,
    &showroom_camera_u::descriptor,
    &parked_car_u::descriptor, &showroom_vehicle_u::descriptor, &showroom_data_u::descriptor,
    &driver_data_u::descriptor,
    &effect_trigger_u::descriptor,
};
// The cargo items come with the engine's vehicle types.
const unit_descriptor_t* const vehicle_types[] = {
    &game_physics_vehicle_u::descriptor, &game_trailer_actor_u::descriptor, &trailer_train_actor_u::descriptor,
    &vehicle_u::descriptor,              &debug_camera_trv_u::descriptor,   &cargo_data_u::descriptor,
    &cargo_special_params_u::descriptor,
    &game_trailer_traffic_u::descriptor,
};

// The number is passed on as the registration step. The list is walked forwards whatever the step,
// and null entries are passed over.
void register_types(int32_t types, std::span<const unit_descriptor_t* const> list)
{
    for (const unit_descriptor_t* descriptor : list)
        if (descriptor)
            module_register_unit_types(registration_step_t{types}, descriptor);
}

// Made at stage 0 of register_game_library and let go at stage 1. It is a unit, so it has to be
// gone before the default unit system is released.
owner_ptr_t<ui::template_manager_u> template_manager;
constexpr const char* template_manager_name = "ui.template.manager";

// True from the guard's construction until the guard is asked to quit, and not for the whole time
// between init and shutdown.
bool library_ready = false;
// Looked up by name in init. While it is null, holding and dropping do nothing.
vprocess* memory_server = nullptr;

// Each hold needs one drop. init makes three: one in core_game_library_init, one in
// start_support_library and one directly; the guard gives all three back when it is dead.
void hold_memory_server()
{
    if (memory_server)
        vprocess::add_dependant_chain(memory_server);
}

void drop_memory_server()
{
    if (memory_server)
        vprocess::release_dependant_chain(memory_server);
}

// Makes the start and the stop below take effect once each, however often they are called; after a
// stop the modules may be started again.
bool drawing_modules_up = false;

// The uniform providers, the canvas and the debug lines come once the game's
// data is mounted: the lines' effect is read from it.
void start_drawing_modules()
{
    if (drawing_modules_up)
        return;
    generic_effects_init();
    game_effects_init();
    canvas_init();
    lines_init();
    drawing_modules_up = true;
}

// Once, at the first of the game guard's end and the library's shutdown: the
// lines hold a material, and the memory server does not end while an item is
// held, so they must let go while it still runs.
void stop_drawing_modules()
{
    if (!drawing_modules_up)
        return;
    // The flag goes down before the modules do, so a second call finds nothing left to stop. The
    // lines go first, then the canvas, then the game effects, the reverse of their start.
    drawing_modules_up = false;
    lines_shutdown();
    canvas_shutdown();
    game_effects_shutdown();
}

std::unique_ptr<extension_loader_set_t> kdop_loader;

// The game-support layer and the models: held until the guard dies.
void core_game_library_init()
{
    // The hold comes before the types and the drop after them, so the memory server stands for as
    // long as the types do.
    hold_memory_server();
    register_core_game_types(library_start_phase);
}

void core_game_library_shutdown()
{
    // Gone already when the library gave the default unit system back.
    if (get_default_unit_system())
        register_core_game_types(library_stop_phase);
    drop_memory_server();
}

// The collision trees' loader and the models' types.
void start_support_library()
{
    hold_memory_server();
    kdop_loader = make_kdop_loader(current_memory_manager());
    register_support_types(1);
}

void stop_support_library()
{
    // These types were registered by init and not by start_support_library, yet they go here, at
    // the guard's end. As in core_game_library_shutdown, the step is left out once the unit system
    // is gone.
    if (get_default_unit_system())
        register_model_unit_types(2);
    register_support_types(2);
    // The loader was made with the memory manager, so it goes before the hold on the memory server
    // is dropped.
    kdop_loader.reset();
    drop_memory_server();
}

class game_guard_proc_t;
// A plain pointer that owns nothing: the guard sets it when it is built and clears it when it is
// destroyed, and game_guard_acquire and game_guard_release do nothing while it is null.
game_guard_proc_t* the_guard = nullptr;

// Keeps "mm" alive while the game's objects hold loaded data; it lets the
// game's share of it go when it is asked to quit and, once nothing holds it,
// the core types and the support library.
class game_guard_proc_t : public dl_guard_t {
public:
    // The guard shows itself through the_guard last, so nobody can take a reference before the
    // localizer and the translation callback are in place.
    game_guard_proc_t()
    {
        create_localizer();
        set_translation_callback(translate_token);
        library_ready = true;
        the_guard = this;
    }
    ~game_guard_proc_t() override
    {
        stop_drawing_modules();
        the_guard = nullptr;
    }

    // The teardown is spread over the guard's states: text and the ready flag go at the quit
    // request, loaded collision trees while it is stopping, and the types and holds once it is
    // dead. Work moved to an earlier state could pull data from under objects that still hold the
    // guard.
    void system() override
    {
        switch (state) {
        case PROCESS_QUIT_REQUESTED:
            // Callers are told first that the library is no longer ready, then translation is
            // switched off, and only then is the localizer destroyed.
            library_ready = false;
            text_translation_flag = 0;
            destroy_localizer();
            release_language();
            break;
        case PROCESS_STOPPING:
            // The collision trees are flushed while their loader still exists;
            // stop_support_library deletes it in the next case. Without a memory manager there is
            // nothing to flush.
            if (memory_manager_t* manager = current_memory_manager())
                manager->flush(&kdop_u::descriptor);
            break;
        case PROCESS_DEAD:
            // Gives back the hold init took directly; the two calls after it each drop their own,
            // which makes three drops for three holds.
            drop_memory_server();
            core_game_library_shutdown();
            stop_support_library();
            break;
        default:
            break;
        }
    }
};

class game_library_t : public library_module_t {
public:
    // The default unit system comes first: everything after may create units.
    // It knows the render core's base packets and the sound unit from its
    // start.
    bool init() override
    {
        add_default_packet_classes();
        sound_add_default_unit_classes();
        acquire_default_unit_system();
        // Every slot gets the same pair, so a library reference taken through any of them holds
        // the guard. Until the guard is spawned further down, the pair finds the_guard null and
        // does nothing.
        for (uint32_t i = 0; i < library_reference_hook_count; ++i)
            library_reference_hooks()[i] = {game_guard_acquire, game_guard_release};
        // This must come before the first hold, or the holds would find a null pointer and keep
        // nothing alive.
        memory_server = find_process("mm");
        core_game_library_init();
        start_support_library();
        register_model_unit_types(1);
        // The guard's own hold, taken before it is spawned and dropped when it is dead.
        hold_memory_server();
        register_game_library(library_start_phase);
        // The loaders come after the model types and the game's types, so those are known before
        // anything is loaded through them.
        model_loaders_ = make_model_loaders(current_memory_manager());
        // Constructing the guard also makes the localizer and raises the ready flag, so both are
        // in place when init returns.
        spawn_process(new game_guard_proc_t);
        set_map_loading_step(game_loading_step);
        return true;
    }

    // Units released during the shutdown are deleted before their system goes.
    bool shutdown() override
    {
        stop_drawing_modules();
        // Rendering stops only after the drawing modules have let go of what they hold, such as
        // the lines' material.
        render_stop();
        set_map_loading_step(nullptr);
        model_loaders_.reset();
        // The result is kept and returned at the end, because the units waiting for deletion and
        // the unit system still have to go.
        const bool result = register_game_library(library_stop_phase);
        run_deferred_unit_destruction(deferred_unit_queue());
        release_default_unit_system();
        // The slots are emptied, so later calls no longer reach the guard through them; its
        // remaining teardown runs from its own states.
        for (uint32_t i = 0; i < library_reference_hook_count; ++i)
            library_reference_hooks()[i] = {};
        return result;
    }

    // The back ends registered their drivers during init: they probe now,
    // each on a window of its own, so the window class must exist first.
    bool start(uintptr_t stage, uintptr_t) override
    {
        // Only stage 0 does any work; the init callback calls start(0, 0), and any other stage
        // succeeds at once.
        if (stage != 0)
            return true;
        // Without a display no window class is registered, but the rendering start and the game
        // process below still go ahead.
        if (platform_display_available())
            register_window_class(nullptr);
        render_start();
        auto* game = new game_proc_t;
        // The process is spawned before its init runs, so it is already among the processes when a
        // failed start asks them all to quit. The answer of start is true either way.
        spawn_process(game);
        // A failed start has asked every process to quit already.
        game->init();
        return true;
    }

private:
    // The library object is static and lasts until the program exits, so shutdown resets this by
    // hand while the memory manager and the unit system are still there.
    std::unique_ptr<extension_loader_set_t> model_loaders_;
};

}  // namespace

std::span<const unit_descriptor_t* const> game_screen_types() { return screen_types; }
std::span<const unit_descriptor_t* const> game_controller_types() { return controller_types; }
std::span<const unit_descriptor_t* const> game_misc_types() { return misc_types; }
std::span<const unit_descriptor_t* const> game_vehicle_types() { return vehicle_types; }

// These types outlast the game's own: init registers them first, and they are taken away at the
// guard's death, not in the library's shutdown.
void register_core_game_types(const library_phase_t& phase)
{
    register_gamesup_unit_types(phase.types);
    radio_register_cvars(phase.variables);
}

// The phase carries separate numbers for variables and commands, so a change to one kind has to
// use its own field and not the other's.
void register_core_game_console(const library_phase_t& phase)
{
    register_common_cvars(phase.variables);
    ui::ui_register_console(phase.variables);
    ui::register_ui_command(phase.commands);
    register_core_game_cvars(phase.variables);
    register_core_game_commands(phase.commands);
}

void register_game_types(const library_phase_t& phase)
{
    register_core_game_console(phase);
    register_game_cvars(phase.variables);
    register_game_commands(phase.commands);
    register_types(phase.types, game_screen_types());
    register_types(phase.types, game_controller_types());
    register_types(phase.types, game_misc_types());
    register_types(phase.types, game_vehicle_types());
    // location_params_u, the base of the locations, registers with the weather's types.
    register_types(phase.types, std::initializer_list<const unit_descriptor_t*>{
                                    &location_u::descriptor, &game_state_u::descriptor, &game_actor_u::descriptor});
    register_cab_interior_unit_types(phase.types);
    register_weather_unit_types(phase.types);
    register_types(phase.types, std::initializer_list<const unit_descriptor_t*>{&profile_u::descriptor});
}

// Runs for both start and stop. The widgets, the frames and the base types come before the game's
// types, and the template manager is made only after its own type is registered.
bool register_game_library(const library_phase_t& phase)
{
    register_widget_types(phase.types);
    register_ui_frame_types(phase.types);
    register_types(phase.types, std::initializer_list<const unit_descriptor_t*>{
                                    &base_ctrl_u::descriptor, &resource_server_u::descriptor,
                                    &ui::template_manager_u::descriptor});
    register_game_types(phase);
    if (phase.stage == 0) {
        // If stage 0 is run again, the old manager goes before the next is made, so there are
        // never two at once.
        template_manager.reset();
        owner_ptr_ret_t<ui::template_manager_u> made = create_default_unit<ui::template_manager_u>();
        template_manager.adopt(made);
        // A failure to take the name is only logged: the manager is kept and the registration
        // still counts as done.
        if (template_manager && !register_unit_name(false, template_manager_name, template_manager->name_node))
            log_error("The look-template manager could not be named \"%s\".", template_manager_name);
    } else if (phase.stage == 1) {
        template_manager.reset();
    }
    return true;
}

// The library's init does not start these modules itself; the caller must wait until the game's
// data is mounted.
void start_game_drawing_modules() { start_drawing_modules(); }

bool game_library_ready() { return library_ready; }

// Each acquire needs one release, or the guard never finishes. A call made before the guard exists
// holds nothing, so its release must not come after the guard is built.
void game_guard_acquire()
{
    if (the_guard)
        vprocess::add_dependant_chain(the_guard);
}

void game_guard_release()
{
    if (the_guard)
        vprocess::release_dependant_chain(the_guard);
}

library_module_t& get_game_library()
{
    // Built at the first call and shared by every later one, so the init and shutdown callbacks
    // work on the same object and its loaders.
    static game_library_t library;
    return library;
}

}  // namespace zarel
