/*
 * Writes short display texts into a string the caller owns, leaving the "@@...@@" keys in them
 * untranslated, and sets a light's colours and direction. The functions share no state, and each
 * text function replaces what the string held.
 */
#include "game/screens/text_helpers.h"

#include <cstdio>

#include "game/management/scene_light.h"
#include "input/input_triggers.h"

namespace zarel {

void impulse_key_text(uint32_t impulse, std::string& out, const char* before, const char* after)
{
    out = "@@ui_na@@";
    if (impulse >= input_impulse_count)
        return;
    const input_impulse_t* wanted = &input_impulse(impulse);
    // The search goes on from the trigger it is given: null starts it, and `first` passed back
    // below yields the second.
    const input_trigger_t* first = input_find_trigger(nullptr, wanted);
    if (!first)
        return;
    out = first->label;
    if (const input_trigger_t* second = input_find_trigger(first, wanted)) {
        out += ' ';
        out += after ? after : "";
        out += "@@ui_or@@";
        out += before ? before : "";
        out += ' ';
        out += second->label;
    }
}

void format_duration(uint32_t minutes, std::string& out)
{
    char text[64];
    // 135 minutes give 2 hours and 15 minutes; 59 take the short form.
    if (minutes / 60 > 0)
        std::snprintf(text, sizeof text, "%2u @@ui_hours_short@@ %2u @@ui_minutes_short@@", minutes / 60,
                      minutes % 60);
    else
        std::snprintf(text, sizeof text, "%2u @@ui_minutes_short@@", minutes % 60);
    out = text;
}

void append_clock_time(uint32_t minutes, std::string& out)
{
    char text[16];
    // 1505 minutes are 25 hours and 5 minutes, shown as "01:05".
    std::snprintf(text, sizeof text, "%02u:%02u", (minutes / 60) % 24, minutes % 60);
    out = text;
}

void set_item_light(pp_scene_light_u* light, uint32_t rgba)
{
    if (!light)
        return;
    pp_scene_light_u::set_master(light, nullptr);
    light->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    light->specular = {0.5f, 0.5f, 0.5f, 1.0f};
    light->environment = {1.0f, 1.0f, 1.0f, 1.0f};
    // Byte i of the colour, scaled to 0 to 0.5: 128 gives about 0.25.
    const auto half = [rgba](uint32_t i) { return float((rgba >> (8 * i)) & 0xFFu) / 255.0f * 0.5f; };
    light->ambient = {half(0), half(1), half(2), half(3)};
    pp_scene_light_u::set_direction(light, {-1.0f, -1.0f, -1.0f});
}

}  // namespace zarel
