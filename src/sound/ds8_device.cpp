/*
 * Plays sound through DirectSound 8: probes for the output, opens it with a primary buffer and a
 * 3D listener, and makes samples on it. An output object opened by detect() is kept, and init()
 * takes it over instead of creating a second one. Running and suspended are states switched by
 * suspend() and resume(), while shutdown() gives up the output objects and the variable links.
 * Listener data is handed over deferred by set_listener() and takes effect at commit().
 */
#include "sound/ds8_device.h"

#include <cstdio>
#include <limits>

#include "platform/dsound.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "system/dl_library.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constinit cvar_t ds8_reverse_stereo = make_cvar("ds8_reverse_stereo", "0", CVAR_INT, 1, 0);
constinit cvar_t ds8_mix_rate = make_cvar("ds8_mix_rate", "44100", CVAR_INT, 1, 0);
constinit cvar_t ds8_mix_depth = make_cvar("ds8_mix_depth", "16", CVAR_INT, 1, 0);
constinit cvar_t ds8_mix_channels = make_cvar("ds8_mix_channels", "2", CVAR_INT, 1, 0);

// The generic variables and the device's own, pair by pair.
struct cvar_pair_t {
    // A function rather than a pointer, so the generic variable is looked up only when linking.
    cvar_t& (*generic)();
    cvar_t* own;
};
const cvar_pair_t linked_cvars[] = {
    {&sound_reverse_stereo_cvar, &ds8_reverse_stereo},
    {&sound_mix_rate_cvar, &ds8_mix_rate},
    {&sound_mix_depth_cvar, &ds8_mix_depth},
    {&sound_mix_channels_cvar, &ds8_mix_channels},
};

// Unlinking clears a generic variable only while it still points at this device's own one, so a
// link made elsewhere since then survives.
void link_generic_cvars(bool linked)
{
    for (const cvar_pair_t& pair : linked_cvars) {
        cvar_t& generic = pair.generic();
        // A zero hash marks a variable that is not registered; such a pair is skipped.
        if (generic.hash == 0 || pair.own->hash == 0)
            continue;
        if (linked)
            cvar_link(&generic, pair.own);
        else if (generic.chain_next == pair.own)
            cvar_link(&generic, nullptr);
    }
}

// Serves positions, velocities and directions alike: (1, 2, 3) becomes (1, 2, -3).
dsound::vector_t left_handed(const vec3_t& v) { return {v.x, v.y, -v.z}; }

bool list_device(const void*, const char* description, const char* module, void*)
{
    log_info("[ds8] Available device : %s (%s).", description ? description : "", module ? module : "");
    return true;
}

}  // namespace

// Phase 1 registers and phase 2 unregisters; other phases do nothing. The hash and chain checks
// keep a repeated phase from registering or unregistering a record twice.
void ds8_register_cvars(int phase)
{
    for (cvar_t* record : {&ds8_reverse_stereo, &ds8_mix_rate, &ds8_mix_depth, &ds8_mix_channels}) {
        if (phase == 1 && record->hash == 0 && !record->chain_prev)
            cvar_register(record, false);
        else if (phase == 2 && record->hash != 0)
            cvar_unregister(record);
    }
}

// The cast shows the code in its usual hexadecimal form: -2147467259 prints as 0x80004005.
void ds8_report(const char* text, int32_t result) { log_error("[ds8] %s [%#x]", text, uint32_t(result)); }

ds8_device_t::ds8_device_t() : sound_device_t("ds8") {}

ds8_device_t::~ds8_device_t()
{
    if (state != HW_DEVICE_SHUT_DOWN)
        shutdown();
    // Samples hold buffers of the output: they go before it.
    for (sound::buffer_t* sample : samples_)
        delete sample;
    samples_.clear();
    release_objects();
}

// Creating a real output object is the test. A repeated call releases the object kept by the
// previous one.
bool ds8_device_t::detect()
{
    if (!dl_DirectSoundCreate8)
        return false;
    void* made = nullptr;
    if (!dsound::succeeded(dl_DirectSoundCreate8(nullptr, &made, nullptr)) || !made)
        return false;
    if (detected_)
        detected_->release();
    detected_ = static_cast<dsound::sound_t*>(made);
    return true;
}

