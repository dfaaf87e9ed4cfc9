#include "game/application_callbacks.h"

#include "dx9/dx9_library.h"
#include "game/game_library.h"
#include "gl/gl_library.h"
#include "input/di8_module.h"
#include "sound/ds8_module.h"

namespace zarel {

bool game_init_callback()
{
    library_module_t* modules[] = {&get_gl_library(), &get_dx9_library(), &get_ds8_module(), &get_di8_module(),
                                   &get_game_library()};
    for (library_module_t* module : modules)
        if (!module->init())
            return false;
    return get_game_library().start(0, 0);
}

void game_shutdown_callback()
{
    library_module_t* modules[] = {&get_game_library(), &get_gl_library(), &get_di8_module(), &get_ds8_module(),
                                   &get_dx9_library()};
    for (library_module_t* module : modules)
        module->shutdown();
}

}  // namespace zarel
