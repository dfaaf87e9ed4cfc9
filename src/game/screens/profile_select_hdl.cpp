/*
 * Lists the driver profiles and lets the player pick, create, rename or delete one. Picking works
 * through closing: the paths that choose a profile clear keep_profile and close the window, and
 * hidden() then switches to the selected row. Creating and renaming share one name dialog, told
 * apart by the creating flag and finished in confirm(). Each row carries its profile's id, so
 * selections are resolved by id and not by the shown text. While no profile exists, the open
 * dialog's cancel and escape lead back to the name input.
 */
#include "game/screens/profile_select_hdl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/menu_ctrl.h"
#include "game/profile_manager.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/shown_text.h"
#include "input/input_events.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ui/button.h"
#include "ui/input_line.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/text_common.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(profile_select_hdl_u, "profile_select_hdl")

namespace {

constexpr uint16_t profile_key_escape = 1;
constexpr uint16_t profile_key_enter = 28;
constexpr uint16_t profile_key_keypad_enter = 156;

ui::window_u* profile_screen_main_menu() { return ui::ui_find_window("menu", "main", false); }

// Leading and trailing blanks of every kind a name may carry.
std::string trimmed_name(const std::string& text)
{
    const char* const blanks = " \t\n\r\f";
    const size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone gives an empty name, which confirm() refuses.
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    // Blanks inside the name stay: "  Ann Lee " has first 2 and last 8, so 7 characters are kept,
    // "Ann Lee".
    return text.substr(first, last - first + 1);
}

// Id 0 means no profile throughout this screen and is answered with null without a lookup.
const profile_u* profile_at_id(const profile_manager_t& profiles, uint32_t id)
{
    return id == 0 ? nullptr : profiles.find_profile(id);
}

// The list's own text order (letter case aside), read from the names the
// rows stand for rather than from the shown copies.
int compare_names_without_case(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // The cast matters for bytes above 127: where char is signed they would be negative, and
        // std::tolower is undefined for such values.
        const int left = std::tolower(static_cast<unsigned char>(a[i]));
        const int right = std::tolower(static_cast<unsigned char>(b[i]));
        if (left != right)
            return left - right;
    }
    // When one name begins the other, the shorter sorts first: "Ann" and "anna" agree over 3
    // characters, and 3 < 4 gives -1.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first row whose profile bears exactly the name, or -1.
int32_t find_row_by_name(const ui::list_u& list, const profile_manager_t& profiles, const char* name)
{
    for (int32_t row = 0; row < list.row_count(); ++row) {
        ui::list_item_t item;
        // Only the value is requested, since the name is compared through the profile; the row's
        // text is a converted copy that may differ from it.
        item.mask = ui::LIST_FIELD_VALUE;
        if (!list.get_item(row, item))
            continue;
        const profile_u* profile = profile_at_id(profiles, item.row.value);
        if (profile && std::strcmp(profile->driver_name.c_str(), name) == 0)
            return row;
    }
    return -1;
}

}  // namespace

std::string driver_label_value(const profile_manager_t& profiles)
{
    const profile_u* active = profile_at_id(profiles, profiles.active_profile_id);
    // Without an active profile only the name part is empty; the rest of the label stays.
    return "@@ui_driver@@: " + template_part_shown_copy(active ? active->driver_name.c_str() : "") + "|ff61b6e7";
}

profile_manager_t* profile_select_hdl_u::profiles() const
{
    game_proc_t* game = game_process();
    return game ? &game->profile_manager : nullptr;
}

void profile_select_hdl_u::attached()
{
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

void profile_select_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    // Closing leaves the active profile alone unless a choosing path clears this flag.
    keep_profile = true;
    fill_profile_list();
    const profile_manager_t* list = profiles();
    const bool any = list && !list->profiles.empty();
    // With no profile to list, the screen opens straight into the dialog for a new one.
    if (!any) {
        creating = true;
        show_name_dialog(true);
    } else if (ui::view_u* dialog = find_view(name_dialog)) {
        dialog->set_visible(false);
    }
    const bool active = list && list->active_profile_id != 0;
    // Without an active profile the cover spans the whole reference screen; with one, all four
    // edges are 0 and it covers nothing.
    if (ui::view_u* cover = find_view(cover_view)) {
        const ui::ui_globals_t& screen = ui::ui_globals();
        cover->area_l = 0.0f;
        cover->area_r = active ? 0.0f : float(screen.reference_width);
        cover->area_t = active ? 0.0f : float(screen.reference_height);
        cover->area_b = 0.0f;
        cover->refresh(2);
    }
    // The way back is offered only when there is an active profile to return to.
    if (ui::view_u* back = find_view(back_button))
        back->set_visible(active);
    enable_delete();
}

