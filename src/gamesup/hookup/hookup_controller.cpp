#include "gamesup/hookup/hookup_controller.h"

namespace zarel {

// The pointer goes through void* as the interface's, never as the
// controller's own class, so that reading it back needs no knowledge of
// that class.
void publish_hookup_controller(hookup_map_t& map, hookup_controller_t* controller)
{
    if (controller)
        map.set(&model_hookup_u::descriptor, static_cast<void*>(controller));
}

hookup_controller_t* find_hookup_controller(const hookup_map_t& map)
{
    void* const* value = map.value(&model_hookup_u::descriptor);
    return value ? static_cast<hookup_controller_t*>(*value) : nullptr;
}

}  // namespace zarel
