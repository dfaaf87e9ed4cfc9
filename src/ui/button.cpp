/*
 * Keeps one laid-out look per button state and turns input into clicks. update() lays out missing
 * looks from their markup texts, picks the one state_look() names and invalidates the window when
 * it changes; markup_pass() then adds that look to the layer. on_input() works on `checked` and
 * `armed` and calls activate(), which settles `checked` before sending UI_MSG_CLICKED. Changes of
 * text, place or screen size go through forget_looks(), except for moves that can shift the
 * finished layouts.
 */
#include "ui/button.h"

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "ui/ui_input_classifier.h"
#include "ui/window_manager.h"

namespace zarel::ui {

namespace {
const unit_enum_entry_t button_type_by_value[] = {
    {UI_BUTTON_NORMAL, "normal"}, {UI_BUTTON_CHECK, "check"}, {UI_BUTTON_RADIO, "radio"}, {UI_BUTTON_MENU, "menu"}};
const unit_enum_entry_t button_type_by_name[] = {
    {UI_BUTTON_CHECK, "check"}, {UI_BUTTON_MENU, "menu"}, {UI_BUTTON_NORMAL, "normal"}, {UI_BUTTON_RADIO, "radio"}};
const unit_enum_domain_t button_type_domain = {1, 4, button_type_by_value, button_type_by_name};
}  // namespace

ZL_UNIT_ATTRIBUTES(button_u, "ui::button", ZL_ATTR(n_zml), ZL_ATTR(s_zml), ZL_ATTR(s2_zml), ZL_ATTR(d_zml),
                   ZL_ATTR(p_zml), ZL_ATTR_ENUM(button_type, button_type_domain))

void button_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* button_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// This order has to agree with the UI_LOOK_ values, because state_look() results and looks_ slots
// use the same index. There is no range check: index must be from 0 to ui_button_look_count - 1.
const string_dyn_t& button_u::look_text(int32_t index) const
{
    const string_dyn_t* texts[ui_button_look_count] = {&n_zml, &s_zml, &s2_zml, &p_zml, &d_zml};
    return *texts[index];
}

string_dyn_t& button_u::writable_look_text(int32_t index)
{
    return const_cast<string_dyn_t&>(static_cast<const button_u*>(this)->look_text(index));
}

// Only the flags are cleared; the old items stay in their slots until build_look() replaces them.
void button_u::forget_looks()
{
    for (look_slot_t& look : looks_)
        look.built = false;
}

bool button_u::all_looks_built() const
{
    for (const look_slot_t& look : looks_)
        if (!look.built)
            return false;
    return true;
}

// Disabled wins over everything, then checked over selected. A checked and selected radio button
// shows its own look only if s2_zml has text; with s2_zml empty, or on a normal button, it shows
// the pressed look.
int32_t button_u::state_look() const
{
    if (!is_enabled())
        return UI_LOOK_DISABLED;
    if (checked)
        return button_type != UI_BUTTON_NORMAL && selected && s2_zml.c_str()[0] != 0 ? UI_LOOK_SELECTED_CHECKED
                                                                               : UI_LOOK_PRESSED;
    return selected ? UI_LOOK_SELECTED : UI_LOOK_NORMAL;
}

void button_u::build_look(const char* text, uint32_t width, uint32_t height, int32_t index)
{
    look_slot_t& look = looks_[index];
    canvas_set_area(p2p_zml, coords().to_rect(), width, height);
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        look.items.clear();
    } else {
        // Whatever another caller left behind is not this look's.
        shared->clear();
        zml_layout(*shared, text ? text : "");
        if (!look.items.copy_from(*shared)) {
            log_error("[ui] button %u: no memory for its look %d, shown empty.", id, index);
            look.items.clear();
        }
        shared->clear();
    }
    // Set even when the buffer or the memory was missing: the look then counts as built but empty,
    // and update() does not try again on each call.
    look.built = true;
}

void button_u::update()
{
    if (!is_visible()) {
        if (displayed_look != ui_no_look) {
            if (window_u* window = get_window())
                window->invalidate(this);
            displayed_look = ui_no_look;
        }
        return;
    }
    const int32_t state = state_look();
    const ui_globals_t& globals = ui_globals();
    // Lays out the looks not on show as well, so that move_by() can later shift them all without a
    // new layout.
    for (int32_t i = 0; i < ui_button_look_count; ++i) {
        if (looks_[i].built)
            continue;
        // Rebuilding the look on show does not change its number, so displayed_look is set to
        // ui_look_changed to make the comparison below see a difference and redraw.
        build_look(look_text(i).c_str(), globals.viewport_width, globals.viewport_height, i);
        if (i == state)
            displayed_look = ui_look_changed;
    }
    if (displayed_look != state) {
        if (window_u* window = get_window())
            window->invalidate(this);
        displayed_look = state;
    }
}

void button_u::markup_pass()
{
    if (displayed_look < 0)
        return;
    add_to_layer(looks_[displayed_look].items);
}

