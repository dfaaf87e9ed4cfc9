/*
 * Runs the options window: a frame with tabs and a set of pages that are separate windows, of
 * which the frame shows one at a time. attached() loads the pages, open() and close() take the
 * current page along with the frame, and a tab click goes through on_event() to show_page().
 * current_page outlives a hiding, so the window reopens on the page last shown. The closing
 * functions translate the controller choice between list rows, settings and a display name,
 * sharing one numbering of the rows.
 */
#include "game/screens/options_menu_hdl.h"

#include <string>

#include "game/actors/game_actor.h"
#include "game/management/game_ctrl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/option_lists.h"
#include "input/input_device.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "ui/button.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(closing_sub_window_hdl_u, "closing_sub_window_hdl")
ZL_UNIT_ATTRIBUTES(options_menu_hdl_u, "options_menu_hdl")

namespace {

constexpr uint16_t options_key_escape = 1;
constexpr uint32_t controller_drop_list = 200;

}  // namespace

void closing_sub_window_hdl_u::attached() { animate_from_below(*this, panel_view); }

// Handles a click on the back button and Escape alike by closing; everything else is left
// unhandled.
bool closing_sub_window_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    const bool back = code == ui::UI_MSG_CLICKED && sender && sender->id == back_button;
    const bool key = code == ui::UI_MSG_KEY_DOWN && parameter &&
                     static_cast<const ui::ui_key_message_t*>(parameter)->key == options_key_escape;
    if (!back && !key)
        return false;
    // Only the click makes the sound; Escape closes without it.
    if (back)
        play_click_sound();
    close();
    return true;
}

void options_menu_hdl_u::attached()
{
    // A page whose script does not load is logged by the loader and leaves
    // its entry empty: its tab then does nothing.
    for (uint32_t i = 0; i < page_count; ++i)
        load_sub_window(pages[i], option_page_table[i].script, "option_page", option_page_table[i].window_class, 0);
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

void options_menu_hdl_u::detached()
{
    // current_page refers to a window that pages owns, so it lets go before the owners do.
    current_page.reset();
    for (owner_ptr_t<ui::window_u>& page : pages)
        page.reset();
}

// The test for a usable page: null for an index out of range, a page that did not load or is no
// longer live, and a handler of another class.
base_menu_hdl_u* options_menu_hdl_u::page_handler(uint32_t index) const
{
    ui::window_u* page = index < page_count ? pages[index].get() : nullptr;
    return page && page->is_live() ? dynamic_cast<base_menu_hdl_u*>(page->handler()) : nullptr;
}

void options_menu_hdl_u::hidden()
{
    // Hiding the frame does not take the pages along, as they are not in its tree.
    for (owner_ptr_t<ui::window_u>& page : pages)
        if (ui::window_u* window = page.get(); window && ui::window_shown(window))
            ui::hide_window(window);
    base_menu_hdl_u::hidden();
}

void options_menu_hdl_u::check_tab(uint32_t index)
{
    // The pages are windows of their own: the frame's tree holds the tabs
    // alone under these ids.
    auto* tab = index < page_count ? dynamic_cast<ui::button_u*>(find_view(option_page_table[index].tab_id)) : nullptr;
    if (!tab)
        return;
    // The mark is set on the button itself and not by a click, which would come back through
    // on_event() as a change of page.
    tab->checked = true;
    if (tab->button_type == ui::UI_BUTTON_RADIO)
        tab->uncheck_radio_group(false);
}

void options_menu_hdl_u::show_page(uint32_t index)
{
    // A page that cannot be used leaves the one now showing in place.
    if (!page_handler(index))
        return;
    ui::window_u* page = pages[index].get();
    // The pages share their window name but not their class, by which the
    // window manager hides a window's kin: the frame hides the page before.
    for (const owner_ptr_t<ui::window_u>& other : pages)
        if (other.get() != page && other && ui::window_shown(other.get()))
            ui::hide_window(other.get());
    current_page.assign(page);
    ui::show_window(page, 0);
}

void options_menu_hdl_u::show_controller_page()
{
    show_page(controller_page);
    check_tab(controller_page);
}

void options_menu_hdl_u::show_keyboard_page()
{
    show_page(keyboard_page);
    check_tab(keyboard_page);
}

// Opens the frame, then its page, and sets the focus last. Without a usable page it returns early
// and the frame stays alone.
void options_menu_hdl_u::open()
{
    base_menu_hdl_u::open();
    ui::window_u* page = current_page.get();
    bool first = false;
    if (!page || !page->is_live() || !page->handler()) {
        // The display page comes first; when its script did not load, the
        // first page that did, and with none the frame opens alone.
        current_page.reset();
        for (uint32_t i = 0; i < page_count && !current_page; ++i)
            if (page_handler(i))
                current_page.assign(pages[i].get());
        first = true;
    }
    // page_count stands for "not found".
    uint32_t index = page_count;
    for (uint32_t i = 0; i < page_count; ++i)
        if (pages[i].get() == current_page.get() && current_page)
            index = i;
    base_menu_hdl_u* handler = index < page_count ? page_handler(index) : nullptr;
    if (!handler)
        return;
    for (const owner_ptr_t<ui::window_u>& other : pages)
        if (other.get() != current_page.get() && other && ui::window_shown(other.get()))
            ui::hide_window(other.get());
    handler->open();
    check_tab(index);
    // show_page() shows the other pages without calling their open(), so they take over the
    // away_rect of the page that was opened.
    if (first)
        for (uint32_t i = 0; i < page_count; ++i)
            if (base_menu_hdl_u* other = page_handler(i); other && other != handler)
                other->away_rect = handler->away_rect;
    // The frame takes the keys from its page, which took them as it opened:
    // Escape leaves the whole window.
    ui::window_manager_t* manager = ui::get_window_manager();
    if (ui::window_u* window = window_link.get();
        manager && window && ui::window_shown(window) && !focus_kept_on_top(*manager))
        manager->set_focus(window);
}

void options_menu_hdl_u::close()
{
    // The page closes through its own handler, so it leaves together with the frame; one that is
    // not showing is skipped.
    if (ui::window_u* page = current_page.get(); page && page->is_live() && ui::window_shown(page))
        if (auto* handler = dynamic_cast<base_menu_hdl_u*>(page->handler()))
            handler->close();
    base_menu_hdl_u::close();
}

bool options_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN && parameter) {
        // While key_delay runs, Escape is ignored, so a held key does not press the button again
        // and again.
        if (static_cast<const ui::ui_key_message_t*>(parameter)->key != options_key_escape || key_delay > 0.0f)
            return false;
        // Escape presses the back button instead of closing directly, so key and mouse take the
        // same path below.
        if (auto* back = dynamic_cast<ui::button_u*>(find_view(back_button)))
            back->activate();
        key_delay = key_repeat_delay;
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    if (sender->id == back_button) {
        // One click plays the press, whose end clicks the button again and
        // so closes the window.
        if (parameter && *static_cast<const bool*>(parameter))
            start_press(back_button);
        else
            close();
        return true;
    }
    for (uint32_t i = 0; i < page_count; ++i) {
        if (sender->id != option_page_table[i].tab_id)
            continue;
        // The tab of a page that did not load makes no sound and counts as unhandled.
        if (!page_handler(i))
            return false;
        play_click_sound();
        show_page(i);
        return true;
    }
    return false;
}

