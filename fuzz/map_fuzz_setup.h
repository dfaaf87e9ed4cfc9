// The set-up the map fuzz targets share: a quiet log and a unit system of
// their own with the game-support classes registered, once per process.
#pragma once

#include "fuzz_support.h"
#include "gamesup/gamesup_unit_types.h"
#include "zlcore/units/unit_system.h"

namespace zarel::fuzz {

inline void map_fuzz_setup_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static quiet_handler_t quiet;
    static unit_bank_t bank;
    static unit_system_t system(bank);
    set_default_unit_system(&system);
    register_gamesup_unit_types(1);
}

}  // namespace zarel::fuzz
