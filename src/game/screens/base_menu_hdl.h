// The handler base of every menu-like screen: the open and close animation
// of one view, a yes/no question through the message box, one sub-window at
// a time, the 0.2 s press animation of buttons and the key delay timer, with
// the small helpers many screens share.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_handler.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/strings/mstring.h"
#include "ui/ui_view.h"

namespace zarel {

class game_ctrl_u;

namespace ui {
class window_manager_t;
class window_u;
}

class base_menu_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(base_menu_hdl_u, ui::handler_u)

    // anim_state bits.
    static constexpr uint32_t anim_opening = 0x1;
    static constexpr uint32_t anim_closing = 0x2;
    // The animation drives the whole rectangle (the zoom), not only the
    // lower-left corner.
    static constexpr uint32_t anim_whole_rect = 0x10000000;
    // anim_type values.
    static constexpr int32_t anim_from_below = 0;
    static constexpr int32_t anim_from_above = 1;
    static constexpr int32_t anim_zoom = 4;
    // An open or close takes 0.35 s, a zoom half of it.
    static constexpr float slide_speed = 2.857143f;
    static constexpr float zoom_speed = 5.714286f;
    // Screens refuse ESC and ENTER for this long after accepting one.
    static constexpr float key_repeat_delay = 0.5f;
    // Press frames advance five times over the 0.2 s of a press.
    static constexpr float press_rate = 5.0f;
    // The button's resting frame, shown again once the press ends.
    static constexpr uint32_t press_rest_frame = 2;

    // The per-frame step with the frame clock's time.
    void update() override;
    void shown() override;
    void hidden() override;

    // Starts the close animation; without an animated view hides the window
    // at once.
    virtual void close();
    // Shows the window, then starts the open animation.
    virtual void open();
    virtual void on_confirmed(int32_t action) { (void)action; }
    virtual void on_declined(int32_t action) { (void)action; }

    // The five steps of a frame: key delay, confirmation answer, open and
    // close animation, sub-window switch, press animation.
    virtual void step(float dt);
    void start_animation();
    // A yes/no question; the answer comes back as on_confirmed or
    // on_declined with the action. A question the application refuses (a
    // box already on screen) is answered as declined in the next step.
    void ask_confirmation(const char* text, int32_t action);
    // Null only closes the current sub-window.
    void open_sub_window(ui::window_u* window);
    // The press animation of the button, and its click sound.
    void start_press(uint32_t view_id);

    float key_delay = 0.0f;
    uint32_t anim_state = 0;
    float anim_time = 0.0f;
    float anim_speed = slide_speed;
    bool confirm_pending = false;
    // The application refused the question: it counts as declined.
    bool confirm_refused = false;
    int32_t confirm_action = 0;
    uint32_t press_view_id = 0;
    float press_time = 0.0f;
    int32_t anim_view_id = -1;
    int32_t anim_type = anim_from_below;
    ui::ui_rect_t home_rect;
    ui::ui_rect_t away_rect;
    int32_t saved_sound_group = -1;
    link_ptr_t<ui::window_u> sub_window;
    link_ptr_t<ui::window_u> next_sub_window;

protected:
    // The view in the window's whole tree, when both live.
    ui::view_u* find_view(uint32_t id) const;
    // What the message box says of this screen's question: bit 0 while open.
    int32_t confirmation_state() const;
    // Focus to the window, unless another shown window holds the keys (a
    // page lies below every dialog, where the manager gives it none).
    void take_focus();

private:
    void animation_step(float dt);
    void sub_window_step();
    void press_step(float dt);
};

// The interpolation of the open and close animation: past the target by
// about 10 % near t = pi/4, exactly on it at t = 1.
float ease_overshoot(float from, float to, float t);
// The press frame for the time since the press started: 2 to 6 in steps of
// 0.04 s.
uint32_t press_frame(float press_time);

// Plays "/sound/ui/click.ogg" in the menu sound group and starts it in this
// frame.
void play_click_sound();
// A window kept on top of the others (the console) keeps the keys while a
// screen opens under it: the player is typing there.
bool focus_kept_on_top(const ui::window_manager_t& manager);
// Opens a web address (http or https only) with the desktop's opener and
// iconifies the game window; anything else is refused with an error line.
bool open_with_shell(const char* target);
// Writes "1" or "0" unless the variable already reads so.
void set_cvar_flag(const char* name, bool on);
// Writes percent / 100 with "%g" and has every playing sound take it.
void set_cvar_percent(const char* name, float percent);
// A name the "preview" command may carry: letters, digits, '_', '-', '.'
// and '/', not empty.
bool is_safe_preview_name(const std::string& name);
// Restarts the current drive from its beginning: the time spent is booked
// to the location, the profile gets an empty game state and "game" (or
// "preview <map>" in a preview) is posted.
void restart_drive();
// Fills the rank progress panel (views 300 to 308) of the handler's window;
// the rank names are the location's, one a level. A level past the end of
// the names shows an empty name.
void show_rank_progress(ui::handler_u& handler, const array_dyn_t<string_dyn_t>& rank_names, uint32_t level,
                        uint32_t points, uint32_t next_points, bool legend);
// The drive the game process runs now; null in the menu or the editor.
game_ctrl_u* running_drive();
// A screen's value for a view: a look-driven view (button, text, frame)
// fills its look from it; another view shows it as its text.
void set_view_value(ui::view_u* view, const char* value);

}  // namespace zarel
