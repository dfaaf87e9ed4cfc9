#include "system/message_handler.h"

#include <mutex>
#include <type_traits>

namespace zarel {

namespace {

struct handler_list_t {
    std::recursive_mutex lock;
    message_handler_t* handlers[message_handler_t::max_handlers] = {};
    unsigned count = 0;
};

// Stands complete before the entry point and has nothing to undo at exit, so
// handlers living in other globals may still unregister (and messages still
// pass) while the exit routines run, whatever their order.
constinit handler_list_t the_handler_list;
static_assert(std::is_trivially_destructible_v<handler_list_t>);

handler_list_t& handler_list() { return the_handler_list; }

}  // namespace

message_handler_t::message_handler_t()
{
    handler_list_t& list = handler_list();
    std::lock_guard guard(list.lock);
    if (list.count < max_handlers)
        list.handlers[list.count++] = this;
}

// A handler that never made it into the full list has nothing to remove.
message_handler_t::~message_handler_t()
{
    handler_list_t& list = handler_list();
    std::lock_guard guard(list.lock);
    for (unsigned i = 0; i < list.count; ++i) {
        if (list.handlers[i] != this)
            continue;
        for (unsigned j = i + 1; j < list.count; ++j)
            list.handlers[j - 1] = list.handlers[j];
        list.handlers[--list.count] = nullptr;
        return;
    }
}

bool message_handler_t::registered() const
{
    handler_list_t& list = handler_list();
    std::lock_guard guard(list.lock);
    for (unsigned i = 0; i < list.count; ++i)
        if (list.handlers[i] == this)
            return true;
    return false;
}

void dispatch_message(const std::string& text, int level)
{
    handler_list_t& list = handler_list();
    std::lock_guard guard(list.lock);
    // A handler may log, and so reach this loop again on the same thread;
    // the index re-reads the count so the list stays valid throughout.
    for (unsigned i = 0; i < list.count; ++i)
        list.handlers[i]->receive(text, level);
}

unsigned message_handler_count()
{
    handler_list_t& list = handler_list();
    std::lock_guard guard(list.lock);
    return list.count;
}

message_dispatch_lock_t::message_dispatch_lock_t() { handler_list().lock.lock(); }
message_dispatch_lock_t::~message_dispatch_lock_t() { handler_list().lock.unlock(); }

}  // namespace zarel
