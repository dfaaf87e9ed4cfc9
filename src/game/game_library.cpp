#include "game/game_library.h"

#include "game/game_commands.h"
#include "game/game_process.h"
#include "system/common_proc.h"
#include "system/process.h"

namespace zarel {

namespace {
class game_guard_t : public dl_guard_t {
};

class game_library_t : public library_module_t {
public:
    bool init() override
    {
        register_common_cvars(1);
        register_game_commands(1);
        spawn_process(new game_guard_t);
        return true;
    }

    bool shutdown() override
    {
        register_game_commands(2);
        register_common_cvars(2);
        return true;
    }

    bool start(uintptr_t, uintptr_t) override
    {
        auto* game = new core_game_proc_t;
        spawn_process(game);
        game->setup();
        return true;
    }
};
}  // namespace

library_module_t& get_game_library()
{
    static game_library_t library;
    return library;
}

}  // namespace zarel
