/*
 * Gives live_stream_def_u its unit name and lists stream_data as its attribute.
 */
#include "media/live_stream_def.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(live_stream_def_u, "live_stream_def",
    ZL_ATTR(stream_data))

}  // namespace zarel
