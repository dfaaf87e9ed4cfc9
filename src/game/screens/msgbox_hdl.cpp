/*
 * Takes one question from its texts to the player's answer code. setup() picks the captions and
 * the default button, open() shows the window and starts the zoom, and step() lets the shade
 * follow that zoom and brings the button row back at its end. Clicks and keys meet in on_event(),
 * which passes a code to answer(); the code keeps its open bit until hidden() clears it. shown()
 * and hidden() work as a pair around this: the pause counters and the pointer that one changes are
 * put back by the other.
 */
#include "game/screens/msgbox_hdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/game_proc.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(msgbox_hdl_u, "msgbox_hdl")

namespace {

constexpr uint16_t key_escape = 1;
constexpr uint16_t key_enter = 28;
constexpr uint16_t key_keypad_enter = 156;

struct button_set_t {
    int32_t kind;
    // Captions of buttons 10, 20, 30; null hides the button.
    const char* captions[3];
};

// setup() searches by kind, so the order of the rows is free, but the place of each caption is
// not. The refusing choice stands third wherever there is one, and the close set uses the middle
// button alone; ESC in on_event() relies on both.
constexpr button_set_t button_sets[] = {
    {msgbox_hdl_u::kind_ok_cancel, {"@@ui_ok@@", nullptr, "@@ui_cancel@@"}},
    {msgbox_hdl_u::kind_close, {nullptr, "@@ui_close@@", nullptr}},
    {msgbox_hdl_u::kind_yes_no, {"@@ui_yes@@", nullptr, "@@ui_no@@"}},
    {msgbox_hdl_u::kind_save_quit, {"@@ui_savequit@@", "@@ui_abandon@@", "@@ui_cancel@@"}},
};

// Parallel to the captions and to button_answers: index i means the same button in all three, and
// default_button holds i + 1.
constexpr uint32_t button_ids[3] = {msgbox_hdl_u::first_button, msgbox_hdl_u::second_button,
                                    msgbox_hdl_u::third_button};
// The answer code a button leaves while the box zooms out.
constexpr int32_t button_answers[3] = {msgbox_hdl_u::result_first | msgbox_hdl_u::result_open,
                                       msgbox_hdl_u::result_second | msgbox_hdl_u::result_open,
                                       msgbox_hdl_u::result_third | msgbox_hdl_u::result_open};

// Turns the asker's answer code into the 1-based button number for ENTER. Code 8 gives button 2
// for the save and quit set, but 3 for yes/no, which has no middle button.
int32_t default_for(int32_t kind, int32_t code)
{
    // The close set shows only its middle button, so the code asked for does not matter.
    if (kind == msgbox_hdl_u::kind_close)
        return 2;
    if (code == msgbox_hdl_u::result_first)
        return 1;
    if (kind == msgbox_hdl_u::kind_save_quit && code == msgbox_hdl_u::result_second)
        return 2;
    // Any other code falls to the third button, the cancel or no of the sets that get this far.
    return 3;
}

// The pause counters a box leaves running: world rendering.
constexpr pause_count_t box_pauses[] = {PAUSE_map_cache, PAUSE_physics, PAUSE_controller};

}  // namespace

std::string msgbox_hdl_u::dim_text(float dim)
{
    // Clamping first keeps a negative value away from the unsigned conversion below. A dim of 0.3
    // gives 76.5, cut to 76, which is written "4C"; 0 is written as a single "0", since the format
    // sets no width.
    const float scaled = std::clamp(dim, 0.0f, 1.0f) * 255.0f;
    char text[16];
    std::snprintf(text, sizeof text, "%0X", std::min(255u, unsigned(scaled)));
    return text;
}

void msgbox_hdl_u::setup(const char* title, const char* text, int32_t kind, int32_t default_code)
{
    if (ui::view_u* view = find_view(title_view))
        view->set_text(title ? title : "");
    if (ui::view_u* view = find_view(text_view))
        view->set_text(text ? text : "");
    msgbox_kind = kind;
    const button_set_t* set = nullptr;
    for (const button_set_t& candidate : button_sets)
        if (candidate.kind == kind)
            set = &candidate;
    // An unknown kind has already replaced the title, the text and msgbox_kind; the buttons and
    // default_button stay as they were.
    if (!set)
        return;
    for (int i = 0; i < 3; ++i) {
        ui::view_u* view = find_view(button_ids[i]);
        if (!view)
            continue;
        view->set_visible(set->captions[i] != nullptr);
        if (!set->captions[i])
            continue;
        // Button classes take their caption through set_value(); a plain view standing in a
        // button's place gets it as ordinary text.
        if (auto* button = dynamic_cast<ui::button_common_u*>(view))
            button->set_value(set->captions[i], "");
        else
            view->set_text(set->captions[i]);
    }
    default_button = default_for(kind, default_code);
}

void msgbox_hdl_u::attached()
{
    // A box whose script lacks a view still answers ESC and ENTER; each
    // missing view is told once, here.
    for (uint32_t id : {text_view, panel_view, button_row_view, dim_view, first_button, second_button, third_button})
        if (!find_view(id))
            log_error("[msgbox] The message box has no view %u; it goes without.", id);
    if (ui::view_u* panel = find_view(panel_view)) {
        // The zoom is set up only when the panel exists. home_rect is read here, while the panel
        // still lies where the script placed it.
        anim_view_id = int32_t(panel_view);
        anim_type = anim_zoom;
        home_rect = panel->coords();
    }
}

