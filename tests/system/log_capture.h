// Runs some code and returns everything it logged, laid out as the console
// handler lays it out (prefixes and line ends), whichever handlers exist.
#pragma once

#include <string>

#include "system/message_handler.h"

namespace zarel {

struct console_layout_recorder_t : message_handler_t {
    std::string text;
    void receive(const std::string& message, int level) override
    {
        text += level == 1 ? "*** WARNING *** : " : level == 3 ? "*** ERROR *** : " : "";
        text += message + "\r\n";
    }
};

template <typename F>
std::string captured_log(F&& f)
{
    console_layout_recorder_t recorder;
    f();
    return recorder.text;
}

}  // namespace zarel
