// Files whose bytes live in memory: growable ones made of 1 KiB pages, and
// read-only ones bound to the caller's data without a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ufs/file.h"

namespace zarel {

class mem_file_t final : public file_t {
public:
    static constexpr uint32_t data_page_size = 1024;

    class page_t {
    public:
        virtual ~page_t() = default;
        virtual void read(void* destination, uint32_t count, uint32_t offset) const = 0;
        virtual void write(const void* source, uint32_t count, uint32_t offset) = 0;
    };

    class data_page_t final : public page_t {
    public:
        void read(void* destination, uint32_t count, uint32_t offset) const override;
        void write(const void* source, uint32_t count, uint32_t offset) override;

    private:
        uint8_t bytes_[data_page_size] = {};
    };

    class bound_data_page_t final : public page_t {
    public:
        bound_data_page_t(const void* data, uint32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
        void read(void* destination, uint32_t count, uint32_t offset) const override;
        void write(const void* source, uint32_t count, uint32_t offset) override;
        const uint8_t* data() const { return data_; }

    private:
        const uint8_t* data_;
        uint32_t size_;
    };

    // One page for the whole program; it stands in for every unmade slot.
    class zero_page_t final : public page_t {
    public:
        static zero_page_t& instance();
        void read(void* destination, uint32_t count, uint32_t offset) const override;
        void write(const void* source, uint32_t count, uint32_t offset) override;
    };

    // A growable file, empty.
    mem_file_t();
    // A read-only file over data that must outlive it unchanged.
    mem_file_t(const void* data, uint32_t size);

    bool is_buffered() const override { return false; }
    fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag) override;
    fs_request_t write_async(const void* source, uint64_t count, uint64_t position, uint8_t flag) override;
    bool is_done(fs_request_t) override { return true; }
    bool wait(fs_request_t) override { return true; }
    bool release_request(fs_request_t) override { return true; }
    bool stat(fs_stat_t& out) override;

    // The page of a slot: null past the directory unless create is set; an
    // unmade slot gives the zero page unless create is set.
    page_t* get_page(uint32_t index, bool create);

    bool is_bound() const { return bound_ != 0; }
    uint32_t size() const { return size_; }
    uint32_t page_size() const { return page_size_; }
    // How many directory slots hold a page of their own.
    uint32_t made_page_count() const;

private:
    uint8_t bound_ = 0;
    uint32_t size_ = 0;
    uint32_t page_size_ = data_page_size;
    std::vector<std::unique_ptr<page_t>> pages_;
};

}  // namespace zarel
