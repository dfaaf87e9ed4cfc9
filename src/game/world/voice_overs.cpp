/*
 * Gives the three voice-over unit types their file keys; a set's random generator is not one.
 */
#include "game/world/voice_overs.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(voice_data_u, "voice_data", ZL_ATTR(text), ZL_ATTR(snd), ZL_ATTR(len))
ZL_UNIT_ATTRIBUTES(voice_table_u, "voice_table", ZL_ATTR(table))
ZL_UNIT_ATTRIBUTES(voice_overs_u, "voice_overs", ZL_ATTR(voice_tables))

}  // namespace zarel
