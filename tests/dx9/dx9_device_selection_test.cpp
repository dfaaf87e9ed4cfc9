// r_device as the display set-up reads it: "dx9" reaches the Direct3D 9 back
// end, whose device then clears and presents the game's frames; "gl" or no
// variable at all keeps OpenGL, the first driver of the table.
#include <gtest/gtest.h>

#include <string>

#include "dx9/dx9_context.h"
#include "dx9/dx9_library.h"
#include "dx9_world.h"
#include "game/game_process.h"
#include "game/game_variables.h"
#include "gl/gl_library.h"
#include "render/render_device.h"
#include "system/common_proc.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

struct selection_t {
    std::string device;
    uint32_t presents = 0;
    uint32_t clears = 0;
};

// Both back ends registered and probed, then the game process opens its
// window on the device r_device names (null: the variable is not registered).
selection_t run_game_with(const char* r_device)
{
    test::scoped_env_t driver("SDL_VIDEODRIVER", "offscreen");
    test::software_runtime_t runtime;
    frame_clock_init();
    reset_process_list();
    register_common_cvars(1);
    if (r_device) {
        register_core_game_cvars(1);
        cvar_set_value(find_cvar("r_device"), r_device);
    }
    render_init();
    spawn_process(new memory_server_t(256u << 10));
    EXPECT_TRUE(get_gl_library().init());
    EXPECT_TRUE(get_dx9_library().init());
    EXPECT_TRUE(register_window_class(nullptr));
    render_start();
    test::recording_handler_t log;
    auto* game = new core_game_proc_t;
    spawn_process(game);
    game->start_display();
    EXPECT_FALSE(game->headless());
    selection_t result;
    for (const char* name : {"gl", "dx9"})
        if (log.has(std::string("[gfx] Selected rendering device: ") + name, 0))
            result.device = name;
    scheduler_tick();
    scheduler_tick();
    if (auto* context = dynamic_cast<dx9::context_t*>(current_render_context())) {
        const d3d9::software_device_state_t* state = d3d9::software_device_state(context->device());
        EXPECT_NE(state, nullptr);
        if (state) {
            result.presents = state->presents;
            result.clears = state->clears;
            EXPECT_EQ(state->scenes_begun, state->scenes_ended);
        }
    }
    signal_all_processes();
    for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
    }
    EXPECT_EQ(current_render_context(), nullptr);
    render_stop();
    render_shutdown();
    reset_process_list();
    if (r_device)
        register_core_game_cvars(2);
    register_common_cvars(2);
    frame_clock_release();
    return result;
}

TEST(dx9_device_selection, r_device_dx9_reaches_the_direct3d_9_back_end_and_its_frames)
{
    const selection_t dx9 = run_game_with("dx9");
    EXPECT_EQ(dx9.device, "dx9");
    EXPECT_EQ(dx9.presents, 2u);
    // Three a frame: the whole window under the letterbox, the viewport to
    // black, the depth before the UI.
    EXPECT_EQ(dx9.clears, 6u);
}

TEST(dx9_device_selection, r_device_gl_or_none_keeps_opengl)
{
    EXPECT_EQ(run_game_with("gl").device, "gl");
    EXPECT_EQ(run_game_with("GL").device, "gl");
    EXPECT_EQ(run_game_with(nullptr).device, "gl");
}

}  // namespace
}  // namespace zarel
