#include "ui/ui_input_classifier.h"

namespace zarel::ui {

ui_classifier_fn ui_classify = ui_input_classifier;

namespace {

uint32_t classify_key(const ui_event_t& event)
{
    const uint8_t modifiers = event.key_modifiers();
    const bool pressed = event.key_pressed();
    const uint16_t code = event.key_code();
    // Shift turns TAB backwards; any other modifier means the key is a
    // shortcut, not navigation.
    if (modifiers & ui_modifier_shift)
        return code == UI_KEY_TAB && pressed ? UI_NAV_BACK_TAB : 0;
    if (modifiers != 0)
        return 0;
    switch (code) {
    case UI_KEY_ENTER:
    case UI_KEY_PAD_ENTER:
        return pressed ? UI_NAV_CONFIRM_DOWN : UI_NAV_CONFIRM_UP;
    case UI_KEY_TAB:
        return pressed ? UI_NAV_TAB : 0;
    case UI_KEY_LEFT:
        return pressed ? 0 : UI_NAV_LEFT;
    case UI_KEY_RIGHT:
        return pressed ? 0 : UI_NAV_RIGHT;
    case UI_KEY_UP:
        return pressed ? 0 : UI_NAV_UP;
    case UI_KEY_DOWN:
        return pressed ? 0 : UI_NAV_DOWN;
    case UI_KEY_ESCAPE:
        return pressed ? 0 : UI_NAV_ESCAPE;
    default:
        return 0;
    }
}

uint32_t classify_pointer(const ui_pointer_event_t& pointer)
{
    if (pointer.buttons & 1)
        return pointer.pressed ? UI_NAV_CONFIRM_DOWN : UI_NAV_CONFIRM_UP;
    if (pointer.wheel)
        return pointer.pressed ? UI_NAV_DOWN : UI_NAV_UP;
    return 0;
}

}  // namespace

uint32_t ui_input_classifier(const ui_event_t& event)
{
    if (event.type == UI_EVENT_KEY)
        return classify_key(event);
    if (event.type == UI_EVENT_POINTER)
        return classify_pointer(event.pointer);
    return 0;
}

}  // namespace zarel::ui
