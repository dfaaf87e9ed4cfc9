// A console with the engine's commands, a recording command and the game's
// queue, taken down again with every variable the test left registered.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "system/console.h"
#include "system/cvar.h"

namespace zarel {

struct recorded_call_t {
    int32_t state;
    std::vector<std::string> arguments;
};

inline std::vector<recorded_call_t>& recorded_calls()
{
    static std::vector<recorded_call_t> calls;
    return calls;
}

// "rec": records its arguments and finishes.
inline int32_t record_command(command_context_t& context)
{
    recorded_calls().push_back({context.state, context.arguments});
    return command_done;
}

// "slow" (queued): records, then takes three frames: 0, 1, done.
inline int32_t slow_command(command_context_t& context)
{
    recorded_calls().push_back({context.state, context.arguments});
    return context.state == -1 ? 0 : context.state == 0 ? 1 : command_done;
}

class console_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        recorded_calls().clear();
        for (console_command_t& c : commands_)
            register_command(&c, command_queue_immediate);
        register_command(&slow_, command_queue_game);
    }

    void TearDown() override
    {
        for (console_command_t& c : commands_)
            unregister_command(&c);
        unregister_command(&slow_);
        unregister_command_queue(&queue_);
        while (cvar_t* head = cvar_list_head()) {
            bool shadow = head->shadow != 0;
            cvar_unregister(head);
            if (shadow)
                delete head;
        }
    }

    // Records live in the fixture so that the list can be emptied after the
    // test body's locals are gone.
    cvar_t& add_cvar(const char* name, const char* default_text, int32_t type, uint8_t archive, int32_t save_group,
                     cvar_callback_t callback = nullptr, uint8_t read_only = 0)
    {
        return records_.emplace_back(make_cvar(name, default_text, type, archive, save_group, callback, read_only));
    }

    // Names of the arguments of every recorded call, for short comparisons.
    static std::vector<std::string> recorded_lines()
    {
        std::vector<std::string> lines;
        for (const recorded_call_t& call : recorded_calls()) {
            std::string line;
            for (const std::string& a : call.arguments)
                line += (line.empty() ? "" : " ") + a;
            lines.push_back(line);
        }
        return lines;
    }

    console_command_t commands_[5] = {
        {"exec", exec_command}, {"echo", echo_command}, {"set", set_command},
        {"uset", uset_command}, {"rec", record_command},
    };
    console_command_t slow_ = {"slow", slow_command};
    command_queue_t queue_;
    std::deque<cvar_t> records_;
};

}  // namespace zarel
