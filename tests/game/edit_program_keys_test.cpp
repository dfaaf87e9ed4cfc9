// The editor as `trovik -edit` starts it: each camera brings its own key
// bindings into the input table, and a key of the top camera's map reaches
// the editor through a real frame.
#include <gtest/gtest.h>

#include <string>

#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "input/input_triggers.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "system/frame_clock.h"
#include "system/process.h"

namespace zarel {
namespace {

edit_ctrl_u* keys_program_editor(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<edit_ctrl_u*>(controller) : nullptr;
}

// The impulse name the key's row is bound to; empty for none.
std::string bound_impulse(const char* key)
{
    const input_trigger_t* trigger = input_find_trigger_by_name(key);
    return trigger && trigger->impulse ? std::string(trigger->impulse->name) : std::string();
}

TEST(edit_program_keys, each_camera_applies_its_own_bindings)
{
    test::game_program_t program;
    frame_clock_set_fixed_step(1.0 / 60.0);
    game_proc_t* game = program.start({"-edit"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(test::step_until([&] { return keys_program_editor(game) != nullptr; }, 10));
    edit_ctrl_u& controller = *keys_program_editor(game);
    ASSERT_TRUE(controller.editor);
    ASSERT_TRUE(controller.in_top_camera());

    const struct {
        const char* key;
        const char* top;
        const char* free;
    } cases[] = {
        {"c", "edit_camera", "edit_camera"}, {"w", "", "forward"},        {"s", "edit_startpos", "backward"},
        {"d", "edit_delete", "right"},       {"f9", "edit_settings", "edit_settings"},
        {"key1", "edit_road", ""},           {"pgdn", "down", "down"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bound_impulse(c.key), c.top) << c.key;

    // A frame with the mode key's impulse held reaches the editor.
    input_find_impulse("edit_move")->value = 1.0f;
    controller.current_camera()->tick(1.0f / 60.0f);
    input_find_impulse("edit_move")->value = 0.0f;
    EXPECT_EQ(controller.editor->mode, uint32_t(EM_move_item));

    controller.editor->switch_camera(ECK_free);
    ASSERT_FALSE(controller.in_top_camera());
    for (const auto& c : cases)
        EXPECT_EQ(bound_impulse(c.key), c.free) << c.key;

    controller.editor->switch_camera(ECK_top);
    EXPECT_EQ(bound_impulse("w"), "");
    post_command(command_queue_game, "quit");
    EXPECT_FALSE(test::step_until([] { return false; }, 200));
    program.stop();
}

}  // namespace
}  // namespace zarel
