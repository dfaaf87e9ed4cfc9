// The sound unit: what game code creates, positions and asks to play. The
// sound system gives it a device channel while it should be heard.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "sound/sound_device.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// Sounds of one group share a volume factor.
struct sound_volume_group_t {
    int32_t key = -1;
    float volume = 1.0f;
};

class sound_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(sound_u, unit_t)

public:
    // Gives the channel back and leaves the sound system's list.
    void destroy_attributes() override;
    // Sounds are made by the sound system only.
    unit_base_t* clone() const override { return nullptr; }

    // s_music_volume for music, s_sfx_volume for the rest.
    virtual float category_volume() const;
    // Stops at once, without waiting for the next update.
    virtual void stop_now();

    // Unless it is being heard already.
    void play();
    void stop();
    void set_position(const vec3_t& value);
    // Metres a second; the channel takes it at the next update.
    void set_velocity(const vec3_t& value);
    // Taken by the channel at the next update.
    void set_volume(float value);

    uint32_t flags = SOUND_CHANGED;
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t velocity{0.0f, 0.0f, 0.0f};
    // Carried to the channel; no device reads them.
    vec3_t extra{0.0f, 0.0f, 0.0f};
    float volume = 1.0f;
    float min_distance = 1.0f;
    float max_distance = 100000.0f;
    float pitch = 1.0f;
    // -1 belongs to every group.
    int32_t group_key = -1;
    std::string sample_name;
    sound_channel_t* channel = nullptr;
    sound_volume_group_t* volume_group = nullptr;

    // Places in the sound system's lists, while the sound is in them.
    std::list<link_ptr_t<sound_u>>::iterator live_entry;
    bool in_live_list = false;
    std::list<owner_ptr_t<sound_u>>::iterator owned_entry;
    bool in_owned_list = false;
};

}  // namespace zarel
