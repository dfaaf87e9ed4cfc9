// The sound object of the OpenAL stand-in: one output device with its
// context, the primary buffer (the context's mix format and the listener),
// the list of outputs and the library "dsound.dll".
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "platform/openal_dsound_internal.h"
#include "platform/shared_library.h"

namespace zarel::dsound {

namespace {

// Ids of the outputs are the addresses of their names, kept for the whole
// run, so an id stays good across later lists.
std::deque<std::string>& device_names()
{
    // A deque, because adding at its end leaves the existing strings where they are. In a vector a
    // growing list would move them, and the ids already handed out would dangle.
    static std::deque<std::string> names;
    return names;
}

// Looks the name up before adding it, so listing the outputs twice gives the same id for the same
// name.
const void* find_device_id(const std::string& name)
{
    for (const std::string& known : device_names())
        if (known == name)
            return &known;
    device_names().push_back(name);
    return &device_names().back();
}

// Only the address of this tag matters, as the id of the memory output. It points to no string, so
// an id must be compared with it before being read as a name.
const char memory_device_tag = 0;
const void* default_device = nullptr;

using loopback_open_t = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using render_samples_t = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

loopback_open_t loopback_open()
{
    // The extension may be absent, so its functions are fetched by name at run time, and a null
    // result makes the open or the render fail.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    return reinterpret_cast<loopback_open_t>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

render_samples_t render_samples(ALCdevice* device)
{
    return reinterpret_cast<render_samples_t>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
}

// The memory output mixes floats: they come out the same on every run.
constexpr uint32_t render_step_frames = 256;
// How often a feeder moves the queues along: a few times within a chunk
// (a fortieth of a second), so a source never runs short.
constexpr std::chrono::milliseconds feed_period{10};

bool valid_mix_format(const wave_format_t& format)
{
    return format.format_tag == wave_format_pcm && (format.channels == 1 || format.channels == 2) &&
           (format.bits_per_sample == 8 || format.bits_per_sample == 16) && format.samples_per_second >= 8000 &&
           format.samples_per_second <= max_frequency;
}

// The primary buffer plays nothing itself: it stands for the mix.
class al_primary_t final : public counted_object_t<buffer_t> {
public:
    // Holds a reference to the sound object, so the sound cannot go away while its primary buffer
    // is still in use.
    al_primary_t(al_sound_t* sound, bool with_3d) : sound_(sound), with_3d_(with_3d) { sound_->add_ref(); }
    ~al_primary_t() override { sound_->release(); }

    result_t lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return ds_error_invalid_call; }
    result_t unlock(void*, uint32_t, void*, uint32_t) override { return ds_error_invalid_call; }
    result_t play(uint32_t) override { return ds_ok; }
    result_t stop() override { return ds_ok; }
    result_t get_status(uint32_t* status) override
    {
        if (!status)
            return ds_error_invalid_parameter;
        *status = status_playing | status_looping;
        return ds_ok;
    }
    result_t get_current_position(uint32_t*, uint32_t*) override { return ds_error_invalid_call; }
    result_t set_current_position(uint32_t) override { return ds_error_invalid_call; }
    result_t set_volume(int32_t) override { return ds_error_invalid_call; }
    result_t get_volume(int32_t*) override { return ds_error_invalid_call; }
    result_t set_frequency(uint32_t) override { return ds_error_invalid_call; }
    result_t get_frequency(uint32_t*) override { return ds_error_invalid_call; }
    result_t set_format(const wave_format_t& format) override
    {
        std::lock_guard guard(output_lock());
        return sound_->set_mix_format(format);
    }
    result_t get_format(wave_format_t* out) override
    {
        if (!out)
            return ds_error_invalid_parameter;
        std::lock_guard guard(output_lock());
        *out = sound_->mix_format();
        return ds_ok;
    }
    result_t restore() override { return ds_ok; }
    result_t get_3d_buffer(buffer_3d_t**) override { return ds_error_invalid_call; }
    result_t get_listener(listener_3d_t** out) override;

private:
    al_sound_t* sound_;
    bool with_3d_;
};

class al_listener_t final : public counted_object_t<listener_3d_t> {
public:
    explicit al_listener_t(al_sound_t* sound) : sound_(sound) { sound_->add_ref(); }
    ~al_listener_t() override { sound_->release(); }

