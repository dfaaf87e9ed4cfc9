// Effects by name: the `.rfx` files of the registered effect directories and
// the aliases beside them, each made into an effect_u the first time it is
// asked for and built for the current rendering path.
#pragma once

#include <cstdint>

namespace zarel {

class effect_u;
class effect_pass_u;
struct rfx_pass_t;

void effect_manager_init();
void effect_manager_shutdown();
// Adds a directory searched for `.rfx` files and sets the rescan flag.
void effect_manager_add_directory(const char* directory);
// The directories in the order added; null past the last or without a manager.
const char* effect_manager_directory(uint32_t index);
// Not counted: the manager owns the effect.
effect_u* effect_manager_get(const char* name);
void effect_manager_release();
void effect_manager_rebuild();
// The passes of the current path's technique, in place of the effect's
// earlier ones; false (the old passes kept) when no technique matches.
bool effect_build_passes(effect_u* effect);
// The flags word of the effect's `.rfx` record; 0 for no effect.
uint32_t effect_flags(const effect_u* effect);
bool effect_pass_init_from_rfx(effect_pass_u* pass, const rfx_pass_t& source);

}  // namespace zarel
