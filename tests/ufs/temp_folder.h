// A folder under /tmp for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zarel::testing_support {

// Creates its folder on construction and deletes it on destruction, so copying is disabled: two
// owners would both remove the same folder.
class temp_folder_t {
public:
    temp_folder_t()
    {
        char pattern[] = "/tmp/trovik_ufs_XXXXXX";
        const char* made = mkdtemp(pattern);
        // mkdtemp fills in the X characters of the local array and returns a pointer to it, so the
        // name is copied before the array goes. A failure leaves path_ empty, and the destructor
        // then removes nothing.
        path_ = made ? made : "";
    }
    ~temp_folder_t()
    {
        std::error_code ignored;
        if (!path_.empty()) {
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

    void put(const std::string& name, const std::string& bytes) const
    {
        // An output stream creates no folders, so the parents of a nested name are made first.
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }

private:
    std::string path_;
};

}  // namespace zarel::testing_support
