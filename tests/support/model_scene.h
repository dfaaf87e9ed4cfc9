// A world in which models are made and drawn: a temporary folder as the
// file system's root with the model fixtures of our model tool (listed in
// model_world.h), the memory server and the render library
// guard as processes (material, effect and texture loaders), a render
// context that draws nothing, the default unit system with the model
// classes, and the materials the fixtures name, each with the effect
// "dry.void.fx" of class "dry".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/model_file_writer.h"
#include "model/model_loaders.h"
#include "model/model_unit_types.h"
#include "render/draw_context.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/parameter_packet.h"
#include "render/render_library_guard.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "support/engine_scene.h"
#include "support/model_world.h"
#include "support/null_render_context.h"
#include "support/recording_draw_context.h"
#include "support/open_draw_context.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// One quad (two triangles) facing +z at depth z.
inline model_geom_source_t::piece_t quad_piece(uint32_t material, float z = 0.0f)
{
    model_geom_source_t::piece_t piece;
    piece.material = material;
    piece.positions = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
    piece.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    piece.texcoords = {0, 1, 1, 1, 1, 0, 0, 0};
    piece.colors = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    piece.indices = {0, 1, 2, 0, 2, 3};
    return piece;
}

class model_scene_t {
public:
    model_scene_t()
    {
        register_model_unit_types(1);
        loaders_ = make_model_loaders(current_memory_manager());
        folder.put("effect/generic/dry.void.rfx",
                   "effect \"dry.void\" { render { class : \"dry\" technique_count : 1 "
                   "technique { predicate { \"any\" } pass_count : 1 pass { semantics : \"color\" } } } }");
        folder.put("effect/generic/plain.rfx",
                   "effect \"plain\" { render { class : \"plain\" technique_count : 1 "
                   "technique { predicate { \"any\" } pass_count : 1 pass { semantics : \"color\" } } } }");
        effect_manager_add_directory("/effect/generic");
        for (const char* name : {"system/notfound/notfound.mat", "model/test/cube.mat", "model/test/body.mat",
                                 "model/test/body_night.mat", "material/test/glass.mat",
                                 "material/test/glass_night.mat", "model/test/skin.mat"})
            folder.put(name, "material : \"dry.void.fx\" { }\n");
    }
    ~model_scene_t()
    {
        run_deferred_unit_destruction();
        loaders_.reset();
        engine_.stop_processes();
    }
    model_scene_t(const model_scene_t&) = delete;
    model_scene_t& operator=(const model_scene_t&) = delete;

    bool make_fixtures() const { return make_model_fixtures(folder.path()); }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        folder.put(name.substr(name.starts_with('/') ? 1 : 0), std::string(bytes.begin(), bytes.end()));
    }
    // Writes /model/<name>.zmd and .zmg from the sources; false (with the
    // writer's reason as a test failure) when they cannot be laid out.
    bool put_model(const std::string& name, const model_desc_source_t& desc, const model_geom_source_t& geom) const
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!write_model_desc(desc, bytes, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        put("model/" + name + ".zmd", bytes);
        if (!write_model_geom(geom, bytes, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        put("model/" + name + ".zmg", bytes);
        return true;
    }
    unit_system_t* units() const { return engine_.units(); }

    temp_folder_t folder;
    null_render_context_t context;

private:
    // After the folder and the context, which it uses.
    engine_scene_t engine_{folder.path(), 2u << 20, context};
    std::unique_ptr<extension_loader_set_t> loaders_;
};

}  // namespace zarel::test
