/*
 * Creates, fills and destroys the one shared set of global packets and the packet arrays built on
 * them. create_global_packets makes the packets first, then the arrays that refer to them, and
 * then links the lights to their masters. For a view, set_scene_camera_packets writes the main and
 * origin cameras and afterwards refreshes the lights, which are turned by the main camera.
 * destroy_global_packets drops the arrays before the packets. The set is reached through
 * scene_globals, which is null outside that lifetime, so set_scene_camera_packets and
 * destroy_global_packets do nothing then.
 */
#include "game/management/scene_packets.h"

#include <memory>

#include "render/debug_lines.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

std::unique_ptr<global_packets_t> scene_globals;

template <typename T>
void create_global_packet(owner_ptr_t<T>& global)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    global.adopt(made);
}

void register_light_types(int phase)
{
    for (const unit_descriptor_t* d : {&pp_scene_light_u::descriptor, &pp_truck_light_u::descriptor})
        module_register_unit_types(registration_step_t{phase}, d);
}

void create_extra_scene_light(owner_ptr_t<pp_scene_light_u>& light)
{
    create_global_packet(light);
    pp_scene_light_u* made = light.get();
    if (!made)
        return;
    made->ambient = {0.9f, 0.62f, 0.11f, 1.0f};
    made->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    made->specular = {0.0f, 0.0f, 0.0f, 0.0f};
    made->environment = {1.0f, 1.0f, 1.0f, 1.0f};
    // The light has no master yet, so set_direction accepts the turn; it becomes its own master
    // later in create_global_packets.
    pp_scene_light_u::set_direction(made, {0.0f, -1.0f, 0.0f});
}

void make_own_master(pp_scene_light_u* light)
{
    if (light)
        pp_scene_light_u::set_master(light, light);
}

// X · m: the first row negated.
void mirror_rows(mat4_t& m)
{
    // X is the identity with its first entry negated. Applied last, it flips eye-space x: a point
    // seen at (2, 1, -5) moves to (-2, 1, -5).
    for (int c = 0; c < 4; ++c)
        m.at(0, c) = -m.at(0, c);
}

// m · X: the first column negated.
void mirror_columns(mat4_t& m)
{
    for (int r = 0; r < 4; ++r)
        m.at(r, 0) = -m.at(r, 0);
}

}  // namespace

void fill_camera(pp_camera_u* camera, const placement_t& placement, const int32_t (&cells)[3], bool mirrored)
{
    if (!camera)
        return;
    pp_camera_u::set_from_placement(camera, placement, cells);
    if (!mirrored)
        return;
    mirror_rows(camera->matrix);
    // X is its own inverse, so the inverse of X · m is the inverse of m times X. Negating the
    // column here keeps the two matrices inverse to each other.
    mirror_columns(camera->matrix_inv);
}

