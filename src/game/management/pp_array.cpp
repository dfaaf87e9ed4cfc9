/*
 * Fills a model's packet slots with the shared global packets and swaps in packets of the model's
 * own where asked. The constructor makes the defaults, the create methods replace single slots,
 * and set_up_model_packets joins both steps for one model.
 */
#include "game/management/pp_array.h"

#include "game/management/scene_packets.h"
#include "model/model_object.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// A new unit of the class in the default system, unowned; null when it could
// not be made or died in its making.
template <typename T>
T* new_slot_packet()
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    return static_cast<T*>(made.take());
}

}  // namespace

pp_array_t::pp_array_t()
{
    // The slots must exist before they are indexed below; without global packets they stay in
    // place but empty.
    set_count(pp_array_slots);
    const global_packets_t* globals = global_packets();
    if (!globals)
        return;
    (*this)[packet_slot_camera].assign(globals->main_camera.get());
    (*this)[packet_slot_model].assign(globals->model.get());
    (*this)[packet_slot_fog].assign(globals->fog.get());
    (*this)[packet_slot_light].assign(globals->master_scene_light.get());
    (*this)[packet_slot_truck_light].assign(globals->truck_light.get());
    (*this)[packet_slot_paint].assign(globals->paint.get());
    (*this)[packet_slot_coordinates].assign(globals->texcoordinate.get());
    (*this)[packet_slot_time].assign(globals->time.get());
}

rynpp_model_u* pp_array_t::create_model_packet()
{
    rynpp_model_u* packet = new_slot_packet<rynpp_model_u>();
    // On failure the slot keeps what it held, in a new array the global model packet.
    if (packet)
        set_model(packet);
    return packet;
}

pp_scene_light_u* pp_array_t::create_scene_light_packet()
{
    pp_scene_light_u* packet = new_slot_packet<pp_scene_light_u>();
    if (!packet)
        return nullptr;
    const global_packets_t* globals = global_packets();
    // The master is set before the packet goes into its slot; without global packets it is set to
    // null.
    pp_scene_light_u::set_master(packet, globals ? globals->master_scene_light.get() : nullptr);
    set_scene_light(packet);
    return packet;
}

rynpp_paint_u* pp_array_t::create_paint_packet()
{
    rynpp_paint_u* packet = new_slot_packet<rynpp_paint_u>();
    if (packet)
        set_paint(packet);
    return packet;
}

shared_pp_array_t make_pp_array() { return std::make_shared<pp_array_t>(); }

void set_up_model_packets(model_object_u* model)
{
    if (!model)
        return;
    shared_pp_array_t packets = make_pp_array();
    rynpp_model_u* packet = packets->create_model_packet();
    // The array is handed over by move, so the packet pointer had to be fetched from it
    // beforehand. It is null when no packet could be made.
    model->set_parameter_packets(std::move(packets), packet);
}

}  // namespace zarel
