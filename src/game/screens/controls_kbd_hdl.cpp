/*
 * Lists the driving actions with their bound inputs and lets the player rebind them. A table ties
 * each row to an impulse or, for the last row, to a command, and the bindings themselves live in
 * the input system's triggers, each marked with a slot of 1 or 2. Choosing a row starts a capture,
 * which sends every event to the capture code until an input is bound or the capture is cancelled.
 * The list is then rebuilt from the triggers, so it holds no binding state of its own. Saving
 * waits until the page hides.
 */
#include "game/screens/controls_kbd_hdl.h"

#include <string>

#include "game/game_proc.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/option_lists.h"
#include "input/input_bindings.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "system/log.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(controls_kbd_hdl_u, "controls_kbd_hdl")

const binding_row_t binding_table[binding_row_count] = {
    {"@@o_im_throttle@@", 100, nullptr},      {"@@o_im_back_reverse@@", 101, nullptr},
    {"@@o_im_left@@", 102, nullptr},          {"@@o_im_right@@", 103, nullptr},
    {"@@o_im_look_left@@", 167, nullptr},     {"@@o_im_look_right@@", 168, nullptr},
    {"@@o_im_gear_up@@", 150, nullptr},       {"@@o_im_gear_down@@", 151, nullptr},
    {"@@o_im_engine@@", 158, nullptr},        {"@@o_im_parkingbrake@@", 125, nullptr},
    {"@@o_im_motorbrake@@", 126, nullptr},    {"@@o_im_activate@@", 106, nullptr},
    {"@@o_im_attach@@", 155, nullptr},        {"@@o_im_help@@", 148, nullptr},
    {"@@o_im_show_mirrors@@", 145, nullptr},  {"@@o_im_show_hud@@", 146, nullptr},
    {"@@o_im_nav_map@@", 160, nullptr},       {"@@o_im_display@@", 169, nullptr},
    {"@@o_im_lblinker@@", 153, nullptr},      {"@@o_im_rblinker@@", 154, nullptr},
    {"@@o_im_4wflasher@@", 164, nullptr},     {"@@o_im_beacons@@", 127, nullptr},
    {"@@o_im_lights@@", 152, nullptr},        {"@@o_im_horn@@", 163, nullptr},
    {"@@o_im_wipers@@", 166, nullptr},        {"@@o_im_cruise_ctrl@@", 157, nullptr},
    {"@@o_im_radio@@", 161, nullptr},         {"@@o_im_camera_cycle@@", 142, nullptr},
    {"@@o_im_freecam@@", 130, nullptr},       {"@@o_im_insidecam@@", 131, nullptr},
    {"@@o_im_sidecam@@", 132, nullptr},       {"@@o_im_uppercam@@", 133, nullptr},
    {"@@o_im_bumpercam@@", 134, nullptr},     {"@@o_im_tvcam@@", 135, nullptr},
    {"@@o_im_cam_rotate@@", 149, nullptr},    {"@@o_im_screenshot@@", -1, "screenshot"},
};

namespace {

// Compared with a trigger number during a capture, because key numbers serve directly as trigger
// numbers.
constexpr uint16_t kbd_key_escape = 1;
constexpr uint32_t kbd_joystick_buttons = 13;
constexpr uint32_t kbd_mouse_buttons = 8;
// The controller list's value that turns the controller button off. Values of 0 and above 1 turn
// it on, and only those above 1 also open the controller page.
constexpr uint32_t kbd_keyboard_only = 1;

bool kbd_valid_row(int32_t row) { return row >= 0 && uint32_t(row) < binding_row_count; }

// A binding changed under a held trigger adds nothing until it is let go.
void kbd_suppress_if_held(input_trigger_t& trigger)
{
    if (trigger.active || trigger.down)
        trigger.suppressed = true;
}

// Null when the page has no window, the view is missing or of another type, or the list is not
// live. Callers take null as nothing to do.
ui::list_u* kbd_list(const controls_kbd_hdl_u& page)
{
    ui::window_u* window = page.window_link.get();
    auto* list = window ? dynamic_cast<ui::list_u*>(window->find_view_by_id(controls_kbd_hdl_u::binding_list, false))
                        : nullptr;
    return list && list->is_live() ? list : nullptr;
}

void kbd_enable_controller_button(controls_kbd_hdl_u& page, bool on)
{
    ui::window_u* window = page.window_link.get();
    if (ui::view_u* button = window ? window->find_view_by_id(controls_kbd_hdl_u::controller_button, false) : nullptr)
        button->set_enabled(on);
}

void kbd_show_controller_page()
{
    if (options_menu_hdl_u* options = find_options_handler())
        options->show_controller_page();
}

}  // namespace