bool create_global_packets()
{
    // Registered before the first packet is made, as units of both light classes are created
    // below.
    register_light_types(1);
    rearm_slave_direction_message();
    // Stored before its packets are made, so that turning the extra lights finds the main camera
    // through global_packets().
    scene_globals = std::make_unique<global_packets_t>();
    global_packets_t& g = *scene_globals;
    create_global_packet(g.main_camera);
    create_global_packet(g.cab_camera);
    create_global_packet(g.model);
    create_global_packet(g.fog);
    create_global_packet(g.master_scene_light);
    create_global_packet(g.truck_light);
    create_global_packet(g.paint);
    create_global_packet(g.texcoordinate);
    create_global_packet(g.time);
    create_global_packet(g.origin_camera);
    create_global_packet(g.identity_camera);
    create_global_packet(g.map_camera);

    for (owner_ptr_t<pp_scene_light_u>& light : g.extra_scene_lights)
        create_extra_scene_light(light);

    create_global_packet(g.animated_paint);
    create_global_packet(g.animated_texcoordinate);
    create_global_packet(g.full_ambient_light);
    if (rynpp_scene_light_u* light = g.full_ambient_light.get()) {
        light->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        light->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
        light->specular = {0.0f, 0.0f, 0.0f, 0.0f};
        light->environment = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    create_global_packet(g.unlit_truck_light);
    if (pp_truck_light_u* light = g.unlit_truck_light.get()) {
        light->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
        light->specular = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    create_global_packet(g.default_slave_light);

    // The arrays come after the packets because their slots are filled from them. Each starts from
    // make_pp_array and then replaces just the slots that set it apart.
    g.standard_packets = make_pp_array();
    g.unlit_truck_packets = make_pp_array();
    g.unlit_truck_packets->set_truck_light(g.unlit_truck_light.get());
    g.slave_light_packets = make_pp_array();
    g.slave_light_packets->set_scene_light(g.default_slave_light.get());
    g.slave_light_packets->set_truck_light(g.unlit_truck_light.get());
    for (shared_pp_array_t& packets : g.extra_light_packets)
        packets = make_pp_array();
    g.identity_camera_packets = make_pp_array();
    g.identity_camera_packets->set_camera(g.identity_camera.get());
    g.identity_camera_packets->set_truck_light(g.unlit_truck_light.get());
    g.map_packets = std::make_shared<packet_pair_t>();
    // The count comes first, since the two links are then written by index.
    g.map_packets->set_count(2);
    (*g.map_packets)[0].assign(g.map_camera.get());
    (*g.map_packets)[1].assign(g.model.get());
    g.animated_packets = make_pp_array();
    g.animated_packets->set_scene_light(g.full_ambient_light.get());
    g.animated_packets->set_truck_light(g.unlit_truck_light.get());
    g.animated_packets->set_paint(g.animated_paint.get());
    g.animated_packets->set_texcoordinate(g.animated_texcoordinate.get());

    // The sun has to be its own master: only then does a refresh turn it in the first pass, and
    // only then does set_direction carry a new direction on to its slaves.
    make_own_master(g.master_scene_light.get());
    for (owner_ptr_t<pp_scene_light_u>& light : g.extra_scene_lights)
        make_own_master(light.get());
    // Left until the sun is its own master. The slave copies the sun's direction and colours,
    // unchanged at its default intensity of 1.
    if (pp_scene_light_u* slave = g.default_slave_light.get())
        pp_scene_light_u::set_master(slave, g.master_scene_light.get());

    for (uint32_t i = 0; i < extra_scene_light_count; ++i)
        g.extra_light_packets[i]->set_scene_light(g.extra_scene_lights[i].get());

    lines_set_camera(g.main_camera.get());
    return true;
}

void destroy_global_packets()
{
    // A repeated call, or one without a creation before it, stops here, so the debug lines are
    // shut down only when there was a set to destroy.
    if (!scene_globals)
        return;
    global_packets_t& g = *scene_globals;
    // With the arrays' references gone first, a packet that nothing else holds is released by its
    // own reset below.
    g.standard_packets.reset();
    g.unlit_truck_packets.reset();
    g.slave_light_packets.reset();
    for (shared_pp_array_t& packets : g.extra_light_packets)
        packets.reset();
    g.animated_packets.reset();
    g.identity_camera_packets.reset();
    g.map_packets.reset();

    g.origin_camera.reset();
    g.map_camera.reset();
    g.identity_camera.reset();
    g.full_ambient_light.reset();
    g.unlit_truck_light.reset();
    g.default_slave_light.reset();
    for (owner_ptr_t<pp_scene_light_u>& light : g.extra_scene_lights)
        light.reset();
    g.animated_paint.reset();
    g.animated_texcoordinate.reset();
    g.main_camera.reset();
    g.cab_camera.reset();
    g.model.reset();
    g.fog.reset();
    g.master_scene_light.reset();
    g.truck_light.reset();
    g.paint.reset();
    g.texcoordinate.reset();
    g.time.reset();
    // Up to this point global_packets() still returns the set, with its members emptied one after
    // another, so code reached from a packet's teardown has to expect null members.
    scene_globals.reset();
    lines_shutdown();
}

global_packets_t* global_packets() { return scene_globals.get(); }

void set_scene_camera_packets(const int32_t (&cells)[3], const placement_t& placement, bool mirrored)
{
    global_packets_t* g = scene_globals.get();
    if (!g)
        return;
    fill_camera(g->main_camera.get(), placement, cells, mirrored);
    // Same orientation and cells, but position zero: moving the eye from (12, 3, -7) to (20, 3,
    // -7) changes the main camera and leaves this one as it was.
    fill_camera(g->origin_camera.get(), placement_t{{0.0f, 0.0f, 0.0f}, placement.orientation}, cells, mirrored);
    // Has to follow the main camera's update, since the lights' eye-space directions are worked
    // out from its matrix; done earlier, they would lag one view behind.
    refresh_scene_lights(nullptr);
    refresh_truck_lights();
}

}  // namespace zarel
