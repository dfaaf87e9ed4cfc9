#include "input/input_manager.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "input/input_events.h"
#include "input/input_manager_state.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "zlcore/strings/string_routines.h"

namespace zarel {

namespace {

constinit input_manager_state_t state;

// The mouse's motion is multiplied by it: a value beyond this would make
// the impulses meaningless long before it made them infinite.
constexpr float most_sensitivity = 1000.0f;

// A whole number (base prefix allowed) within 32 bits; false, with the
// message, for any other text.
bool parse_integer_setting(const char* name, const char* proposed, int32_t& out)
{
    const char* text = proposed ? proposed : "";
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        log_error("[inp] %s takes a whole number: '%s' is refused.", name, text);
        return false;
    }
    out = int32_t(value);
    return true;
}

bool m_filter_changed(cvar_t*, const char* proposed)
{
    int32_t value = 0;
    if (!parse_integer_setting("m_filter", proposed, value))
        return false;
    state.filter = value != 0;
    state.filter_count = 0;
    return true;
}

// Not a number, infinite or out of range would carry into every mouse
// impulse.
bool m_sensitivity_changed(cvar_t*, const char* proposed)
{
    float value = 0.0f;
    if (!proposed || !parse_float(proposed, value) || !(value >= 0.0f && value <= most_sensitivity)) {
        log_error("[inp] m_sensitivity takes a number from 0 to %g: '%s' is refused.", double(most_sensitivity),
                  proposed ? proposed : "");
        return false;
    }
    state.sensitivity = value;
    return true;
}

bool m_invert_changed(cvar_t*, const char* proposed)
{
    return parse_integer_setting("m_invert", proposed, state.invert);
}

// The device finds the joystick by its identity, or at least by its product.
bool i_joystick1_id_changed(cvar_t*, const char* proposed)
{
    input_device_t* device = input_current_device();
    input_select_joystick(0, device ? input_find_joystick_by_identity(proposed) : -1);
    return true;
}

constinit cvar_t m_filter = make_cvar("m_filter", "0", CVAR_INT, 1, 1, m_filter_changed);
constinit cvar_t m_sensitivity = make_cvar("m_sensitivity", "0.33", CVAR_FLOAT, 1, 1, m_sensitivity_changed);
constinit cvar_t m_invert = make_cvar("m_invert", "0", CVAR_INT, 1, 1, m_invert_changed);
constinit cvar_t i_device = make_cvar("i_device", "di8", CVAR_STRING, 1, 0);
constinit cvar_t i_joystick1_id = make_cvar("i_joystick1_id", "", CVAR_STRING, 1, 1, i_joystick1_id_changed);

void register_once(cvar_t& record)
{
    if (record.hash == 0 && !record.chain_prev)
        cvar_register(&record, false);
}

}  // namespace

input_manager_state_t& input_manager_state() { return state; }

cvar_t& input_device_cvar() { return i_device; }
cvar_t& input_joystick_id_cvar() { return i_joystick1_id; }

void input_game_window_size(float& width, float& height)
{
    const oswindow_t* window = render_window();
    width = window ? float(window->client_width) : 0.0f;
    height = window ? float(window->client_height) : 0.0f;
}

void input_init()
{
    for (cvar_t* record : {&m_filter, &m_sensitivity, &m_invert, &i_device, &i_joystick1_id})
        register_once(*record);
    input_register_binding_commands();

    state = input_manager_state_t();
    // A preset value took the place of the default without a change callback.
    m_filter_changed(&m_filter, cvar_value_string(&m_filter));
    m_sensitivity_changed(&m_sensitivity, cvar_value_string(&m_sensitivity));
    m_invert_changed(&m_invert, cvar_value_string(&m_invert));

    input_clear_events();
    input_key_queue().count = 0;
    input_key_queue().read_position = 0;
    input_reset_triggers();
    input_reset_impulses();
}

input_device_t* input_current_device() { return state.device; }
int32_t input_joystick_map() { return state.joystick_map; }
uint32_t input_joystick_count() { return state.joystick_count; }
uint32_t input_frame_stamp() { return state.frame_stamp; }

void input_cursor_position(float& x, float& y)
{
    x = state.cursor_x;
    y = state.cursor_y;
}

int32_t input_game_gate() { return state.game_gate; }
void input_lower_game_gate() { --state.game_gate; }
void input_raise_game_gate() { ++state.game_gate; }

}  // namespace zarel