void reload_player_controls()
{
    game_ctrl_u* drive = running_drive();
    // Outside a drive, or before it has an actor, nothing needs updating.
    if (drive && drive->actor)
        drive->actor->apply_control_settings();
}

// Each row's value is what apply_controller_choice() takes: 1 for the keyboard alone, 0 for
// keyboard and mouse, n + 2 for joystick n.
void fill_controller_list(base_menu_hdl_u& page)
{
    ui::droplist_u* drop = empty_drop_list(page, controller_drop_list);
    if (!drop)
        return;
    add_drop_row(*drop, "@@ui_keyboard_only@@", 1);
    add_drop_row(*drop, "@@ui_keyboard@@ + @@ui_mouse@@", 0);
    input_device_t* device = input_current_device();
    const uint32_t joysticks = device ? device->joystick_count() : 0;
    for (uint32_t n = 0; n < joysticks; ++n) {
        std::string name;
        // A joystick without a name gets no row, so values and row numbers can differ: if only
        // joysticks 0 and 2 have names, their values 2 and 4 stand in rows 2 and 3.
        if (device->joystick_name(name, int32_t(n)) && !name.empty())
            add_drop_row(*drop, ("@@ui_keyboard@@ + " + name).c_str(), n + 2);
    }
    int32_t choice = 1;
    if (option_cvar_int("g_mouse_control") != 0)
        choice = 0;
    // A mapped joystick overrides the mouse setting. If it has no row, choose_drop_value() finds
    // nothing and the caption stays empty.
    if (const int32_t joystick = input_joystick_map(); joystick >= 0)
        choice = joystick + 2;
    choose_drop_value(*drop, uint32_t(choice));
}

void apply_controller_choice(int32_t data)
{
    // A negative value stands for no choice and changes nothing.
    if (data < 0)
        return;
    if (data == 0) {
        set_option_cvar_int("g_mouse_control", 1);
        set_option_cvar("i_joystick1_id", "");
    } else {
        set_option_cvar_int("g_mouse_control", 0);
        // Reverses the numbering of the list: 3 selects joystick 1, while 1, the keyboard alone,
        // passes -1 for none.
        input_select_joystick(data == 1 ? -1 : data - 2);
    }
    // A running drive takes the new choice at once, without waiting for a restart.
    reload_player_controls();
}

void describe_controller(std::string& text)
{
    // The keyboard is the answer unless something below replaces it. The mouse setting is tested
    // first and returns before any joystick is looked up.
    text = "@@ui_keyboard@@";
    if (option_cvar_int("g_mouse_control") != 0) {
        text = "@@ui_mouse@@";
        return;
    }
    input_device_t* device = input_current_device();
    const int32_t joystick = input_joystick_map();
    // The name is fetched into a string of its own, so a failed lookup leaves the keyboard text
    // untouched.
    std::string name;
    if (device && joystick >= 0 && device->joystick_name(name, joystick))
        text = name;
}

// Null when the window is not found, is no longer live or has a handler of another class, so
// callers must test the result.
options_menu_hdl_u* find_options_handler()
{
    ui::window_u* window = ui::ui_find_window("options", "options", false);
    return window && window->is_live() ? dynamic_cast<options_menu_hdl_u*>(window->handler()) : nullptr;
}

}  // namespace zarel
