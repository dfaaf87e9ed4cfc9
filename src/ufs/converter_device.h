// A development aid mounted above the converted resources: when a resource
// is asked for and its converted form is missing or older than one of its
// sources, it runs the resource converter, then lets the devices below it
// serve the fresh result. It never answers itself.
#pragma once

#include <string>
#include <vector>

#include "ufs/fs_device.h"

namespace zarel {

class converter_device_t final : public fs_device_t {
public:
    static constexpr const char* default_converter = "tools/resconvert";

    // The converter program, relative to the working directory.
    explicit converter_device_t(std::string converter = default_converter)
        : fs_device_t(std::string(), true), converter_(std::move(converter)) {}

    std::unique_ptr<file_t> open_read(const char* path) override;
    bool stat(const char* path, fs_stat_t* out) override;

    const std::string& converter() const { return converter_; }

private:
    void convert(const char* path, bool report_failure);

    std::string converter_;
};

// True when the resource must be converted: no converted form, no readable
// dependency file, or a source missing or newer than the converted form.
bool check_converted_resource(const char* path);
// The first word of each line of the resource's ".dep" file.
bool read_dependency_file(const char* path, std::vector<std::string>& out);

}  // namespace zarel
