// The game's own process, "game".
#pragma once

#include "system/process.h"

namespace zarel {

class core_game_proc_t : public vprocess {
public:
    core_game_proc_t();
    void tick() override;
};

}  // namespace zarel
