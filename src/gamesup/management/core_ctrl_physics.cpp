// The controller's physics world, set up when the controller starts: the
// ODE server and its scene, the scene's rate, gravity, surface materials and
// which collision groups meet.
#include <initializer_list>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {

namespace {

// Replaces the controller's physics scene and server, then sets the new scene's rate, gravity,
// materials and collision table. The table is square, and every change goes through one helper
// that writes both orders of a pair, so a lookup gives the same answer either way round. Group
// rules are applied in sequence on top of the values the scene was created with; pairs no rule
// names keep those.
void set_pair(physics_scene_t& scene, uint32_t a, uint32_t b, bool collide)
{
    scene.collision_table[a * physics_group_count + b] = collide;
    scene.collision_table[b * physics_group_count + a] = collide;
}

void never_with(physics_scene_t& scene, uint32_t group, std::initializer_list<uint32_t> others)
{
    for (uint32_t other : others)
        set_pair(scene, group, other, false);
}

// Clears the group's whole row and column first, its pair with itself included, so what an earlier
// call allowed for this group survives only if listed again.
void only_with(physics_scene_t& scene, uint32_t group, std::initializer_list<uint32_t> others)
{
    for (uint32_t other = 0; other < physics_group_count; ++other)
        set_pair(scene, group, other, false);
    for (uint32_t other : others)
        set_pair(scene, group, other, true);
}

// The order matters: a later group's clearing undoes earlier pairs with it.
void set_collision_groups(physics_scene_t& scene)
{
    only_with(scene, 24, {13, 14, 15, 16, 17, 18, 19, 20, 21});
    // Group 20 is not in this list or the next, so its pairs with 6 and 26 stay as they were.
    never_with(scene, 6, {13, 14, 15, 16, 17, 18, 19, 21});
    never_with(scene, 26, {13, 14, 15, 16, 17, 18, 19, 21, 11});
    // A pair of equal numbers, such as 1 and 1, keeps members of one group from meeting each
    // other.
    const uint32_t apart[][2] = {{1, 1}, {1, 5}, {3, 5}, {6, 5}, {26, 5}, {7, 5}, {4, 5},
                                 {5, 5}, {3, 4}, {12, 4}, {3, 1}, {3, 6}, {3, 26}, {3, 7}};
    for (const auto& pair : apart)
        set_pair(scene, pair[0], pair[1], false);
    only_with(scene, 9, {1, 3, 4});
    // Were 10 in the list for 9 above, this call would clear that pair again.
    only_with(scene, 10, {1, 3});
    only_with(scene, 23, {13, 14, 15, 16, 17, 18, 19, 20, 21, 8});
    only_with(scene, 25, {13, 8, 14, 15, 16, 21, 17, 18, 19, 20, 6, 26, 7, 4, 11, 1});
}

// Looks at the first character alone, so "10" counts as on and "true" does not; a missing variable
// counts as off.
bool collision_boxes_wanted()
{
    const cvar_t* variable = find_cvar("g_colbox");
    const char* value = variable ? cvar_value_string(variable) : nullptr;
    return value && value[0] == '1';
}

}  // namespace

void core_ctrl_u::init_physics()
{
    owner_ptr_ret_t<physics_data_u> definition = load_unit_tree<physics_data_u>("/def/vehicle/physics.kul");
    physics_data.adopt(definition);
    // A world started before goes first, scene before server.
    physics_scene.reset();
    physics_server.reset();
    physics_server = create_ode_physics_server();
    physics_scene = physics_server->create_scene(1.0f);
    // The old world is already gone here, so after a failure physics_scene stays null while the
    // new server is kept.
    if (!physics_scene) {
        log_error("[phys] The map's physics scene could not be made.");
        return;
    }
    physics_scene_t& scene = *physics_scene;
    scene.set_steps_per_second(60);
    scene.set_origin({0.0f, 0.0f, 0.0f});
    // Gravity is given in scene units: an inverse scale of 2 would make it -19.62.
    scene.set_gravity({0.0f, -9.81f * scene.inverse_scale, 0.0f});
    // Read once per start, so a later change of the variable shows at the next call.
    if (collision_boxes_wanted())
        scene.debug_draw_mode = 1;
    const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
    for (uint32_t i = 0; i < 5; ++i)
        scene.set_material(i, {0.0f, friction[i], 0.0f});
    set_collision_groups(scene);
}

}  // namespace zarel
