// The preview drive as a player has it, with the program started as
// `trovik -preview sample` starts it and its main loop stepped here: a drive
// the data refuses says so and stops before the map.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/menu_ctrl.h"
#include "game/management/game_ctrl.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/application.h"
#include "system/console.h"
#include "system/log.h"
#include "system/process.h"
#include "ufs/zip_writer.h"

namespace zarel {
namespace {

using test::drive;
using test::game_seconds;
using test::step_until;

class preview_drive_player : public testing::Test {
protected:
    game_proc_t* start(std::initializer_list<const char*> options) { return program_.start(options); }
    void stop() { program_.stop(); }

    // A mod package in the player's mod folder with one file.
    void put_mod(const char* path, const char* text)
    {
        std::filesystem::create_directories(program_.home() / "Documents/Trovik/mod");
        zip_writer_t mod;
        mod.add_file(path, text);
        ASSERT_TRUE(mod.write((program_.home() / "Documents/Trovik/mod/broken.vkp").c_str()));
    }

    // The loaded drive through its warm-up, the camera behind the truck.
    game_ctrl_u* warmed_up_drive(game_proc_t* game)
    {
        if (!game || !step_until([&] { return drive(game) != nullptr; }, 20))
            return nullptr;
        game->time_scale = 8.0f;
        if (!step_until([&] { return !drive(game)->warming; }, 20000))
            return nullptr;
        game->time_scale = 1.0f;
        return drive(game);
    }

    test::game_program_t program_;
};

// The reader names what is wrong with the mod's game state; one more line
// says that the drive was refused, the map is not even opened, and the menu
// comes back.
TEST_F(preview_drive_player, a_broken_game_state_refuses_the_drive_before_the_map)
{
    put_mod("def/initial_save/preview/game_state.kul", "KulNunit\n{\ngame_state : .state {\n\tgame_time: 660\n");
    test::recording_handler_t log;
    game_proc_t* game = start({"-preview", "sample"});
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(step_until([&] { return log.has_prefix("The drive was refused: "); }, 10));
    EXPECT_TRUE(log.has(
        "The drive was refused: its game state \"/def/initial_save/preview/game_state.kul\" could not be read.",
        LOG_ERROR));
    step_until([] { return false; }, 3);
    EXPECT_FALSE(log.has_prefix("Map '"));
    // Refused back to the menu.
    EXPECT_NE(dynamic_cast<menu_ctrl_u*>(game->active_controller.get()), nullptr);
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    // The reader's error comes first, then the refusal.
    size_t errors = 0;
    for (const auto& [text, level] : log.messages)
        errors += level == LOG_ERROR;
    EXPECT_GE(errors, 2u);
}

}  // namespace
}  // namespace zarel
