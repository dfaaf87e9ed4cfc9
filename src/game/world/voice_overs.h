// Voice-overs: single spoken lines with their text and sound, grouped into
// tables, and the set of all tables. Unit files may hold them; no
// operation of the game reads them yet.
#pragma once

#include <cstdint>

#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class voice_data_u : public unit_base_t {
    ZL_UNIT_CLASS(voice_data_u, unit_base_t)

    string_dyn_t text;
    string_dyn_t snd;
    // Seconds.
    float len = 2.0f;
};

class voice_table_u : public unit_base_t {
    ZL_UNIT_CLASS(voice_table_u, unit_base_t)

    owner_array_t<voice_data_u> table;
};

class voice_overs_u : public unit_base_t {
    ZL_UNIT_CLASS(voice_overs_u, unit_base_t)

    static constexpr uint32_t random_seed = 1953781;

    voice_overs_u() { mt_random_t::seed(random, random_seed); }

    owner_array_t<voice_table_u> voice_tables;
    // For choosing among voice-overs; every set starts the same sequence.
    mt_random_t random;
};

}  // namespace zarel
