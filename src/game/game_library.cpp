#include "game/game_library.h"

#include <memory>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/actors/visual_interior.h"
#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/head_tracking.h"
#include "game/loading_screen.h"
#include "game/management/base_ctrl.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/hinge_item.h"
#include "game/management/scene_packets.h"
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
#include "render/mirror_targets.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"
#include "render/parameter_packet.h"
#include "render/render_device.h"
#include "render/substances.h"
#include "sound/sound_system.h"
#include "system/common_proc.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {

// One size for the four cab mirrors: tall enough for the side mirrors.
constexpr uint32_t mirror_target_width = 256;
constexpr uint32_t mirror_target_height = 512;
void register_game_unit_types(int phase)
{
    register_model_unit_types(phase);
    register_gamesup_unit_types(phase);
    register_ui_unit_types(phase);
    register_cab_interior_unit_types(phase);
    for (const unit_descriptor_t* descriptor :
         {&base_ctrl_u::descriptor, &edit_ctrl_u::descriptor, &game_ctrl_u::descriptor, &radio_u::descriptor,
          &hinge_item_u::descriptor, &game_state_u::descriptor, &vehicle_u::descriptor, &game_actor_u::descriptor,
          &game_physics_vehicle_u::descriptor, &game_trailer_actor_u::descriptor})
        module_register_unit_types(registration_step_t{phase}, descriptor);
    radio_register_cvars(phase);
}

bool drawing_modules_up = false;

// The uniform providers, the canvas and the debug lines come once the game's
// data is mounted: the lines' effect is read from it.
void start_drawing_modules()
{
    generic_effects_init();
    game_effects_init();
    canvas_init();
    lines_init();
    create_global_packets();
    drawing_modules_up = true;
}

// Once, at the first of the game guard's end and the library's shutdown: the
// lines hold a material, and the memory server does not end while an item is
// held, so they must let go while it still runs.
void stop_drawing_modules()
{
    if (!drawing_modules_up)
        return;
    drawing_modules_up = false;
    destroy_global_packets();
    lines_shutdown();
    canvas_shutdown();
    game_effects_shutdown();
}

// The substance table lives while the game runs, with the game's records
// of its substances bound to it: map collision reads their groups.
std::unique_ptr<game_materials_t> game_materials;

void load_game_materials()
{
    set_substance_file("/material/material.db");
    load_substances();
    game_materials = std::make_unique<game_materials_t>();
    game_materials->load("/def/material.kul");
}

void release_game_materials()
{
    if (!game_materials)
        return;
    game_materials.reset();
    release_substances();
}

class game_guard_t : public dl_guard_t {
public:
    ~game_guard_t() override { stop_drawing_modules(); }
};

// The game window and the file system are up: the device comes first, as
// it names the impulses the binding sets refer to.
void start_input()
{
    input_select_device();
    input_bindings_init();
    input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), game_bindings_document);
    input_check_joystick_id();
    start_head_tracking_if_wanted();
}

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
        register_game_unit_types(1);
        model_loaders_ = make_model_loaders(current_memory_manager());
        kdop_loader_ = make_kdop_loader(current_memory_manager());
        register_common_cvars(1);
        register_core_game_cvars(1);
        register_game_commands(1);
        register_game_cvars(1);
        spawn_process(new game_guard_t);
        spawn_input_process();
        set_map_loading_step(game_loading_step);
        return true;
    }

    // Units released during the shutdown are deleted before their system goes.
    bool shutdown() override
    {
        stop_drawing_modules();
        release_game_materials();
        render_stop();
        set_map_loading_step(nullptr);
        kdop_loader_.reset();
        model_loaders_.reset();
        register_game_cvars(2);
        register_game_commands(2);
        register_core_game_cvars(2);
        register_common_cvars(2);
        register_game_unit_types(2);
        run_deferred_unit_destruction(deferred_unit_queue());
        release_default_unit_system();
        return true;
    }

    // The back ends registered their drivers during init: they probe now,
    // each on a window of its own, so the window class must exist first.
    bool start(uintptr_t, uintptr_t) override
    {
        if (platform_display_available())
            register_window_class(nullptr);
        render_start();
        auto* game = new game_proc_t;
        spawn_process(game);
        game->setup();
        write_default_live_streams();
        start_drawing_modules();
        load_game_materials();
        // Over their texture objects, which the game's files hold.
        create_mirror_targets(mirror_target_width, mirror_target_height);
        start_input();
        sound_select_named_device();
        game->post_first_command();
        return true;
    }

private:
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
};
}  // namespace

library_module_t& get_game_library()
{
    static game_library_t library;
    return library;
}

}  // namespace zarel
