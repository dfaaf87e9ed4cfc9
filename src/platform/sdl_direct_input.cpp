// The DirectInput stand-in's root object and the frame every device shares:
// the entry point of "dinput8.dll", SDL's input subsystems, the list of open
// devices the pump feeds, and acquisition by cooperative level.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/native_window.h"
#include "platform/sdl_input_devices.h"
#include "platform/sdl_input_feed.h"
#include "platform/sdl_window_internal.h"
#include "platform/shared_library.h"

namespace zarel {

namespace dinput {
// Sixteen bytes that create_direct_input compares with the caller's interface identifier; a
// difference in any of them refuses the request.
const guid_t interface_id = {0x7A0D1C08, 0x5E11, 0x4B0C, {0x9D, 0x3A, 0x21, 0x64, 0xC8, 0x0E, 0x57, 0x1F}};
}  // namespace dinput

namespace {

using namespace dinput;

// Not owned: a device's constructor adds its pointer and its destructor takes it out, so an entry
// is valid for as long as it is listed.
constinit std::vector<sdl_input_device_t*> open_devices;
// Holds outstanding. The step from 0 to 1 starts SDL's subsystems and the step from 1 to 0 shuts
// them down.
int subsystem_users = 0;
bool haptic_up = false;
// Controllers plugged in or pulled out, as the pump reported them.
uint32_t controller_changes_seen = 0;

// Asks the open devices themselves, through is_joystick, so no second table of instance numbers
// has to be kept in step.
bool is_open_joystick(SDL_JoystickID id)
{
    for (sdl_input_device_t* device : open_devices)
        if (device->is_joystick(id))
            return true;
    return false;
}

// SDL reports every controller attached when its subsystem starts as
// arriving; those the devices opened meanwhile are no change.
void count_controller_change(const SDL_Event& event)
{
    // SDL fills "which" differently for the two events: a device index on arrival, an instance
    // number on removal. The index is turned into an instance number before it is compared with
    // the open devices.
    if (event.type == SDL_JOYDEVICEADDED) {
        if (!is_open_joystick(SDL_JoystickGetDeviceInstanceID(event.jdevice.which)))
            ++controller_changes_seen;
    } else if (event.type == SDL_JOYDEVICEREMOVED) {
        ++controller_changes_seen;
    }
}

class sdl_direct_input_t : public direct_input_t {
public:
    sdl_direct_input_t() { sdl_input_subsystems_hold(); }
    ~sdl_direct_input_t() override { sdl_input_subsystems_release(); }

    // The output is emptied first, so a refused class leaves it null and a device it held before
    // is destroyed before the new one is made.
    result_t create_system_device(device_class_t which, std::unique_ptr<device_t>& out) override
    {
        out.reset();
        if (which == CLASS_KEYBOARD)
            out = make_sdl_keyboard();
        else if (which == CLASS_MOUSE)
            out = make_sdl_mouse();
        else
            return error_invalid_parameter;
        return result_ok;
    }

    // A visitor that returns false ends the walk early, and that still counts as success, as does
    // finding no controllers.
    result_t enumerate_devices(device_class_t which, const std::function<bool(const device_instance_t&)>& visit) override
    {
        if (which != CLASS_GAME_CONTROLLER)
            return error_invalid_parameter;
        int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i)
            if (!visit(sdl_joystick_instance(i)))
                break;
        return result_ok;
    }

    // Instances are found again by identity: SDL's device indices move when
    // controllers come and go.
    result_t create_device(const guid_t& instance, std::unique_ptr<device_t>& out) override
    {
        // Destroys whatever device the caller passed in before another is opened, and leaves null
        // behind on both failure paths.
        out.reset();
        int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            if (!(sdl_joystick_instance(i).instance == instance))
                continue;
            // Once the identity matches, a controller SDL cannot open is an error of its own; the
            // search does not go on to later indices.
            std::unique_ptr<sdl_input_device_t> made = make_sdl_joystick(i);
            if (!made)
                return error_failed;
            out = std::move(made);
            return result_ok;
        }
        return error_not_found;
    }

    // A running total that is not reset by reading it, so a caller detects a change by comparing
    // it with the value it saw last.
    uint32_t controller_changes() override { return controller_changes_seen; }
};

// The cooperative level's window: foreground devices follow its focus.
bool is_window_of(native_window_t* window, uint32_t window_id)
{
    return window && window->sdl && SDL_GetWindowID(window->sdl) == window_id;
}

}  // namespace

