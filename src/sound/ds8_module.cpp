/*
 * Builds the sound device and ties its life to a guard process. The module's start spawns the
 * guard, which creates the device in its constructor, then records the detection result and
 * registers the device even when detection fails. Module shutdown only removes the console
 * variables; the device goes when the guard drops it.
 */
#include "sound/ds8_module.h"

#include "sound/ds8_device.h"
#include "sound/sound_system.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel::sound {

namespace {

// Owns the device: it goes once the guard is stopping and the device, shut
// down, no longer holds it.
class ds8_guard_t : public dl_guard_t {
public:
    ds8_guard_t();
    ~ds8_guard_t() override;
    void system() override;

    ds8_device_t* device() const { return device_; }

private:
    void drop_device();

    ds8_device_t* device_;
};

ds8_guard_t* running_guard = nullptr;

ds8_guard_t::ds8_guard_t() : device_(new ds8_device_t)
{
    device_->set_guard(this);
    running_guard = this;
}

ds8_guard_t::~ds8_guard_t()
{
    drop_device();
    // A later guard may have taken over the pointer, so only the guard it still names clears it.
    if (running_guard == this)
        running_guard = nullptr;
}

void ds8_guard_t::system()
{
    if ((state == PROCESS_STOPPING && dependants == 0) || state == PROCESS_DEAD)
        drop_device();
}

void ds8_guard_t::drop_device()
{
    // Both system() and the destructor come here, so the null left by the first call makes the
    // second do nothing.
    if (!device_)
        return;
    // The sound system and the device registry are told while the pointer is still valid.
    sound_device_gone(device_);
    unregister_hw_device(device_);
    delete device_;
    device_ = nullptr;
}

class ds8_module_t : public library_module_t {
public:
    bool init() override
    {
        auto* guard = new ds8_guard_t;
        spawn_process(guard);
        ds8_device_t* device = guard->device();
        device->detected = device->detect();
        if (!device->detected)
            log_warning("[hw] device %s not detected...", device->name);
        register_hw_device(device);
        ds8_register_cvars(1);
        return true;
    }
    bool shutdown() override
    {
        ds8_register_cvars(2);
        return true;
    }
};

}  // namespace

library_module_t& get_ds8_module()
{
    static ds8_module_t module;
    return module;
}

ds8_device_t* ds8_device() { return running_guard ? running_guard->device() : nullptr; }

}  // namespace zarel::sound
