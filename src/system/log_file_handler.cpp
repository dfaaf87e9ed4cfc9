/*
 * Writes messages to a file, each with a time stamp, and counts what it writes against a limit.
 * The handler and the message history are a pair held in two shared pointers: creating makes both,
 * after destroying the earlier pair, and destroying clears both.
 */
#include "system/log_file_handler.h"

#include <cstring>
#include <ctime>

#include "system/log.h"
#include "system/message_history.h"

namespace zarel {

namespace {

log_file_handler_t* file_handler = nullptr;
message_history_t* history = nullptr;

void format_local_time(char* buffer, size_t size, const char* format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // When the result does not fit, strftime answers 0 and leaves the buffer undefined, so it is
    // made an empty string.
    if (std::strftime(buffer, size, format, &local) == 0)
        buffer[0] = '\0';
}

}  // namespace

FILE* create_native_file(const char* path)
{
    // Opening this way empties a file that already exists.
    FILE* file = std::fopen(path, "wb");
    if (!file)
        log_error("[fs] Unable to create file. (%s)", path);
    return file;
}

log_file_handler_t::log_file_handler_t(const char* path)
{
    if (!path || !*path)
        return;
    file_ = create_native_file(path);
    if (!file_)
        return;
    char date[256];
    format_local_time(date, sizeof date, "%A %B %d %Y @ %H:%M:%S");
    std::fprintf(file_, "******** : log created on : %s\r\n", date);
    std::fflush(file_);
    written_ += header_charge;
}

log_file_handler_t::~log_file_handler_t()
{
    if (file_)
        std::fclose(file_);
}

void log_file_handler_t::receive(const std::string& text, int level)
{
    if (!file_ || level == LOG_TRACE || (limit_ != 0 && written_ > limit_))
        return;
    char line[line_size];
    format_local_time(line, sizeof line, "%X : ");
    written_ += time_charge;
    size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "%s\r\n", text.c_str());
    std::fputs(line, file_);
    written_ += uint32_t(text.size());
    // The message that crosses the limit is still written whole, then this notice. With 299995
    // counted, a text of 20 gives 299995 + 10 + 20 = 300025, and the test at the top turns away
    // later messages, so the notice appears once.
    if (limit_ != 0 && written_ > limit_)
        std::fputs("****** The log file exceeded its limit size, truncated.", file_);
    // Flushed at once: after a crash the log is the first thing read.
    std::fflush(file_);
}

log_file_handler_t* current_log_file_handler() { return file_handler; }
message_history_t* current_message_history() { return history; }

// The handlers change under the dispatch lock: a message from another thread
// must never meet a handler half made or half destroyed.
void create_log_file_handler(const char* path)
{
    // The destroy call below takes the same lock again, so this relies on a lock that its holder
    // can take twice.
    message_dispatch_lock_t guard;
    // The old file is closed before the new one is opened, so both may have the same path.
    destroy_log_file_handler();
    file_handler = new log_file_handler_t(path);
    history = new message_history_t;
}

void destroy_log_file_handler()
{
    message_dispatch_lock_t guard;
    delete file_handler;
    delete history;
    file_handler = nullptr;
    history = nullptr;
}

}  // namespace zarel
