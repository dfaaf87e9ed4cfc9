/*
 * Checks how a model's collision data turns into physics shapes, using a real ODE scene and model
 * files held by the test world. One test loads the crate and compares kinds, materials, sizes and
 * mesh data with what the scene then holds. The other writes a model of its own with a material
 * number just past the end and expects a refusal and a message. Shapes stay registered with the
 * scene as long as their owners live, so the tests look at both the returned vector and the scene.
 */
#include "gamesup/vehicle/collision_shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "model/model_coll.h"
#include "model/model_file_writer.h"
#include "support/model_world.h"

namespace zarel {
namespace {

class collision_shapes : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its model
    // files.
    void SetUp() override { ASSERT_TRUE(world_.make_fixtures()); }

    test::model_world_t world_;
    // Must stay declared before scene_, whose initializer calls it; members are also destroyed in
    // reverse order, so the scene goes before its server.
    std::unique_ptr<physics_server_t> server_ = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene_ = server_->create_scene(1.0f);
};

// The crate's box and mesh become shapes of the scene on the actor, with
// the wet look's physics materials and the items' values.
TEST_F(collision_shapes, the_crate_becomes_a_box_and_a_mesh)
{
    model_coll_u* crate = load_model_coll("/model/test/crate.zmc");
    ASSERT_NE(crate, nullptr);
    std::unique_ptr<physics_actor_dynamic_t> actor = scene_->create_dynamic_actor();
    // Declared after the actor, so the shapes are destroyed before the actor they point to, even
    // when an assertion ends the test early.
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    EXPECT_TRUE(create_physics_shapes_from_collision(shapes, scene_.get(), actor.get(), crate, 1, 0));
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(scene_->shapes().count(), 2u);
    const physics_shape_t& box = *shapes[0];
    EXPECT_EQ(box.kind, PHYSICS_SHAPE_box);
    EXPECT_EQ(box.actor(), actor.get());
    EXPECT_EQ(box.material, 3u);
    EXPECT_FLOAT_EQ(box.user_value, 1.5f);
    EXPECT_FLOAT_EQ(box.parameters[1], 1.0f);
    EXPECT_FLOAT_EQ(box.local_placement.position.y, 0.5f);
    const physics_shape_t& mesh = *shapes[1];
    EXPECT_EQ(mesh.kind, PHYSICS_SHAPE_trimesh);
    EXPECT_EQ(mesh.material, 4u);
    EXPECT_EQ(mesh.owned_vertices.size(), 4u);
    // Two triangles, 0-1-2 and 0-2-3, share the edge 0-2 and so make one four-cornered face from
    // the four vertices.
    EXPECT_EQ(mesh.owned_indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(mesh.is_enabled());

    std::vector<std::unique_ptr<physics_shape_t>> none;
    // Success means that nothing was refused, not that a shape was made: this selection has no
    // items, and it returns true with an empty vector.
    EXPECT_TRUE(create_physics_shapes_from_collision(none, scene_.get(), actor.get(), crate, 0, 1));
    EXPECT_TRUE(none.empty());
    // Destroying the shapes also takes them out of the scene, which the next check relies on.
    shapes.clear();
    EXPECT_TRUE(scene_->shapes().empty());
}

// A physics material past the scene's 32 makes no shape, and says so.
TEST_F(collision_shapes, a_material_the_scene_lacks_makes_no_shape)
{
    model_coll_source_t source;
    source.looks = {"default"};
    source.variants = {"all"};
    source.material_count = 1;
    // Valid material numbers run from 0 to 31, so the count itself, 32, is the smallest one out of
    // range.
    source.materials = {{physics_material_count}};
    model_coll_source_t::item_t sphere;
    sphere.kind = 2;
    sphere.radius = 1;
    source.variant_items = {{sphere}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_coll(source, bytes, error)) << error;
    world_.put("/odd.zmc", bytes);
    model_coll_u* odd = load_model_coll("/odd.zmc");
    // The file loads without complaint; the material number is refused only when the shapes are
    // made, since it is the scene that sets the limit.
    ASSERT_NE(odd, nullptr);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    // Created after the load, so it can record only what the call below logs.
    test::recording_handler_t log;
    EXPECT_FALSE(create_physics_shapes_from_collision(shapes, scene_.get(), nullptr, odd, 0, 0));
    EXPECT_TRUE(shapes.empty());
    EXPECT_TRUE(log.has("[phys] Collision material 32 is not one of the 32 physics materials.", 3));
}

}  // namespace
}  // namespace zarel
