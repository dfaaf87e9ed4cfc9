#include "system/console_log_handler.h"

#include <cstdio>

#include "system/log.h"

namespace zarel {

namespace {
console_log_handler* console_handler = nullptr;
}  // namespace

void console_log_handler::receive(const std::string& text, int level)
{
    const bool alarm = level == LOG_WARNING || level == LOG_ERROR;
    const char* prefix = level == LOG_WARNING ? "*** WARNING *** : " : level == LOG_ERROR ? "*** ERROR *** : " : "";
    FILE* stream = alarm ? stderr : stdout;
    std::fprintf(stream, "%s%s\r\n", prefix, text.c_str());
    // Standard output is buffered when it is not a terminal; a crash right
    // after a message must not lose it.
    std::fflush(stream);
}

void create_console_log_handler()
{
    message_dispatch_lock_t guard;
    destroy_console_log_handler();
    console_handler = new console_log_handler;
}

void destroy_console_log_handler()
{
    message_dispatch_lock_t guard;
    delete console_handler;
    console_handler = nullptr;
}

bool console_log_handler_exists() { return console_handler != nullptr; }

}  // namespace zarel
