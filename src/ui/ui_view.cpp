#include "ui/ui_view.h"

#include <vector>

#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(view_u, "view", ZL_ATTR(id), ZL_ATTR(visible), ZL_ATTR(text), ZL_ATTR(left), ZL_ATTR(top),
                   ZL_ATTR(right), ZL_ATTR(bottom))
ZL_UNIT_ATTRIBUTES(group_u, "group", ZL_ATTR(views))
ZL_UNIT_ATTRIBUTES(window_u, "window", ZL_ATTR(name), ZL_ATTR(window_class), ZL_ATTR(show_flags))

view_u* group_u::find_view_by_id(int32_t wanted, bool whole_subtree) const
{
    std::vector<const group_u*> pending{this};
    for (size_t next = 0; next < pending.size(); ++next) {
        const group_u* group = pending[next];
        for (uint32_t i = 0; i < group->views.count(); ++i) {
            view_u* view = group->views.at(i);
            if (!view)
                continue;
            if (view->id == wanted)
                return view;
            if (whole_subtree && unit_is_kind_of(view, &group_u::descriptor))
                pending.push_back(static_cast<const group_u*>(view));
        }
    }
    return nullptr;
}

void group_u::add_view(owner_ptr_ret_t<unit_base_t>&& child)
{
    if (!child.get() || !unit_is_kind_of(child.get(), &view_u::descriptor) ||
        !views.set_count(views.count() + 1))
        return;
    views[views.count() - 1].move_assign(std::move(child));
}

}  // namespace zarel::ui

namespace zarel {

void register_ui_unit_types(int phase)
{
    const registration_step_t step{phase};
    for (const unit_descriptor_t* descriptor : {&ui::view_u::descriptor, &ui::group_u::descriptor,
                                                &ui::window_u::descriptor})
        module_register_unit_types(step, descriptor);
}

owner_ptr_ret_t<ui::window_u> load_ui_script(const char*, const char*, uint32_t, const char* path)
{
    log_error("Failed to load ui script '%s'", path ? path : "");
    return {};
}

}  // namespace zarel
