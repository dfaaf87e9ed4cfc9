/*
 * Checks how a model's collision records become physics shapes in an ODE scene. Most tests
 * describe records in memory, write them to a collision file in the test world, load that file by
 * name and hand the result to the shape builder along with a scene and an optional actor. The
 * builder appends to a vector the test owns and returns whether it succeeded. The tests then read
 * the shapes' fields and, where a record is refused, the logged message. Shapes live in the scene
 * they were built for, so they and their actors have to go before it does.
 */
#include "gamesup/physics/collision_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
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
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // fixture files.
    void SetUp() override { ASSERT_TRUE(world_.make_fixtures()); }

    // One look ("default", its only material mapped to the scene's
    // material given) and one variant ("all") of the records.
    model_coll_u* written(const char* name, const std::vector<model_coll_source_t::item_t>& items,
                          uint32_t material = 5, std::vector<model_coll_source_t::mesh_t> meshes = {})
    {
        // One look, one variant and one material slot mean that index 0 is the valid choice for
        // each, and that the single number in the table decides the material the shapes get.
        model_coll_source_t source;
        source.looks = {"default"};
        source.variants = {"all"};
        source.material_count = 1;
        source.materials = {{material}};
        source.meshes = std::move(meshes);
        source.variant_items = {items};
        std::vector<uint8_t> bytes;
        std::string error;
        // ASSERT_TRUE cannot stand here because it returns without a value and this function
        // returns a pointer. A failed write is recorded and the function carries on, so callers
        // check the pointer before using it.
        EXPECT_TRUE(write_model_coll(source, bytes, error)) << error;
        // The file has to be in the world before the load looks it up by the same name. Each test
        // picks a name of its own.
        world_.put(name, bytes);
        return load_model_coll(name);
    }

    // Kinds as the tests below prove them: 1 box, 2 sphere, 3 capsule, 4 plane, 5 triangle mesh.
    // Only the fields common to them are filled in; the caller sets radius, extents, plane or
    // orientation as the kind needs.
    static model_coll_source_t::item_t item(uint32_t kind, float value, vec3_t at)
    {
        model_coll_source_t::item_t record;
        record.kind = kind;
        record.value = value;
        record.position[0] = at.x;
        record.position[1] = at.y;
        record.position[2] = at.z;
        return record;
    }

    test::model_world_t world_;
    // Declared before the scene because members are built in this order and the scene's
    // initialiser uses the server. Destruction runs the other way, so the scene goes first.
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
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    // No offset is given, and the last index but two picks the look or variant at 1, which is what
    // brings in materials 3 and 4 checked below.
    EXPECT_TRUE(create_physics_shapes_from_collision(nullptr, 0, shapes, *crate, 1, *scene_, actor.get()));
    ASSERT_EQ(shapes.size(), 2u);
    // The scene counts the shapes itself, apart from the vector that owns them.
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
    // Two triangles sharing the edge from corner 0 to corner 2, which is why four vertices are
    // enough for six indices.
    EXPECT_EQ(mesh.owned_indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(mesh.is_enabled());

    std::vector<std::unique_ptr<physics_shape_t>> none;
    // With the two indices exchanged the crate has nothing to build, and that still counts as
    // success: an empty result is not a failure.
    EXPECT_TRUE(create_physics_shapes_from_collision(nullptr, 1, none, *crate, 0, *scene_, actor.get()));
    EXPECT_TRUE(none.empty());
    // Destroying the shapes also takes them out of the scene's list; the scene keeps none of them
    // alive.
    shapes.clear();
    EXPECT_TRUE(scene_->shapes().empty());
}

