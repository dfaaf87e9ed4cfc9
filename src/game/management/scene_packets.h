// The scene's shared parameter packets: the camera packets the controllers
// fill once per view, the sun light (the master scene light, written by the
// weather) with the lights that follow it, the player's head lights, fog and
// time, and the prepared packet arrays for particular kinds of drawing. The
// cab camera packet is the camera of the cab interior, which draws with its
// own view of the cab.
//
// The game process creates them at its start and destroys them as the last
// step of its shutdown. Packet arrays keep their own references, so a global
// packet lives on until the last array that holds it lets it go.
#pragma once

#include "game/management/pp_array.h"
#include "game/management/scene_light.h"
#include "game/management/truck_light.h"
#include "render/game_effect_packets.h"
#include "render/parameter_packet.h"
#include "zlcore/collections/arrays/array_local.h"

namespace zarel {

constexpr uint32_t extra_scene_light_count = 2;

// Packet lists of two inline links: the map's camera and model packets.
using packet_pair_t = array_local_t<link_ptr_t<parameter_packet_u>, 2>;

struct global_packets_t {
    owner_ptr_t<pp_camera_u> main_camera;
    owner_ptr_t<pp_camera_u> cab_camera;
    owner_ptr_t<rynpp_model_u> model;
    owner_ptr_t<pp_fog_u> fog;
    // The sun: the weather sets its colours and its world direction.
    owner_ptr_t<pp_scene_light_u> master_scene_light;
    owner_ptr_t<pp_truck_light_u> truck_light;
    owner_ptr_t<rynpp_paint_u> paint;
    owner_ptr_t<rynpp_texcoordinate_u> texcoordinate;
    owner_ptr_t<rynpp_time_u> time;
    // The main camera turned alone, at the camera's cells: the sky and the
    // sun and moon sit around the eye.
    owner_ptr_t<pp_camera_u> origin_camera;
    owner_ptr_t<pp_camera_u> identity_camera;
    // The road map view's camera.
    owner_ptr_t<pp_camera_u> map_camera;
    // Lights of their own for the controllers' reflections; a road look's
    // scene-light number n > 0 means extra light n - 1.
    owner_ptr_t<pp_scene_light_u> extra_scene_lights[extra_scene_light_count];
    owner_ptr_t<rynpp_paint_u> animated_paint;
    owner_ptr_t<rynpp_texcoordinate_u> animated_texcoordinate;
    // Ambient 1, nothing else: drawn as it is coloured.
    owner_ptr_t<rynpp_scene_light_u> full_ambient_light;
    // Head lights that light nothing.
    owner_ptr_t<pp_truck_light_u> unlit_truck_light;
    // A slave of the sun with the intensity 1.
    owner_ptr_t<pp_scene_light_u> default_slave_light;

    shared_pp_array_t standard_packets;
    // The standard packets without head lights.
    shared_pp_array_t unlit_truck_packets;
    // Lit by the default slave light, without head lights.
    shared_pp_array_t slave_light_packets;
    // Extra light i in the light slot.
    shared_pp_array_t extra_light_packets[extra_scene_light_count];
    // The identity camera, without head lights.
    shared_pp_array_t identity_camera_packets;
    // The map camera and then the global model packet.
    std::shared_ptr<packet_pair_t> map_packets;
    // Fully ambient, unlit by head lights, with the animated paint and
    // texture coordinates.
    shared_pp_array_t animated_packets;
};

// Registers the two light classes in the default unit system and creates the
// global packets and arrays; a packet that cannot be made leaves its global
// empty. The debug lines draw with the main camera packet from here on.
// True.
bool create_global_packets();
// Drops the arrays, releases the packets (arrays held elsewhere keep theirs),
// then shuts the debug lines down.
void destroy_global_packets();
// Null outside create_global_packets .. destroy_global_packets.
global_packets_t* global_packets();

// The packet's eye at the placement (relative to the cells); mirrored
// negates its eye-space x, as a mirror shows the scene. Nothing for null.
void fill_camera(pp_camera_u* camera, const placement_t& placement, const int32_t (&cells)[3], bool mirrored);
// Fills the main camera packet from the placement (relative to the cells)
// and the origin camera packet from its rotation alone; mirrored negates the
// eye-space x of both. Then every scene light and truck light is brought up
// to date for the new camera.
void set_scene_camera_packets(const int32_t (&cells)[3], const placement_t& placement, bool mirrored);

}  // namespace zarel
