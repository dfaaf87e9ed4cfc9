/*
 * Asks the current input device to start its head tracker, provided a device exists and the
 * profile variable holds a number other than 0.
 */
#include "game/head_tracking.h"

#include "input/head_tracker.h"
#include "input/input_device.h"
#include "input/input_manager.h"
#include "system/cvar.h"

namespace zarel {

bool start_head_tracking_if_wanted()
{
    input_device_t* device = input_current_device();
    const cvar_t* wanted = find_cvar("g_trackir");
    if (!device || !wanted || cvar_get_int(wanted) == 0)
        return false;
    return device->start_head_tracker(head_tracker_developer_id());
}

}  // namespace zarel
