// The registrations the game screens' handlers need without the whole
// program: the UI, the given unit types, input, the game variables and
// commands, the render resource ties, and a game process with its job
// manager. The screens' benchmarks build their pages on it.
#pragma once

#include <vector>

#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "input/input_manager.h"
#include "render/resource_unit_tie.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/ui_type_registration.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::bench {

class game_screen_world_t {
public:
    explicit game_screen_world_t(std::vector<const unit_descriptor_t*> types) : types_(std::move(types))
    {
        frame_clock_init();
        reset_process_list();
        acquire_default_unit_system();
        register_ui_unit_types(1);
        const registration_step_t step{1};
        for (const unit_descriptor_t* type : types_)
            module_register_unit_types(step, type);
        install_render_resource_ties();
        input_init();
        register_core_game_cvars(1);
        register_game_cvars(1);
        register_core_game_commands(1);
        register_game_commands(1);
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        game = new game_proc_t;
        game->job_manager.move_assign(create_default_unit<job_manager_u>());
    }
    ~game_screen_world_t()
    {
        delete game;
        register_game_commands(2);
        register_core_game_commands(2);
        register_game_cvars(2);
        register_core_game_cvars(2);
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        const registration_step_t step{2};
        for (auto type = types_.rbegin(); type != types_.rend(); ++type)
            module_register_unit_types(step, *type);
        register_ui_unit_types(2);
        release_default_unit_system();
        reset_process_list();
        frame_clock_release();
    }
    game_screen_world_t(const game_screen_world_t&) = delete;
    game_screen_world_t& operator=(const game_screen_world_t&) = delete;

    game_proc_t* game = nullptr;

private:
    std::vector<const unit_descriptor_t*> types_;
};

}  // namespace zarel::bench