void button_u::on_input(ui_event_t& event)
{
    bool consumed = false;
    // A press of the first button counts only over the button: a press that
    // began elsewhere and a release dragged in from outside are not clicks.
    const bool first_button = event.type == UI_EVENT_POINTER && (event.pointer.buttons & 1);
    // A press or release can be the first the button hears of the pointer's
    // new place: the move that brought the pointer here, or took it away,
    // went to a window above, or the pointer jumped. The move it implies
    // comes first, so that a press over the button counts and one elsewhere
    // is not taken for it.
    if (first_button && is_enabled() &&
        (event.inside || hit_rect().contains(event.pointer.x, event.pointer.y)) != pointer_inside) {
        ui_event_t move = event;
        move.pointer.buttons = 0;
        move.pointer.pressed = false;
        move.pointer.wheel = false;
        view_u::on_input(move);
    }
    if (selected && is_enabled() && !(first_button && !pointer_inside)) {
        const uint32_t bits = ui_classify(event);
        const bool press = bits & UI_NAV_CONFIRM_DOWN;
        const bool release = bits & UI_NAV_CONFIRM_UP;
        switch (button_type) {
        case UI_BUTTON_NORMAL:
            // The press sets `checked`, which shows the pressed look; the release clicks, and
            // activate() clears `checked` again.
            if (press) {
                checked = true;
                consumed = true;
            } else if (checked && release) {
                activate();
                consumed = true;
            }
            break;
        case UI_BUTTON_CHECK:
        case UI_BUTTON_RADIO:
            // `armed` stays set after the click: only deselection and the
            // pointer leaving clear it.
            if (press) {
                // Here `checked` is the button's lasting value, so the press is remembered in
                // `armed`, and a release without a press does nothing.
                armed = true;
                consumed = true;
            } else if (armed && release) {
                activate();
                consumed = true;
            }
            break;
        case UI_BUTTON_MENU:
            if (press) {
                activate();
                consumed = true;
            }
            break;
        default:
            break;
        }
    }
    view_u::on_input(event);
    if (consumed)
        event.consume();
}

bool button_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    // The pointer leaving does not let go of a held normal button: `checked` stays, so coming back
    // and releasing over it still clicks while it is selected.
    if (code == UI_MSG_DESELECTED || code == UI_MSG_POINTER_LEFT) {
        armed = false;
        // A held button that loses the selection is let go without a click.
        if (code == UI_MSG_DESELECTED && button_type == UI_BUTTON_NORMAL)
            checked = false;
    }
    return view_u::on_message(sender, code, parameter);
}

void button_u::activate()
{
    switch (button_type) {
    case UI_BUTTON_CHECK:
        checked = !checked;
        break;
    case UI_BUTTON_RADIO: {
        const bool previous = checked;
        checked = true;
        uncheck_radio_group(previous);
        break;
    }
    default:
        checked = false;
        break;
    }
    // Sent after the switch, so the receiver sees the new value. A radio button already checked
    // sends it again.
    on_message(this, UI_MSG_CLICKED, &checked);
}

bool button_u::uncheck_radio_group(bool previous)
{
    // Needs `checked` set beforehand; otherwise no sibling is touched. Only direct children of the
    // same parent group are cleared, and they get no message: their looks follow at their own
    // update().
    const group_u* parent = checked ? parent_group() : nullptr;
    if (!parent)
        return previous;
    for (uint32_t i = 0; i < parent->my_children.count(); ++i) {
        view_u* child = parent->my_children.at(i);
        if (!child || child == this || !unit_is_kind_of(child, &button_u::descriptor))
            continue;
        auto* sibling = static_cast<button_u*>(child);
        if (sibling->button_type == UI_BUTTON_RADIO)
            sibling->checked = false;
    }
    return previous;
}

void button_u::clear_looks()
{
    // The texts go first, because update() lays the looks out from them, and only those marked as
    // not built.
    for (int32_t i = 0; i < ui_button_look_count; ++i)
        writable_look_text(i).assign_cstr("");
    forget_looks();
    update();
    if (window_u* window = get_window())
        window->invalidate(this);
}

void button_u::move_by(float dx, float dy, uint32_t flags)
{
    if (!(flags & 2) || !all_looks_built()) {
        // The base move refreshes through this class: the looks are laid out
        // again at the new place.
        view_u::move_by(dx, dy, flags);
        return;
    }
    // Each slot is named by hand: a look added later must be listed here too, or it would keep its
    // old place after a move.
    move_keeping_layout(dx, dy, flags,
                        {&looks_[0].items, &looks_[1].items, &looks_[2].items, &looks_[3].items, &looks_[4].items});
}

void button_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size)
        forget_looks();
    view_u::reset_state(flags);
}

void button_u::refresh(uint32_t flags)
{
    // Dropped before the base call, so that an update() run from there lays the looks out anew.
    // With flags of 2 alone they are kept.
    if (flags & (1 | 4))
        forget_looks();
    view_u::refresh(flags);
}

}  // namespace zarel::ui
