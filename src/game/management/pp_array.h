// The packet array a model draws with: eight slots of fixed meaning
// (packet_slot_t: camera, model matrix, fog, scene light, truck light, paint,
// texture coordinates, time) held inline, so an array costs no allocation of
// its own. A new one holds the global packets; a drawer replaces the slots it
// fills itself, or empties them.
#pragma once

#include "model/model_packets.h"
#include "zlcore/collections/arrays/array_local.h"

namespace zarel {

class model_object_u;
class pp_camera_u;
class pp_scene_light_u;
class rynpp_model_u;
class rynpp_paint_u;

constexpr uint32_t pp_array_slots = 8;

class pp_array_t : public array_local_t<link_ptr_t<parameter_packet_u>, pp_array_slots> {
public:
    // The eight slots with the global packets (empty without them).
    pp_array_t();

    // Each puts the packet (or none) into its slot. An array cut shorter than
    // the slot is a broken contract: the container's fatal report. Fog and
    // time keep the global packets: nobody sets them per model.
    void set_camera(parameter_packet_u* packet) { (*this)[packet_slot_camera].assign(packet); }
    void set_model(parameter_packet_u* packet) { (*this)[packet_slot_model].assign(packet); }
    void set_scene_light(parameter_packet_u* packet) { (*this)[packet_slot_light].assign(packet); }
    void set_truck_light(parameter_packet_u* packet) { (*this)[packet_slot_truck_light].assign(packet); }
    void set_paint(parameter_packet_u* packet) { (*this)[packet_slot_paint].assign(packet); }
    void set_texcoordinate(parameter_packet_u* packet) { (*this)[packet_slot_coordinates].assign(packet); }

    // A new packet of the kind in the default unit system, put into its slot
    // and returned; null, the slot unchanged, when none could be made. The
    // scene light follows the master scene light.
    rynpp_model_u* create_model_packet();
    pp_scene_light_u* create_scene_light_packet();
    rynpp_paint_u* create_paint_packet();
};

using shared_pp_array_t = std::shared_ptr<pp_array_t>;

// A new packet array of the global packets, shared as models hold it.
shared_pp_array_t make_pp_array();

// Gives the model a new packet array with a model packet of its own, which
// the model keeps at its placement; the model holds both from then on.
void set_up_model_packets(model_object_u* model);

}  // namespace zarel
