/*
 * Starts and stops the program's modules and fills the table of services the engine calls at its
 * own points. The modules go up in one order and come down in another, each list written out where
 * it is used.
 */
#include "game/application_callbacks.h"

#include "dx9/dx9_library.h"
#include "game/game_library.h"
#include "gl/gl_library.h"
#include "input/di8_module.h"
#include "input/input_manager.h"
#include "render/render_device.h"
#include "render/render_library_guard.h"
#include "render/resource_unit_tie.h"
#include "sound/ds8_module.h"
#include "sound/sound_system.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/io_cache.h"

namespace zarel {

bool game_init_callback()
{
    // The game library comes last, since its start, called below, probes the drivers that the back
    // ends registered in their init.
    library_module_t* modules[] = {&get_gl_library(), &get_dx9_library(), &get_ds8_module(), &get_di8_module(),
                                   &get_game_library()};
    // The first module that fails ends the start-up, and the game library's start is not reached.
    for (library_module_t* module : modules)
        if (!module->init())
            return false;
    return get_game_library().start(0, 0);
}

engine_services_t game_engine_services()
{
    engine_services_t services;
    services.start_file_system = fs_startup;
    services.stop_file_system = [] {
        io_cache_shutdown();
        fs_shutdown();
    };
    services.install_resource_ties = install_render_resource_ties;
    services.spawn_library_guards = [] { spawn_process(new render_library_guard_t); };
    services.start_input = input_init;
    services.start_render = render_init;
    services.start_sound = sound_init;
    // The sound system takes back its variables and commands.
    services.stop_sound = [] { sound_register_cvars(2); };
    services.stop_render = render_shutdown;
    services.uninstall_resource_ties = uninstall_render_resource_ties;
    return services;
}

void game_shutdown_callback()
{
    // This is not the start order reversed: the game library goes first, as its shutdown stops the
    // rendering while the back ends are still up.
    library_module_t* modules[] = {&get_game_library(), &get_gl_library(), &get_di8_module(), &get_ds8_module(),
                                   &get_dx9_library()};
    for (library_module_t* module : modules)
        module->shutdown();
}

}  // namespace zarel
