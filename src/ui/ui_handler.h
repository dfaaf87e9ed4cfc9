// The screen logic behind one window: every screen's handler class derives
// from ui::handler_u. The window owns its handler, calls it around its
// update and drawing, tells it when it is attached, shown, hidden or
// focused, asks it first about tab order, and hands it every message that
// bubbles up to the window.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel::ui {

class view_u;
class window_u;

class handler_u : public unit_t {
    ZL_UNIT_CLASS(handler_u, unit_t)

    virtual void update() {}
    // True when the message is handled: the sending view then treats it so
    // (a key message consumes its key event).
    virtual bool on_event(view_u* sender, int32_t code, const void* parameter)
    {
        (void)sender, (void)code, (void)parameter;
        return false;
    }
    // A non-null answer replaces the window's own tab order.
    virtual view_u* next_tab_override(view_u* from)
    {
        (void)from;
        return nullptr;
    }
    virtual view_u* previous_tab_override(view_u* from)
    {
        (void)from;
        return nullptr;
    }
    virtual void attached() {}
    virtual void detached() {}
    virtual void shown() {}
    virtual void hidden() {}
    virtual void before_draw() {}
    virtual void after_draw() {}
    virtual void focus_gained() {}
    virtual void focus_lost() {}

    // Set by the window as it attaches the handler, cleared as it detaches it.
    link_ptr_t<window_u> window_link;
};

}  // namespace zarel::ui
