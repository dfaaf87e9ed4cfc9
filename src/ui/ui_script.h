// UI scripts: the check a loaded tree passes before its window is
// initialised. `load_ui_script` itself is declared with the view classes
// (ui_view.h), where every screen that loads a window already looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarel::ui {

class window_u;

// Far above any screen we draw (they nest four or five groups), low enough
// that the framework's walks, which recurse once per group, stay shallow.
constexpr uint32_t ui_script_max_depth = 64;

// True when the tree below the window can be initialised: no group nests
// deeper than ui_script_max_depth below the window and no view is reached
// twice. Otherwise false with the reason in `fault`. The walk keeps its own
// list, so a hostile tree cannot exhaust the stack here either.
bool ui_tree_is_sound(const window_u& window, std::string& fault);

// The paths of the scripts whose windows load_ui_script is initialising at
// this moment, the outermost first. A view that loads a script while its own
// window initialises (a portal) finds here the scripts it is nested in.
const std::vector<std::string>& ui_scripts_initialising();

}  // namespace zarel::ui
