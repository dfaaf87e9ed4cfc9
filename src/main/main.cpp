#include "game/application_callbacks.h"
#include "input/input_manager.h"
#include "render/render_device.h"
#include "render/render_library_guard.h"
#include "render/resource_unit_tie.h"
#include "sound/sound_system.h"
#include "system/application.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/io_cache.h"

namespace {

// The services above the foundation, each at its point of the start-up and
// the shutdown.
zarel::engine_services_t engine_services()
{
    using namespace zarel;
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

}  // namespace

int main(int argc, char** argv)
{
    return zarel::application_entry(argc, argv, zarel::game_init_callback, zarel::game_shutdown_callback,
                                    engine_services());
}
