#include "game/management/menu_ctrl.h"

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
}

}  // namespace zarel
