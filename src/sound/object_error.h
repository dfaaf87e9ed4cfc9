// Error lines that name the object they concern: "[name] message", the name
// being the object's path, or "NULL" without an object.
#pragma once

#include <cstdarg>
#include <string>

namespace zarel {

class file_t;

void format_object_message(const file_t* object, std::string& out, const char* format, va_list arguments);
// Logs the line as it is: a "%" in the name or the message is not read again.
void report_object_error(const file_t* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zarel