namespace dinput {

// The output is nulled before the other checks, so a refusal never leaves a stale pointer. On
// success the new object passes to the caller. It is converted to direct_input_t* before it
// becomes void*, so that is the type to cast it back to.
result_t create_direct_input(void*, uint32_t version, const void* wanted_interface, void** out, void* outer)
{
    if (!out)
        return error_invalid_parameter;
    *out = nullptr;
    if (outer)
        return error_no_interface;
    if (version != interface_version)
        return error_bad_version;
    if (!wanted_interface || std::memcmp(wanted_interface, &interface_id, sizeof interface_id) != 0)
        return error_no_interface;
    *out = static_cast<direct_input_t*>(new sdl_direct_input_t);
    return result_ok;
}

bool register_direct_input_library()
{
    // The cast to void* drops the signature, so whoever looks the entry up has to call it with
    // exactly the parameters of create_direct_input. The count passed below must match the entries
    // here.
    static const library_export_t exports[] = {
        {"DirectInput8Create", reinterpret_cast<void*>(&create_direct_input)},
    };
    return register_builtin_library("dinput8.dll", exports, 1);
}

}  // namespace dinput

void sdl_input_subsystems_hold()
{
    // Only the hold that finds the count at zero goes on to start SDL; later ones just add to the
    // count.
    if (subsystem_users++ > 0)
        return;
    // Interrupts keep their usual meaning, as with video.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without controllers SDL still comes up; a machine without the
    // subsystem simply shows none.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    haptic_up = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
}

