// The input library: its create spawns the library's guard and makes the
// "di8" device, which the hardware device table lists until the guard goes.
#include "input/di8_module.h"

#include "input/di8_device.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel::input {

namespace {

class di8_library_guard_t;
di8_library_guard_t* running_guard = nullptr;

// A running device is one of the guard's dependants, so the guard outlives
// it; the guard's end takes the device out of the table and deletes it.
class di8_library_guard_t : public dl_guard_t {
public:
    di8_library_guard_t() { running_guard = this; }
    ~di8_library_guard_t() override
    {
        if (device_) {
            unregister_hw_device(device_);
            delete device_;
        }
        if (running_guard == this)
            running_guard = nullptr;
    }

    void adopt(di8_device_t* device) { device_ = device; }
    di8_device_t* device() const { return device_; }

private:
    di8_device_t* device_ = nullptr;
};

class di8_module_t : public library_module_t {
public:
    bool init() override
    {
        auto* guard = new di8_library_guard_t;
        spawn_process(guard);
        auto* device = new di8_device_t(guard);
        device->detected = device->detect();
        if (!device->detected)
            log_warning("[hw] device %s not detected...", device->name);
        register_hw_device(device);
        guard->adopt(device);
        return true;
    }
    bool shutdown() override { return true; }
};

}  // namespace

library_module_t& get_di8_module()
{
    static di8_module_t module;
    return module;
}

di8_device_t* di8_device() { return running_guard ? running_guard->device() : nullptr; }

}  // namespace zarel::input
