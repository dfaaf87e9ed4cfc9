/*
 * Keeps a fixed table of device pointers, filled from the front without holes, and updates the
 * running ones in table order. The table does not own the devices, so one must be unregistered
 * before it is destroyed.
 */
#include "system/hw_device.h"

#include <cstdio>

#include "system/log.h"

namespace zarel {

hw_device_t::hw_device_t(hw_device_kind_t kind_, const char* name_) : kind(kind_)
{
    std::snprintf(name, sizeof name, "%s", name_ ? name_ : "");
}

namespace {
hw_device_t* devices[max_hw_devices];
uint32_t device_count = 0;
}  // namespace

void register_hw_device(hw_device_t* device)
{
    if (device_count >= max_hw_devices)
        ZL_FATAL("Hardware device table overflow.");
    devices[device_count++] = device;
}

void unregister_hw_device(hw_device_t* device)
{
    for (uint32_t i = 0; i < device_count; ++i) {
        if (devices[i] == device) {
            // The last entry fills the hole, so removal can change the update order; an unknown
            // device changes nothing.
            devices[i] = devices[--device_count];
            devices[device_count] = nullptr;
            return;
        }
    }
}

void update_hw_devices()
{
    for (uint32_t i = 0; i < device_count; ++i)
        if (devices[i]->state == HW_DEVICE_RUNNING)
            devices[i]->update();
}

uint32_t hw_device_count() { return device_count; }

hw_device_t* hw_device_at(uint32_t index) { return index < device_count ? devices[index] : nullptr; }

}  // namespace zarel
