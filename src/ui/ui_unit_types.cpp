// The UI's unit classes (the loading of a UI script: ui_script.cpp).
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/button_row.h"
#include "ui/console_window.h"
#include "ui/droplist.h"
#include "ui/frame_view.h"
#include "ui/history_line.h"
#include "ui/input_line.h"
#include "ui/list.h"
#include "ui/log_view.h"
#include "ui/portal.h"
#include "ui/slider.h"
#include "ui/text_view.h"
#include "ui/tooltip.h"
#include "ui/ui_pointer_reach.h"
#include "ui/ui_view.h"
#include "ui/video_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_ui_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor :
         {&ui::view_u::descriptor, &ui::group_u::descriptor, &ui::window_u::descriptor, &ui::handler_u::descriptor,
          &ui::text_u::descriptor, &ui::slider_u::descriptor, &ui::button_u::descriptor,
          &ui::button_common_u::descriptor, &ui::tooltip_u::descriptor, &ui::logview_u::descriptor,
          &ui::frame_u::descriptor, &ui::inputline_u::descriptor, &ui::list_u::descriptor,
          &ui::history_storage_u::descriptor, &ui::historyline_u::descriptor, &ui::droplist_u::descriptor,
          &ui::consolehdl_u::descriptor,
          &ui::button_row_u::descriptor,
          &ui::portal_u::descriptor,
          &ui::video_u::descriptor})
        module_register_unit_types(step, descriptor);
    if (phase == 1) {
        ui::ui_register_pointer_reach<ui::view_u>();
        ui::ui_register_pointer_reach<ui::group_u>();
        ui::ui_register_pointer_reach<ui::window_u>();
        ui::ui_register_pointer_reach<ui::text_u>();
        ui::ui_register_pointer_reach<ui::button_u>();
        ui::ui_register_pointer_reach<ui::button_common_u>();
        ui::ui_register_pointer_reach<ui::slider_u>();
        ui::ui_register_pointer_reach<ui::inputline_u>();
        ui::ui_register_pointer_reach<ui::tooltip_u>();
        ui::ui_register_pointer_reach<ui::logview_u>();
        ui::ui_register_pointer_reach<ui::frame_u>();
        ui::ui_register_pointer_reach<ui::list_u>();
        ui::ui_register_pointer_reach<ui::historyline_u>();
        ui::ui_register_pointer_reach<ui::droplist_u>();
    }
}

}  // namespace zarel
