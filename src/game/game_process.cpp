#include "game/game_process.h"

namespace zarel {

core_game_proc_t::core_game_proc_t() : vprocess(0) { set_name("game"); }

// There is nothing to play yet: once the first frame has run, ask every
// process to quit so the program ends cleanly.
void core_game_proc_t::tick() { signal_all_processes(); }

}  // namespace zarel
