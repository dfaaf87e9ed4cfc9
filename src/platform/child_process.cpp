/*
 * Starts a program by posix_spawn with this process's environment and blocks until it ends.
 */
#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zarel {

int run_child_process(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return -1;
    // The pointers borrow the strings of arguments, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait; trying again still collects the child's status.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool child_program_exists(const char* path) { return access(path, X_OK) == 0; }

}  // namespace zarel
