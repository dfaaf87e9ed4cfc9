// The UI benchmarks' screen: 1024 x 768, the reference size, so a reference
// unit is a pixel, and an empty full-screen window for their widgets.
#pragma once

#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::bench {

inline void set_up_ui_screen()
{
    acquire_default_unit_system();
    register_ui_unit_types(1);
    ui::ui_set_reference_size(1024, 768);
    ui::ui_set_screen_size(1024, 768);
}

inline owner_ptr_ret_t<ui::window_u> make_screen_window()
{
    owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
    made.get()->coords_r = 1024;
    made.get()->coords_t = 768;
    return made;
}

}  // namespace zarel::bench
