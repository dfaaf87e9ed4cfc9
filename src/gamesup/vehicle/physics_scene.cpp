/*
 * Keeps the lists that link a server to its scenes and a scene to its actors, shapes and joints.
 * The create functions hand ownership to the caller and list a plain pointer; the object's
 * destructor calls back to take that pointer off. When a server or scene goes first, it logs what
 * remains and clears the back pointers, so later destructors skip the call.
 */
#include "gamesup/vehicle/physics_scene.h"

#include <algorithm>
#include <cstring>

#include "gamesup/vehicle/physics_objects.h"
#include "system/log.h"

namespace zarel {

namespace {

// The server constructed last. Destroying it leaves null here, even if an older server still
// exists.
physics_server_t* current_server = nullptr;

// Takes the entry off the list; false when it was not there.
template <typename T>
bool unlist(std::vector<T*>& list, T* entry)
{
    auto it = std::find(list.begin(), list.end(), entry);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace

physics_server_t::physics_server_t() { current_server = this; }

physics_server_t::~physics_server_t()
{
    if (!scenes_.empty()) {
        log_error("[phys] Remove all scenes first.");
        // The scenes belong to their creators and may live on; with a null server their
        // destructors skip remove_scene.
        for (physics_scene_t* scene : scenes_)
            scene->server = nullptr;
    }
    if (current_server == this)
        current_server = nullptr;
}

physics_server_t* physics_server_t::current() { return current_server; }

std::unique_ptr<physics_scene_t> physics_server_t::create_scene(float scale)
{
    auto scene = std::make_unique<physics_scene_t>(this, scale);
    scenes_.push_back(scene.get());
    return scene;
}

void physics_server_t::remove_scene(physics_scene_t* scene)
{
    if (!unlist(scenes_, scene))
        log_error("[phys] Can't delete scene that is not in scene list!");
}

void physics_server_t::step(float) {}

// The scale must not be zero, as its inverse turns scene positions back into world ones.
physics_scene_t::physics_scene_t(physics_server_t* server, float scale)
    : server(server), scale(scale), inverse_scale(1.0f / scale)
{
    // Setting bytes works because the table's entries are one byte each; every pair becomes 1,
    // which groups_collide reads as true.
    std::memset(collision_table, 1, sizeof collision_table);
}

physics_scene_t::~physics_scene_t()
{
    if (!shapes_.empty())
        log_error("[phys] There are %zu unremoved shapes!", shapes_.size());
    if (!actors_.empty())
        log_error("[phys] There are %zu unremoved actors!", actors_.size());
    if (!joints_.empty())
        log_error("[phys] There are %zu unremoved joints!", joints_.size());
    // The objects outlive the scene in their owners' hands: they must not
    // reach back into it.
    for (physics_shape_t* shape : shapes_)
        shape->scene = nullptr;
    for (physics_actor_t* actor : actors_)
        actor->scene = nullptr;
    for (physics_joint_t* joint : joints_)
        joint->scene = nullptr;
    // Null when the server was destroyed before this scene.
    if (server)
        server->remove_scene(this);
}

// Sets both values together: 50 steps give a length of 0.02 s. Zero steps would make the length
// infinite.
void physics_scene_t::set_steps_per_second(uint32_t steps)
{
    steps_per_second = steps;
    step_length = 1.0f / float(steps);
}

// Leaves steps_per_second alone, so the two can differ after this call.
void physics_scene_t::set_step_length(float seconds) { step_length = seconds; }

void physics_scene_t::set_origin(const vec3_t& new_origin) { origin = new_origin; }

// The index is not checked here; one past the table would write over other members.
void physics_scene_t::set_material(uint32_t index, const physics_material_t& material)
{
    materials[index] = material;
}

std::unique_ptr<physics_actor_t> physics_scene_t::create_dynamic_actor()
{
    // Held as the base type, whose virtual destructor lets the caller delete either kind of actor
    // correctly.
    std::unique_ptr<physics_actor_t> actor = std::make_unique<physics_actor_dynamic_t>(this);
    actors_.push_back(actor.get());
    return actor;
}

std::unique_ptr<physics_actor_t> physics_scene_t::create_static_actor()
{
    std::unique_ptr<physics_actor_t> actor = std::make_unique<physics_actor_static_t>(this);
    actors_.push_back(actor.get());
    return actor;
}

std::unique_ptr<physics_shape_t> physics_scene_t::create_shape()
{
    auto shape = std::make_unique<physics_shape_t>(this);
    shapes_.push_back(shape.get());
    return shape;
}

std::unique_ptr<physics_joint_t> physics_scene_t::create_joint()
{
    auto joint = std::make_unique<physics_joint_t>(this);
    joints_.push_back(joint.get());
    return joint;
}

// Runs from the actor's base destructor, when its derived part is already gone, so the pointer is
// compared and never followed.
void physics_scene_t::remove_actor(physics_actor_t* actor)
{
    if (!unlist(actors_, actor))
        log_error("[phys] Deleting actor that is not in actor list!");
}

void physics_scene_t::remove_shape(physics_shape_t* shape)
{
    if (!unlist(shapes_, shape))
        log_error("[phys] Deleting shape that is not in shape list!");
}

void physics_scene_t::remove_joint(physics_joint_t* joint)
{
    if (!unlist(joints_, joint))
        log_error("[phys] Deleting joint that is not in joint list!");
}

}  // namespace zarel
