// The world of the model-file fuzz targets: a temporary folder as the file
// system's root, a memory server, the model and k-DOP tree loaders, and a
// small geometry of our own writer beside the fuzzed descriptor (two parts,
// two pieces, two materials). Each input is written to one file name and
// flushed again after its run, so the next input is read anew.
//
// Model objects are made in a default unit system of the world's own,
// without a render device or materials. Beside the fuzzed files lie a
// skinned model of ours (four bones in a chain) to play fuzzed animations
// on, and a named lamp object, "cube_light", that locators may hang.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "../tests/support/open_draw_context.h"
#include "fuzz_support.h"
#include "gamesup/resource/kdop_resource.h"
#include "model/model_file_writer.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "model/model_unit_types.h"
#include "render/draw_context.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel::fuzz {

// Caps on what one input may ask the lookups to walk: tables larger than
// these are only visited up to them.
constexpr uint32_t max_looks = 8;
constexpr uint32_t max_variants = 8;
constexpr uint32_t max_parts = 32;
constexpr uint32_t max_pieces = 64;
// Animation frames played on an object, and the seconds of each.
constexpr uint32_t max_played_frames = 8;
constexpr float played_frame_seconds = 0.07f;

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
    void flush()
    {
        run_deferred_unit_destruction();
        server_->manager().flush(nullptr);
    }

    // What an object made of fuzzed files goes through: its hookups, a
    // draw, the part lists of a save, a clone; then it goes.
    void exercise(model_object_u* object)
    {
        if (!object)
            return;
        hookup_map_t map;
        object->create_hookups(map);
        object->update_hookups(map);
        test::open_draw_context_t context;
        object->draw(context);
        object->prepare_save();
        unit_base_t* copy = object->clone();
        destroy_unit(copy);
        destroy_unit(object);
    }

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
        render_buffers_create();
        units_ = std::make_unique<unit_system_t>(bank_);
        set_default_unit_system(units_.get());
        register_model_unit_types(1);
        ties_ = std::make_unique<resource_tie_installer_t>();
        put_geometry();
        put_models();
        std::atexit([] { get().tear_down(); });
    }

    // At exit, before the leak check.
    void tear_down()
    {
        lamp_.reset();
        flush();
        flush();
        ties_.reset();
        install_resource_tie_handler(nullptr);
        set_default_unit_system(nullptr);
        units_.reset();
        render_buffers_destroy();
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

    // The skinned model and the lamp, with one descriptor each.
    void put_models()
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"day"};
        desc.variants = {"full"};
        desc.parts = {{}};
        desc.material_paths = {{"skin.mat"}};
        model_geom_source_t skin;
        for (uint32_t b = 0; b < 4; ++b) {
            model_geom_source_t::bone_t bone;
            bone.name = "bone" + std::to_string(b);
            bone.parent = b ? uint8_t(b - 1) : 255;
            bone.translation[1] = b ? 1.0f : 0.0f;
            skin.bones.push_back(bone);
        }
        model_geom_source_t::piece_t piece;
        piece.positions = {0, 0, 0, 1, 1, 0, 0, 2, 0, 1, 3, 0};
        piece.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        piece.texcoords = {0, 0, 1, 0, 0, 1, 1, 1};
        piece.colors = {~0u, ~0u, ~0u, ~0u};
        piece.tangents = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
        piece.indices = {0, 1, 2, 1, 3, 2};
        piece.influences = 2;
        piece.weight_sets = {0, 1, 1, 2};
        piece.bone_indices = {0, 1, 1, 2, 2, 3};
        piece.weights = {200, 55, 128, 127, 255, 0};
        skin.pieces.push_back(piece);
        skin.parts.push_back({"body", 0, 1, 0, 0});
        write("/fuzz/skin.zmd", desc);
        write("/fuzz/skin.zmg", skin);

        model_geom_source_t lamp;
        piece.influences = 0;
        piece.weight_sets.clear();
        piece.bone_indices.clear();
        piece.weights.clear();
        lamp.pieces.push_back(piece);
        lamp.parts.push_back({"body", 0, 1, 0, 0});
        write("/fuzz/lamp.zmd", desc);
        write("/fuzz/lamp.zmg", lamp);
        const model_packet_map_t packets;
        if (model_desc_u* lamp_desc = load_model_desc("/fuzz/lamp.zmd")) {
            lamp_.assign(lamp_desc->create_object(0, 0, packets, false));
            if (lamp_)
                register_unit_name(false, "cube_light", lamp_->name_node);
        }
    }
    template <typename T>
    void write(const char* name, const T& source)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if constexpr (std::is_same_v<T, model_desc_source_t>)
            write_model_desc(source, bytes, error);
        else
            write_model_geom(source, bytes, error);
        put(name, bytes.data(), bytes.size());
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
    unit_bank_t bank_;
    std::unique_ptr<unit_system_t> units_;
    std::unique_ptr<resource_tie_installer_t> ties_;
    owner_ptr_t<model_object_u> lamp_;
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