void msgbox_hdl_u::open()
{
    if (ui::window_u* window = window_link.get())
        ui::show_window(window, 0);
    start_animation();
    // The buttons stay out of sight during the zoom; step() shows the row again once the animation
    // is over.
    if (ui::view_u* row = find_view(button_row_view))
        row->set_visible(false);
    // Undimmed until the zoom's first step: the shade is opaque by itself.
    set_dim(0.0f);
    // A box without its panel does not zoom: it takes the keys at once.
    if (anim_state == 0)
        take_focus();
}

void msgbox_hdl_u::close()
{
    base_menu_hdl_u::close();
    if (ui::view_u* row = find_view(button_row_view))
        row->set_visible(false);
}

void msgbox_hdl_u::shown()
{
    game_proc_t* game = game_process();
    // The counters are raised only while driving, and raised_pause keeps a second call from
    // raising them twice for one hiding.
    if (game && game->game_mode == GAME_MODE_drive && !raised_pause) {
        for (pause_count_t counter : box_pauses)
            ++game->pause_counts[counter];
        raised_pause = true;
    }
    base_menu_hdl_u::shown();
    msgbox_result = result_open;
    // A pointer_index of -1 means the asker wants no pointer change; then the sound group is left
    // alone too.
    if (pointer_index != -1) {
        if (ui::window_manager_t* manager = ui::get_window_manager()) {
            saved_pointer = manager->active_pointer();
            manager->select_pointer(pointer_index);
        }
        sound_set_active_group(20);
    }
}

void msgbox_hdl_u::hidden()
{
    game_proc_t* game = game_process();
    // The test is on raised_pause and not on the game mode, so exactly the counters raised in
    // shown() come down.
    if (game && raised_pause)
        for (pause_count_t counter : box_pauses)
            --game->pause_counts[counter];
    raised_pause = false;
    base_menu_hdl_u::hidden();
    // Only the open bit goes and the button's code remains: 3 becomes 2 for the first button. A
    // box hidden without an answer goes from 1 to 0.
    msgbox_result &= ~result_open;
    if (pointer_index != -1) {
        if (ui::window_manager_t* manager = ui::get_window_manager())
            manager->select_pointer(saved_pointer);
        // The pointer request holds for one showing; the next question has to set it again.
        pointer_index = -1;
        sound_set_active_group(10);
    }
}

void msgbox_hdl_u::set_dim(float dim)
{
    dim_value = dim_text(dim);
    // The sample layer is a shade: the value is its alpha.
    auto* layer = dynamic_cast<ui::text_u*>(find_view(dim_view));
    if (!layer)
        return;
    // The alpha is read back from the hex text, so it moves in steps of 1/255: "4C" gives 76 /
    // 255, about 0.298.
    const float alpha = float(std::stoul(dim_value, nullptr, 16)) / 255.0f;
    layer->set_colour(alpha, 1.0f, 1.0f, 1.0f);
}

void msgbox_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    if (anim_state != 0) {
        const float t = std::max(0.0f, anim_time * anim_speed);
        // The shade grows while opening and fades while closing. Halfway through, either way, the
        // dim is 0.3 x 0.5 = 0.15. A closing time past the end makes this negative, which
        // dim_text() clamps to 0.
        const float a = (anim_state & anim_opening) != 0 ? t : 1.0f - t;
        set_dim(full_dim * a);
        was_animating = true;
    } else if (was_animating) {
        // was_animating makes this run once, in the first step that finds the zoom finished, and
        // not in every idle step.
        if (ui::view_u* row = find_view(button_row_view))
            row->set_visible(true);
        set_dim(full_dim);
        was_animating = false;
    }
}

void msgbox_hdl_u::answer(int32_t code)
{
    // The code must be stored before close(): hidden() clears the open bit of whatever stands
    // here, so a code written after the hiding would keep that bit and the asker would go on
    // waiting.
    msgbox_result = code;
    play_click_sound();
    close();
}

bool msgbox_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_CLICKED) {
        if (!sender)
            return false;
        for (int i = 0; i < 3; ++i)
            if (sender->id == button_ids[i]) {
                answer(button_answers[i]);
                return true;
            }
        return false;
    }
    if (code != ui::UI_MSG_KEY_DOWN)
        return false;
    const uint16_t key = parameter ? static_cast<const ui::ui_key_message_t*>(parameter)->key : 0;
    // The button's own flag: the row that holds the buttons is hidden while
    // the box zooms, and a key then still answers by the set's buttons.
    const auto visible = [&](int index) {
        const ui::view_u* view = find_view(button_ids[index]);
        return view && view->visible;
    };
    if (key == key_escape) {
        // Without a visible third button, as in the close set, ESC answers with the middle one.
        answer(visible(2) ? button_answers[2] : button_answers[1]);
    } else if (key == key_enter || key == key_keypad_enter) {
        // A box without its buttons still answers: ENTER takes the default.
        const int index = default_button - 1;
        // The range test covers a default_button still at -1, where ENTER does nothing. A default
        // button that exists but is hidden is not pressed either.
        if (index >= 0 && index < 3 && (visible(index) || !find_view(button_ids[index])))
            answer(button_answers[index]);
    }
    // Every key press is reported as handled, including keys that answer nothing.
    return true;
}

}  // namespace zarel
