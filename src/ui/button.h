// A button: a view that shows one of five mark-up looks by its state, reacts
// to the first pointer button and to ENTER while it is selected, and reports
// a click to its parent chain as message 2 with the address of its `checked`
// flag. Each look is laid out once and kept; it is laid out again only when
// something invalidated it (new texts, a new rectangle, a new screen size),
// and a pure move translates the kept looks instead.
#pragma once

#include <cstdint>

#include "render/zml_buffer.h"
#include "ui/ui_view.h"

namespace zarel::ui {

enum ui_button_type_t : int32_t {
    UI_BUTTON_NORMAL = 0,  // held while pressed, clicks on release
    UI_BUTTON_CHECK = 1,   // each click flips `checked`
    UI_BUTTON_RADIO = 2,   // a click checks it and clears its radio siblings
    UI_BUTTON_MENU = 3,    // clicks at once on press
};

// The look slots, in the order the button lays them out.
enum ui_button_look_t : int32_t {
    UI_LOOK_NORMAL = 0,
    UI_LOOK_SELECTED = 1,
    UI_LOOK_SELECTED_CHECKED = 2,
    UI_LOOK_PRESSED = 3,
    UI_LOOK_DISABLED = 4,
};
constexpr int32_t ui_button_look_count = 5;

// `displayed_look` values beside a look index: nothing handed to the window,
// and a marker that makes the next comparison with the state fail.
constexpr int32_t ui_no_look = -1;
constexpr int32_t ui_look_changed = -2;

class button_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(button_u, view_u)
    // A button draws only in the mark-up pass.
    button_u() { pass_flags = 1; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void markup_pass() override;
    void on_input(ui_event_t& event) override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    // With bit 1 and every look laid out, the looks move with the button.
    void move_by(float dx, float dy, uint32_t flags) override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;
    // Lays the text out into look slot `index` in the button's rectangle for
    // a viewport of width x height pixels.
    virtual void build_look(const char* text, uint32_t width, uint32_t height, int32_t index);

    // A click from code, as the user's release would make it.
    void activate();
    // Clears `checked` of the radio buttons among the siblings, telling none
    // of them, when this one is checked; answers `previous`.
    bool uncheck_radio_group(bool previous);
    // Empties every look text and lets the window draw the button anew.
    void clear_looks();

    // The look the state asks for: disabled 4; checked 2 or 3; selected 1; else 0.
    int32_t state_look() const;
    // The look texts in slot order.
    const string_dyn_t& look_text(int32_t index) const;
    const zml_buffer_t& look_items(int32_t index) const { return looks_[index].items; }
    bool look_built(int32_t index) const { return looks_[index].built; }

    string_dyn_t n_zml;
    string_dyn_t s_zml;
    string_dyn_t s2_zml;
    string_dyn_t d_zml;
    string_dyn_t p_zml;
    int32_t button_type = UI_BUTTON_NORMAL;

    // Held down (a normal button) or checked; message 2 points at it, and
    // screens write it directly.
    bool checked = false;
    // A check or radio button saw a press and waits for the release.
    bool armed = false;
    int32_t displayed_look = ui_no_look;

protected:
    string_dyn_t& writable_look_text(int32_t index);
    // For classes that lay a look out themselves.
    zml_buffer_t& writable_look_items(int32_t index) { return looks_[index].items; }
    void mark_look_built(int32_t index) { looks_[index].built = true; }
    void forget_looks();

private:
    struct look_slot_t {
        zml_buffer_t items;
        bool built = false;
    };
    bool all_looks_built() const;

    look_slot_t looks_[ui_button_look_count];
};

}  // namespace zarel::ui
