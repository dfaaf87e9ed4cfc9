// Zip archives (.vkp game data, .zip extra packages) mounted read-only: the
// central directory is read once into a tree of nodes, and members are read
// straight from the archive file or inflated on the fly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ufs/fs_device.h"

namespace zarel {

class zip_node_t {
public:
    zip_node_t() = default;
    zip_node_t(const zip_node_t&) = delete;
    zip_node_t& operator=(const zip_node_t&) = delete;

    // Exact byte comparison: letter case matters.
    zip_node_t* find_child(std::string_view name) const;
    zip_node_t* add_child(std::unique_ptr<zip_node_t> child);
    // In the order they were added.
    const std::vector<std::unique_ptr<zip_node_t>>& children() const { return children_; }

    uint64_t data_offset = 0;
    uint32_t uncompressed_size = 0;
    uint32_t compressed_size = 0;
    uint32_t type = FS_ENTRY_DIRECTORY;
    uint8_t compressed = 0;
    uint32_t crc = 0;
    std::string name;

private:
    std::vector<std::unique_ptr<zip_node_t>> children_;
    // Keys view the children's own names, which never change once added.
    std::unordered_map<std::string_view, zip_node_t*> index_;
};

class zip_device_t final : public fs_device_t {
public:
    static constexpr uint32_t max_entries = 40000;
    static constexpr uint32_t max_name_length = 255;

    // The archive is opened through the native device.
    explicit zip_device_t(const char* archive_path);
    // An archive already open, typically a memory file; the name stands for its path.
    zip_device_t(std::unique_ptr<file_t> archive, std::string name);
    ~zip_device_t() override;

    std::unique_ptr<file_t> open_read(const char* path) override;
    bool stat(const char* path, fs_stat_t* out) override;
    std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) override;

    file_t* archive() const { return archive_.get(); }
    const zip_node_t& root() const { return root_; }
    // Null when the path names nothing.
    const zip_node_t* find_node(const char* path) const;

private:
    bool zipfs_mount_archive();
    bool add_entry(const std::string& name, uint16_t version_made_by, uint16_t method, uint32_t crc,
                   uint32_t compressed_size, uint32_t uncompressed_size, uint32_t external_attributes,
                   uint32_t local_header_offset);

    std::unique_ptr<file_t> archive_;
    zip_node_t root_;
};

std::unique_ptr<zip_device_t> create_zipfs_device(const char* archive_path);

}  // namespace zarel
