// The game's own process, "game".
#pragma once

#include "system/common_proc.h"
#include "system/console.h"

namespace zarel {

class core_game_proc_t : public common_proc_t {
public:
    core_game_proc_t();
    ~core_game_proc_t() override;
    void tick() override;

    // True when no window could be opened: the program then runs one frame.
    bool headless() const { return headless_; }

private:
    bool open_windows();

    command_queue_t command_queue_;
    bool headless_ = true;
};

}  // namespace zarel
