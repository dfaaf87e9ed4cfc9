// Helpers shared by the suites: a temporary folder removed at the end of the
// test, an environment variable put back as it was, and a handler that keeps
// what was logged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "system/log.h"
#include "system/message_handler.h"

namespace zarel::test {

// A death test's child runs its test again from the start and ends without
// running destructors, so the folders it makes would stay behind. It names
// them after the program that started it, which sweeps them when its tests end.
inline std::string death_child_folder_prefix(long parent_pid)
{
    return "/tmp/trovik_test.child" + std::to_string(parent_pid) + ".";
}

class death_child_folder_sweeper_t : public ::testing::Environment {
public:
    void TearDown() override
    {
        const std::string prefix = death_child_folder_prefix(long(getpid()));
        const std::string name_prefix = std::filesystem::path(prefix).filename().string();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored))
            if (entry.path().filename().string().rfind(name_prefix, 0) == 0)
                std::filesystem::remove_all(entry.path(), ignored);
    }
};

inline const bool death_child_folders_swept =
    (::testing::AddGlobalTestEnvironment(new death_child_folder_sweeper_t), true);

class temp_folder_t {
public:
    temp_folder_t()
    {
        const bool in_death_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        std::string pattern = in_death_child ? death_child_folder_prefix(long(getppid())) + "XXXXXX"
                                             : std::string("/tmp/trovik_test.XXXXXX");
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "";
    }
    ~temp_folder_t()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            // Read-only entries must not keep the folder alive.
            for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    temp_folder_t(const temp_folder_t&) = delete;
    temp_folder_t& operator=(const temp_folder_t&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file below the folder, making its parent folders.
    void put(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }

private:
    std::string path_;
};

class scoped_env_t {
public:
    // Sets the variable, or removes it for a null value.
    scoped_env_t(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env_t()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    scoped_env_t(const scoped_env_t&) = delete;
    scoped_env_t& operator=(const scoped_env_t&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct recording_handler_t : message_handler_t {
    std::vector<std::pair<std::string, int>> messages;
    void receive(const std::string& text, int level) override { messages.emplace_back(text, level); }
    bool has(const std::string& text, int level) const
    {
        for (const auto& m : messages)
            if (m.first == text && m.second == level)
                return true;
        return false;
    }
    // The texts logged above info (warnings and errors), in order: a run
    // that took no fallback path logs none.
    std::vector<std::string> above_info() const
    {
        std::vector<std::string> texts;
        for (const auto& [text, level] : messages)
            if (level != LOG_INFO && level != LOG_TRACE)
                texts.push_back(text);
        return texts;
    }
    // Whether any message starts with the given text.
    bool has_prefix(const std::string& prefix) const
    {
        for (const auto& m : messages)
            if (m.first.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

inline std::string read_text_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void write_text_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

}  // namespace zarel::test
