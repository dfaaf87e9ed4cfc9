#include "game/head_tracking.h"

#include "input/head_tracker.h"
#include "input/input_device.h"
#include "input/input_manager.h"
#include "system/cvar.h"

namespace zarel {

namespace {
constinit cvar_t g_trackir = make_cvar("g_trackir", "0", CVAR_INT, 1, 1);
}  // namespace

void register_head_tracking_cvars(int32_t phase)
{
    if (phase == 1)
        cvar_register(&g_trackir, false);
    else if (phase == 2)
        cvar_unregister(&g_trackir);
}

bool start_head_tracking_if_wanted()
{
    input_device_t* device = input_current_device();
    if (!device || cvar_get_int(&g_trackir) == 0)
        return false;
    return device->start_head_tracker(head_tracker_developer_id());
}

}  // namespace zarel
