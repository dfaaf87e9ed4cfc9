// The least of the window manager: the list of shown windows in the order
// they were shown, found by name, and the count of full resets that a video
// mode or a rendering path change asks for. Drawing and input come with the
// manager's process.
#pragma once

#include <cstdint>

namespace zarel::ui {

class window_u;

// A shown window is visible and last in the list; showing it again keeps it
// once.
void show_window(window_u* window);
void hide_window(window_u* window);
bool window_shown(const window_u* window);
// The shown window of that name, else null.
window_u* find_window(const char* name);
// Every window lays its views out anew.
void reset_all_views();
uint32_t view_reset_count();

}  // namespace zarel::ui
