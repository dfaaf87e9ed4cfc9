/*
 * Enters the UI classes into the unit type system in phase 1 and takes them out in phase 2, and
 * tells the pointer walk in phase 1 what their on_input can react to. Each entry point hands a
 * list of descriptors to one shared helper, which passes the phase along with every descriptor.
 * The pointer reach is given class by class, in separate calls after the lists, and is not
 * withdrawn in phase 2. The support list also carries a console variable, whose registration does
 * not depend on a unit system being there.
 */
#include "ui/ui_type_registration.h"

#include "system/cvar.h"
#include "ui/button_common.h"
#include "ui/button_row.h"
#include "ui/droplist_common.h"
#include "ui/faded_text.h"
#include "ui/frame_common.h"
#include "ui/history_line.h"
#include "ui/inputline_common.h"
#include "ui/list_common.h"
#include "ui/log_view.h"
#include "ui/portal.h"
#include "ui/slider_common.h"
#include "ui/text_common.h"
#include "ui/tooltip.h"
#include "ui/ui_def.h"
#include "ui/ui_pointer_reach.h"
#include "ui/video_view.h"
#include "zlcore/units/unit_resource_data.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// Initialised at compile time, so it is ready whatever order other static objects are constructed
// in. It has static storage because registration is given its address.
constinit cvar_t p_profile_draws = make_cvar("p_profile_draws", "0", CVAR_INT, 0, 0);

void register_list(int phase, std::initializer_list<const unit_descriptor_t*> list)
{
    // One step object carries the phase to every call. The descriptors go over in list order in
    // both phases; shutdown does not reverse them.
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : list)
        if (descriptor)
            module_register_unit_types(step, descriptor);
}

}  // namespace

void register_widget_types(int phase)
{
    // The look templates, history_storage_u, portal_u, button_row_u and video_u appear here but
    // get no pointer reach below, so the walk offers them every event. A class added here without
    // a reach call behaves the same way.
    register_list(phase, {
        &ui::text_u::descriptor,
        &ui::tooltip_u::descriptor,
        &ui::inputline_u::descriptor,
        &ui::historyline_u::descriptor,
        &ui::history_storage_u::descriptor,
        &ui::logview_u::descriptor,
        &ui::button_u::descriptor,
        &ui::slider_u::descriptor,
        &ui::list_u::descriptor,
        &ui::droplist_u::descriptor,
        &ui::frame_u::descriptor,
        &ui::portal_u::descriptor,
        &ui::text_template_u::descriptor,
        &ui::text_common_u::descriptor,
        &ui::button_template_u::descriptor,
        &ui::button_common_u::descriptor,
        &ui::frame_template_u::descriptor,
        &ui::frame_common_u::descriptor,
        &ui::slider_template_u::descriptor,
        &ui::slider_common_u::descriptor,
        &ui::inputline_template_u::descriptor,
        &ui::inputline_common_u::descriptor,
        &ui::list_common_u::descriptor,
        &ui::droplist_common_u::descriptor,
        &ui::button_row_u::descriptor,
        &ui::video_u::descriptor,
    });
    if (phase != 1)
        return;
    // The window's pointer walk passes over views by what their class's
    // on_input can react to.
    ui::ui_register_pointer_reach<ui::text_u>();
    // Each class needs its own call, derived ones included, because the reach is stored under that
    // class's own descriptor. The template compares member pointer types: an on_input inherited
    // from view_u still has view_u's type and gives near, while one overridden in the class or in
    // a widget base gives every_event.
    ui::ui_register_pointer_reach<ui::tooltip_u>();
    ui::ui_register_pointer_reach<ui::inputline_u>();
    ui::ui_register_pointer_reach<ui::historyline_u>();
    ui::ui_register_pointer_reach<ui::logview_u>();
    ui::ui_register_pointer_reach<ui::button_u>();
    ui::ui_register_pointer_reach<ui::slider_u>();
    ui::ui_register_pointer_reach<ui::list_u>();
    ui::ui_register_pointer_reach<ui::droplist_u>();
    ui::ui_register_pointer_reach<ui::frame_u>();
    ui::ui_register_pointer_reach<ui::text_common_u>();
    ui::ui_register_pointer_reach<ui::button_common_u>();
    ui::ui_register_pointer_reach<ui::frame_common_u>();
    ui::ui_register_pointer_reach<ui::slider_common_u>();
    ui::ui_register_pointer_reach<ui::inputline_common_u>();
    ui::ui_register_pointer_reach<ui::list_common_u>();
    ui::ui_register_pointer_reach<ui::droplist_common_u>();
    // Its unit type is registered by register_support_types, not by the list above; this call
    // needs only the descriptor's address.
    ui::ui_register_pointer_reach<ui_faded_text_u>();
}

void register_support_types(int phase)
{
    // Done before the unit system check, so the variable is unregistered even when that system has
    // already gone.
    if (phase == 1)
        cvar_register(&p_profile_draws, false);
    else if (phase == 2)
        cvar_unregister(&p_profile_draws);
    // A support library stopped after the default unit system went has no
    // type bank left to take its classes out of.
    if (!get_default_unit_system())
        return;
    // particle_gen_u, particle_set_u and tree_leaf_base_u come with the
    // hookups' list and history_stream_set_u with the vehicles' (the core
    // game types, registered just before): a type is registered once in a
    // run, so this list leaves them to those.
    register_list(phase, {&ui_def_u::descriptor, &ui_faded_text_u::descriptor, &package_u::descriptor});
}

void register_ui_frame_types(int phase)
{
    register_list(phase, {&ui::view_u::descriptor, &ui::group_u::descriptor, &ui::window_u::descriptor,
                          &ui::handler_u::descriptor});
    if (phase == 1) {
        // The three results differ: view_u gives near, group_u with its empty on_input gives
        // wheel_only, and window_u, which overrides on_input again, gives every_event.
        ui::ui_register_pointer_reach<ui::view_u>();
        ui::ui_register_pointer_reach<ui::group_u>();
        ui::ui_register_pointer_reach<ui::window_u>();
    }
}

}  // namespace zarel
