#include "ui/console_window.h"

#include "system/cvar.h"

namespace zarel {

namespace {
constinit cvar_t g_console = make_cvar("g_console", "0", CVAR_INT, 1, 0);
constinit cvar_t g_minicon = make_cvar("g_minicon", "0", CVAR_INT, 1, 0);
}  // namespace

void register_console_window_cvars(int32_t phase)
{
    for (cvar_t* variable : {&g_console, &g_minicon}) {
        if (phase == 1)
            cvar_register(variable, false);
        else if (phase == 2)
            cvar_unregister(variable);
    }
}

}  // namespace zarel
