// "__inp_proc": runs the input frame before the game's processes, and when
// it is asked to quit shuts the input device down and lets itself end.
#pragma once

#include "system/process.h"

namespace zarel {

constexpr int32_t input_process_priority = -1500;

class input_process_t : public vprocess {
public:
    input_process_t();
    void tick() override;
    void system() override;

private:
    bool released_ = false;
};

// Spawns the process and gives it the dependant its quit request drops.
input_process_t* spawn_input_process();

}  // namespace zarel
