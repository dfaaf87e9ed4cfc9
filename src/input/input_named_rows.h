// An impulse or trigger that code reads by a name fixed in the source, found
// by name once and kept: the truck and its cab read some forty names a
// frame, and each look-up by name hashes and compares it. An impulse is
// found again after any impulse was renamed (a binding set or an alias may
// rename them at any time); the trigger names never change.
#pragma once

#include <cstdint>

#include "input/input_triggers.h"

namespace zarel {

// Counts the renamings of the impulses since start; starts at 1.
uint32_t input_impulse_names_version();

// The trigger rows' names are fixed with the table.
inline uint32_t input_trigger_names_version() { return 1; }

// A row of a table found by its name, kept while the table's names stay as
// they were when it was found.
template <typename row_t, row_t* (*find_by_name)(const char*), uint32_t (*names_version)()>
class input_named_row_t {
public:
    explicit constexpr input_named_row_t(const char* name) : name_(name) {}

    // Null while no row has the name.
    row_t* get()
    {
        const uint32_t version = names_version();
        if (version != found_in_) {
            row_ = find_by_name(name_);
            found_in_ = version;
        }
        return row_;
    }

private:
    const char* name_;
    row_t* row_ = nullptr;
    uint32_t found_in_ = 0;  // the names' version it was found in; 0 before
};

using input_impulse_ref_t = input_named_row_t<input_impulse_t, input_find_impulse, input_impulse_names_version>;
using input_trigger_ref_t =
    input_named_row_t<input_trigger_t, input_find_trigger_by_name, input_trigger_names_version>;

// The impulse's summed value; 0 without one.
inline float input_impulse_value(input_impulse_ref_t& ref)
{
    const input_impulse_t* impulse = ref.get();
    return impulse ? impulse->value : 0.0f;
}

// True once per press: the press is taken whether or not the caller acts
// on it, so a press it ignores is not acted on later.
inline bool input_take_press(input_impulse_ref_t& ref)
{
    input_impulse_t* impulse = ref.get();
    if (!impulse || !impulse->pressed)
        return false;
    impulse->pressed = false;
    return true;
}

inline bool input_trigger_held(input_trigger_ref_t& ref)
{
    const input_trigger_t* trigger = ref.get();
    return trigger && trigger->down;
}

}  // namespace zarel
