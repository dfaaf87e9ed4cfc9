// The scene's shared parameter packets. Every model draws with a packet
// array of eight slots (packet_slot_t: camera, model matrix, fog, scene
// light, truck light, paint, texture coordinates, time) that starts out
// holding the program's global packets; a drawer replaces the slots it
// fills itself. The cab camera packet is the camera of the cab interior,
// which draws with its own view of the cab.
//
// The game process creates the global packets at its start and destroys
// them when it stops; packet arrays keep their own references, so a global
// packet lives on until the last array that holds it lets it go.
#pragma once

#include "model/model_packets.h"
#include "render/game_effect_packets.h"
#include "render/parameter_packet.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct global_packets_t {
    owner_ptr_t<pp_camera_u> main_camera;
    owner_ptr_t<pp_camera_u> cab_camera;
    owner_ptr_t<rynpp_model_u> model;
    owner_ptr_t<pp_fog_u> fog;
    owner_ptr_t<rynpp_scene_light_u> master_scene_light;
    owner_ptr_t<rynpp_truck_light_u> truck_light;
    owner_ptr_t<rynpp_paint_u> paint;
    owner_ptr_t<rynpp_texcoordinate_u> texcoordinate;
    owner_ptr_t<rynpp_time_u> time;
    // The master light's direction in the world (the sun's, set by the
    // weather); its eye-space direction follows the camera.
    vec3_t scene_light_direction{0.0f, -1.0f, 0.0f};
};

// Creates the global packets in the default unit system (its packet types
// registered): a packet that cannot be made leaves its slot empty. True.
bool create_global_packets();
// Releases them; arrays that hold one keep it until they go.
void destroy_global_packets();
// Null outside create_global_packets .. destroy_global_packets.
global_packets_t* global_packets();

// A new packet array of the eight slots, each holding its global packet
// (empty without the global packets).
shared_packet_array_t make_pp_array();

}  // namespace zarel
