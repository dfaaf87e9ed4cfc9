// A list of internet radio streams: one text per stream. The game's list
// comes with the world definitions; the player's own list lives in the
// home folder.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class live_stream_def_u : public unit_t {
    ZL_UNIT_CLASS(live_stream_def_u, unit_t)

    array_dyn_t<string_dyn_t> stream_data;
};

}  // namespace zarel
