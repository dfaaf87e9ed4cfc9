// Scripted camera paths: key frames of a camera position and an aim point at
// a fixed frame duration, with an optional events file naming text and mark
// events at given frames; animations are grouped with the transitions
// between them in an animation list. The orbit camera plays them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamesup/camera/core_camera.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class file_t;

class event_info_u : public unit_t {
    ZL_UNIT_CLASS(event_info_u, unit_t)

    static constexpr uint32_t kind_text = 1;
    static constexpr uint32_t kind_mark = 2;
    static constexpr uint32_t kind_additive_mark = 3;

    uint32_t frame = 0;
    uint32_t kind = 0;
    string_dyn_t text;
    token_t name;
};

// Whoever shows an animation's texts and marks.
class camera_event_listener_t {
public:
    virtual ~camera_event_listener_t() = default;
    virtual void on_event(const event_info_u& event) = 0;
};

class camera_animation_info_u : public unit_t {
    ZL_UNIT_CLASS(camera_animation_info_u, unit_t)

    static constexpr uint32_t nil = 0xFFFFFFFFu;

    // Reads the events file; a file that fails leaves no events.
    bool on_loaded() override;
    void load_events();

    uint32_t camera_index = nil;
    uint32_t frame_count = 0;
    float frame_duration = 0.0f;
    array_dyn_t<vec3_t> positions;
    array_dyn_t<vec3_t> aims;
    string_dyn_t events_file;
    camera_event_listener_t* listener = nullptr;
    owner_array_t<event_info_u> events;
};

class transition_info_u : public unit_t {
    ZL_UNIT_CLASS(transition_info_u, unit_t)

    static constexpr uint32_t nil = 0xFFFFFFFFu;

    string_dyn_t texture;
    float duration = 0.0f;
    // Nil marks a plain wait.
    uint32_t type = 0;
    uint32_t animation_index = nil;
};

class camera_animation_list_u : public unit_t {
    ZL_UNIT_CLASS(camera_animation_list_u, unit_t)

    bool on_loaded() override;
    // Puts a plain wait in front of an empty list, and before each
    // animation's first type-1 transition the time its frames outlast its
    // transitions.
    void complete_transitions();

    owner_array_t<core_camera_u> cameras;
    owner_array_t<camera_animation_info_u> animations;
    owner_array_t<transition_info_u> transitions;
};

// Parses an events file's text; false (events emptied) on a failed file.
// Every problem is logged.
bool parse_camera_events(const char* text, size_t size, owner_array_t<event_info_u>& events);
// Reads the whole file and parses it; `name` is for the messages.
bool read_camera_events(file_t& file, const char* name, owner_array_t<event_info_u>& events);

// Clears what the events show: an empty text, then a mark without a name.
void reset_events(const camera_animation_info_u& animation);
// Sends the events of the frame in file order; answers how many were sent.
uint32_t fire_events(const camera_animation_info_u& animation, uint32_t frame);

}  // namespace zarel