// Scans from bit 0 upwards, so the lowest button wins: mask 6 has bits 1 and 2 set and gives
// TRIGGER_JS_B1 + 1. A mask with only bit 13 set gives -1. The joystick button triggers must stay
// consecutive for the addition to hold.
int32_t joystick_button_trigger(uint32_t mask)
{
    for (uint32_t bit = 0; bit < kbd_joystick_buttons; ++bit)
        if (mask & (1u << bit))
            return int32_t(TRIGGER_JS_B1 + bit);
    return -1;
}

int32_t mouse_button_trigger(uint32_t mask)
{
    for (uint32_t bit = 0; bit < kbd_mouse_buttons; ++bit)
        if (mask & (1u << bit))
            return int32_t(TRIGGER_MOUSE1 + bit);
    return -1;
}

// Read afresh at each call. The list filling and the start of a capture both ask here, so the rows
// shown as "---" are the ones that refuse a capture.
bool steering_by_pointer_or_joystick()
{
    return input_joystick_map() >= 0 || option_cvar_int("g_mouse_control") != 0;
}

// Each search starts from null and goes on from the last hit, passing over triggers of the same
// action that carry another slot number. With several matches the first one found is returned.
input_trigger_t* find_bound_trigger(uint32_t row, int32_t slot)
{
    if (row >= binding_row_count)
        return nullptr;
    const binding_row_t& binding = binding_table[row];
    // A negative impulse marks a row known by its command text, as the screenshot row is.
    if (binding.impulse < 0) {
        for (input_trigger_t* t = input_find_trigger_by_command(nullptr, binding.command); t;
             t = input_find_trigger_by_command(t, binding.command))
            if (t->binding_id == slot)
                return t;
        return nullptr;
    }
    const input_impulse_t* impulse = &input_impulse(uint32_t(binding.impulse));
    for (input_trigger_t* t = input_find_trigger(nullptr, impulse); t; t = input_find_trigger(t, impulse))
        if (t->binding_id == slot)
            return t;
    return nullptr;
}

void bind_trigger_impulse(uint32_t trigger, int32_t impulse, int32_t slot)
{
    if (trigger >= input_trigger_count || impulse < 0 || uint32_t(impulse) >= input_impulse_count)
        return;
    input_trigger_t& row = input_trigger(trigger);
    kbd_suppress_if_held(row);
    // One binding a trigger: the impulse takes the place of its command.
    input_set_trigger_command(nullptr, &row, false, slot);
    row.impulse = &input_impulse(uint32_t(impulse));
    // The slot is what find_bound_trigger matches on; without it the trigger would carry the
    // impulse but show in neither column.
    row.binding_id = slot;
}

void unbind_trigger_impulse(uint32_t trigger)
{
    if (trigger >= input_trigger_count)
        return;
    input_trigger_t& row = input_trigger(trigger);
    kbd_suppress_if_held(row);
    row.impulse = nullptr;
    // Slot 0 is neither first nor second, so lookups for 1 and 2 pass over this trigger.
    row.binding_id = 0;
}

void bind_trigger_command(uint32_t trigger, int32_t slot, const char* command, bool privileged)
{
    if (trigger >= input_trigger_count)
        return;
    input_trigger_t& row = input_trigger(trigger);
    kbd_suppress_if_held(row);
    // A real command takes the place of the impulse. A null or empty one leaves the impulse alone,
    // which is how bind_captured clears a command binding.
    if (command && *command)
        row.impulse = nullptr;
    input_set_trigger_command(command, &row, privileged, slot);
}

void save_control_settings()
{
    game_proc_t* game = game_process();
    if (!game)
        return;
    profile_manager_t& profiles = game->profile_manager;
    // A nonzero id is not enough: the profile must also still be found, otherwise the bindings go
    // to the common file below.
    if (profiles.active_profile_id != 0 && profiles.find_profile(profiles.active_profile_id)) {
        profiles.save_active_bindings();
        profiles.save();
        return;
    }
    const std::string path = std::string("/home/") + profile_manager_t::bindings_name;
    input_save_bindings();
    // A missing document and a failed save end in the same log line, and the profiles are saved
    // either way.
    if (!game_bindings_document || !game_bindings_document->save(path.c_str()))
        log_error("[inp] Cannot save '%s'", path.c_str());
    profiles.save();
}

