#include "game/management/menu_ctrl.h"

#include "game/game_proc.h"
#include "game/profile_manager.h"
#include "system/cvar.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(menu_ctrl_u, "menu_ctrl")

void menu_ctrl_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

unit_base_t* menu_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void menu_ctrl_u::start_menu(bool from_mode_2)
{
    ++menu_starts;
    last_start_from_mode_2 = from_mode_2;
    if (game_proc_t* game = game_process())
        start_from_profile(game->profile_manager);
}

void menu_ctrl_u::start_from_profile(profile_manager_t& profiles)
{
    const cvar_t* chosen = find_cvar("g_profile");
    const int32_t id = chosen ? cvar_get_int(chosen) : 0;
    // A number no listed profile bears is refused by the switch, logged,
    // and the menu comes up with the profile it has.
    if (!profiles.profiles.empty() && id != 0)
        profiles.switch_profile(uint32_t(id));
}

}  // namespace zarel
