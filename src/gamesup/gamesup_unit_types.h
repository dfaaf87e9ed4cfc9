// The unit classes of the game-support layer, entered into the default
// system's registry by the game library (phase 1 at init, 2 at shutdown).
#pragma once

namespace zarel {

void register_gamesup_unit_types(int phase);

}  // namespace zarel
