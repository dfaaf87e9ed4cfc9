#include "input/input_events.h"

#include "system/oswindow.h"

namespace zarel {

namespace {
constinit input_window_state_t window_state;
constinit ievent_t event_queue[input_event_queue_size];
uint32_t event_count = 0;
}  // namespace

input_window_state_t& input_window_state() { return window_state; }

void input_push_event(const ievent_t& event)
{
    if (event_count < input_event_queue_size)
        event_queue[event_count++] = event;
}

uint32_t input_event_count() { return event_count; }

const ievent_t& input_event(uint32_t index) { return event_queue[index]; }

void input_clear_events() { event_count = 0; }

void input_clear_triggers()
{
    for (input_trigger_state_t& trigger : window_state.triggers)
        trigger = {};
}

void input_set_active(bool active)
{
    // Capture only on a change: the activation update calls this on every
    // focus message, and each capture must be matched by one release.
    bool was_active = window_state.window_input_enabled;
    window_state.window_input_enabled = active;
    if (window_state.relative_mouse && was_active != active) {
        if (oswindow_t* window = render_window()) {
            if (active)
                oswindow_t::capture_mouse(window);
            else
                oswindow_t::release_mouse(window);
        }
    }
    input_clear_events();
    input_clear_triggers();
}

}  // namespace zarel
