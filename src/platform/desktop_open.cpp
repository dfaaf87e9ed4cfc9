/*
 * Starts the desktop's URL opener as a child process for an address that passes the checks.
 * desktop_open_url gets its argument vector from desktop_open_url_arguments, and an empty one ends
 * the call before a window or process is touched. The ids of started children stay in a static
 * list, which the next open goes through to collect those that have ended.
 */
#include "platform/desktop_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/native_window.h"

extern char** environ;

namespace zarel {

namespace {

// Openers started before and not yet reaped. The opener usually hands the
// address to a running browser and ends at once; reaping at the next open
// keeps at most a few finished children around without waiting for any.
std::vector<pid_t>& started_openers()
{
    static std::vector<pid_t> openers;
    return openers;
}

void reap_finished_openers()
{
    std::vector<pid_t>& openers = started_openers();
    for (size_t i = 0; i < openers.size();) {
        int status = 0;
        const pid_t done = waitpid(openers[i], &status, WNOHANG);
        if (done == 0) {
            ++i;
            continue;
        }
        // Reached with the child's id once it has ended, or with -1 when waitpid has no such child
        // to report. i stays, because erase moves the next id into its place.
        openers.erase(openers.begin() + long(i));
    }
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

std::vector<std::string> desktop_open_url_arguments(const char* url, std::string& error)
{
    if (!url || !(starts_with(url, "http://") || starts_with(url, "https://"))) {
        error = "only http and https addresses are opened";
        return {};
    }
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f) {
            error = "the address holds a blank or a control character";
            return {};
        }
    return {desktop_url_opener, url};
}

bool desktop_open_url(native_window_t* window, const char* url, std::string& error)
{
    const std::vector<std::string> arguments = desktop_open_url_arguments(url, error);
    if (arguments.empty())
        return false;
    reap_finished_openers();
    if (window)
        platform_window_minimise(window);
    // The pointers borrow the strings in arguments, which must stay alive and unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so strerror is given that and not errno.
    const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        error = std::string("cannot start ") + desktop_url_opener + ": " + std::strerror(failed);
        return false;
    }
    started_openers().push_back(child);
    return true;
}

}  // namespace zarel