void profile_select_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    if (keep_profile)
        return;
    const profile_manager_t* list = profiles();
    const uint32_t id = selected_id();
    // The switch is skipped when no row is selected (id 0) or when the selected profile is already
    // the active one.
    if (list && id != 0 && id != list->active_profile_id)
        switch_to_profile(id);
}

bool profile_select_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    const profile_manager_t* list = profiles();
    const bool any = list && !list->profiles.empty();
    if (code == ui::UI_MSG_CLICKED) {
        if (!sender)
            return false;
        switch (sender->id) {
        case ok_button:
            confirm();
            return true;
        case cancel_button:
            // The dialog cannot be left while there is no profile to go back to.
            if (any) {
                if (ui::view_u* dialog = find_view(name_dialog))
                    dialog->set_visible(false);
            } else {
                focus_name_input();
            }
            return true;
        case new_button:
            creating = true;
            show_name_dialog(true);
            return true;
        case delete_button:
            ask_delete();
            return true;
        case rename_button:
            creating = false;
            show_name_dialog(true);
            return true;
        case select_button:
            play_click_sound();
            // has_selection() also moves the focus to the name input when there are no profiles,
            // so a failed test may still have an effect.
            if (has_selection()) {
                keep_profile = false;
                close();
            }
            return true;
        case back_button: {
            if (!any) {
                focus_name_input();
                return true;
            }
            // A true parameter only starts the press; a false or missing one closes the window and
            // keeps the active profile.
            const bool state = parameter && *static_cast<const bool*>(parameter);
            if (state) {
                start_press(back_button);
            } else {
                keep_profile = true;
                close();
            }
            return true;
        }
        default:
            return false;
        }
    }
    if (code == ui::UI_MSG_KEY_DOWN) {
        const uint16_t key = parameter ? static_cast<const ui::ui_key_message_t*>(parameter)->key : 0;
        // While the delay set by an earlier key runs, further keys are left unhandled, so a held
        // key does not repeat its action at once.
        if (key_delay > 0.0f)
            return false;
        if (key == profile_key_escape) {
            key_delay = key_repeat_delay;
            on_escape();
            return true;
        }
        if (key == profile_key_enter || key == profile_key_keypad_enter) {
            confirm();
            key_delay = key_repeat_delay;
            return true;
        }
        return false;
    }
    // A double click on a row does the same as the select button.
    if (code == ui::UI_MSG_LIST_DOUBLE_CLICK && sender && sender->id == profile_list) {
        play_click_sound();
        if (has_selection()) {
            keep_profile = false;
            close();
        }
        return true;
    }
    return false;
}

// Serves both the OK button and the enter keys. With the name input visible it finishes the
// creation or the rename; otherwise it takes the selected profile and closes.
void profile_select_hdl_u::confirm()
{
    profile_manager_t* list = profiles();
    auto* input = dynamic_cast<ui::inputline_u*>(find_view(name_input));
    auto* rows = dynamic_cast<ui::list_u*>(find_view(profile_list));
    if (input && input->is_visible()) {
        const std::string name = trimmed_name(input->get_text());
        if (name.empty()) {
            input->clear_text();
            focus_name_input();
            return;
        }
        if (!list)
            return;
        // A name that is already taken leaves the dialog open and changes nothing. The comparison
        // is exact, so "Ann" and "ann" count as different names, and a rename to the profile's own
        // unchanged name is refused too.
        for (uint32_t i = 0; i < list->profiles.count(); ++i)
            if (const profile_u* profile = list->profiles.at(i); profile && name == profile->driver_name.c_str())
                return;
        if (creating) {
            list->create_profile(name.c_str());
        } else {
            profile_u* profile = list->find_profile(selected_id());
            if (!profile)
                return;
            profile->driver_name.assign_cstr(name.c_str());
            list->update_profile(*profile);
            // The renamed profile may be the active one, whose name the main menu shows.
            update_driver_label();
        }
        fill_profile_list();
        // Refilling the list selects the active profile, so the one just created or renamed has to
        // be found again by name. It must be looked up after the refill, because the sort may have
        // moved its row.
        if (rows)
            rows->select_item(find_row_by_name(*rows, *list, name.c_str()), false);
        input->clear_text();
        if (ui::window_u* window = window_link.get()) {
            // The input is about to disappear with its dialog, so the list takes over as the
            // hovered and pressed view.
            window->set_hovered_view(rows, true);
            window->set_pressed_view(rows, true);
        }
        if (ui::view_u* dialog = find_view(name_dialog))
            dialog->set_visible(false);
        enable_delete();
        return;
    }
    if (!list || list->profiles.empty()) {
        focus_name_input();
        return;
    }
    // With nothing selected the window stays open.
    if (selected_id() == 0)
        return;
    keep_profile = false;
    close();
}

