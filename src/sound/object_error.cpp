/*
 * Builds a log line in two passes, measuring the formatted message first and writing it into a
 * buffer of that size, then puts the object's path in front.
 */
#include "sound/object_error.h"

#include <cstdio>
#include <vector>

#include "system/log.h"
#include "ufs/file.h"

namespace zarel {

void format_object_message(const file_t* object, std::string& out, const char* format, va_list arguments)
{
    va_list measure;
    // Measuring uses up an argument list, so it gets a copy and the original remains for the
    // second pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty message or a formatting error leaves just the terminator.
    std::vector<char> message(length > 0 ? size_t(length) + 1 : 1, '\0');
    if (length > 0)
        std::vsnprintf(message.data(), message.size(), format, arguments);
    out.clear();
    out += '[';
    out += object ? object->path() : std::string("NULL");
    out += "] ";
    out += message.data();
}

void report_object_error(const file_t* object, const char* format, ...)
{
    std::string line;
    va_list arguments;
    va_start(arguments, format);
    format_object_message(object, line, format, arguments);
    va_end(arguments);
    log_error("%s", line.c_str());
}

}  // namespace zarel
