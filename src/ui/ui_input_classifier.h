// Navigation bits of an input event: the one place that says which keys and
// pointer actions confirm, move and tab, so that every widget reads the
// same keys. Views call it through ui_classify, which a test or a game may
// point elsewhere; the window manager points it at ui_input_classifier.
#pragma once

#include <cstdint>

#include "ui/ui_event.h"

namespace zarel::ui {

enum ui_navigation_bit_t : uint32_t {
    UI_NAV_CONFIRM_DOWN = 0x1,  // ENTER or the first button pressed
    UI_NAV_CONFIRM_UP = 0x2,    // ENTER or the first button released
    UI_NAV_LEFT = 0x4,
    UI_NAV_RIGHT = 0x8,
    UI_NAV_UP = 0x10,    // UP released, or the wheel turned up
    UI_NAV_DOWN = 0x20,  // DOWN released, or the wheel turned down
    UI_NAV_TAB = 0x40,
    UI_NAV_BACK_TAB = 0x80,
    UI_NAV_ESCAPE = 0x100,
};

// Key codes in the input system's numbering.
enum ui_key_code_t : uint16_t {
    UI_KEY_ESCAPE = 1,
    UI_KEY_TAB = 15,
    UI_KEY_ENTER = 28,
    UI_KEY_PAD_ENTER = 156,
    UI_KEY_UP = 200,
    UI_KEY_LEFT = 203,
    UI_KEY_RIGHT = 205,
    UI_KEY_DOWN = 208,
};

// Modifier bits 0 and 1 are the two shift keys.
constexpr uint8_t ui_modifier_shift = 0x3;

uint32_t ui_input_classifier(const ui_event_t& event);

using ui_classifier_fn = uint32_t (*)(const ui_event_t& event);
extern ui_classifier_fn ui_classify;

// False when the event surely gives neither UI_NAV_TAB nor UI_NAV_BACK_TAB:
// ours gives them only for the TAB key, and every view asks after every
// event it gets. A classifier put in its place is always asked.
inline bool ui_may_tab(const ui_event_t& event)
{
    return ui_classify != ui_input_classifier || (event.type == UI_EVENT_KEY && event.key_code() == UI_KEY_TAB);
}

}  // namespace zarel::ui
