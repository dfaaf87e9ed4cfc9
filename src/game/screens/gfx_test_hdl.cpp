/*
 * Counts down in step while the dialog is up and brings the outcome to the display page's handler,
 * reached through display_window. A button, Escape or Enter goes through finish, which hides the
 * dialog and passes the choice on; running out of time instead copies the applied mode back over
 * the pending one and applies it. The page may be gone by then, so display_page looks it up at the
 * moment of use.
 */
#include "game/screens/gfx_test_hdl.h"

#include <cmath>
#include <cstdio>

#include "game/screens/display_hdl.h"
#include "input/input_events.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(gfx_test_hdl_u, "gfx_test_hdl")

namespace {

constexpr uint16_t gfx_key_escape = 1;
constexpr uint16_t gfx_key_enter = 28;
constexpr uint16_t gfx_key_pad_enter = 156;
constexpr uint16_t gfx_key_left = 203;
constexpr uint16_t gfx_key_right = 205;

// Null when the window is gone, no longer live or handled by another class; callers then just hide
// the dialog.
display_hdl_u* display_page(const link_ptr_t<ui::window_u>& window)
{
    ui::window_u* page = window.get();
    return page && page->is_live() ? dynamic_cast<display_hdl_u*>(page->handler()) : nullptr;
}

}  // namespace

void gfx_test_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    countdown = test_seconds;
}

void gfx_test_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    countdown -= dt;
    if (countdown > 0.0f) {
        char text[96];
        // Rounded to the nearest second: 12.4 left shows 12, and less than half a second shows 0.
        std::snprintf(text, sizeof text, "@@ui_reverting_in@@ : %d @@ui_sec@@.", int(std::lround(countdown)));
        if (ui::view_u* view = find_view(countdown_text))
            set_view_value(view, text);
        return;
    }
    countdown = timed_out;
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    if (display_hdl_u* page = display_page(display_window)) {
        page->pending_mode = page->applied_mode;
        page->pending_fullscreen = page->applied_fullscreen;
        page->pending_msaa = page->applied_msaa;
        page->apply_mode(true);
        page->update_gamma_enabled();
    }
}

void gfx_test_hdl_u::finish(bool keep)
{
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    if (display_hdl_u* page = display_page(display_window))
        page->finish_mode_test(keep);
}

void gfx_test_hdl_u::hover(uint32_t id)
{
    ui::view_u* view = find_view(id);
    // A view already selected is left alone, so an arrow key pressed again does not signal the
    // hover change twice.
    if (!view || view->selected)
        return;
    view->selected = true;
    view->on_hover_changed(false);
}

bool gfx_test_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_CLICKED && sender && (sender->id == keep_button || sender->id == revert_button)) {
        finish(sender->id == keep_button);
        return true;
    }
    if (code != ui::UI_MSG_KEY_DOWN || !parameter)
        return false;
    switch (static_cast<const ui::ui_key_message_t*>(parameter)->key) {
    case gfx_key_escape:
        play_click_sound();
        finish(false);
        return true;
    case gfx_key_enter:
    case gfx_key_pad_enter: {
        const ui::window_u* window = window_link.get();
        const ui::view_u* keep = find_view(keep_button);
        // Enter keeps the mode when the keep button is the selected view; with revert or nothing
        // selected it switches back. The selection is read before finish hides the window.
        finish(keep && window && window->selected_view() == keep);
        if (ui::window_u* own = window_link.get())
            ui::hide_window(own);
        return true;
    }
    case gfx_key_left:
        hover(keep_button);
        return true;
    case gfx_key_right:
        hover(revert_button);
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
