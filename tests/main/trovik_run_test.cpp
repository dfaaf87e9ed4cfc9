// Runs the built program the way a player would and checks how it ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct temp_home_t {
    temp_home_t()
    {
        char pattern[] = "/tmp/trovik_home_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~temp_home_t() { std::filesystem::remove_all(path); }
    std::string path;
};

int run_trovik(const std::string& home, std::vector<std::string> args)
{
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        env_strings.push_back(entry);
    }
    env_strings.push_back("HOME=" + home);
    env_strings.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    args.insert(args.begin(), TROVIK_EXE);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, TROVIK_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1000;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(trovik_run, starts_runs_its_processes_and_exits_cleanly)
{
    temp_home_t home;
    EXPECT_EQ(run_trovik(home.path, {}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(home.path + "/Documents/Trovik"));
}

TEST(trovik_run, unknown_and_malformed_options_are_not_errors)
{
    temp_home_t home;
    EXPECT_EQ(run_trovik(home.path, {"-mm_pool_size", "200", "-env", "x", "-lenv", "a=1", "-nocpu", "-what"}), 0);
}

}  // namespace
