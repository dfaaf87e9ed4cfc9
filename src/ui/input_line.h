// A one-line text entry: the text shown through a style, a blinking cursor
// at the cursor position, editing by the keyboard (insert and overwrite,
// word jumps, the clipboard, auto-repeat), the text held to a number of
// characters and to what fits into the rectangle, and the handler asked
// before every change the user types. The console's history line derives
// from it: the steps of on_input are its own operations so that a subclass
// can run them around its own handling.
#pragma once

#include <string>

#include "render/zml_buffer.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// Keys the line reads beside those of the navigation classifier, in the
// input system's numbering.
enum inputline_key_t : uint16_t {
    INPUTLINE_KEY_BACKSPACE = 14,
    INPUTLINE_KEY_C = 46,
    INPUTLINE_KEY_V = 47,
    INPUTLINE_KEY_HOME = 199,
    INPUTLINE_KEY_END = 207,
    INPUTLINE_KEY_INSERT = 210,
    INPUTLINE_KEY_DELETE = 211,
};

// Modifier bits 2 and 3 are the alt keys, 4 and 5 the control keys.
constexpr uint8_t ui_modifier_alt = 0x0C;
constexpr uint8_t ui_modifier_control = 0x30;

constexpr float inputline_blink_period = 0.35f;
constexpr float inputline_repeat_delay = 0.75f;
constexpr float inputline_repeat_interval = 0.05f;
// The most a paste takes from the clipboard.
constexpr size_t inputline_paste_limit = 2047;

// The parameter of message 3: a handler refuses the change by clearing
// `allow` and answering true.
struct ui_text_change_t {
    const char* text = nullptr;
    bool allow = true;
};

class inputline_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(inputline_u, view_u)
    // Selection stays when the pointer leaves; selected, the line becomes
    // its window's active view and stays so when deselected.
    inputline_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void markup_pass() override;
    // Draws the cursor while it blinks on and the line is its window's
    // active view.
    void geometry_pass(render_pipeline_t* pipeline) override;
    void on_input(ui_event_t& event) override;
    // Blinking, auto-repeat, and the looks laid out where they are missing.
    void update() override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;
    void set_text(const char* value) override { set_text(value, false); }

    // Keeps the first `limit` characters (all with no limit); the cursor
    // goes to 0, or with keep_cursor stays where it is within the new text.
    // No message.
    void set_text(const char* value, bool keep_cursor);
    void clear_text();
    // The line's own text, valid until the next change.
    const std::string& get_text() const { return text; }
    uint32_t get_cursor() const { return cursor_pos; }
    // Within the text.
    void set_cursor(uint32_t position);

    // Where the cursor look goes: x and y of its bottom left and, as the
    // width, that of the character it stands under. False when the line's
    // looks hold no character to place it by.
    bool cursor_placement(float& x, float& y, float& width);

    // Keys.
    string_dyn_t style{"%s"};
    string_dyn_t cursor{"_"};
    uint32_t limit = 0;
    bool keep_input = true;

    // State.
    bool insert_mode = true;
    bool blink_on = false;
    double blink_time = 0.0;
    float blink_period = inputline_blink_period;
    bool repeat_active = false;
    float repeat_timer = 0.0f;
    ui_event_t repeat_event;
    // The look last handed to the window: -1 none, -2 one that must be
    // handed again.
    int32_t displayed_look = -1;
    // 0 the text as laid out, 1 the cursor with its bounds' left and bottom
    // at the origin, 2 "Aa_" in the style, which places the cursor in an
    // empty line.
    zml_buffer_t looks[3];
    bool look_built[3] = {false, false, false};

protected:
    // The steps of on_input. TAB and shift-TAB first while the line is its
    // window's active view, on the window's selected view when there is one.
    void navigate_first(ui_event_t& event);
    // The cursor to the character nearest to the pointer.
    void place_cursor_at(float x, float y);
    // True when the event is used up.
    bool handle_key(const ui_event_t& event);
    bool handle_pressed_key(const ui_event_t& event);
    bool type_character(uint8_t character);
    void erase_before_cursor();
    void erase_at_cursor();
    void move_cursor_left(bool by_word);
    void move_cursor_right(bool by_word);
    void copy_to_clipboard();
    void paste_from_clipboard();
    // Message 3: true when the change may be made.
    bool ask_change(const std::string& proposed);
    // Message 4.
    void tell_changed();

    // A style that lays out characters of its own is left out (logged once):
    // the fitting and the cursor count the text's characters only.
    std::string effective_style();
    void build_text_look();
    void build_cursor_look();
    void build_measure_look();

    std::string text;
    uint32_t cursor_pos = 0;

private:
    // Lays the first n characters out into the shared layout buffer; true
    // when each is a character item and none is clipped.
    bool probe_fits(const std::string& style_text, uint32_t n);
    void set_layout_area() const;
    void withdraw_look();

    bool style_checked_ = false;
    bool style_shows_characters_ = false;
    bool style_warned_ = false;
};

// Whether the laid-out item stands for a character of the text.
bool ui_is_character_item(const zml_item_t& item);

}  // namespace zarel::ui
