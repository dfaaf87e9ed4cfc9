#include "game/management/game_ctrl.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_ctrl_u, "game_ctrl")

game_ctrl_u::game_ctrl_u() { prepare_budget_ms = drive_prepare_budget_ms; }

void game_ctrl_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

unit_base_t* game_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void game_ctrl_u::pre_update() { base_ctrl_u::pre_update(); }

}  // namespace zarel
