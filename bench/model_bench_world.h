// Model files in a temporary folder under the file system's root, a memory
// server with room for them, the model loaders, and a default unit system
// in which model objects can be made (without a render device: buffers stay
// in the render core, materials that cannot be had stay empty).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/model_file_writer.h"
#include "model/model_loaders.h"
#include "model/model_unit_types.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/message_handler.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel::bench {

// Keeps the messages of the materials the benchmarks do not have out of
// the figures.
struct quiet_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

// A chain of bones, each the parent of the next, `step` apart along y (their
// inverse binds undo the step, so the rest pose leaves vertices in place).
inline std::vector<model_geom_source_t::bone_t> bone_chain(uint32_t count, float step)
{
    std::vector<model_geom_source_t::bone_t> bones;
    for (uint32_t b = 0; b < count; ++b) {
        model_geom_source_t::bone_t bone;
        bone.name = "bone" + std::to_string(b);
        bone.parent = b ? uint8_t(b - 1) : 255;
        bone.translation[1] = b ? step : 0.0f;
        bone.inverse_bind[7] = -step * float(b);
        bones.push_back(bone);
    }
    return bones;
}

class model_bench_world_t {
public:
    using file_t = std::pair<std::string, std::vector<uint8_t>>;

    explicit model_bench_world_t(const std::vector<file_t>& files)
    {
        char pattern[] = "/tmp/trovik_model_bench.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        for (const file_t& file : files)
            put(file.first, file.second);
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(96u << 20);
        loaders_ = make_model_loaders(&server_->manager());
        render_buffers_create();
        units_ = std::make_unique<unit_system_t>(bank_);
        set_default_unit_system(units_.get());
        register_model_unit_types(1);
        ties_ = std::make_unique<resource_tie_installer_t>();
    }
    ~model_bench_world_t()
    {
        run_deferred_unit_destruction();
        ties_.reset();
        install_resource_tie_handler(nullptr);
        set_default_unit_system(nullptr);
        units_.reset();
        render_buffers_destroy();
        server_->manager().flush(nullptr);
        server_->manager().flush(nullptr);
        loaders_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    model_bench_world_t(const model_bench_world_t&) = delete;
    model_bench_world_t& operator=(const model_bench_world_t&) = delete;

    memory_manager_t& manager() { return server_->manager(); }

private:
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> loaders_;
    unit_bank_t bank_;
    std::unique_ptr<unit_system_t> units_;
    std::unique_ptr<resource_tie_installer_t> ties_;
};

}  // namespace zarel::bench
