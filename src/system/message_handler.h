// Base of every receiver of log messages. A handler registers itself on
// construction and leaves the list on destruction; log_message hands each
// finished text to the registered handlers in registration order.
#pragma once

#include <string>

namespace zarel {

class message_handler_t {
public:
    static constexpr unsigned max_handlers = 8;

    message_handler_t();
    virtual ~message_handler_t();

    message_handler_t(const message_handler_t&) = delete;
    message_handler_t& operator=(const message_handler_t&) = delete;

    // The finished message, without a line end.
    virtual void receive(const std::string& text, int level) = 0;

    // False for a handler that found the list full: it receives nothing.
    bool registered() const;
};

// Hands a message to every registered handler.
void dispatch_message(const std::string& text, int level);
unsigned message_handler_count();

// Held while a message is delivered and while the list changes. The IO thread
// logs too, so whoever reads a handler's state from outside a delivery takes
// it as well. It is recursive: a handler may log while it receives. No other
// lock may be held by a thread that waits for this one while a handler could
// need that other lock.
class message_dispatch_lock_t {
public:
    message_dispatch_lock_t();
    ~message_dispatch_lock_t();
    message_dispatch_lock_t(const message_dispatch_lock_t&) = delete;
    message_dispatch_lock_t& operator=(const message_dispatch_lock_t&) = delete;
};

}  // namespace zarel