void profile_select_hdl_u::show_name_dialog(bool show)
{
    if (ui::view_u* dialog = find_view(name_dialog))
        dialog->set_visible(show);
    if (!show)
        return;
    // The creating flag must be set before this call: it chooses the title and decides whether the
    // selected profile's name is put in the input.
    if (auto* title = dynamic_cast<ui::text_common_u*>(find_view(name_title)))
        title->set_value(creating ? "@@ui_new_profile@@" : "@@ui_rename_profile@@");
    if (!creating)
        if (const profile_manager_t* list = profiles())
            if (const profile_u* profile = profile_at_id(*list, selected_id()))
                if (auto* input = dynamic_cast<ui::inputline_u*>(find_view(name_input)))
                    input->set_text(profile->driver_name.c_str());
    focus_name_input();
}

void profile_select_hdl_u::fill_profile_list()
{
    auto* rows = dynamic_cast<ui::list_u*>(find_view(profile_list));
    if (!rows)
        return;
    rows->clear_items();
    const profile_manager_t* list = profiles();
    if (!list)
        return;
    for (uint32_t i = 0; i < list->profiles.count(); ++i) {
        const profile_u* profile = list->profiles.at(i);
        if (!profile)
            continue;
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
        item.row.text = template_part_shown_copy(profile->driver_name.c_str());
        // The id is what ties the row to its profile for the sort, the selection and the deletion.
        item.row.value = profile->id;
        rows->add_item(item);
    }
    rows->sort_items([list](const ui::list_base_item_t& a, const ui::list_base_item_t& b) {
        const profile_u* first = profile_at_id(*list, a.value);
        const profile_u* second = profile_at_id(*list, b.value);
        return compare_names_without_case(first ? first->driver_name.c_str() : "",
                                          second ? second->driver_name.c_str() : "");
    });
    // The row is looked up only after the sort, since sorting changes row numbers. The active
    // profile is preferred; if none is active and there is exactly one profile, row 0 is taken.
    // Otherwise chosen stays -1, as it does when the active id matches no profile.
    int32_t chosen = -1;
    if (const profile_u* active = profile_at_id(*list, list->active_profile_id))
        chosen = find_row_by_name(*rows, *list, active->driver_name.c_str());
    else if (list->active_profile_id == 0 && list->profiles.count() == 1)
        chosen = 0;
    rows->select_item(chosen, false);
}

void profile_select_hdl_u::focus_name_input()
{
    ui::window_u* window = window_link.get();
    ui::view_u* input = find_view(name_input);
    if (!window || !input)
        return;
    window->set_hovered_view(input, true);
    window->set_pressed_view(input, true);
}

bool profile_select_hdl_u::has_selection()
{
    const profile_manager_t* list = profiles();
    if (!list || list->profiles.empty()) {
        focus_name_input();
        return false;
    }
    auto* rows = dynamic_cast<ui::list_u*>(find_view(profile_list));
    // The upper bound guards against a selected row number beyond the rows now in the list.
    return rows && rows->selected_row >= 0 && rows->selected_row < rows->row_count();
}

uint32_t profile_select_hdl_u::selected_id() const
{
    auto* rows = dynamic_cast<ui::list_u*>(find_view(profile_list));
    ui::list_item_t item;
    item.mask = ui::LIST_FIELD_VALUE;
    // No list, no selection and an unreadable row all give 0, the id that stands for no profile.
    if (!rows || rows->selected_row < 0 || !rows->get_item(rows->selected_row, item))
        return 0;
    return item.row.value;
}

void profile_select_hdl_u::enable_delete()
{
    const profile_manager_t* list = profiles();
    // The last remaining profile cannot be deleted. The button has to be refreshed after every
    // change to the list, as confirm() and on_confirmed() do.
    if (ui::view_u* button = find_view(delete_button))
        button->set_enabled(list && list->profiles.count() > 1);
}

