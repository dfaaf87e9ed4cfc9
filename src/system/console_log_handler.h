// The console handler: warnings and errors to standard error with their
// prefix, info and trace to standard output. It lives from the start of the
// core services to their stop.
#pragma once

#include "system/message_handler.h"

namespace zarel {

class console_log_handler : public message_handler_t {
public:
    void receive(const std::string& text, int level) override;
};

// Replaces (and destroys) any previous console handler.
void create_console_log_handler();
void destroy_console_log_handler();
bool console_log_handler_exists();

}  // namespace zarel