void controls_kbd_hdl_u::shown()
{
    input_clear_key_queue();
    // The controller list is filled before its selected row is read below, since that row decides
    // whether the controller button is enabled.
    fill_controller_list(*this);
    bool joystick_or_mouse = false;
    ui::window_u* window = window_link.get();
    if (auto* drop = window ? dynamic_cast<ui::droplist_u*>(window->find_view_by_id(controller_list, false)) : nullptr;
        drop && drop->linked_list()) {
        ui::list_u* list = drop->linked_list();
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_VALUE;
        // With no selected row or an unreadable item this stays false and the controller button is
        // disabled.
        joystick_or_mouse = list->selected_row >= 0 && list->get_item(list->selected_row, item) &&
                            item.row.value != kbd_keyboard_only;
    }
    kbd_enable_controller_button(*this, joystick_or_mouse);
    fill_binding_list();
    end_capture();
}

void controls_kbd_hdl_u::hidden()
{
    options_base_hdl_u::hidden();
    save_control_settings();
}

// The first attempt to leave during a capture only cancels it. That clears the flag, so the next
// attempt succeeds.
bool controls_kbd_hdl_u::can_leave()
{
    if (!capturing)
        return true;
    end_capture();
    return false;
}

void controls_kbd_hdl_u::fill_binding_list()
{
    ui::list_u* list = kbd_list(*this);
    if (!list)
        return;
    // Clearing the items would lose the player's place, so the selected row is remembered and
    // chosen again after the rebuild.
    const int32_t kept = list->selected_row;
    list->clear_items();
    const bool steering_elsewhere = steering_by_pointer_or_joystick();
    for (uint32_t r = 0; r < binding_row_count; ++r) {
        std::string first;
        std::string second;
        const int32_t impulse = binding_table[r].impulse;
        // These impulses belong to the left and right steering rows, at indices 2 and 3 of the
        // table, which begin_capture refuses by index. Reordering the table means changing both
        // places.
        if (steering_elsewhere && (impulse == 102 || impulse == 103)) {
            first = second = "---";
        } else {
            input_trigger_t* one = find_bound_trigger(r, 1);
            input_trigger_t* two = find_bound_trigger(r, 2);
            // A row may lose its first input when that input is bound to another action. If A was
            // first and B second and A is taken away, B's own slot number is rewritten to 1, so
            // the next capture can push B into second place.
            if (!one && two) {
                two->binding_id = 1;
                one = two;
                two = nullptr;
            }
            if (one)
                first = one->label;
            if (two)
                second = two->label;
        }
        if (second.empty())
            second = "@@ui_na@@";
        ui::list_item_t item;
        // The bars separate the three columns: action, first input and second input.
        item.row.text = std::string(binding_table[r].label) + "|" + first + "|" + second;
        // The table index comes back in the list's chosen message and becomes the row given to
        // begin_capture.
        item.row.value = r;
        item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
        list->add_item(item);
    }
    if (kept >= 0 && kept < list->row_count())
        list->select_item(kept, false);
}

void controls_kbd_hdl_u::begin_capture(int32_t row)
{
    if (!kbd_valid_row(row))
        return;
    if (steering_by_pointer_or_joystick() && (row == 2 || row == 3))
        return;
    // The chosen row is left as it is: writing its enabled byte would
    // unchoose it, and the capture binds to the chosen row.
    if (ui::list_u* list = kbd_list(*this))
        for (int32_t i = 0; i < list->row_count(); ++i) {
            if (i == row)
                continue;
            ui::list_item_t item;
            item.row.enabled = 0;
            item.mask = ui::LIST_FIELD_ENABLED;
            list->set_item(i, item);
        }
    if (ui::view_u* prompt = find_view(capture_prompt))
        prompt->set_visible(true);
    // From here on_event hands everything to capture_event and can_leave refuses, until
    // end_capture clears the flag.
    capturing = true;
    hold_page_keys(*this, true);
}

void controls_kbd_hdl_u::end_capture()
{
    // The list keeps its place: the row stays chosen, without a message.
    if (ui::list_u* list = kbd_list(*this)) {
        // Read before the loop, because writing a row's enabled byte unchooses it.
        const int32_t kept = list->selected_row;
        for (int32_t i = 0; i < list->row_count(); ++i) {
            ui::list_item_t item;
            item.row.enabled = 1;
            item.mask = ui::LIST_FIELD_ENABLED;
            list->set_item(i, item);
        }
        if (kept >= 0)
            list->select_item(kept, false);
    }
    // This method also runs with no capture under way, when the page is shown and after a
    // controller choice, so the page keys are released only if a capture held them.
    if (capturing)
        hold_page_keys(*this, false);
    capturing = false;
    if (ui::view_u* prompt = find_view(capture_prompt))
        prompt->set_visible(false);
}

