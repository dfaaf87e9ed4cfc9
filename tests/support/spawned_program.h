// A program a test starts in a process of its own, its console (standard
// output and error) in a file, and waits for with a limit. The guard ends a
// program the test has not waited for, so a failed assertion leaves no
// process running behind the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zarel::test {

// The program of words[0] (looked up on PATH when it has no slash), with
// exactly this environment; -1 when it could not start.
inline pid_t spawn_program(const std::vector<std::string>& words, const std::vector<std::string>& env,
                           const std::string& console)
{
    std::vector<std::string> words_copy = words;
    std::vector<char*> argv;
    for (std::string& w : words_copy)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (std::string& e : env_copy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

class spawned_program_t {
public:
    spawned_program_t(const std::vector<std::string>& words, const std::vector<std::string>& env,
                      const std::string& console)
        : pid_(spawn_program(words, env, console))
    {
    }
    spawned_program_t(const spawned_program_t&) = delete;
    spawned_program_t& operator=(const spawned_program_t&) = delete;
    ~spawned_program_t()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit code; -2 for a program ended by a signal, -1 when it had not
    // ended within the limit and was killed.
    int wait(std::chrono::seconds limit)
    {
        if (pid_ <= 0)
            return -1;
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }

private:
    pid_t pid_;
};

}  // namespace zarel::test
