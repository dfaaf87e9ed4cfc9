/*
 * Stores messages in a ring that overwrites the oldest once full, holding the dispatch lock around
 * each access.
 */
#include "system/message_history.h"

#include "system/log.h"

namespace zarel {

void message_history_t::add(const std::string& text, int level)
{
    message_dispatch_lock_t guard;
    message_t& slot = ring_[end_ % capacity];
    slot.text = text;
    slot.level = level;
    slot.length = uint32_t(text.size());
    if (end_ - first_ == capacity)
        ++first_;
    ++end_;
    // Taking the capacity off both counts leaves every slot index unchanged and keeps them from
    // overflowing: 256 and 512 become 0 and 256.
    if (first_ >= capacity) {
        first_ -= capacity;
        end_ -= capacity;
    }
}

uint32_t message_history_t::count() const
{
    message_dispatch_lock_t guard;
    return end_ - first_;
}

message_t message_history_t::get_recent(uint32_t n) const
{
    message_dispatch_lock_t guard;
    if (n >= end_ - first_)
        ZL_FATAL("Iterator outside array boundaries.");
    return ring_[(end_ - n - 1) % capacity];
}

}  // namespace zarel
