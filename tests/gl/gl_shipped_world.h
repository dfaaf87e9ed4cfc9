// The GL world with the game's own effects: the staged data as the file
// system's root, the default unit system, the generic and game effects with
// their uniform providers, and the effect manager built for the context's
// path.
#pragma once

#include <filesystem>
#include <vector>

#include "gl_world.h"
#include "render/canvas.h"
#include "render/debug_lines.h"
#include "render/effect_manager.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"

namespace zarel::test {

class gl_shipped_world_test : public gl_world_test {
public:
    void SetUp() override
    {
        gl_world_test::SetUp();
        services_.mount((std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string());
        ASSERT_TRUE(acquire_default_unit_system());
        generic_effects_init();
        game_effects_init();
        effect_manager_rebuild();
    }
    void TearDown() override
    {
        lights_.clear();
        lines_shutdown();
        canvas_shutdown();
        game_effects_shutdown();
        gl_world_test::TearDown();
        release_default_unit_system();
    }

    // A scene light for slot 3 of a draw's packets, where the lit ground and
    // model effects read their light. Full ambient alone (the default) draws
    // every lit surface in its texture's colours, as the unlit effects did.
    rynpp_scene_light_u* scene_light(const vec4_t& ambient = {1.0f, 1.0f, 1.0f, 0.0f},
                                     const vec4_t& diffuse = {0.0f, 0.0f, 0.0f, 0.0f})
    {
        auto* light = static_cast<rynpp_scene_light_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &rynpp_scene_light_u::descriptor));
        light->ambient = ambient;
        light->diffuse = diffuse;
        lights_.emplace_back().assign(light);
        return light;
    }

private:
    std::vector<link_ptr_t<rynpp_scene_light_u>> lights_;
};

}  // namespace zarel::test
