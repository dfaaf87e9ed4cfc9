// A device whose files live in a map and whose reads are counted, can be made
// to fail, or can refuse to start: the file layer's callers are tested with it
// installed as the root device.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ufs/fs_device.h"

namespace zarel::test {

class scripted_device_t;

class scripted_file_t final : public file_t {
public:
    scripted_file_t(std::string path, scripted_device_t* device) : file_t(std::move(path)), device_(device) {}

    bool is_buffered() const override { return false; }
    fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag) override;
    bool is_done(fs_request_t) override;
    bool wait(fs_request_t request) override;
    bool release_request(fs_request_t request) override { return wait(request); }
    bool stat(fs_stat_t& out) override;

private:
    scripted_device_t* device_;
};

class scripted_device_t final : public fs_device_t {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> failing_reads;   // the read starts, then fails
    std::set<std::string> unstartable;     // read_async answers null
    bool reads_done = true;                // what is_done answers
    int reads_started = 0;
    int requests_finished = 0;

    std::unique_ptr<file_t> open_read(const char* path) override
    {
        if (!files.count(path))
            return nullptr;
        return std::make_unique<scripted_file_t>(path, this);
    }
    bool stat(const char* path, fs_stat_t* out) override
    {
        auto found = files.find(path);
        if (found == files.end())
            return false;
        if (out)
            *out = {FS_ENTRY_FILE, 0, found->second.size()};
        return true;
    }
};

inline fs_request_t scripted_file_t::read_async(void* destination, uint64_t count, uint64_t position, uint8_t)
{
    if (device_->unstartable.count(path_))
        return nullptr;
    ++device_->reads_started;
    const std::string& bytes = device_->files[path_];
    if (position > bytes.size() || count > bytes.size() - position)
        return nullptr;
    if (!device_->failing_reads.count(path_))
        std::memcpy(destination, bytes.data() + position, count);
    return this;
}

inline bool scripted_file_t::is_done(fs_request_t) { return device_->reads_done; }

inline bool scripted_file_t::wait(fs_request_t)
{
    ++device_->requests_finished;
    return !device_->failing_reads.count(path_);
}

inline bool scripted_file_t::stat(fs_stat_t& out) { return device_->stat(path_.c_str(), &out); }

}  // namespace zarel::test
