// The GL world with the game's own effects: the staged data as the file
// system's root, the default unit system, the generic and game effects with
// their uniform providers, and the effect manager built for the context's
// path.
#pragma once

#include <filesystem>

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
        lines_shutdown();
        canvas_shutdown();
        game_effects_shutdown();
        gl_world_test::TearDown();
        release_default_unit_system();
    }
};

}  // namespace zarel::test
