// The head tracker the DirectInput 8 device hosts: a tracking client of ours,
// named by a setting, started once with the program's developer id, read at
// every poll for the six pose values the cabin camera follows.
#pragma once

#include <cstdint>
#include <memory>

namespace zarel {

class head_tracker_client_t;

// Ours, unless the settings file gives another (see head_tracker_developer_id).
constexpr uint32_t head_tracker_default_developer_id = 20731;
// The developer id from the settings file, or the default.
uint32_t head_tracker_developer_id();

class head_tracker_t {
public:
    static constexpr uint32_t axis_count = 6;
    static constexpr int32_t live_limit = 300;
    static constexpr uint16_t axis_mask = 119;

    // Runs the start sequence; null, with the reason logged, on any failure.
    // No message when the setting that names the client is missing.
    static std::unique_ptr<head_tracker_t> start(uint32_t developer_id);
    // Stops the cursor and the transmission and lets the window go.
    ~head_tracker_t();

    // One poll's data: a new frame updates the axes and resets the count.
    void read();
    bool live() const { return frames_without_data_ < live_limit; }
    // 0 yaw, 1 pitch, 2 roll, 3 x, 4 y, 5 z, each within -1..1; 0 beyond.
    float axis(uint32_t index) const { return index < axis_count ? axes_[index] : 0.0f; }
    // Switch the transmission; failures are logged.
    void resume();
    void pause();

private:
    explicit head_tracker_t(std::unique_ptr<head_tracker_client_t> client);

    std::unique_ptr<head_tracker_client_t> client_;
    float axes_[axis_count] = {};
    int32_t frames_without_data_ = 0;
    uint16_t last_frame_signature_ = 0;
    bool window_registered_ = false;
};

}  // namespace zarel
