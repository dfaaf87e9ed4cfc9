/*
 * Holds two fixed arrays that fill from the front and do not wrap. Events are read by index, which
 * leaves them queued, while key codes are consumed through a read position that follows the count.
 * Room comes back when the counts are set to zero; the old records stay in memory until
 * overwritten.
 */
#include "input/input_events.h"

#include "system/log.h"

namespace zarel {

namespace {
constinit input_window_state_t window_state;
constinit ievent_t event_queue[input_event_queue_size];
uint32_t event_count = 0;
constinit input_key_queue_t key_queue;
}  // namespace

input_window_state_t& input_window_state() { return window_state; }

bool input_push_event(const ievent_t& event)
{
    if (event_count >= input_event_queue_size)
        return false;
    event_queue[event_count++] = event;
    return true;
}

uint32_t input_event_count() { return event_count; }

const ievent_t& input_event(uint32_t index)
{
    if (index >= event_count)
        ZL_FATAL("Index outside array boundaries.");
    return event_queue[index];
}

void input_clear_events() { event_count = 0; }

input_key_queue_t& input_key_queue() { return key_queue; }

void input_clear_key_queue()
{
    key_queue.count = 0;
    key_queue.read_position = 0;
}

void input_push_key(const keycode_t& record)
{
    // Unlike input_push_event, a full queue gives the caller no sign that the record was lost.
    if (key_queue.count < input_key_queue_size)
        key_queue.records[key_queue.count++] = record;
}

bool input_read_key(keycode_t& out)
{
    if (key_queue.read_position >= key_queue.count)
        return false;
    out = key_queue.records[key_queue.read_position++];
    return true;
}

}  // namespace zarel
