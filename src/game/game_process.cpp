#include "game/game_process.h"

#include "platform/native_window.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel {

namespace {
constexpr const char* game_title = "Trovik";
constexpr uint32_t render_width = 800;
constexpr uint32_t render_height = 600;
}  // namespace

core_game_proc_t::core_game_proc_t()
{
    set_name("game");
    register_command_queue(&command_queue_);
    headless_ = !open_windows();
}

core_game_proc_t::~core_game_proc_t()
{
    unregister_command_queue(&command_queue_);
    destroy_all_windows();
    main_window_ = nullptr;
}

// The application window, the main window and, until the render front end
// makes one, a render window of our own that the player sees and closes.
bool core_game_proc_t::open_windows()
{
    if (!platform_display_available()) {
        log_info("[win] No display found, running without a window.");
        return false;
    }
    if (!create_application_window(nullptr, game_title) || !create_main_window() ||
        !create_window_of_kind(nullptr, OSWINDOW_RENDER, render_width, render_height, false)) {
        log_warning("[win] The display could not open a window, running without one.");
        destroy_all_windows();
        main_window_ = nullptr;
        return false;
    }
    show_os_window(nullptr);
    activate_render_window();
    return true;
}

void core_game_proc_t::tick()
{
    run_command_queue();
    update_frame_statistics();
    // There is nothing to play yet: without a window nobody could end the
    // program, so it ends once the first frame has run.
    if (headless_)
        signal_all_processes();
}

}  // namespace zarel
