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

#include "system/log.h"
#include "system/message_handler.h"

namespace zarel::test {

class temp_folder_t {
public:
    temp_folder_t()
    {
        char pattern[] = "/tmp/trovik_test.XXXXXX";
        const char* made = mkdtemp(pattern);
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
