// Small pieces the main menu and the pause menu share: their sub-windows,
// the release of the entry that opened one, the state of the shared message
// box and the driver line.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zlcore/units/unit_ptr.h"

namespace zarel {

namespace ui {
class window_u;
}
class base_menu_hdl_u;

// Loads a screen's sub-window into the field, in place of the one it held;
// a missing script leaves the field empty after the loader's error line.
void load_sub_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name,
                     const char* window_class, uint32_t show_flags);

// The view slides in from below and rests where the script put it; a
// screen without that view shows without animation.
void animate_from_below(base_menu_hdl_u& screen, uint32_t view_id);

// Closes the open sub-window (it stays the sub-window until it has gone) and
// forgets the one waiting to open.
void close_open_sub_window(base_menu_hdl_u& screen);

// Whether the screen's sub-window is set, alive and shown.
bool sub_window_showing(const base_menu_hdl_u& screen);

// The first of the entry buttons whose checked state is set is released
// (with its radio group) and the highlight returns to the panel; the
// others wait for the next frame.
void release_checked_entry(base_menu_hdl_u& screen, std::initializer_list<uint32_t> entries, uint32_t panel_id);

// What the shared message box says now: bit 0 while it is queued or shown,
// else the last answer; 0 without a box.
int32_t message_box_state();

}  // namespace zarel
