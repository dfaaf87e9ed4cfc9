#include "ui/window_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/ui_view.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel::ui {

namespace {
// Links: a window that dies while shown reads as null and is passed over.
std::vector<link_ptr_t<window_u>>& shown_windows()
{
    static std::vector<link_ptr_t<window_u>> windows;
    return windows;
}

uint32_t resets = 0;

void forget(const window_u* window)
{
    std::vector<link_ptr_t<window_u>>& windows = shown_windows();
    std::erase_if(windows, [window](const link_ptr_t<window_u>& link) { return !link.get() || link.get() == window; });
}
}  // namespace

void show_window(window_u* window)
{
    if (!window)
        return;
    forget(window);
    window->set_visible(true);
    shown_windows().emplace_back(window);
}

void hide_window(window_u* window)
{
    if (!window)
        return;
    window->set_visible(false);
    forget(window);
}

bool window_shown(const window_u* window)
{
    const std::vector<link_ptr_t<window_u>>& windows = shown_windows();
    return window && std::any_of(windows.begin(), windows.end(),
                                 [window](const link_ptr_t<window_u>& link) { return link.get() == window; });
}

window_u* find_window(const char* name)
{
    if (!name)
        return nullptr;
    for (const link_ptr_t<window_u>& link : shown_windows())
        if (window_u* window = link.get(); window && std::strcmp(window->name.c_str(), name) == 0)
            return window;
    return nullptr;
}

void reset_all_views()
{
    ++resets;
    for (const link_ptr_t<window_u>& link : shown_windows())
        if (window_u* window = link.get())
            window->refresh_layout();
}

uint32_t view_reset_count() { return resets; }

}  // namespace zarel::ui
