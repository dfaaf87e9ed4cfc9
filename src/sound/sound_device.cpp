#include "sound/sound_device.h"

#include <algorithm>

#include "sound/sound_buffer.h"

namespace zarel {

// Steps in order: a channel nobody wants any more stops, a finished one stops
// and drops its play flag, changed parameters are applied. Only a channel
// still wanted is paused and resumed with its sample's readiness: a finished
// sample counts as ready, and starting it again would play it a second time.
void sound_channel_t::update(const sound_listener_t& listener)
{
    if (!play_flag && is_playing())
        stop();
    if (play_flag && finished()) {
        stop();
        play_flag = false;
    }
    if (changed) {
        apply_parameters(listener);
        changed = false;
    }
    if (!play_flag)
        return;
    const bool ready = sample->ready();
    if (is_playing()) {
        if (!ready)
            stop();
    } else if (ready) {
        play();
    }
}

sound_device_t::~sound_device_t()
{
    for (sound::buffer_t* sample : samples_)
        delete sample;
    samples_.clear();
}

bool sound_device_t::restart()
{
    shutdown();
    return init();
}

void sound_device_t::update_samples(const sound_listener_t& current)
{
    for (size_t i = 0; i < samples_.size(); ++i)
        samples_[i]->update(current);
}

// A sample made for a positioned sound has a buffer of its own kind: a
// sound of the other kind with the same file gets a sample of its own.
sound::buffer_t* sound_device_t::acquire_sample(const char* name, uint32_t flags)
{
    if (!(flags & SOUND_STREAMED)) {
        for (sound::buffer_t* sample : samples_) {
            if (!(sample->flags & SOUND_STREAMED) && (sample->flags & SOUND_3D) == (flags & SOUND_3D) &&
                sample->name == name) {
                ++sample->references;
                return sample;
            }
        }
    }
    sound::buffer_t* made = create_sample(name, flags);
    if (!made)
        return nullptr;
    samples_.push_back(made);
    made->references = 1;
    return made;
}

void sound_device_t::release_sample(sound::buffer_t* sample)
{
    if (!sample || sample->references == 0)
        return;
    if (--sample->references == 0)
        destroy_sample(sample);
}

void sound_device_t::forget_sample(sound::buffer_t* sample) { std::erase(samples_, sample); }

}  // namespace zarel
