// Hardware devices updated once a frame by the main loop (the input and sound
// devices append themselves when their modules initialise).
#pragma once

#include <cstdint>

namespace zarel {

class hw_device_t {
public:
    virtual ~hw_device_t() = default;
    virtual bool detect() { return true; }
    virtual bool open() { return true; }
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void update() {}

    // 0 active; any other value keeps the main loop from updating the device.
    uint32_t state = 0;
};

constexpr uint32_t max_hw_devices = 32;

void register_hw_device(hw_device_t* device);
void unregister_hw_device(hw_device_t* device);
void update_hw_devices();
uint32_t hw_device_count();
hw_device_t* hw_device_at(uint32_t index);

}  // namespace zarel
