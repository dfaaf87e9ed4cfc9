// The pointer reach of each registered view class, by its descriptor. The
// table is read when a window rebuilds its walk order, not per event.
#include "ui/ui_pointer_reach.h"

#include <unordered_map>

namespace zarel::ui {

namespace {
std::unordered_map<const unit_descriptor_t*, ui_pointer_reach_t>& reach_table()
{
    static std::unordered_map<const unit_descriptor_t*, ui_pointer_reach_t> table;
    return table;
}
}  // namespace

void ui_register_pointer_reach(const unit_descriptor_t* descriptor, ui_pointer_reach_t reach)
{
    if (descriptor)
        reach_table()[descriptor] = reach;
}

ui_pointer_reach_t ui_pointer_reach_of(const unit_descriptor_t* descriptor)
{
    const auto& table = reach_table();
    const auto found = table.find(descriptor);
    return found != table.end() ? found->second : ui_pointer_reach_t::every_event;
}

}  // namespace zarel::ui
