// Every UI class at once, for the tools and tests that build UI trees
// without the game library (which runs the lists of ui_type_registration.h
// in its own phases). The loading of a UI script: ui_script.cpp.
#include "ui/console_window.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_ui_unit_types(int phase)
{
    register_ui_frame_types(phase);
    register_widget_types(phase);
    module_register_unit_types(registration_step_t{phase}, &ui::consolehdl_u::descriptor);
}

}  // namespace zarel
