/*
 * Makes a scene's actors, shapes and joints, keeps them on lists and moves the simulation forward
 * in fixed steps. An object passes from a factory to its list and then learns its scene; the list
 * node it carries takes it off again when its destructor calls back. Frame time gathers in an
 * accumulator that pays for solver steps, and the remainder blends the render poses. The scene and
 * its objects point at each other, so whichever goes first has to clear the other's pointer. The
 * two functions at the end convert between scene and world coordinates.
 */
#include "gamesup/physics/physics_scene.h"

#include <cstring>
#include <new>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_controller.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "system/log.h"

namespace zarel {

namespace {

// Lists the object and remembers its node, so that taking it off again
// needs no search while shapes stream in and out by the thousand.
template <typename T>
bool enlist(pooled_list_t<T*>& list, T* object)
{
    // A failed push_back leaves the node null, which delist later reads as "on no list".
    object->scene_node = list.push_back(object);
    return object->scene_node != nullptr;
}

// The node must come from this same list, so an object goes back to the scene that created it.
template <typename T>
bool delist(pooled_list_t<T*>& list, T* object)
{
    // Covers an object that was not listed and one already taken off, so a second removal gets
    // logged by the caller instead of erasing a node twice.
    if (!object->scene_node)
        return false;
    list.erase(object->scene_node);
    object->scene_node = nullptr;
    return true;
}

}  // namespace

physics_scene_t::physics_scene_t()
{
    // memset fills bytes, which sets entries to 1 here because the table holds uint8_t; wider
    // entries would need a loop.
    std::memset(collision_table, 1, sizeof collision_table);
    std::memset(contact_joint_table, 0, sizeof contact_joint_table);
}

physics_scene_t::~physics_scene_t()
{
    forget_remaining_objects();
    // Null when set_server has not run, or when the server was destroyed first and cleared it.
    if (server)
        server->remove_scene(this);
}

// May run twice: the first pass empties the lists and drops the controller, so the second finds
// nothing to report or release.
void physics_scene_t::forget_remaining_objects()
{
    if (shapes_.count())
        log_error("[phys] There are %u unremoved shapes!", shapes_.count());
    if (actors_.count())
        log_error("[phys] There are %u unremoved actors!", actors_.count());
    if (joints_.count())
        log_error("[phys] There are %u unremoved joints!", joints_.count());
    // Each object lets go of its solver objects and forgets the scene.
    auto release_all = [](auto& list) {
        for (auto* node = list.first(); node; node = list.next(node)) {
            auto* object = node->element;
            object->release_solver_objects();
            // A shape destroyed after this sees no scene and skips remove_shape, so it does not
            // reach into a list that is gone.
            object->scene = nullptr;
            object->scene_node = nullptr;
        }
        // The nodes are freed after the walk, since the loop still reads each one to find the
        // next.
        list.clear();
    };
    // Shapes hang on actors and joints join them: they let go first.
    release_all(shapes_);
    release_all(joints_);
    release_all(actors_);
    if (controller) {
        controller->scene = nullptr;
        controller = nullptr;
    }
}

// The scale must not be zero. A scale of 4 stores an inverse of 0.25, so 8 world units from the
// origin become 2 in the scene.
void physics_scene_t::set_server(physics_server_t* owner, float new_scale)
{
    server = owner;
    scale = new_scale;
    inverse_scale = 1.0f / new_scale;
}

// The count must be above zero; 50 gives a step of 0.02 seconds. Time already in the accumulator
// is kept.
void physics_scene_t::set_steps_per_second(uint32_t steps)
{
    steps_per_second = steps;
    step_length = 1.0f / float(steps);
}

// Must be positive: frame_step subtracts this length until the accumulator no longer exceeds it,
// and a length of zero would keep that loop running.
void physics_scene_t::set_step_length(float seconds) { step_length = seconds; }

void physics_scene_t::set_material(uint32_t index, const physics_material_t& material)
{
    materials[index] = material;
}

uint32_t physics_scene_t::collect_triangles(physics_shape_t&, array_dyn_t<physics_triangle_t>&) { return 0; }

void* physics_scene_t::backend_hook() { return nullptr; }

std::unique_ptr<physics_actor_dynamic_t> physics_scene_t::create_dynamic_actor()
{
    std::unique_ptr<physics_actor_dynamic_t> actor = new_dynamic_actor();
    // The cast lets the template deduce the list's element type from a derived pointer. Listing
    // comes before attach, so on failure the unique_ptr destroys an actor that was not yet
    // attached.
    if (!actor || !enlist(actors_, static_cast<physics_actor_t*>(actor.get()))) {
        log_error("[phys] Unable to create dynamic actor!");
        return nullptr;
    }
    actor->attach(this);
    return actor;
}

std::unique_ptr<physics_actor_static_t> physics_scene_t::create_static_actor()
{
    // The static actor needs no back end factory. The nothrow form turns a failed allocation into
    // null, which ends in the logged line below.
    std::unique_ptr<physics_actor_static_t> actor(new (std::nothrow) physics_actor_static_t);
    if (!actor || !enlist(actors_, static_cast<physics_actor_t*>(actor.get()))) {
        log_error("[phys] Unable to create static actor!");
        return nullptr;
    }
    actor->attach(this);
    return actor;
}

std::unique_ptr<physics_shape_t> physics_scene_t::create_shape()
{
    std::unique_ptr<physics_shape_t> shape = new_shape();
    if (!shape || !enlist(shapes_, shape.get())) {
        log_error("[phys] Unable to create shape!");
        return nullptr;
    }
    // Set after the listing succeeded: a shape that could not be listed dies with a null scene,
    // and its destructor does not ask for a removal.
    shape->scene = this;
    return shape;
}

std::unique_ptr<physics_joint_t> physics_scene_t::create_joint()
{
    std::unique_ptr<physics_joint_t> joint = new_joint();
    if (!joint || !enlist(joints_, joint.get())) {
        log_error("[phys] Unable to create joint!");
        return nullptr;
    }
    joint->set_scene(this);
    return joint;
}

// The pointer is borrowed and null stops the stepping. The controller's own scene pointer is not
// set here, though the scene clears it on its way out.
void physics_scene_t::set_controller(physics_controller_t* stepped) { controller = stepped; }

void physics_scene_t::remove_actor(physics_actor_t* actor)
{
    if (!delist(actors_, actor))
        log_error("[phys] Deleting actor that is not in actor list!");
}

void physics_scene_t::remove_shape(physics_shape_t* shape)
{
    if (!delist(shapes_, shape))
        log_error("[phys] Deleting shape that is not in shape list!");
}

void physics_scene_t::remove_joint(physics_joint_t* joint)
{
    if (!delist(joints_, joint))
        log_error("[phys] Deleting joint that is not in joint list!");
}

// The test is strictly greater: a frame of exactly one step length runs
// none, and the next frame runs it.
void physics_scene_t::frame_step(float dt)
{
    // With steps of 1/60 s, a frame of 0.04 s on an empty accumulator runs two steps and leaves
    // about 0.0067 s for the next frame.
    accumulator += dt;
    while (accumulator > step_length) {
        accumulator -= step_length;
        // The solver moves the bodies first, so the controller and then the actors work on the
        // results of this step.
        step_solver(step_length);
        if (controller)
            controller->step();
        for (auto* node = actors_.first(); node;) {
            // A listener may destroy its own actor.
            auto* next = actors_.next(node);
            physics_actor_t& actor = *node->element;
            actor.post_step();
            if (actor.sweep)
                actor.sweep_test();
            if (actor.step_listener)
                actor.step_listener(actor);
            if (actor.damping)
                actor.apply_damping();
            node = next;
        }
    }
    // For frame times that are not negative this lies between 0 and 1, because the loop leaves at
    // most one step length; 0.0067 s left of a 1/60 s step gives 0.4.
    const float alpha = accumulator / step_length;
    for (auto* node = actors_.first(); node; node = actors_.next(node))
        node->element->interpolate(alpha);
}

void physics_scene_t::print_info() const
{
    uint32_t dynamic = 0;
    uint32_t awake = 0;
    for (auto* node = actors_.first(); node; node = actors_.next(node)) {
        dynamic += !node->element->is_static();
        // Static actors are not excluded, so this is not a subset of the dynamic count.
        awake += !node->element->is_sleeping();
    }
    uint32_t enabled = 0;
    for (auto* node = shapes_.first(); node; node = shapes_.next(node))
        enabled += node->element->is_enabled();
    log_info("Physics scene info:");
    log_info("Actors count %u.", actors_.count());
    log_info("Actors dynamic count %u.", dynamic);
    log_info("Actors not sleeping count %u.", awake);
    log_info("Shapes count %u.", shapes_.count());
    log_info("Shapes enabled count %u.", enabled);
}

void physics_scene_t::draw_debug(r_draw_context_t& view)
{
    // Checked before the objects' own modes are looked at, so a shape set to draw stays hidden
    // while the scene says never.
    if (debug_draw_mode == PHYSICS_DEBUG_never)
        return;
    for (auto* node = shapes_.first(); node; node = shapes_.next(node))
        node->element->draw_debug(view, debug_draw_mode);
    for (auto* node = actors_.first(); node; node = actors_.next(node))
        node->element->draw_debug(view, debug_draw_mode);
    for (auto* node = joints_.first(); node; node = joints_.next(node))
        node->element->draw_debug(view, debug_draw_mode);
}

void physics_scene_t::draw_debug_near(r_draw_context_t& view, const vec3_t& point, float radius)
{
    if (debug_draw_mode == PHYSICS_DEBUG_never)
        return;
    // Comparing squares saves a root for each object: a radius of 10 tests against 100, and an
    // object exactly 10 away is left out.
    const float radius_squared = radius * radius;
    for (auto* node = shapes_.first(); node; node = shapes_.next(node)) {
        physics_shape_t& shape = *node->element;
        // Tests the shape's position, not its extent: a long wall reaching into the radius is
        // skipped when its position lies outside. For a shape on an actor the call also refreshes
        // its placement field.
        if (vec3_distance_squared(physics_shape_world_position(shape).position, point) < radius_squared)
            shape.draw_debug(view, debug_draw_mode);
    }
    for (auto* node = actors_.first(); node; node = actors_.next(node)) {
        physics_actor_t& actor = *node->element;
        if (vec3_distance_squared(physics_actor_world_placement(&actor).position, point) < radius_squared)
            actor.draw_debug(view, debug_draw_mode);
    }
    for (auto* node = joints_.first(); node; node = joints_.next(node))
        node->element->draw_debug(view, debug_draw_mode);
}

placement_t physics_scene_to_world(const physics_scene_t& scene, const placement_t& local)
{
    return {scene.origin + local.position * scene.scale, local.orientation};
}

// Undoes physics_scene_to_world, so the origin comes off before the scaling. With origin x 100 and
// scale 2, local x 5 is world x 110, and (110 - 100) x 0.5 gives 5 again.
vec3_t physics_world_to_scene(const physics_scene_t& scene, const vec3_t& world)
{
    return (world - scene.origin) * scene.inverse_scale;
}

}  // namespace zarel
