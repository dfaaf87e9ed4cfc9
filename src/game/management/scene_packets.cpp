#include "game/management/scene_packets.h"

#include <memory>

#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

std::unique_ptr<global_packets_t> globals;

template <typename T>
void create_packet(owner_ptr_t<T>& global)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    global.adopt(made);
}

}  // namespace

bool create_global_packets()
{
    globals = std::make_unique<global_packets_t>();
    create_packet(globals->main_camera);
    create_packet(globals->cab_camera);
    create_packet(globals->model);
    create_packet(globals->fog);
    create_packet(globals->master_scene_light);
    create_packet(globals->truck_light);
    create_packet(globals->paint);
    create_packet(globals->texcoordinate);
    create_packet(globals->time);
    return true;
}

void destroy_global_packets() { globals.reset(); }

global_packets_t* global_packets() { return globals.get(); }

shared_packet_array_t make_pp_array()
{
    shared_packet_array_t array = make_packet_array(8);
    if (global_packets_t* held = globals.get()) {
        parameter_packet_u* const slots[8] = {held->main_camera.get(),        held->model.get(),
                                                    held->fog.get(),                held->master_scene_light.get(),
                                                    held->truck_light.get(),        held->paint.get(),
                                                    held->texcoordinate.get(),      held->time.get()};
        for (uint32_t slot = 0; slot < 8; ++slot)
            (*array)[slot].assign(slots[slot]);
    }
    return array;
}

}  // namespace zarel
