// The loading screen: the window "/ui/loading.kul" with its bar (view 100)
// and the fill inside it (view 110), which the controllers step through a
// load with the game process's show_loading_screen and loading_step. The
// map reader's own advances only keep the picture, sound and input alive.
#pragma once

#include <cstdint>

namespace zarel {

constexpr const char* loading_script_path = "/ui/loading.kul";
constexpr const char* loading_window_name = "loading";
constexpr const char* loading_window_class = "splash";
// Topmost over whatever the load replaces.
constexpr uint32_t loading_show_flags = 8;
constexpr uint32_t loading_bar_view = 100;
constexpr uint32_t loading_fill_view = 110;

// The map reader's advance: current of total records read in its pass. The
// progress is kept and, while the loading screen is shown, a frame drawn;
// the bar itself follows the controllers' steps, whose totals the
// locations' loading counts give.
void game_loading_step(uint64_t current, uint64_t total);
// The map reader's last progress, 0 to 1.
float game_loading_progress();
// True while the game process shows its loading window.
bool game_loading_screen_shown();

}  // namespace zarel