bool ds8_device_t::init()
{
    if (state == HW_DEVICE_RUNNING)
        return true;
    // Enumeration only writes the device list to the log; doing without it is no failure.
    if (dl_DirectSoundEnumerateA)
        dl_DirectSoundEnumerateA(reinterpret_cast<void*>(&list_device), nullptr);
    link_generic_cvars(true);

    // Works from any step below, since release_objects() skips what was not made yet. The state is
    // left as it was.
    auto fail = [this]() {
        release_objects();
        link_generic_cvars(false);
        return false;
    };
    if (!dl_DirectSoundCreate8) {
        log_error("[ds8] DirectSound interfaces not present.");
        return fail();
    }
    // Ownership moves out of detected_ before dsound_ takes it, otherwise release_objects() would
    // release the same object through both pointers.
    void* made = detected_;
    detected_ = nullptr;
    dsound::result_t result = made ? dsound::ds_ok : dl_DirectSoundCreate8(nullptr, &made, nullptr);
    if (!dsound::succeeded(result) || !made) {
        ds8_report("Error creating DirectSound", result);
        return fail();
    }
    dsound_ = static_cast<dsound::sound_t*>(made);

    oswindow_t* window = find_oswindow(OSWINDOW_APPLICATION);
    // Priority level is what permits setting the primary buffer's format further down.
    result = dsound_->set_cooperative_level(window ? window->handle : nullptr, dsound::cooperative_priority);
    if (!dsound::succeeded(result)) {
        ds8_report("Error setting cooperative level", result);
        return fail();
    }

    dsound::buffer_description_t description;
    // The listener can be queried only from a primary buffer created with 3D control.
    description.flags = dsound::buffer_primary | dsound::buffer_control_3d;
    result = dsound_->create_sound_buffer(description, &primary_);
    if (!dsound::succeeded(result) || !primary_) {
        ds8_report("Error creating primary buffer", result);
        return fail();
    }
    // Whatever the variables say must fit the format's fields; the output
    // refuses what it cannot mix.
    auto field = [](cvar_t& record, int32_t most) {
        // Out-of-range values become 0 rather than the nearest limit: a depth of 64 gives 0, not
        // 32. Checking before the narrowing casts also stops 65538 channels from turning into 2.
        const int32_t value = cvar_get_int(&record);
        return value < 0 || value > most ? 0 : value;
    };
    dsound::wave_format_t format;
    format.channels = uint16_t(field(ds8_mix_channels, 8));
    format.samples_per_second = uint32_t(field(ds8_mix_rate, 1000000));
    format.bits_per_sample = uint16_t(field(ds8_mix_depth, 32));
    // 16 bits and 2 channels give 4 bytes a block, and at 44100 samples a second 176400 bytes a
    // second.
    format.block_align = uint16_t(format.bits_per_sample / 8 * format.channels);
    format.bytes_per_second = format.block_align * format.samples_per_second;
    result = primary_->set_format(format);
    if (!dsound::succeeded(result)) {
        ds8_report("Error setting primary buffer format", result);
        return fail();
    }
    result = primary_->get_listener(&listener_3d_);
    if (!dsound::succeeded(result) || !listener_3d_) {
        ds8_report("Error querying 3D listener", result);
        return fail();
    }

    log_info("[ds8] Initialization OK.");
    state = HW_DEVICE_RUNNING;
    // The flag limits the device to one hold on the guard, which shutdown() gives back.
    if (guard_ && !holds_guard_) {
        vprocess::add_dependant_chain(guard_);
        holds_guard_ = true;
    }
    return true;
}

// Objects go in the reverse order of their making, and each pointer is cleared, so calling this
// again or after a partial init() is harmless.
void ds8_device_t::release_objects()
{
    if (detected_)
        detected_->release();
    detected_ = nullptr;
    if (listener_3d_)
        listener_3d_->release();
    listener_3d_ = nullptr;
    if (primary_)
        primary_->release();
    primary_ = nullptr;
    if (dsound_)
        dsound_->release();
    dsound_ = nullptr;
}

void ds8_device_t::shutdown()
{
    release_objects();
    if (holds_guard_) {
        vprocess::release_dependant_chain(guard_);
        holds_guard_ = false;
    }
    link_generic_cvars(false);
    state = HW_DEVICE_SHUT_DOWN;
}

// Playing channels are stopped, not paused: resume() only changes the state back and restarts none
// of them.
void ds8_device_t::suspend()
{
    if (state != HW_DEVICE_RUNNING)
        return;
    for (sound::buffer_t* sample : samples_)
        for (sound_channel_t* channel : sample->channels)
            if (channel->is_playing())
                channel->stop();
    state = HW_DEVICE_SUSPENDED;
}

void ds8_device_t::resume()
{
    if (state == HW_DEVICE_SUSPENDED)
        state = HW_DEVICE_RUNNING;
}

void ds8_device_t::commit()
{
    if (listener_3d_)
        listener_3d_->commit_deferred_settings();
}

// The output's frame is left-handed: z turns round. The listener's top
// turned upside down swaps its left and right.
void ds8_device_t::set_listener()
{
    if (!listener_3d_)
        return;
    dsound::listener_params_t params;
    params.position = left_handed(listener.position);
    params.velocity = left_handed(listener.velocity);
    // With no rotation, front (0, 0, -1) turns into (0, 0, 1) and top stays (0, 1, 0).
    params.front = left_handed(quat_rotate_vector(listener.orientation, vec3_t{0.0f, 0.0f, -1.0f}));
    const float up = cvar_get_int(&sound_reverse_stereo_cvar()) != 0 ? -1.0f : 1.0f;
    params.top = left_handed(quat_rotate_vector(listener.orientation, vec3_t{0.0f, up, 0.0f}));
    params.distance_factor = listener.distance_factor;
    params.rolloff_factor = listener.rolloff_factor;
    params.doppler_factor = listener.doppler_factor;
    // Deferred, so the new values wait for commit_deferred_settings().
    const dsound::result_t result = listener_3d_->set_all_parameters(params, dsound::apply_deferred);
    if (!dsound::succeeded(result))
        ds8_report("Setting of listener data failed", result);
}

// Returns null without an open output or when a step fails, deleting the half-made sample first. A
// returned sample is deleted through destroy_sample().
sound::buffer_t* ds8_device_t::create_sample(const char* name, uint32_t flags)
{
    if (!dsound_)
        return nullptr;
    auto* sample = new ds8_sample_t(dsound_);
    if (!sample->open(name, flags)) {
        log_error("[ds8] Error opening sound file (%s)!", name);
        delete sample;
        return nullptr;
    }
    // DirectSound takes only mono data for 3D buffers. The channel count is known once open() has
    // succeeded, so the check sits between it and create_buffer().
    if ((flags & SOUND_3D) && sample->format.channels != 1) {
        log_error("[ds8] Error creating sound buffer - stereo 3D sounds not supported (%s).", name);
        delete sample;
        return nullptr;
    }
    if (!sample->create_buffer()) {
        delete sample;
        return nullptr;
    }
    return sample;
}

// The sample is forgotten first, while the pointer is still valid.
void ds8_device_t::destroy_sample(sound::buffer_t* sample)
{
    forget_sample(sample);
    delete sample;
}

}  // namespace zarel