    result_t set_all_parameters(const listener_params_t& params, uint32_t apply) override
    {
        // The comparisons are written negated so that a NaN fails them too. The distance factor
        // must be above zero because apply_listener divides by it.
        if (!(params.distance_factor > 0.0f) || !(params.rolloff_factor >= 0.0f) || !(params.doppler_factor >= 0.0f))
            return ds_error_invalid_parameter;
        std::lock_guard guard(output_lock());
        sound_->set_listener(params, apply);
        return ds_ok;
    }
    result_t get_all_parameters(listener_params_t& out) override
    {
        std::lock_guard guard(output_lock());
        out = sound_->listener();
        return ds_ok;
    }
    result_t commit_deferred_settings() override
    {
        std::lock_guard guard(output_lock());
        sound_->commit_deferred();
        return ds_ok;
    }

private:
    al_sound_t* sound_;
};

result_t al_primary_t::get_listener(listener_3d_t** out)
{
    if (!out)
        return ds_error_invalid_parameter;
    *out = nullptr;
    // The listener is given out only if the primary buffer was created with buffer_control_3d. It
    // takes its own reference to the sound, so it may outlive this buffer.
    if (!with_3d_)
        return ds_error_invalid_call;
    *out = new al_listener_t(sound_);
    return ds_ok;
}

}  // namespace

// One lock for all sound objects, since OpenAL's current context is shared by the process. It is
// recursive because open can release a half-made sound while holding it, and the destructor locks
// again.
std::recursive_mutex& output_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

al_sound_t* al_sound_t::open(const void* device_id, result_t& result)
{
    std::lock_guard guard(output_lock());
    // A null id becomes the default set by platform_dsound_set_default_device. If that is null
    // too, alcOpenDevice gets null and picks OpenAL's own default.
    if (!device_id)
        device_id = default_device;
    const bool memory = device_id == &memory_device_tag;
    ALCdevice* device = nullptr;
    if (memory) {
        if (loopback_open_t open_loopback = loopback_open())
            device = open_loopback(nullptr);
    } else {
        device = alcOpenDevice(device_id ? static_cast<const std::string*>(device_id)->c_str() : nullptr);
    }
    if (!device) {
        result = ds_error_no_driver;
        return nullptr;
    }
    // From here the sound object owns the device, so the failure path below only releases the
    // object and its destructor closes the device.
    auto* sound = new al_sound_t(device, memory);
    // The starting format is 16-bit stereo at 44100 Hz: 4 bytes a frame, 176400 bytes a second.
    sound->mix_format_ = {wave_format_pcm, 2, 44100, 44100 * 4, 4, 16};
    if (!sound->make_context(sound->mix_format_)) {
        sound->release();
        result = ds_error_no_driver;
        return nullptr;
    }
    result = ds_ok;
    return sound;
}

al_sound_t::~al_sound_t()
{
    // The feeder is joined with the lock free, because feed must take it again to leave its wait;
    // joining under the lock would hang. The failed open, which does release under the lock, has
    // no feeder yet.
    if (feeder_.joinable()) {
        {
            std::lock_guard guard(output_lock());
            // Set under the lock, so the feeder cannot miss the change between testing the flag
            // and starting to wait.
            feeder_stopping_ = true;
        }
        feeder_wake_.notify_all();
        feeder_.join();
    }
    std::lock_guard guard(output_lock());
    // A context must not be current when it is destroyed, and it has to go before the device it
    // belongs to is closed.
    if (alcGetCurrentContext() == context_)
        alcMakeContextCurrent(nullptr);
    if (context_)
        alcDestroyContext(context_);
    alcCloseDevice(device_);
}

// The mix format is the context's: the memory output mixes floats of the
// format's channels and rate; a real output takes its rate.
bool al_sound_t::make_context(const wave_format_t& format)
{
    // The rate takes the first two places and a zero ends the list. For the memory output the five
    // values of more start at index 2, over that zero, and bring their own end at index 6.
    ALCint attributes[8] = {ALC_FREQUENCY, ALCint(format.samples_per_second), 0};
    if (memory_) {
        const ALCint channels = format.channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
        const ALCint more[] = {ALC_FORMAT_CHANNELS_SOFT, channels, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, 0};
        std::copy(std::begin(more), std::end(more), attributes + 2);
    }
    // The new context is made before the old one is touched, so a failure leaves the sound with
    // the context it had.
    ALCcontext* made = alcCreateContext(device_, attributes);
    if (!made)
        return false;
    if (context_) {
        if (alcGetCurrentContext() == context_)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    context_ = made;
    select();
    // The distance model and the listener are state of the context, so a new context needs both
    // set again.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    apply_listener();
    return true;
}

// Every path that makes AL calls for this sound must come through here first, under the output
// lock, as another sound object may have made its own context current.
void al_sound_t::select()
{
    if (alcGetCurrentContext() != context_)
        alcMakeContextCurrent(context_);
}

result_t al_sound_t::set_cooperative_level(void*, uint32_t level)
{
    return level == cooperative_normal || level == cooperative_priority ? ds_ok : ds_error_invalid_parameter;
}

result_t al_sound_t::create_sound_buffer(const buffer_description_t& description, buffer_t** out)
{
    if (!out)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    *out = nullptr;
    // A description of the primary buffer may carry neither a size nor a format; the format is set
    // afterwards through set_format.
    if (description.flags & buffer_primary) {
        if (description.bytes != 0 || description.format)
            return ds_error_invalid_parameter;
        *out = new al_primary_t(this, (description.flags & buffer_control_3d) != 0);
        return ds_ok;
    }
    result_t result = ds_ok;
    *out = al_buffer_t::create(this, description, result);
    return result;
}

result_t al_sound_t::duplicate_sound_buffer(buffer_t* original, buffer_t** out)
{
    if (!out)
        return ds_error_invalid_parameter;
    *out = nullptr;
    // The cast gives null for a null pointer, for the primary buffer and for a buffer of another
    // implementation, and all three are refused.
    auto* source = dynamic_cast<al_buffer_t*>(original);
    if (!source)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    result_t result = ds_ok;
    *out = al_buffer_t::duplicate(this, *source, result);
    return result;
}

// A new rate means a new context, which only a sound object without
// buffers can take; with buffers the format is kept as asked, and mixing
// stays as it was.
result_t al_sound_t::set_mix_format(const wave_format_t& format)
{
    // The derived fields must agree with the basic ones: 16-bit stereo at 22050 Hz needs a
    // block_align of 4 and 88200 bytes a second.
    if (!valid_mix_format(format) || format.block_align != format.channels * format.bits_per_sample / 8 ||
        format.bytes_per_second != format.samples_per_second * format.block_align)
        return ds_error_invalid_parameter;
    // A change of channels alone remakes the context only for the memory output; a real output is
    // opened by rate, so there the new format is just stored.
    const bool remix = buffers_.empty() && (format.samples_per_second != mix_format_.samples_per_second ||
                                            (memory_ && format.channels != mix_format_.channels));
    // The format is stored only after the context was made, so a refused format leaves the old one
    // in force.
    if (remix && !make_context(format))
        return ds_error_unsupported;
    mix_format_ = format;
    return ds_ok;
}

void al_sound_t::set_listener(const listener_params_t& params, uint32_t apply)
{
    // A deferred set replaces the whole pending record, so the last one before the commit wins. An
    // immediate set also clears the pending mark, and an earlier deferred one is then never
    // applied.
    pending_listener_ = params;
    listener_pending_ = true;
    if (apply == apply_immediate) {
        listener_ = pending_listener_;
        listener_pending_ = false;
        apply_listener();
    }
}

void al_sound_t::commit_deferred()
{
    if (listener_pending_) {
        listener_ = pending_listener_;
        listener_pending_ = false;
        apply_listener();
    }
    for (al_buffer_t* buffer : buffers_)
        buffer->commit_deferred();
}

// The layer's frame is left-handed, OpenAL's right-handed: z turns round.
void al_sound_t::apply_listener()
{
    select();
    const listener_params_t& l = listener_;
    // A listener at (1, 2, 3) is placed at (1, 2, -3). Velocity and both orientation vectors must
    // flip in the same way, or panning and Doppler would disagree with the position.
    alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
    alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, -l.velocity.z);
    const ALfloat orientation[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(l.doppler_factor);
    // The speed of sound is wanted in the caller's units a second: a distance factor of 1 gives
    // 343.3, and 0.5 gives 686.6.
    alSpeedOfSound(343.3f / l.distance_factor);
    // The rolloff factor is not set above because OpenAL keeps it for each source, not for the
    // listener; the buffers are therefore told to apply their 3D settings again.
    for (al_buffer_t* buffer : buffers_)
        buffer->apply_3d();
}

// On a real output the first buffer starts the feeder, which then runs until the sound is
// destroyed, even while the list is empty. The list is shared with that thread, so it may change
// only under the output lock.
void al_sound_t::attach(al_buffer_t* buffer)
{
    buffers_.push_back(buffer);
    // The memory output is mixed by render, which feeds every buffer first.
    if (!memory_ && !feeder_.joinable())
        feeder_ = std::thread([this] { feed(); });
}

void al_sound_t::feed()
{
    std::unique_lock guard(output_lock());
    while (!feeder_stopping_) {
        for (al_buffer_t* buffer : buffers_)
            buffer->pump();
        // The wait gives up the lock while it sleeps, which is when other threads' calls get in.
        // An early wake does no harm: the queues are pumped once more and the flag is tested
        // again.
        feeder_wake_.wait_for(guard, feed_period);
    }
}

void al_sound_t::detach(al_buffer_t* buffer) { std::erase(buffers_, buffer); }

// Only the memory output can be rendered. The caller's array must hold frames times the channels
// of the mix format, in floats.
bool al_sound_t::render(float* out, uint32_t frames)
{
    if (!memory_)
        return false;
    render_samples_t mix = render_samples(device_);
    if (!mix)
        return false;
    std::lock_guard guard(output_lock());
    select();
    const uint32_t channels = mix_format_.channels == 1 ? 1 : 2;
    for (uint32_t done = 0; done < frames;) {
        // Feeding before every step keeps the queues filled however many frames are asked for. A
        // request for 600 frames is mixed in steps of 256, 256 and 88, in stereo at offsets 0, 512
        // and 1024.
        for (al_buffer_t* buffer : buffers_)
            buffer->pump();
        const uint32_t step = std::min(render_step_frames, frames - done);
        mix(device_, out + size_t(done) * channels, ALCsizei(step));
        done += step;
    }
    // Feeds once more so that the queues take account of the last step before the caller looks at
    // them.
    for (al_buffer_t* buffer : buffers_)
        buffer->pump();
    return true;
}

result_t platform_dsound_create(const void* device_id, void** out, void* outer)
{
    // A non-null outer asks for COM aggregation, which is refused.
    if (!out || outer)
        return ds_error_invalid_parameter;
    *out = nullptr;
    result_t result = ds_ok;
    // The pointer is turned into sound_t* before it becomes void*, since the caller reads it back
    // as that type and a base may lie at another address than the object.
    if (al_sound_t* sound = al_sound_t::open(device_id, result))
        *out = static_cast<sound_t*>(sound);
    return result;
}

// The default output first, then every output OpenAL lists.
result_t platform_dsound_enumerate(void* callback, void* context)
{
    auto report = reinterpret_cast<enumerate_callback_t>(callback);
    if (!report)
        return ds_error_invalid_parameter;
    constexpr const char* module = "OpenAL Soft";
    // A callback that answers false ends the listing, which still counts as success. The null id
    // reported here leads open to the default output.
    if (!report(nullptr, "Default output", module, context))
        return ds_ok;
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The list is a run of NUL-terminated names closed by an empty one, so each step skips a name
    // and its NUL. A null list reports nothing further.
    for (const ALCchar* name = list; name && *name; name += std::strlen(name) + 1)
        if (!report(find_device_id(name), name, module, context))
            break;
    return ds_ok;
}

void register_platform_dsound_library()
{
    static const library_export_t exports[] = {
        {"DirectSoundCreate8", reinterpret_cast<void*>(&platform_dsound_create)},
        {"DirectSoundEnumerateA", reinterpret_cast<void*>(&platform_dsound_enumerate)},
    };
    register_builtin_library("dsound.dll", exports, std::size(exports));
}

// Read only when a sound object is opened with a null id; those already open keep their output.
void platform_dsound_set_default_device(const void* device_id) { default_device = device_id; }

const void* platform_dsound_memory_device() { return &memory_device_tag; }

bool platform_dsound_render(sound_t* sound, float* out, uint32_t frames)
{
    // A null sound or one of another implementation gives null here, and the answer is then false.
    auto* own = dynamic_cast<al_sound_t*>(sound);
    return own && out && own->render(out, frames);
}

}  // namespace zarel::dsound
