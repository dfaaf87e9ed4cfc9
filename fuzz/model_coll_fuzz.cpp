// Loads arbitrary bytes as a model collision description and, when they
// pass its checks, looks up its first looks and variants and builds the
// shapes of every pair of them into an ODE scene, on a static actor, on a
// dynamic one and standing alone, boxes them, then steps the scene once so
// that every shape meets the solver. The pairs are capped (model_fuzz_world.h); each
// stream was walked once by the check, so a build is linear in the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/physics/physics_shape_box.h"
#include "model/model_coll.h"
#include "model_fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    fuzz::model_fuzz_world_t* world = fuzz::model_fuzz_input("/fuzz/in.zmc", data, size);
    if (!world)
        return 0;
    static physics_server_t* server = create_ode_physics_server().release();
    if (model_coll_u* coll = load_model_coll("/fuzz/in.zmc")) {
        std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
        scene->set_gravity({0.0f, -9.81f, 0.0f});
        std::unique_ptr<physics_actor_t> fixed = scene->create_static_actor();
        std::unique_ptr<physics_actor_dynamic_t> body = scene->create_dynamic_actor();
        fixed->set_position({1.0f, 2.0f, 3.0f});
        body->set_sleeping(false);
        physics_actor_t* owners[3] = {fixed.get(), body.get(), nullptr};
        uint64_t sum = 0;
        const uint32_t looks = std::min(coll->get_look_count(), fuzz::max_looks);
        const uint32_t variants = std::min(coll->get_variant_count(), fuzz::max_variants);
        for (uint32_t l = 0; l < looks; ++l)
            for (uint32_t m = 0; m < std::min(coll->get_material_count(), fuzz::max_looks); ++m)
                sum += coll->get_material(l, m);
        sum += uint64_t(coll->find_look(token_t{1})) + uint64_t(coll->find_variant(token_t{2}));
        // A stream's meshes are copied into each shape: a few pairs suffice.
        std::vector<std::unique_ptr<physics_shape_t>> shapes;
        const vec3_t offset{0.5f, -0.25f, 2.0f};
        for (uint32_t l = 0; l < std::min(looks, 2u); ++l)
            for (uint32_t v = 0; v < std::min(variants, 4u); ++v)
                sum += create_physics_shapes_from_collision(v % 2 ? &offset : nullptr, int32_t(v), shapes, *coll,
                                                            int32_t(l), *scene, owners[(l + v) % 3]);
        for (const auto& shape : shapes)
            sum += shape->owned_indices.size() + shape->material + uint64_t(shape->kind);
        const aabox_t box = compute_shapes_box(shapes);
        sum += uint64_t(box.minimum.x <= box.maximum.x);
        scene->frame_step(scene->step_length * 1.5f);
        shapes.clear();
        volatile uint64_t sink = sum;
        (void)sink;
    }
    world->flush();
    return 0;
}
