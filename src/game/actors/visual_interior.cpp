/*
 * Draws the cab interior with a camera packet and a scene light meant for the cab alone. init
 * makes the light and hands it, with the shared cab camera, to the packets of both interior
 * models. Each render sets the camera, then the light, and then lets the base draw; the light
 * reads the camera's matrix, so the camera has to come first.
 */
#include "game/actors/visual_interior.h"

#include <algorithm>
#include <cmath>

#include "game/actors/game_actor_glass.h"
#include "game/management/scene_packets.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "render/draw_context.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(visual_interior_u, "visual_interior")

void visual_interior_u::destroy_attributes()
{
    cab_light.reset();
    truck_scene_light.reset();
    destroy_unit_table(&descriptor, this);
    core_interior_u::destroy_attributes();
}

unit_base_t* visual_interior_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool visual_interior_u::init(physics_vehicle_actor_u* owner, interior_data_u* definition)
{
    const bool made = core_interior_u::init(owner, definition);
    owner_ptr_ret_t<rynpp_scene_light_u> light = create_default_unit<rynpp_scene_light_u>();
    // The light must be adopted before the packets are set up, because set_up_packets hands them
    // the bare pointer from cab_light.
    cab_light.adopt(light);
    // The packets are set up whatever the base's init answered; a model that is null is passed
    // over.
    set_up_packets(static_model.get());
    set_up_packets(animated_model.get());
    return made;
}

void visual_interior_u::set_up_packets(model_object_u* model)
{
    if (!model)
        return;
    shared_pp_array_t packets = make_pp_array();
    const global_packets_t* globals = global_packets();
    // Without the global packets the model still gets its array, only with no camera in it.
    packets->set_camera(globals ? globals->cab_camera.get() : nullptr);
    packets->set_scene_light(cab_light.get());
    owner_ptr_ret_t<rynpp_model_u> packet = create_default_unit<rynpp_model_u>();
    // The model owns its packet from here on and keeps it at its placement.
    model->set_parameter_packets(std::move(packets), static_cast<rynpp_model_u*>(packet.take()));
}

void visual_interior_u::render(r_draw_context_t& view, const placement_t& placement)
{
    // The cab is placed relative to the view's origin, as everything the
    // view draws is, so its camera must be too: from the world position the
    // cab would be drawn hundreds of metres away from the eye.
    if (global_packets_t* globals = global_packets())
        if (pp_camera_u* camera = globals->cab_camera.get()) {
            const placement_t eye{position_relative_to_origin(view.camera.position, view.view_origin),
                                  view.camera.orientation};
            pp_camera_u::set_from_placement(camera, eye, view.view_origin);
        }
    // With no actor or no truck the light is worked out for a default orientation, so the interior
    // still draws.
    const physics_vehicle_actor_u* owner = actor.get();
    update_cab_light(owner && owner->truck ? owner->truck->get_placement().orientation : quat_t{});
    core_interior_u::render(view, placement);
}

void visual_interior_u::update_cab_light(const quat_t& truck_orientation)
{
    rynpp_scene_light_u* light = cab_light.get();
    const global_packets_t* globals = global_packets();
    const pp_scene_light_u* scene = globals ? globals->master_scene_light.get() : nullptr;
    if (!light || !scene)
        return;
    // Only the three colours can come from the truck's own light; the direction and the
    // environment value below are taken from the scene's light in either case.
    const pp_scene_light_u* colours = truck_scene_light.get() ? truck_scene_light.get() : scene;
    light->ambient = colours->ambient;
    light->diffuse = colours->diffuse;
    light->specular = colours->specular;
    // The inverse rotation takes the world direction into the truck's frame: for a truck turned
    // half round about the vertical, a light along (1, 0, 0) arrives as (-1, 0, 0).
    const vec3_t d = quat_rotate_vector_inverse(truck_orientation, scene->world_direction);
    const pp_camera_u* camera = globals->cab_camera.get();
    const mat4_t m = camera ? camera->matrix : pp_camera_u::identity_matrix();
    vec3_t eye = mat4_turn_vector(m, d);
    vec3_normalize(eye);
    light->es_direction = {eye.x, eye.y, eye.z, 0.0f};
    // A specular colour of (0.9, 0.7, 0.8) gives 0.7 in all three components, a grey no brighter
    // than the weakest channel.
    const float least = std::min({scene->specular.x, scene->specular.y, scene->specular.z});
    light->environment = {least, least, least, 0.0f};
}

void register_cab_interior_unit_types(int phase)
{
    for (const unit_descriptor_t* descriptor : {&visual_interior_u::descriptor, &game_actor_glass_u::descriptor})
        module_register_unit_types(registration_step_t{phase}, descriptor);
}

owner_ptr_ret_t<core_interior_glass_u> visual_interior_u::create_glass()
{
    // The base's glass would be made only to be dropped.
    owner_ptr_ret_t<game_actor_glass_u> made = create_default_unit<game_actor_glass_u>();
    // take() gives up the ownership and the new pointer picks it up as the base type, so the glass
    // has one owner throughout.
    return owner_ptr_ret_t<core_interior_glass_u>(static_cast<core_interior_glass_u*>(made.take()));
}

}  // namespace zarel
