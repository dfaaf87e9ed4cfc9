// An X server of the test's own (Xvfb) on the first free display, for tests
// that need what a desktop's X server answers: which windows it shows, which
// one holds the focus. No window manager runs on it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/spawned_program.h"

extern char** environ;

namespace zarel::test {

inline bool xvfb_installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

class xvfb_server_t {
public:
    xvfb_server_t()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten",
                                                 "tcp"},
                        std::vector<std::string>{environ, environ + env_count()}, "/dev/null");
        close(fds[1]);
        char number[16] = {};
        ssize_t got = server_->started() ? read(fds[0], number, sizeof number - 1) : 0;
        close(fds[0]);
        if (got > 0)
            name_ = ":" + std::string(number, size_t(got - (number[got - 1] == '\n' ? 1 : 0)));
    }
    xvfb_server_t(const xvfb_server_t&) = delete;
    xvfb_server_t& operator=(const xvfb_server_t&) = delete;
    ~xvfb_server_t()
    {
        if (server_ && server_->started()) {
            kill(server_->pid(), SIGTERM);
            server_->wait(std::chrono::seconds(10));
        }
    }
    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    static size_t env_count()
    {
        size_t n = 0;
        while (environ[n])
            ++n;
        return n;
    }
    std::optional<spawned_program_t> server_;
    std::string name_;
};

}  // namespace zarel::test