void controls_kbd_hdl_u::bind_captured(uint32_t trigger)
{
    ui::list_u* list = kbd_list(*this);
    if (!list || !kbd_valid_row(list->selected_row) || trigger >= input_trigger_count)
        return;
    const uint32_t r = uint32_t(list->selected_row);
    const binding_row_t& row = binding_table[r];
    input_trigger_t* first = find_bound_trigger(r, 1);
    // Pressing the input that is already first skips the shuffle and keeps the second. With A
    // first and B second, pressing B clears B, moves A to second and makes B first, so the two
    // swap.
    if (first && input_trigger_index(*first) != trigger) {
        // The old second goes before the first takes slot 2; otherwise two triggers would share
        // that slot and a lookup would find just one of them.
        if (input_trigger_t* second = find_bound_trigger(r, 2)) {
            if (row.impulse >= 0)
                unbind_trigger_impulse(input_trigger_index(*second));
            else
                bind_trigger_command(input_trigger_index(*second), 0, nullptr, false);
        }
        if (row.impulse >= 0)
            bind_trigger_impulse(input_trigger_index(*first), row.impulse, 2);
        else
            bind_trigger_command(input_trigger_index(*first), 2, row.command, true);
    }
    // Binding overwrites whatever impulse the trigger carried, so an input taken from another
    // action disappears from that action's row.
    if (row.impulse >= 0)
        bind_trigger_impulse(trigger, row.impulse, 1);
    else
        bind_trigger_command(trigger, 1, row.command, true);
}

// Every message is taken while capturing; an input with no trigger of its
// own (a wheel button past the table, an empty mask) leaves the capture on.
bool controls_kbd_hdl_u::capture_event(int32_t code, const void* parameter)
{
    int32_t trigger = -1;
    switch (code) {
    case ui::UI_MSG_KEY_DOWN:
        if (parameter)
            trigger = static_cast<const ui::ui_key_message_t*>(parameter)->key;
        break;
    case ui::UI_MSG_PAD_DOWN:
        if (parameter)
            trigger = joystick_button_trigger(*static_cast<const uint32_t*>(parameter));
        break;
    case ui::UI_MSG_PAD_DIRECTIONS:
        // One direction is taken in the order down, up, right, left, so a diagonal of down and
        // left binds TRIGGER_JS_DOWN.
        if (const auto* hat = static_cast<const uint8_t*>(parameter)) {
            if (hat[3])
                trigger = TRIGGER_JS_DOWN;
            else if (hat[2])
                trigger = TRIGGER_JS_UP;
            else if (hat[1])
                trigger = TRIGGER_JS_RIGHT;
            else if (hat[0])
                trigger = TRIGGER_JS_LEFT;
        }
        break;
    case ui::UI_MSG_POINTER_DOWN:
        if (parameter)
            trigger = mouse_button_trigger(static_cast<const ui::ui_pointer_message_t*>(parameter)->buttons);
        break;
    default:
        break;
    }
    if (trigger < 0)
        return true;
    // Escape ends the capture without binding, so it cannot be assigned to an action here.
    if (trigger != kbd_key_escape)
        bind_captured(uint32_t(trigger));
    // Comes after the binding, which reads the chosen row. The rebuild that follows picks up the
    // new labels.
    end_capture();
    fill_binding_list();
    return true;
}

bool controls_kbd_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    // Tested before the sender, so that an input message arriving without one still reaches the
    // capture.
    if (capturing)
        return capture_event(code, parameter);
    if (!sender)
        return false;
    if (code == ui::UI_MSG_CLICKED && sender->id == controller_button) {
        kbd_show_controller_page();
        return true;
    }
    if (code == ui::UI_MSG_CLICKED && sender->id == defaults_button) {
        play_click_sound();
        // Changes the live bindings; they are written out when the page hides, like any other
        // change here.
        input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), nullptr);
        fill_binding_list();
        return true;
    }
    if (code != ui::UI_MSG_LIST_CHOSEN || !parameter)
        return false;
    const auto* row = static_cast<const ui::list_message_t*>(parameter);
    if (sender->id == binding_list) {
        play_click_sound();
        begin_capture(int32_t(row->value));
        return true;
    }
    if (sender->id == controller_list) {
        play_click_sound();
        const int32_t choice = int32_t(row->value);
        // Applied before the list is rebuilt, because the steering rows depend on the joystick and
        // mouse settings in force.
        apply_controller_choice(choice);
        fill_binding_list();
        end_capture();
        kbd_enable_controller_button(*this, choice >= 0 && choice != int32_t(kbd_keyboard_only));
        // Choice 2 enables the button and goes straight to the controller page, while 0 enables it
        // and stays here.
        if (choice > 1)
            kbd_show_controller_page();
        return true;
    }
    return false;
}

}  // namespace zarel
