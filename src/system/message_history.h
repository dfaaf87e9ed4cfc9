// The last 256 messages, for the UI console window.
#pragma once

#include <cstdint>
#include <string>

#include "system/message_handler.h"

namespace zarel {

struct message_t {
    std::string text;
    int32_t level = 0;
    uint32_t length = 0;
};

class message_history_t : public message_handler_t {
public:
    static constexpr uint32_t capacity = 256;

    void receive(const std::string& text, int level) override { add(text, level); }
    void add(const std::string& text, int level);
    uint32_t count() const;
    // The n-th most recent message, 0 being the newest; n must be below
    // count(). A copy, because the IO thread may add while the UI reads.
    message_t get_recent(uint32_t n) const;

private:
    message_t ring_[capacity];
    // Running counts: first <= end <= first + capacity; the newest message
    // sits at (end - 1) % capacity.
    uint32_t first_ = 0;
    uint32_t end_ = 0;
};

// The history made with the log file handler; null while there is none.
message_history_t* current_message_history();

}  // namespace zarel
