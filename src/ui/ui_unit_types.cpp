// The UI's unit classes and the loading of a UI script into a window.
#include "system/log.h"
#include "ui/text_view.h"
#include "ui/ui_pointer_reach.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

void register_ui_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor :
         {&ui::view_u::descriptor, &ui::group_u::descriptor, &ui::window_u::descriptor, &ui::handler_u::descriptor,
          &ui::text_u::descriptor})
        module_register_unit_types(step, descriptor);
    if (phase == 1) {
        ui::ui_register_pointer_reach<ui::view_u>();
        ui::ui_register_pointer_reach<ui::group_u>();
        ui::ui_register_pointer_reach<ui::window_u>();
        ui::ui_register_pointer_reach<ui::text_u>();
    }
}

owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path)
{
    owner_ptr_ret_t<ui::window_u> window = path ? load_unit_tree<ui::window_u>(path) : owner_ptr_ret_t<ui::window_u>();
    if (!window.get()) {
        log_error("Failed to load ui script '%s'", path ? path : "");
        return {};
    }
    window.get()->window_name.assign_cstr(name ? name : "");
    window.get()->window_class.assign_cstr(window_class ? window_class : "");
    window.get()->show_flags = show_flags;
    window.get()->init_after_load();
    ui::window_manager_t* manager = ui::get_window_manager();
    if (show_flags & ui::UI_SHOW_SELF_MANAGED) {
        window.get()->set_visible(true);
        if (manager)
            manager->adopt_self_managed(window.get());
    } else {
        window.get()->set_enabled(false);
        if (manager)
            manager->adopt_hidden(window.get());
    }
    return window;
}

}  // namespace zarel