// Makes the profile active and moves the game on with it. The g_profile variable and the main
// menu's label are brought up to date first; then either the game starts at once or the main menu
// is closed to continue.
void profile_select_hdl_u::switch_to_profile(uint32_t id)
{
    game_proc_t* game = game_process();
    if (!game)
        return;
    if (cvar_t* chosen = find_cvar("g_profile")) {
        char text[16];
        // The longest result, "-2147483648", takes 11 characters and the terminator, so 16 bytes
        // are enough.
        std::snprintf(text, sizeof text, "%d", int32_t(id));
        cvar_set_value(chosen, text);
    }
    game->profile_manager.switch_profile(id);
    update_driver_label();
    ui::window_u* menu_window = profile_screen_main_menu();
    if (!menu_window)
        return;
    const job_manager_u* career = game->job_manager.get();
    // A career that already has a location goes straight into the game through the menu
    // controller, and the main menu's handler is not touched.
    if (career && career->location.c_str()[0] != '\0') {
        if (auto* menu = dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current()))
            menu->start_game();
        return;
    }
    auto* main_menu = dynamic_cast<main_menu_hdl_u*>(menu_window->handler());
    if (!main_menu)
        return;
    main_menu->continue_requested = true;
    if (ui::window_u* current = main_menu->sub_window.get())
        if (auto* screen = dynamic_cast<base_menu_hdl_u*>(current->handler()))
            screen->close();
    // The open sub-window has been told to close; dropping the queued one as well leaves none
    // waiting while the main menu closes.
    main_menu->next_sub_window.reset();
    main_menu->close();
}

void profile_select_hdl_u::update_driver_label()
{
    const game_proc_t* game = game_process();
    ui::window_u* menu_window = profile_screen_main_menu();
    if (!game || !menu_window)
        return;
    // The label belongs to the main menu's window, so this screen's own find_view() would not
    // serve.
    ui::view_u* view = menu_window->find_view_by_id(driver_label_view, false);
    if (auto* label = dynamic_cast<ui::text_common_u*>(view))
        label->set_value(driver_label_value(game->profile_manager).c_str());
}

void profile_select_hdl_u::ask_delete()
{
    auto* rows = dynamic_cast<ui::list_u*>(find_view(profile_list));
    const profile_manager_t* list = profiles();
    // Repeats the rule behind the delete button's state, so a request arriving with a single row
    // is dropped.
    if (!rows || !list || rows->row_count() <= 1)
        return;
    const profile_u* profile = profile_at_id(*list, selected_id());
    if (!profile)
        return;
    string_dyn_t question;
    // The question is localized before the replacement because the $PROFILE$ placeholder is not in
    // the text key, only in the text it stands for.
    question.assign_cstr(localize("@@ui_profile_delete_dlg@@"));
    const std::string name = markup_shown_copy(profile->driver_name.c_str());
    string_dyn_t text;
    question.replace_all(text, string("$PROFILE$"), string(name.c_str()));
    ask_confirmation(text.c_str(), delete_action);
}

void profile_select_hdl_u::on_confirmed(int32_t action)
{
    if (action != delete_action)
        return;
    profile_manager_t* list = profiles();
    // The id is taken from the row selected when the answer arrives, not remembered from when the
    // question was asked.
    const uint32_t id = selected_id();
    if (!list || id == 0)
        return;
    // Comparing the active id before and after the deletion shows whether the active profile was
    // the one removed. Deleting another profile leaves it unchanged, and no switch is needed.
    const uint32_t was_active = list->active_profile_id;
    list->delete_profile(id);
    const uint32_t now_active = list->active_profile_id;
    fill_profile_list();
    enable_delete();
    if (now_active == was_active)
        return;
    // The manager names the next profile active without reading its files:
    // the options in memory are still the deleted profile's, and a switch
    // from the named profile would save them over the next one's own.
    list->active_profile_id = 0;
    switch_to_profile(now_active);
}

void profile_select_hdl_u::on_escape()
{
    const profile_manager_t* list = profiles();
    const bool any = list && !list->profiles.empty();
    ui::view_u* dialog = find_view(name_dialog);
    // An open dialog takes the escape for itself: it is closed if there are profiles, otherwise
    // the focus returns to its input. Only a later escape can leave the screen.
    if (dialog && dialog->visible) {
        if (any)
            dialog->set_visible(false);
        else
            focus_name_input();
        return;
    }
    // Without an active profile the back button is hidden, and escape does nothing either.
    if (!list || list->active_profile_id == 0)
        return;
    // Escape activates the back button instead of closing the window itself.
    if (auto* back = dynamic_cast<ui::button_u*>(find_view(back_button)))
        back->activate();
}

}  // namespace zarel
