#include "game/management/game_ctrl.h"

#include "input/input_events.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_ctrl_u, "game_ctrl")

game_ctrl_u::game_ctrl_u()
{
    prepare_budget_ms = drive_prepare_budget_ms;
    owner_ptr_ret_t<radio_u> made = create_default_unit<radio_u>();
    radio.adopt(made);
}

void game_ctrl_u::destroy_attributes()
{
    radio.reset();
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

// The application is active while the game's window is.
void game_ctrl_u::update(float dt)
{
    base_ctrl_u::update(dt);
    if (radio)
        radio->update(input_window_state().render_window_active);
}

unit_base_t* game_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void game_ctrl_u::pre_update() { base_ctrl_u::pre_update(); }

}  // namespace zarel
