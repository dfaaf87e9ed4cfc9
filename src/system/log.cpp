/*
 * Formats a message into a string of the exact length and hands it to the dispatcher with its
 * level. The named functions differ only in the level they pass. A fatal report takes the same
 * path at error level and then aborts, so its text reaches the handlers before the program ends.
 */
#include "system/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/console_log_handler.h"
#include "system/message_handler.h"

namespace zarel {

void log_message_v(int level, const char* format, va_list args)
{
    // An argument list can be walked only once, so the measuring pass uses a copy and the real
    // pass the original.
    va_list measure;
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0)
        needed = 0;
    std::string text(static_cast<size_t>(needed), '\0');
    // The extra 1 is for the terminator, which lands on the string's own closing zero. The length
    // has no fixed limit.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    dispatch_message(text, level);
}

void log_message(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_message_v(level, format, args);
    va_end(args);
}

#define ZL_LOG_AT(name, level)                      \
    void name(const char* format, ...)              \
    {                                               \
        va_list args;                               \
        va_start(args, format);                     \
        log_message_v(level, format, args);         \
        va_end(args);                               \
    }
ZL_LOG_AT(log_info, LOG_INFO)
ZL_LOG_AT(log_warning, LOG_WARNING)
ZL_LOG_AT(log_trace, LOG_TRACE)
ZL_LOG_AT(log_error, LOG_ERROR)
#undef ZL_LOG_AT

void fatal_report(const char* source, unsigned line, const char* function, const char* message)
{
    // Before the core services start (and in tests) no console handler
    // exists; the report must still be readable on standard error.
    if (!console_log_handler_exists()) {
        std::fprintf(stderr, "*** ERROR *** : %s(%u): %s: %s\r\n", source, line, function, message);
        std::fflush(stderr);
    }
    log_error("%s(%u): %s: %s", source, line, function, message);
    std::abort();
}

const char* source_name(const char* path)
{
    const char* found = nullptr;
    // The last "src/" wins: "/home/src/zarel/src/system/log.cpp" gives "system/log.cpp". A path
    // without one is returned whole.
    for (const char* p = std::strstr(path, "src/"); p; p = std::strstr(p + 1, "src/"))
        found = p;
    return found ? found + 4 : path;
}

}  // namespace zarel
