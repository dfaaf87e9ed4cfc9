#include "gamesup/physics/physics_controller.h"

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"

namespace zarel {

physics_controller_t::~physics_controller_t()
{
    if (scene && scene->controller == this)
        scene->set_controller(nullptr);
    // The capsule hangs on the actor: it goes first.
    capsule.reset();
    body.reset();
}

}  // namespace zarel
