// Hardware devices updated once a frame by the main loop (the input and sound
// devices append themselves when their modules initialise).
#pragma once

#include <cstdint>

namespace zarel {

enum hw_device_state_t : uint32_t {
    HW_DEVICE_RUNNING = 0,  // the only state the main loop updates
    HW_DEVICE_SUSPENDED = 1,
    HW_DEVICE_SHUT_DOWN = 2,
};

enum hw_device_kind_t : uint32_t {
    HW_DEVICE_OTHER = 0,
    HW_DEVICE_INPUT = 1,
    HW_DEVICE_SOUND = 2,
};

class hw_device_t {
public:
    static constexpr uint32_t name_size = 32;

    // The name is cut to 31 characters. A device is made shut down: its
    // init brings it to running.
    explicit hw_device_t(hw_device_kind_t kind = HW_DEVICE_OTHER, const char* name = "");
    virtual ~hw_device_t() = default;
    virtual bool detect() { return true; }
    virtual bool init() { return true; }
    virtual void shutdown() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void update() {}

    uint32_t state = HW_DEVICE_SHUT_DOWN;
    hw_device_kind_t kind = HW_DEVICE_OTHER;
    // What detect answered when the module made the device.
    bool detected = false;
    char name[name_size] = {};
};

constexpr uint32_t max_hw_devices = 32;

void register_hw_device(hw_device_t* device);
void unregister_hw_device(hw_device_t* device);
void update_hw_devices();
uint32_t hw_device_count();
hw_device_t* hw_device_at(uint32_t index);

}  // namespace zarel
