// The registration lists of the widget library and of the support library's
// classes, run by the game library in its start (phase 1) and shutdown
// (phase 2) phases; any other phase leaves everything as it is.
#pragma once

#include <cstdint>

namespace zarel {

// The widget classes and their look templates, in the library's order.
void register_widget_types(int phase);

// The variable p_profile_draws and the support library's classes that are
// not registered with the game-support lists.
void register_support_types(int phase);

// The classes every UI script is built of but no list names: the view, the
// group, the window and the handler.
void register_ui_frame_types(int phase);

}  // namespace zarel
