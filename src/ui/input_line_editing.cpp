// How the input line edits its text: navigation first, the cursor placed by
// the pointer, then the keys (erasing, cursor moves, insert mode, the
// clipboard, typing), each change asked of the handler (message 3) and
// reported after (message 4).
#include <algorithm>
#include <cmath>

#include "platform/clipboard.h"
#include "ui/input_line.h"
#include "ui/ui_input_classifier.h"

namespace zarel::ui {

namespace {
// By the C locale, whatever the process's locale: a character above 127 is
// neither.
bool is_alphanumeric(uint8_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool is_punctuation(uint8_t c) { return c > ' ' && c < 127 && !is_alphanumeric(c); }
}  // namespace

void inputline_u::on_input(ui_event_t& event)
{
    if (!is_enabled()) {
        view_u::on_input(event);
        return;
    }
    navigate_first(event);
    bool used = false;
    if (event.type == UI_EVENT_POINTER) {
        const ui_pointer_event_t& p = event.pointer;
        // Only a press inside the line: the window offers the line every
        // pointer event, and a click on a neighbour of the same row must
        // leave the cursor where it is.
        if ((p.buttons & 1) && p.pressed && !p.wheel && (event.inside || hit_rect().contains(p.x, p.y)))
            place_cursor_at(p.x, p.y);
    } else if (event.type == UI_EVENT_KEY) {
        used = handle_key(event);
    }
    view_u::on_input(event);
    if (used)
        event.consume();
}

void inputline_u::navigate_first(ui_event_t& event)
{
    window_u* window = get_window();
    if (event.type == UI_EVENT_NONE || !window || window->active_view() != this)
        return;
    view_u* selected_view = window->selected_view();
    (selected_view ? selected_view : this)->on_navigation(event);
}

// The character whose rectangle holds the pointer, else the one on the
// pointer's row whose middle is nearest; the items are in reading order, so
// the first one wholly below the pointer ends the search.
void inputline_u::place_cursor_at(float x, float y)
{
    zml_buffer_t& laid_out = looks[0];
    float best = 3.37e38f;
    int64_t found = -1;
    uint32_t index = 0;
    for (uint8_t* at = laid_out.storage; at && at < laid_out.end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        at += item->size();
        if (!ui_is_character_item(*item))
            continue;
        const rect_t r = item->rect();
        if (r.left <= x && x <= r.right && r.bottom <= y && y <= r.top) {
            found = index;
            break;
        }
        if (r.bottom <= y && y <= r.top) {
            const float distance = std::fabs(x - (r.left + r.right) * 0.5f);
            if (distance < best) {
                best = distance;
                found = index;
            }
        } else if (r.top < y) {
            break;
        }
        ++index;
    }
    if (found >= 0)
        cursor_pos = std::min(uint32_t(found), uint32_t(text.size()));
}

bool inputline_u::handle_key(const ui_event_t& event)
{
    const uint32_t bits = ui_classify(event);
    if (bits & UI_NAV_CONFIRM_UP) {
        on_message(this, UI_MSG_CLICKED, nullptr);
        return true;
    }
    if (bits & UI_NAV_CONFIRM_DOWN)
        return false;
    if (!event.key_pressed()) {
        repeat_active = false;
        return false;
    }
    if (!repeat_active) {
        repeat_event = event;
        repeat_timer = inputline_repeat_delay;
        repeat_active = true;
    }
    return handle_pressed_key(event);
}

bool inputline_u::handle_pressed_key(const ui_event_t& event)
{
    const uint8_t modifiers = event.key_modifiers();
    const bool control = (modifiers & ui_modifier_control) != 0;
    switch (event.key_code()) {
    case INPUTLINE_KEY_BACKSPACE:
        erase_before_cursor();
        return true;
    case INPUTLINE_KEY_DELETE:
        erase_at_cursor();
        return true;
    case INPUTLINE_KEY_HOME:
        cursor_pos = 0;
        return true;
    case INPUTLINE_KEY_END:
        cursor_pos = uint32_t(text.size());
        return true;
    case UI_KEY_LEFT:
        move_cursor_left(control);
        return true;
    case UI_KEY_RIGHT:
        move_cursor_right(control);
        return true;
    case INPUTLINE_KEY_INSERT:
        insert_mode = !insert_mode;
        return true;
    case INPUTLINE_KEY_C:
        if (!control)
            break;
        copy_to_clipboard();
        return false;
    case INPUTLINE_KEY_V:
        if (!control)
            break;
        paste_from_clipboard();
        return false;
    default:
        break;
    }
    if (modifiers & ui_modifier_alt)
        return false;
    const auto character = uint8_t(event.key.words[2] >> 16);
    return type_character(character);
}

void inputline_u::erase_before_cursor()
{
    if (cursor_pos == 0)
        return;
    std::string proposed = text;
    proposed.erase(cursor_pos - 1, 1);
    if (!ask_change(proposed))
        return;
    cursor_pos = std::min(cursor_pos - 1, uint32_t(text.size()));
    set_text(proposed.c_str(), true);
    tell_changed();
}

void inputline_u::erase_at_cursor()
{
    if (text.empty() || cursor_pos >= text.size())
        return;
    std::string proposed = text;
    proposed.erase(cursor_pos, 1);
    if (!ask_change(proposed))
        return;
    set_text(proposed.c_str(), true);
    tell_changed();
}

// With by_word the cursor passes the run of characters of the class of the
// one at the cursor (letters and digits, or the rest; the end of the text
// counts as the rest).
void inputline_u::move_cursor_left(bool by_word)
{
    if (cursor_pos == 0)
        return;
    if (!by_word) {
        --cursor_pos;
        return;
    }
    const auto word_at = [this](uint32_t i) { return i < text.size() && is_alphanumeric(uint8_t(text[i])); };
    const bool word = word_at(cursor_pos);
    while (cursor_pos != 0 && word_at(cursor_pos) == word)
        --cursor_pos;
}

void inputline_u::move_cursor_right(bool by_word)
{
    if (cursor_pos >= text.size())
        return;
    if (!by_word) {
        ++cursor_pos;
        return;
    }
    const bool word = is_alphanumeric(uint8_t(text[cursor_pos]));
    while (cursor_pos < text.size() && is_alphanumeric(uint8_t(text[cursor_pos])) == word)
        ++cursor_pos;
}

void inputline_u::copy_to_clipboard() { clipboard_set_text(text); }

// The pasted text replaces the whole text, without asking the handler.
void inputline_u::paste_from_clipboard()
{
    std::string pasted;
    if (!clipboard_get_text(pasted, inputline_paste_limit))
        return;
    for (char& c : pasted)
        if (!is_alphanumeric(uint8_t(c)) && !is_punctuation(uint8_t(c)))
            c = ' ';
    set_text(pasted.c_str(), false);
}

// A character that lays out as nothing (a control code: the keyboard gives
// ENTER with shift as 28) is not taken: it would make the fitting cut the
// text before it.
bool inputline_u::type_character(uint8_t character)
{
    if (character == 0)
        return false;
    if (character < ' ' || character == 127)
        return true;
    if (limit != 0 && cursor_pos >= limit)
        return true;
    if (!insert_mode && cursor_pos < text.size()) {
        std::string proposed = text;
        proposed[cursor_pos] = char(character);
        if (!ask_change(proposed))
            return true;
        set_text(proposed.c_str(), true);
        cursor_pos = std::min(cursor_pos + 1, uint32_t(text.size()));
        tell_changed();
        return true;
    }
    if (limit != 0 && text.size() >= limit)
        return true;
    std::string proposed = text;
    proposed.insert(proposed.begin() + cursor_pos, char(character));
    if (!ask_change(proposed))
        return true;
    set_text(proposed.c_str(), true);
    cursor_pos = std::min(cursor_pos + 1, uint32_t(text.size()));
    tell_changed();
    return true;
}

bool inputline_u::ask_change(const std::string& proposed)
{
    ui_text_change_t change{proposed.c_str(), true};
    const bool handled = on_message(this, UI_MSG_TEXT_CHANGING, &change);
    return !handled || change.allow;
}

void inputline_u::tell_changed()
{
    const char* now = text.c_str();
    on_message(this, UI_MSG_TEXT_CHANGED, &now);
}

}  // namespace zarel::ui
