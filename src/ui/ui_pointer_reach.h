// Which pointer events a view class can react to, so that a window's pointer
// walk offers an event only to the views it can concern. A class is known
// to the walk only once registered here; an unregistered class is offered
// every event, which is always right, only slower.
#pragma once

#include <type_traits>

#include "ui/ui_view.h"

namespace zarel {
struct unit_descriptor_t;
}

namespace zarel::ui {

void ui_register_pointer_reach(const unit_descriptor_t* descriptor, ui_pointer_reach_t reach);
ui_pointer_reach_t ui_pointer_reach_of(const unit_descriptor_t* descriptor);

// Registers T by the on_input it really has: a class that writes its own is
// offered every event whatever it claims, so a widget that later overrides
// on_input cannot be skipped by mistake.
template <class T>
void ui_register_pointer_reach()
{
    static_assert(std::is_base_of_v<view_u, T>);
    ui_pointer_reach_t reach = ui_pointer_reach_t::every_event;
    if constexpr (std::is_same_v<decltype(&T::on_input), decltype(&view_u::on_input)>)
        reach = ui_pointer_reach_t::near;
    else if constexpr (std::is_same_v<decltype(&T::on_input), decltype(&group_u::on_input)>)
        reach = ui_pointer_reach_t::wheel_only;
    ui_register_pointer_reach(&T::descriptor, reach);
}

}  // namespace zarel::ui
