// An input device of the tests: it answers the manager's joystick questions
// from its own lists, records what it was asked to do, and hands the events
// it was given to the queue when polled.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "input/input_device.h"
#include "input/input_events.h"

namespace zarel::test {

// Answers the input manager from public fields that a test fills in, with no hardware behind them.
// Joysticks are known by their index in the joysticks list, events wait in pending until poll
// pushes them to the queue, and the effect and dead-zone calls are added to one list per kind of
// call. Those recorders check neither joystick nor slot and always report success, so a test
// judges the calls by reading the lists.
struct fake_joystick_t {
    std::string identity;
    std::string name;
    uint32_t force_feedback_caps = 0;
};

class fake_input_device_t : public input_device_t {
public:
    explicit fake_input_device_t(const char* device_name = "di8") : input_device_t(device_name) {}

    bool init() override
    {
        // Recorded before the outcome is decided, so failed attempts show in calls too; a failure
        // leaves state as it was.
        calls.push_back("init");
        if (!init_succeeds)
            return false;
        state = HW_DEVICE_RUNNING;
        return true;
    }
    void shutdown() override
    {
        calls.push_back("shutdown");
        state = HW_DEVICE_SHUT_DOWN;
    }
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    void set_active(bool active) override { calls.push_back(active ? "set_active 1" : "set_active 0"); }
    void poll() override
    {
        // Events go out in the order the test added them, and the list is then cleared so that
        // each is delivered once.
        for (const ievent_t& event : pending)
            input_push_event(event);
        pending.clear();
    }

    // The head tracker answers what the test gives it.
    bool head_tracker_present() override { return tracker_present; }
    bool head_tracker_live() override { return tracker_live; }
    // An index past the six axes reads as centred.
    float head_tracker_axis(uint32_t index) override { return index < 6 ? tracker_axes[index] : 0.0f; }

    uint32_t joystick_count() override { return uint32_t(joysticks.size()); }
    uint32_t joystick_generation() override { return generation; }
    // The first match wins when two joysticks share an identity. A null identity finds nothing; it
    // is tested first because comparing a std::string with a null pointer is undefined.
    int32_t find_joystick(const char* identity, bool) override
    {
        for (size_t i = 0; i < joysticks.size(); ++i)
            if (identity && joysticks[i].identity == identity)
                return int32_t(i);
        return -1;
    }
    bool joystick_identity(std::string& out, int32_t joystick) override
    {
        // Cleared before the range check, so a bad index leaves an empty string here, while
        // joystick_name leaves the caller's string untouched.
        out.clear();
        if (joystick < 0 || size_t(joystick) >= joysticks.size())
            return false;
        out = joysticks[size_t(joystick)].identity;
        return true;
    }
    bool joystick_name(std::string& out, int32_t joystick) override
    {
        if (joystick < 0 || size_t(joystick) >= joysticks.size())
            return false;
        out = joysticks[size_t(joystick)].name;
        return true;
    }
    uint32_t force_feedback_caps(int32_t joystick) override
    {
        // The sign is tested before the cast, as a negative index would turn into a huge size_t.
        return joystick >= 0 && size_t(joystick) < joysticks.size() ? joysticks[size_t(joystick)].force_feedback_caps
                                                                    : 0;
    }
    bool set_dead_zone(int32_t joystick, float value, int32_t axis, bool remember) override
    {
        // Only noted down: no axis value is changed by it.
        dead_zones.push_back({joystick, value, axis, remember});
        return true;
    }
    bool start_effect(int32_t joystick, int32_t slot, uint32_t iterations, bool solo) override
    {
        started_effects.push_back({joystick, slot, iterations, solo});
        return true;
    }
    // Effects get handles 0, 1, 2... in the order of their creation.
    int32_t create_effect(int32_t joystick, int32_t type) override
    {
        // All joysticks share this one count, so an effect on joystick 0 followed by one on
        // joystick 1 gets handles 0 and 1. Releasing an effect takes nothing out, so handles are
        // not given twice.
        created_effects.push_back({joystick, type});
        return int32_t(created_effects.size()) - 1;
    }
    bool set_effect_parameters(int32_t joystick, int32_t slot, const input_effect_params_t& params) override
    {
        effect_parameters.push_back({joystick, slot, params});
        return true;
    }
    bool stop_effect(int32_t joystick, int32_t slot) override
    {
        stopped_effects.push_back({joystick, slot});
        return true;
    }
    // Does not look for a matching creation; releasing the same slot twice leaves two entries.
    void release_effect(int32_t joystick, int32_t slot) override { released_effects.push_back({joystick, slot}); }

    struct dead_zone_call_t {
        int32_t joystick;
        float value;
        int32_t axis;
        bool remember;
    };
    struct effect_call_t {
        int32_t joystick;
        int32_t slot;
        uint32_t iterations;
        bool solo;
    };

    struct created_effect_t {
        int32_t joystick;
        int32_t type;
    };
    struct effect_parameters_t {
        int32_t joystick;
        int32_t slot;
        input_effect_params_t params;
    };
    struct effect_handle_t {
        int32_t joystick;
        int32_t slot;
    };

    // Set to false before init is called to play a device that cannot start.
    bool init_succeeds = true;
    std::vector<fake_joystick_t> joysticks;
    // Raised by a test that changes the joysticks, as a new set-up does.
    uint32_t generation = 0;
    std::vector<ievent_t> pending;
    bool tracker_present = false;
    bool tracker_live = false;
    float tracker_axes[6] = {};
    // Holds init, shutdown, suspend, resume and set_active in the order they came, the last with
    // its argument as 1 or 0. Polls are not recorded.
    std::vector<std::string> calls;
    std::vector<dead_zone_call_t> dead_zones;
    std::vector<effect_call_t> started_effects;
    std::vector<created_effect_t> created_effects;
    std::vector<effect_parameters_t> effect_parameters;
    std::vector<effect_handle_t> stopped_effects;
    std::vector<effect_handle_t> released_effects;
};

}  // namespace zarel::test
