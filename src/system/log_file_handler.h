// The log file handler: every info, warning and error message, stamped with
// the local time, into "game.log" of the home folder, up to a size limit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "system/message_handler.h"

namespace zarel {

class log_file_handler_t : public message_handler_t {
public:
    static constexpr uint32_t default_limit = 300000;
    // Charged whatever the real lengths, so the limit counts messages alike
    // on every system.
    static constexpr uint32_t header_charge = 70;
    static constexpr uint32_t time_charge = 10;
    static constexpr unsigned line_size = 10240;

    // An empty path makes a handler that writes nothing.
    explicit log_file_handler_t(const char* path);
    ~log_file_handler_t() override;

    void receive(const std::string& text, int level) override;

    bool has_file() const { return file_ != nullptr; }
    uint32_t written() const { return written_; }
    uint32_t limit() const { return limit_; }

private:
    FILE* file_ = nullptr;
    uint32_t written_ = 0;
    uint32_t limit_ = default_limit;
};

// Creates or replaces an operating-system file for writing; logs
// "[fs] Unable to create file. (%s)" and answers null when it cannot. This is
// all the log needs of the file layer, which will take this job over.
FILE* create_native_file(const char* path);

log_file_handler_t* current_log_file_handler();

}  // namespace zarel
