/*
 * Flattens a window's view tree into pairs of id and view pointer sorted by id, so that find is a
 * binary search. The constructor does the whole walk; views added afterwards are not found.
 */
#include "game/screens/view_index.h"

#include <algorithm>

#include "ui/ui_view.h"

namespace zarel {

namespace {

void index_views(ui::view_u* view, std::vector<std::pair<uint32_t, ui::view_u*>>& out)
{
    if (!view)
        return;
    // A parent is entered before its children, which sets the order among equal ids.
    out.emplace_back(view->id, view);
    if (auto* group = dynamic_cast<ui::group_u*>(view))
        for (uint32_t i = 0; i < group->my_children.count(); ++i)
            index_views(group->my_children.at(i), out);
}

}  // namespace

view_index_t::view_index_t(const ui::window_u* window)
{
    if (!window)
        return;
    index_views(const_cast<ui::window_u*>(window), views_);
    // The sort must be stable: lower_bound lands on the first of equal ids.
    std::stable_sort(views_.begin(), views_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

ui::view_u* view_index_t::find(uint32_t id) const
{
    const auto at = std::lower_bound(views_.begin(), views_.end(), id,
                                     [](const auto& entry, uint32_t wanted) { return entry.first < wanted; });
    if (at == views_.end() || at->first != id)
        return nullptr;
    ui::view_u* view = at->second;
    // When the first holder of the id is not live the answer is null; later holders are not tried.
    return view && view->is_live() ? view : nullptr;
}

}  // namespace zarel
