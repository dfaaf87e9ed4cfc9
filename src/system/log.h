// Logging: one call with a level; every registered message handler receives the
// finished text. Broken contracts end the program through fatal_report.
#pragma once

#include <cstdarg>

namespace zarel {

enum log_level_t : int {
    LOG_INFO = 0,
    LOG_WARNING = 1,
    LOG_TRACE = 2,
    LOG_ERROR = 3,
};

void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_message_v(int level, const char* format, va_list args);
void log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs "%s(%u): %s: %s" (source, line, function, message) at error level and
// ends the program. Never returns.
[[noreturn]] void fatal_report(const char* source, unsigned line, const char* function, const char* message);

// Trims a compiler path down to the part below "src/" so reports read the same
// wherever the tree was built.
const char* source_name(const char* path);

}  // namespace zarel

#define ZL_FATAL(message) ::zarel::fatal_report(::zarel::source_name(__FILE__), __LINE__, __PRETTY_FUNCTION__, (message))
#define ZL_FATAL_AT(source, message) ::zarel::fatal_report((source), __LINE__, __PRETTY_FUNCTION__, (message))

namespace zarel {

// The log file handler and the message history come and go together.
void create_log_file_handler(const char* path);
void destroy_log_file_handler();

}  // namespace zarel
