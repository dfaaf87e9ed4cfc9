// The physics layer's one back end, on the ODE rigid-body solver. Nothing
// here names ODE: its headers stay in the back end's own files.
#pragma once

#include <memory>

#include "gamesup/physics/physics_types.h"

namespace zarel {

class physics_server_t;

// Starts ODE on the calling (main) thread with its allocations on the
// engine heap; ODE's global data goes with the server.
std::unique_ptr<physics_server_t> create_ode_physics_server();

// What the solver makes of a touching pair of surfaces: the products of the
// two materials' factors, and whether the pair bounces at all (only above
// 0.0001).
struct ode_contact_surface_t {
    bool bounces = false;
    float bounce = 0.0f;
    float friction = 0.0f;
};
ode_contact_surface_t ode_contact_surface(const physics_material_t& first, const physics_material_t& second);

}  // namespace zarel
