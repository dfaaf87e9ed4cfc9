#include "input/input_system.h"

#include "input/input_events.h"

namespace zarel {

// No input device exists yet, so the keyboard and mouse come from window
// messages.
void input_system_start()
{
    input_window_state_t& state = input_window_state();
    state.window_events_wanted = true;
    input_clear_events();
    input_clear_triggers();
}

}  // namespace zarel
