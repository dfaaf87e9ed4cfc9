/*
 * Holds the two detail variables and registers them or takes them away by phase.
 */
#include "game/detail_options.h"

#include "system/cvar.h"

namespace zarel {

namespace {
// Archived with the profile's settings (save group 1).
constinit cvar_t g_detail_veg = make_cvar("g_detail_veg", "2", CVAR_INT, 1, 1);
// The default of 1 sets bit 0 alone.
constinit cvar_t g_reflection = make_cvar("g_reflection", "1", CVAR_INT, 1, 1);
}  // namespace

void register_detail_option_cvars(int32_t phase)
{
    for (cvar_t* variable : {&g_detail_veg, &g_reflection}) {
        // A phase other than 1 or 2 changes nothing.
        if (phase == 1)
            cvar_register(variable, false);
        else if (phase == 2)
            cvar_unregister(variable);
    }
}

}  // namespace zarel
