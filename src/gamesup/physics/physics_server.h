// The physics server: one a process, the current one named by a global
// pointer while it lives. It lists the scenes it made, steps and draws them
// each frame, and answers the console command phys_info. A back end derives
// from it and supplies its scenes (new_scene); the map controller owns the
// server and its one scene.
#pragma once

#include <memory>

#include "gamesup/physics/physics_types.h"

namespace zarel {

class physics_scene_t;
class r_draw_context_t;

class physics_server_t {
public:
    // Becomes the current server and registers phys_info (once).
    physics_server_t();
    // Scenes are destroyed first; one that remains is reported and
    // forgotten. Clears the current server and unregisters phys_info.
    virtual ~physics_server_t();
    physics_server_t(const physics_server_t&) = delete;
    physics_server_t& operator=(const physics_server_t&) = delete;

    // The frame step of every scene, in list order.
    virtual void step(float dt);
    // Nothing in this system uses the back end's hook.
    virtual void* backend_hook();
    virtual void draw_debug(r_draw_context_t& view);
    virtual void draw_debug_near(r_draw_context_t& view, const vec3_t& point, float radius);
    // The back end's empty scene; null when it cannot make one.
    virtual std::unique_ptr<physics_scene_t> new_scene() = 0;

    static physics_server_t* current();

    // A new scene of this server with its scale; null without a message
    // when the back end cannot make one. The caller owns it and destroys it
    // before the server.
    std::unique_ptr<physics_scene_t> create_scene(float scale);
    // Called by a scene's destructor.
    void remove_scene(physics_scene_t* scene);
    // The lines of phys_info: the server's, then each scene's.
    void print_info() const;

    const pooled_list_t<physics_scene_t*>& scenes() const { return scenes_; }

private:
    pooled_list_t<physics_scene_t*> scenes_;
    bool registered_command_ = false;
};

}  // namespace zarel
