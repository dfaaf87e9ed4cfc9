// The world of the model-file fuzz targets: a temporary folder as the file
// system's root, a memory server, the model and k-DOP tree loaders, and a
// small geometry of our own writer beside the fuzzed descriptor (two parts,
// two pieces, two materials). Each input is written to one file name and
// flushed again after its run, so the next input is read anew.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gamesup/resource/kdop_resource.h"
#include "model/model_file_writer.h"
#include "model/model_loaders.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel::fuzz {

// Caps on what one input may ask the lookups to walk: tables larger than
// these are only visited up to them.
constexpr uint32_t max_looks = 8;
constexpr uint32_t max_variants = 8;
constexpr uint32_t max_parts = 32;
constexpr uint32_t max_pieces = 64;

class model_fuzz_world_t {
public:
    static model_fuzz_world_t& get()
    {
        // Never destroyed: the engine's globals it set up outlive every input.
        static model_fuzz_world_t* the_world = new model_fuzz_world_t;
        return *the_world;
    }

    void put(const std::string& name, const uint8_t* data, size_t size) const
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    // Every unheld item goes, the fuzzed one with it.
    void flush() { server_->manager().flush(nullptr); }

private:
    model_fuzz_world_t()
    {
        char pattern[] = "/tmp/trovik_model_fuzz.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(16u << 20);
        model_loaders_ = make_model_loaders(&server_->manager());
        kdop_loader_ = make_kdop_loader(&server_->manager());
        put_geometry();
        std::atexit([] { get().tear_down(); });
    }

    // At exit, before the leak check.
    void tear_down()
    {
        flush();
        flush();
        kdop_loader_.reset();
        model_loaders_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void put_geometry()
    {
        model_geom_source_t source;
        for (uint32_t p = 0; p < 2; ++p) {
            model_geom_source_t::piece_t piece;
            piece.material = p;
            piece.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            piece.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
            piece.texcoords = {0, 0, 1, 0, 0, 1};
            piece.colors = {~0u, ~0u, ~0u};
            piece.indices = {0, 1, 2};
            source.pieces.push_back(piece);
            source.parts.push_back({p ? "lid" : "body", p, 1, 0, 0});
        }
        std::vector<uint8_t> bytes;
        std::string error;
        write_model_geom(source, bytes, error);
        put("/fuzz/in.zmg", bytes.data(), bytes.size());
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
};

// The world with the input written to the name, or null for an input larger
// than any target reads: the log is swallowed from the first input on.
inline model_fuzz_world_t* model_fuzz_input(const char* name, const uint8_t* data, size_t size)
{
    static quiet_handler_t quiet;
    if (size > 256 * 1024)
        return nullptr;
    model_fuzz_world_t& world = model_fuzz_world_t::get();
    world.put(name, data, size);
    return &world;
}

}  // namespace zarel::fuzz
