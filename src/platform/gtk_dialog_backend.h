// The desktop's dialog back end: GTK 3 windows beside the game's window,
// pumped by the frame, inside modal runs and (repaints only) during long
// editor operations. Message boxes, the file chooser and the colour chooser
// are GTK's own. No GTK header leaves this back end.
#pragma once

#include <memory>

#include "platform/dialog_backend.h"

namespace zarel {

// Null when GTK cannot open a display.
std::unique_ptr<dialog_backend_t> make_gtk_dialog_backend();

// The map maker's actions through GTK's own signals, for the smoke tests:
// false when the back end is not GTK's or the control does not fit.
bool gtk_dialog_type(dialog_backend_t& backend, dialog_handle_t window, int control, std::string_view text);
bool gtk_dialog_click(dialog_backend_t& backend, dialog_handle_t window, int control);
bool gtk_dialog_pick(dialog_backend_t& backend, dialog_handle_t window, int control, int entry);
// Escape (true) or Enter pressed in the window; false when it took no action.
bool gtk_dialog_key(dialog_backend_t& backend, dialog_handle_t window, bool escape);
bool gtk_dialog_shown(const dialog_backend_t& backend, dialog_handle_t window);
// The window's size in pixels, without the window manager's frame.
bool gtk_dialog_size(const dialog_backend_t& backend, dialog_handle_t window, int& width, int& height);
// The keyboard focus to a control, as a click or Tab would move it.
bool gtk_dialog_focus(dialog_backend_t& backend, dialog_handle_t window, int control);

}  // namespace zarel
