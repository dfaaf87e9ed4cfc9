// Texts several screens build the same way: the keys bound to an input
// impulse, a duration in hours and minutes and a clock time; and the light
// the activated map items give their models.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

class pp_scene_light_u;

// The labels of the first two triggers bound to the impulse, in table order,
// joined by "@@ui_or@@" drawn in the surrounding colour: the caller puts the
// text between `before` (the key colour) and `after`. "@@ui_na@@" for an
// impulse bound to nothing or numbered 255 or above.
void impulse_key_text(uint32_t impulse, std::string& out, const char* before, const char* after);

// Hours and minutes, or minutes alone below an hour, each in two places.
void format_duration(uint32_t minutes, std::string& out);
// "hh:mm" of the day (the hours wrap at 24), replacing the text.
void append_clock_time(uint32_t minutes, std::string& out);

// The light becomes one of its own with no diffuse part and an ambient part
// of half the colour (bytes red first, 255 giving 0.5).
void set_item_light(pp_scene_light_u* light, uint32_t rgba);

}  // namespace zarel