void sdl_input_subsystems_release()
{
    if (subsystem_users <= 0 || --subsystem_users > 0)
        return;
    // Haptics are shut down only if they came up, so that SDL's own count of subsystem users is
    // not lowered for a start that failed.
    if (haptic_up)
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    haptic_up = false;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Meaningful only during a hold: the flag is false before the first one and again after the last
// release.
bool sdl_haptic_available() { return haptic_up; }

bool sdl_input_listening() { return subsystem_users > 0; }

void sdl_input_feed(const SDL_Event& event)
{
    count_controller_change(event);
    // Window events go to window_event alone and everything else to feed. Neither handler may open
    // or destroy a device, since that would change the list being walked.
    for (sdl_input_device_t* device : open_devices) {
        if (event.type == SDL_WINDOWEVENT)
            device->window_event(event.window);
        else
            device->feed(event);
    }
}

void sdl_input_forget_window(native_window_t* window)
{
    for (sdl_input_device_t* device : open_devices)
        device->forget_window(window);
}

// Runs before the derived constructor's body. A joystick is already open by then, so somebody
// else, such as the root object, must have held the subsystems when it was opened.
sdl_input_device_t::sdl_input_device_t(data_format_t format) : accepted_format_(format)
{
    sdl_input_subsystems_hold();
    open_devices.push_back(this);
}

// A base destructor runs after the derived one, so a controller has closed its SDL handle before
// this release can shut the subsystem down.
sdl_input_device_t::~sdl_input_device_t()
{
    open_devices.erase(std::remove(open_devices.begin(), open_devices.end(), this), open_devices.end());
    sdl_input_subsystems_release();
}

result_t sdl_input_device_t::set_data_format(data_format_t format)
{
    if (acquired_)
        return error_failed;
    if (format != accepted_format_)
        return error_invalid_parameter;
    format_set_ = true;
    return result_ok;
}

result_t sdl_input_device_t::set_cooperative_level(native_window_t* window, uint32_t flags)
{
    const bool exclusive = flags & cooperate_exclusive;
    const bool non_exclusive = flags & cooperate_non_exclusive;
    const bool foreground = flags & cooperate_foreground;
    const bool background = flags & cooperate_background;
    // Exactly one flag of each pair is required: naming both makes the two values equal, and so
    // does naming neither.
    if (exclusive == non_exclusive || foreground == background)
        return error_invalid_parameter;
    // Foreground needs a window whose focus can be followed, and exclusive use needs one too; only
    // background with non-exclusive may go without.
    if ((foreground || exclusive) && !window)
        return error_invalid_parameter;
    if (acquired_)
        return error_failed;
    window_ = window;
    cooperation_ = flags;
    return result_ok;
}

result_t sdl_input_device_t::set_buffer_size(uint32_t items)
{
    if (acquired_)
        return error_failed;
    buffer_size_ = items;
    while (items_.size() > buffer_size_)
        items_.pop_back();
    return result_ok;
}

result_t sdl_input_device_t::acquire()
{
    if (detached_)
        return error_not_attached;
    if (!format_set_)
        return error_invalid_parameter;
    // Checked before the test for being acquired, so a foreground device that asks again without
    // the focus gets an error and not a quiet success.
    if (cooperation_ & cooperate_foreground) {
        if (!window_ || !platform_window_has_focus(window_))
            return error_not_foreground;
    }
    if (acquired_)
        return result_ok;
    // The flags and the buffer are settled before the hook runs, so a derived class already sees
    // the device as acquired and starts from an empty buffer.
    acquired_ = true;
    lost_ = false;
    overflowed_ = false;
    items_.clear();
    acquisition_changed(true);
    return result_ok;
}

result_t sdl_input_device_t::unacquire()
{
    if (!acquired_)
        return result_ok;
    acquired_ = false;
    items_.clear();
    acquisition_changed(false);
    return result_ok;
}

// There is nothing to fetch, because the pump pushes the input. The lost state is tested first: a
// lost device is also not acquired, and the caller should learn the more exact reason.
result_t sdl_input_device_t::poll()
{
    if (lost_)
        return error_input_lost;
    return acquired_ ? result_ok : error_not_acquired;
}

result_t sdl_input_device_t::read_buffered(buffered_item_t* items, uint32_t& count)
{
    if (lost_) {
        count = 0;
        return error_input_lost;
    }
    if (!acquired_) {
        count = 0;
        return error_not_acquired;
    }
    if (!items) {
        count = 0;
        return error_invalid_parameter;
    }
    // The count goes in as room and comes out as items delivered. With room for 4 and 6 waiting,
    // the oldest 4 are handed over and 2 stay for the next call.
    uint32_t taken = 0;
    while (taken < count && !items_.empty()) {
        items[taken++] = items_.front();
        items_.pop_front();
    }
    count = taken;
    // An overflow is reported by one read and then cleared; the items that read delivered are
    // still valid.
    const bool overflowed = overflowed_;
    overflowed_ = false;
    return overflowed ? result_buffer_overflow : result_ok;
}

// The axis and effect calls belong to game controllers.
result_t sdl_input_device_t::enumerate_axes(const std::function<bool(const device_object_t&)>&)
{
    return error_unsupported;
}
result_t sdl_input_device_t::set_range(uint32_t, int32_t, int32_t) { return error_unsupported; }
result_t sdl_input_device_t::set_dead_zone(uint32_t, uint32_t) { return error_unsupported; }
result_t sdl_input_device_t::get_dead_zone(uint32_t, uint32_t&) { return error_unsupported; }
result_t sdl_input_device_t::set_auto_centre(bool) { return error_unsupported; }
result_t sdl_input_device_t::set_absolute_axes() { return error_unsupported; }
result_t sdl_input_device_t::enumerate_effects(const std::function<bool(effect_kind_t)>&) { return error_unsupported; }
result_t sdl_input_device_t::create_effect(effect_kind_t, std::unique_ptr<effect_t>& out)
{
    out.reset();
    return error_unsupported;
}

void sdl_input_device_t::push_item(uint32_t offset, uint32_t data, uint32_t time)
{
    if (!acquired_)
        return;
    // When the buffer is full the new item is dropped and the older ones are kept. A dropped item
    // takes no sequence number.
    if (items_.size() >= buffer_size_) {
        overflowed_ = true;
        return;
    }
    items_.push_back({offset, data, time, ++sequence_});
}

// Like unacquire, but it leaves lost_ set, so reads answer with error_input_lost until an acquire
// succeeds.
void sdl_input_device_t::lose()
{
    if (!acquired_)
        return;
    acquired_ = false;
    lost_ = true;
    items_.clear();
    acquisition_changed(false);
}

// lose does nothing for a device that is not acquired, so lost_ is set again here. It then stays
// set, because acquire refuses a detached device before it reaches the line that clears it.
void sdl_input_device_t::detach()
{
    detached_ = true;
    lose();
    lost_ = true;
}

// A foreground device is taken away when its window loses the focus; the
// next read says so, and acquiring it again works once the focus is back.
void sdl_input_device_t::window_event(const SDL_WindowEvent& event)
{
    if (!(cooperation_ & cooperate_foreground) || !is_window_of(window_, event.windowID))
        return;
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST || event.event == SDL_WINDOWEVENT_HIDDEN ||
        event.event == SDL_WINDOWEVENT_MINIMIZED)
        lose();
}

void sdl_input_device_t::forget_window(native_window_t* window)
{
    if (window_ != window)
        return;
    // Applies to background devices as well. A foreground device cannot be acquired again until
    // set_cooperative_level names another window.
    lose();
    window_ = nullptr;
}

}  // namespace zarel
