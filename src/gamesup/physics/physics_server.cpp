/*
 * Holds the list of scenes and passes stepping, drawing and printing on to them in list order. A
 * scene is listed first and gets its server pointer after that; its destructor uses the pointer to
 * leave the list. Shutdown runs in a fixed order: release hooks, then the scenes still left, then
 * the global pointer and the console command.
 */
#include "gamesup/physics/physics_server.h"

#include <functional>
#include <vector>

#include "gamesup/physics/physics_scene.h"
#include "system/console.h"
#include "system/log.h"

namespace zarel {

namespace {

// Names the server constructed last, until that one is destroyed.
physics_server_t* current_server = nullptr;

// Without a server it prints nothing.
int32_t phys_info_command(command_context_t&)
{
    if (current_server)
        current_server->print_info();
    return command_done;
}

console_command_t phys_info_record{"phys_info", phys_info_command};

}  // namespace

physics_server_t::physics_server_t()
{
    current_server = this;
    // If the name is already taken, the flag stays false and the destructor leaves the other
    // registration alone.
    if (!find_command(phys_info_record.name)) {
        register_command(&phys_info_record, command_queue_immediate);
        registered_command_ = true;
    }
}

physics_server_t::~physics_server_t()
{
    // Owners that asked to be told let their scenes go first; each scene
    // leaves the list as it goes, so the hooks are gathered before any runs.
    std::vector<std::function<void()>> hooks;
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        if (std::function<void()> hook = node->element->take_release_hook())
            hooks.push_back(std::move(hook));
    // A hook that destroys its scene comes back through remove_scene, so the list must still be
    // intact here.
    for (std::function<void()>& hook : hooks)
        hook();
    if (!scenes_.empty()) {
        log_error("[phys] Remove all scenes first.");
        // Without this, a scene destroyed later would call remove_scene on a server that is gone.
        for (auto* node = scenes_.first(); node; node = scenes_.next(node))
            node->element->server = nullptr;
    }
    // A server constructed later may have taken the pointer over, and then it stays.
    if (current_server == this)
        current_server = nullptr;
    if (registered_command_ && find_command(phys_info_record.name) == &phys_info_record)
        unregister_command(&phys_info_record);
    scenes_.clear();
}

physics_server_t* physics_server_t::current() { return current_server; }

void physics_server_t::step(float dt)
{
    // The next node is read after the step returns, so a scene must not leave the list during its
    // own step.
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        node->element->frame_step(dt);
}

void* physics_server_t::backend_hook() { return nullptr; }

void physics_server_t::draw_debug(r_draw_context_t& view)
{
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        node->element->draw_debug(view);
}

void physics_server_t::draw_debug_near(r_draw_context_t& view, const vec3_t& point, float radius)
{
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        node->element->draw_debug_near(view, point, radius);
}

std::unique_ptr<physics_scene_t> physics_server_t::create_scene(float scale)
{
    std::unique_ptr<physics_scene_t> scene = new_scene();
    if (!scene)
        return nullptr;
    // When listing fails the scene is destroyed with its server still null, so it does not ask to
    // be removed from a list it is not on.
    if (!scenes_.push_back(scene.get())) {
        log_error("[phys] Unable to list the new scene.");
        return nullptr;
    }
    scene->set_server(this, scale);
    return scene;
}

void physics_server_t::remove_scene(physics_scene_t* scene)
{
    // Scenes carry no node of their own, unlike a scene's objects, so this searches. It returns
    // right after the erase because the loop could not go on from an erased node.
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        if (node->element == scene) {
            scenes_.erase(node);
            return;
        }
    log_error("[phys] Can't delete scene that is not in scene list!");
}

void physics_server_t::print_info() const
{
    log_info("Physics server info :");
    log_info("Scenes count %u", scenes_.count());
    for (auto* node = scenes_.first(); node; node = scenes_.next(node))
        node->element->print_info();
}

}  // namespace zarel
