/*
 * Keeps the picture, sound and input alive while a load blocks the normal frame loop. Controllers
 * open the window with a step total and then report each step, which moves the fill and draws a
 * frame at once. The map reader's progress takes a separate path: it is stored in a file-wide
 * value and draws a frame without touching the step counters.
 */
#include "game/loading_screen.h"

#include <algorithm>
#include <cmath>

#include "game/game_process.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "sound/sound_system.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

namespace {
float map_progress = 0.0f;
// Sound and devices are fed this many times after a frame drawn in a load.
constexpr int keep_alive_rounds = 4;
}  // namespace

void game_loading_step(uint64_t current, uint64_t total)
{
    // No total is no progress to show, rather than a division by zero.
    const double ratio = total ? double(current) / double(total) : 0.0;
    // Stored before the game process is looked at, so the progress is right even when there is no
    // window or drawing is not allowed.
    map_progress = float(std::clamp(ratio, 0.0, 1.0));
    core_game_proc_t* game = core_game_process();
    if (game && game->loading_screen_shown() && game->drawing_allowed())
        game->draw_frame_now(true);
}

float game_loading_progress() { return map_progress; }

bool game_loading_screen_shown()
{
    const core_game_proc_t* game = core_game_process();
    return game && game->loading_screen_shown();
}

bool core_game_proc_t::loading_screen_shown() const
{
    const ui::window_u* window = loading_window.get();
    return window && window->is_live() && ui::window_shown(window);
}

// A total of 0 closes the screen. Any other total starts the count again, reusing a window that is
// still live, and draws the first step itself.
void core_game_proc_t::show_loading_screen(uint32_t steps)
{
    ui::window_u* window = loading_window.get();
    const bool live = window && window->is_live();
    if (steps == 0) {
        if (live) {
            ui::hide_window(window);
            loading_window.reset();
        }
        return;
    }
    if (!live)
        loading_window.move_assign(
            load_ui_script(loading_window_name, loading_window_class, loading_show_flags, loading_script_path));
    loading_steps_total = steps;
    loading_steps_done = 0;
    if (ui::window_u* shown = loading_window.get())
        ui::show_window(shown);
    loading_step();
}

// The fill shows the share done before this step: the first step of a load
// shows an empty bar, and the step after the last a full one.
void core_game_proc_t::loading_step()
{
    ui::window_u* window = loading_window.get();
    if (!drawing_allowed() || !window || !window->is_live())
        return;
    ui::view_u* bar = window->find_view_by_id(loading_bar_view, false);
    ui::view_u* fill = window->find_view_by_id(loading_fill_view, false);
    const double fraction =
        loading_steps_total ? std::clamp(double(loading_steps_done) / double(loading_steps_total), 0.0, 1.0) : 0.0;
    if (bar && fill) {
        // With 4 steps and a bar from 100 to 500, the third draw has 2 steps done: 100 + 0.5 * 400
        // puts the fill's right edge at 300. Steps beyond the total stay at the full width.
        fill->coords_r = fill->coords_l + float(fraction) * std::fabs(bar->coords_r - bar->coords_l);
        fill->refresh(1);
    }
    ++loading_steps_done;
    draw_frame_now(true);
}

void core_game_proc_t::draw_frame_now(bool clear)
{
    ui::window_manager_t* ui_manager = ui::get_window_manager();
    if (ui_manager)
        ui_manager->update();
    if (drawing_ready()) {
        r_context_t* context = current_render_context();
        context->begin_scene();
        if (clear)
            clear_whole_window(*context);
        if (ui_manager)
            ui_manager->draw();
        context->end_scene();
        // Captures run once the scene is complete and before the frame is presented.
        run_capture_requests();
        context->present();
    }
    if (ui_manager)
        ui_manager->input();
    for (int round = 0; round < keep_alive_rounds; ++round) {
        sound_update();
        update_hw_devices();
    }
}

}  // namespace zarel