// A box and a sphere on an actor of a scene of scale 2: two shapes in that
// order, the look's material, the records' values, the offset added to
// their positions and everything halved into the scene's units.
TEST_F(collision_shapes, records_on_an_actor_keep_their_order_and_take_the_offset)
{
    auto box = item(1, 0.25f, {2.0f, 0.0f, 0.0f});
    box.extent[0] = 2.0f, box.extent[1] = 4.0f, box.extent[2] = 6.0f;
    auto sphere = item(2, 0.75f, {0.0f, 4.0f, 0.0f});
    sphere.radius = 1.0f;
    model_coll_u* coll = written("/pair.zmc", {box, sphere});
    ASSERT_NE(coll, nullptr);
    // Declared before the actor and the shapes, so at the end of the test the shapes go first,
    // then the actor, then the scene.
    std::unique_ptr<physics_scene_t> scene = server_->create_scene(2.0f);
    // An origin far from zero shows that placements on an actor are relative to it: were the
    // origin subtracted, the box's x would be (2 - 100) / 2 = -49 instead of 1.
    scene->set_origin({100.0f, 0.0f, 0.0f});
    std::unique_ptr<physics_actor_dynamic_t> actor = scene->create_dynamic_actor();
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    const vec3_t offset{0.0f, 0.0f, 2.0f};
    EXPECT_TRUE(create_physics_shapes_from_collision(&offset, 0, shapes, *coll, 0, *scene, actor.get()));
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->kind, PHYSICS_SHAPE_box);
    EXPECT_EQ(shapes[1]->kind, PHYSICS_SHAPE_sphere);
    for (const auto& shape : shapes) {
        EXPECT_EQ(shape->material, 5u);
        EXPECT_EQ(shape->actor(), actor.get());
    }
    EXPECT_EQ(shapes[0]->user_value, 0.25f);
    EXPECT_EQ(shapes[1]->user_value, 0.75f);
    EXPECT_EQ(shapes[0]->parameters[2], 3.0f);
    // Offset first, then scale: (2, 0, 0) + (0, 0, 2) = (2, 0, 2), halved to (1, 0, 1). The sphere
    // goes from (0, 4, 2) to (0, 2, 1) in the same way. Halves are exact in floats, so plain
    // equality holds.
    EXPECT_EQ(shapes[0]->local_placement.position, (vec3_t{1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(shapes[1]->parameters[0], 0.5f);
    EXPECT_EQ(shapes[1]->local_placement.position, (vec3_t{0.0f, 2.0f, 1.0f}));

    // By name: the same two again; an unknown name makes none.
    EXPECT_TRUE(create_physics_shapes_from_collision_by_name(*coll, *scene, actor.get(), shapes, nullptr,
                                                             test::model_token("default"), test::model_token("all")));
    // The builder appends and leaves the two earlier shapes in place: 2 + 2 = 4.
    EXPECT_EQ(shapes.size(), 4u);
    EXPECT_FALSE(create_physics_shapes_from_collision_by_name(*coll, *scene, actor.get(), shapes, nullptr,
                                                              test::model_token("default"), test::model_token("none")));
    EXPECT_EQ(shapes.size(), 4u);
}

// Without an actor every kind stands in the world: box, sphere and capsule
// at their records' placements (no offset), plane and mesh at the identity.
TEST_F(collision_shapes, one_record_of_each_kind_stands_alone)
{
    auto box = item(1, 1.0f, {10.0f, 0.0f, 0.0f});
    box.extent[0] = box.extent[1] = box.extent[2] = 1.0f;
    auto sphere = item(2, 2.0f, {0.0f, 10.0f, 0.0f});
    sphere.radius = 0.5f;
    auto capsule = item(3, 3.0f, {0.0f, 0.0f, 10.0f});
    // The orientation is stored with w first, so clearing index 0 and setting index 2 gives half a
    // turn about y, seen below as orientation.y of 1.
    capsule.orientation[0] = 0.0f, capsule.orientation[2] = 1.0f;
    // For a capsule the first extent is the radius and the second the length.
    capsule.extent[0] = 0.5f, capsule.extent[1] = 2.0f;
    auto plane = item(4, 4.0f, {});
    plane.plane[1] = 1.0f;
    auto mesh = item(5, 5.0f, {});
    model_coll_source_t::mesh_t triangle{{0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}};
    model_coll_u* coll = written("/all.zmc", {box, sphere, capsule, plane, mesh}, 2, {triangle});
    ASSERT_NE(coll, nullptr);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    // Not zero on purpose: if the offset were applied without an actor, the box would stand at
    // (17, 7, 7) instead of (10, 0, 0).
    const vec3_t offset{7.0f, 7.0f, 7.0f};
    EXPECT_TRUE(create_physics_shapes_from_collision(&offset, 0, shapes, *coll, 0, *scene_, nullptr));
    ASSERT_EQ(shapes.size(), 5u);
    const int32_t kinds[5] = {PHYSICS_SHAPE_box, PHYSICS_SHAPE_sphere, PHYSICS_SHAPE_capsule, PHYSICS_SHAPE_plane,
                              PHYSICS_SHAPE_trimesh};
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i]->kind, kinds[i]);
        EXPECT_EQ(shapes[i]->actor(), nullptr);
        EXPECT_EQ(shapes[i]->material, 2u);
        // The records carry the values 1 to 5 in order, so this also proves that the shapes come
        // out in record order.
        EXPECT_EQ(shapes[i]->user_value, float(i + 1));
    }
    EXPECT_EQ(shapes[0]->placement.position, (vec3_t{10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shapes[1]->placement.position, (vec3_t{0.0f, 10.0f, 0.0f}));
    EXPECT_EQ(shapes[2]->placement.position, (vec3_t{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(shapes[2]->placement.orientation.y, 1.0f);
    EXPECT_EQ(shapes[2]->parameters[0], 0.5f);
    EXPECT_EQ(shapes[2]->parameters[1], 2.0f);
    EXPECT_EQ(shapes[3]->placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shapes[4]->owned_indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(shapes[4]->placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
}

// A physics material past the scene's 32 makes no shape, and says so.
TEST_F(collision_shapes, a_material_the_scene_lacks_makes_no_shape)
{
    auto sphere = item(2, 0.0f, {});
    sphere.radius = 1;
    // Valid materials run from 0 to 31, so the count itself is the first number out of range. The
    // file still loads; the refusal comes when the shape is built.
    model_coll_u* odd = written("/odd.zmc", {sphere}, physics_material_count);
    ASSERT_NE(odd, nullptr);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    test::recording_handler_t log;
    EXPECT_FALSE(create_physics_shapes_from_collision(nullptr, 0, shapes, *odd, 0, *scene_, nullptr));
    EXPECT_TRUE(shapes.empty());
    EXPECT_TRUE(log.has("[phys] Collision material 32 is not one of the 32 physics materials.", 3));
}

// A box 65536 m long, turned half a round about x, with a mesh of sliver
// triangles (corners a few denormals apart), on a body keeping ODE's
// default mass (twice, once moved by the offset) and once standing alone:
// the body met the lone box 32 km from its centre, and the step ended the
// program inside ODE's solver. The long box now makes no shape and says so;
// the mesh is made and the step runs.
TEST_F(collision_shapes, a_box_reaching_kilometres_makes_no_shape_and_the_step_runs)
{
    auto box = item(1, 1.5f, {});
    box.orientation[0] = 0.0f, box.orientation[1] = 1.0f;
    // Half of 65536 is 32768, the reach in metres the message reports. The half turn about x only
    // swaps the two ends.
    box.extent[0] = 1.0f, box.extent[1] = 65536.0f, box.extent[2] = 1.0f;
    model_coll_source_t::mesh_t slivers{{1.4e-45f, 9.0e-44f, 0.0f, 1.5f, 0.0f, 0.0f, 1.4e-45f, 6.310887e-30f, 5.5e-44f,
                                         0.0f, 1.5078125f, 0.0f},
                                        {0, 1, 2, 0, 2, 3}};
    model_coll_u* hostile = written("/long_box.zmc", {box, item(5, 2.5f, {})}, 1, {slivers});
    ASSERT_NE(hostile, nullptr);
    scene_->set_gravity({0.0f, -9.81f, 0.0f});
    std::unique_ptr<physics_actor_dynamic_t> body = scene_->create_dynamic_actor();
    body->set_sleeping(false);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    test::recording_handler_t log;
    const vec3_t offset{0.5f, -0.25f, 2.0f};
    // Results are gathered with |= so that a single true would show. Each call refuses the box yet
    // still makes the mesh, so false means that some record was refused, not that nothing was
    // added.
    bool made = create_physics_shapes_from_collision(&offset, 0, shapes, *hostile, 0, *scene_, body.get());
    made |= create_physics_shapes_from_collision(nullptr, 0, shapes, *hostile, 0, *scene_, body.get());
    made |= create_physics_shapes_from_collision(nullptr, 0, shapes, *hostile, 0, *scene_, nullptr);
    // One and a half step lengths give the scene time for at least one whole step.
    scene_->frame_step(scene_->step_length * 1.5f);
    EXPECT_TRUE(std::isfinite(body->placement().position.y));
    EXPECT_FALSE(made);
    EXPECT_TRUE(log.has("[phys] Model collision '/long_box.zmc' has a box record reaching 32768 m from the model's "
                        "origin, past 1000 m: it makes no shape.",
                        3))
        << testing::PrintToString(log.messages);
    // Three calls with one mesh each.
    EXPECT_EQ(shapes.size(), 3u);
    for (const auto& shape : shapes)
        EXPECT_EQ(shape->kind, PHYSICS_SHAPE_trimesh);
    // Locals are destroyed in reverse order, so without this the shapes would outlive the message
    // recorder. They go here, while it and the body still exist.
    shapes.clear();
}

// Every kind reaching past the limit, or holding a number that is none,
// makes no shape, with a line naming the model; a record reaching exactly
// the limit is still made.
TEST_F(collision_shapes, records_past_the_reach_limit_or_of_no_number_make_no_shape)
{
    // Being constexpr, both constants can be read in the table's lambdas without a capture.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        model_coll_source_t::item_t record;
        // Filled only for the mesh cases; the loop adds a mesh to the file when this is not empty.
        std::vector<float> vertices;
        bool made;
        const char* line;
    } cases[] = {
        {"box at the limit", [] { auto r = item(1, 0, {999.0f, 0, 0}); r.extent[0] = 2.0f; return r; }(), {}, true, ""},
        {"box past it", [] { auto r = item(1, 0, {999.0f, 0, 0}); r.extent[0] = 2.5f; return r; }(), {}, false,
         "box record reaching 1000.25 m"},
        {"box side not a number", [] { auto r = item(1, 0, {}); r.extent[1] = nan; return r; }(), {}, false,
         "box record that is not a number"},
        {"box turn not a number", [] { auto r = item(1, 0, {}); r.orientation[2] = inf; return r; }(), {}, false,
         "box record that is not a number"},
        {"sphere far out", [] { auto r = item(2, 0, {0, 0, -1000.0f}); r.radius = 0.5f; return r; }(), {}, false,
         "sphere record reaching 1000.5 m"},
        {"sphere radius infinite", [] { auto r = item(2, 0, {}); r.radius = inf; return r; }(), {}, false,
         "sphere record that is not a number"},
        {"capsule long", [] { auto r = item(3, 0, {}); r.extent[0] = 1.0f, r.extent[1] = 2000.0f; return r; }(), {},
         false, "capsule record reaching 1001 m"},
        {"capsule position not a number", [] { auto r = item(3, 0, {nan, 0, 0}); r.extent[0] = 1.0f; return r; }(),
         {}, false, "capsule record that is not a number"},
        {"mesh vertex far out", item(5, 0, {}), {0, 0, 0, 1, 0, 0, 0, 0, 4096.0f}, false,
         "triangle mesh record reaching 4096 m"},
        {"mesh vertex not a number", item(5, 0, {}), {0, 0, 0, 1, 0, 0, 0, nan, 1}, false,
         "triangle mesh record that is not a number"},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<model_coll_source_t::mesh_t> meshes;
        if (!c.vertices.empty())
            meshes.push_back({c.vertices, {0, 1, 2}});
        const std::string name = "/reach" + std::to_string(file++) + ".zmc";
        model_coll_u* coll = written(name.c_str(), {c.record}, 1, meshes);
        ASSERT_NE(coll, nullptr);
        std::unique_ptr<physics_actor_dynamic_t> body = scene_->create_dynamic_actor();
        std::vector<std::unique_ptr<physics_shape_t>> shapes;
        // A fresh recorder for each case, so a message from an earlier one cannot satisfy the
        // check.
        test::recording_handler_t log;
        EXPECT_EQ(create_physics_shapes_from_collision(nullptr, 0, shapes, *coll, 0, *scene_, body.get()), c.made);
        EXPECT_EQ(shapes.size(), c.made ? 1u : 0u);
        if (!c.made) {
            // Only the start of the message is compared, up to the reach or the reason; the
            // wording after it is left open.
            EXPECT_TRUE(log.has_prefix("[phys] Model collision '" + name + "' has a " + c.line))
                << testing::PrintToString(log.messages);
        }
        shapes.clear();
    }
}

}  // namespace
}  // namespace zarel
