// Hinge items: a gate model of three looks with a box collision, hung on the
// map's physics world (ODE, or the recording back end where a test reads
// what the joints were given).
#include "gamesup/management/item/core_hinge_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "roadside_fixture.h"
#include "support/record_bytes.h"
#include "support/recording_physics.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// The game gives the packets; here the item counts the calls.
class packet_counting_hinge_u : public core_hinge_item_u {
    ZL_UNIT_CLASS(packet_counting_hinge_u, core_hinge_item_u)

    void setup_pp() override { ++packet_setups; }
    int packet_setups = 0;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(packet_counting_hinge_u, "packet_counting_hinge")

namespace {

class hinge_items : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("gate", {"default", "red", "blue"}, {"default"}, 1, {});
        put_box_collision("/model/gate.zmc", 2.0f);
        load_units("/def/world/hinge.kul",
                   "hinge_model : hinge.gate {\n name: \"gate\"\n model_desc: \"/model/gate.zmd\"\n"
                   " model_coll: \"/model/gate.zmc\"\n distance_type: 2\n}\n",
                   server().hinge_models);
        log.messages.clear();
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    packet_counting_hinge_u* add_hinge(const vec3_t& at, float a, float b)
    {
        owner_ptr_ret_t<packet_counting_hinge_u> made = create_default_unit<packet_counting_hinge_u>();
        packet_counting_hinge_u* item = controller->append_item(made);
        item->definition.assign(server().hinge_models.at(0));
        item->angle_a = a;
        item->angle_b = b;
        const int32_t fixed[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        item->attach_nodes(controller->append_node(fixed), nullptr);
        return item;
    }
    // The world the recording back end gives, in place of ODE's.
    void record_physics(bool refuse_joints)
    {
        recording_.refuse.joint = refuse_joints;
        controller->physics_scene = recording_.create_scene(1.0f);
    }
    test::recording_joint_t& joint(const core_hinge_item_u& item, uint32_t i) const
    {
        return static_cast<test::recording_joint_t&>(*item.joints[i]);
    }

    test::recording_server_t recording_;
};

test::record_bytes_t hinge_header_bytes()
{
    test::record_bytes_t bytes;
    for (float value : {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        bytes.f32(value);
    bytes.u32(0).u8(0);
    return bytes;
}

// The two joints hang the body at ±1 m (half the box's 2 m) on the vertical
// axis with ERP 1 and CFM 0; the stops are the two angles in order, each in
// [-180, 180], in radians, and none when both angles are 0.
TEST_F(hinge_items, setup_hangs_the_body_on_two_joints_with_the_stops_of_its_angles)
{
    record_physics(false);
    const struct {
        float a, b;
        bool limited;
        float low, high;
    } cases[] = {{120.0f, -30.0f, true, -0.5235988f, 2.0943951f},
                 {200.0f, 10.0f, true, 0.17453293f, -2.7925268f},
                 {0.0f, 0.0f, false, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.a) + " " + std::to_string(c.b);
        packet_counting_hinge_u* item = add_hinge({10.0f, 2.0f, -4.0f}, c.a, c.b);
        item->setup();
        ASSERT_NE(item->model.get(), nullptr) << what;
        EXPECT_EQ(item->packet_setups, 1) << what;
        ASSERT_NE(item->actor, nullptr) << what;
        EXPECT_EQ(item->actor->mass(), 100.0f) << what;
        ASSERT_EQ(item->shapes.size(), 1u) << what;
        EXPECT_EQ(item->shapes[0]->group, 8u);
        EXPECT_EQ(item->shapes[0]->material, 3u);
        ASSERT_EQ(item->joints.size(), 2u) << what;
        for (uint32_t j = 0; j < 2; ++j) {
            const test::recording_joint_t& hinge = joint(*item, j);
            EXPECT_EQ(hinge.first, item->actor.get());
            EXPECT_EQ(hinge.second, nullptr);
            EXPECT_NEAR(hinge.anchor_at.y, j == 0 ? 3.0f : 1.0f, 1e-5f) << what;
            EXPECT_EQ(hinge.anchor_at.x, 10.0f);
            EXPECT_EQ(hinge.axis.y, 1.0f);
            EXPECT_EQ(hinge.suspension_erp, 1.0f);
            EXPECT_EQ(hinge.suspension_cfm, 0.0f);
            EXPECT_EQ(hinge.limits_set, c.limited) << what;
            if (c.limited) {
                EXPECT_FALSE(hinge.limits_second_axis);
                EXPECT_NEAR(hinge.limit_low, c.low, 1e-5f) << what;
                EXPECT_NEAR(hinge.limit_high, c.high, 1e-5f) << what;
            }
        }
    }
    EXPECT_TRUE(log.messages.empty());
}

// On ODE the stops hold: a gate spun about its axis stops at 120 degrees,
// one without limits turns on past it; both hang where they were put.
TEST_F(hinge_items, on_the_physics_world_the_gate_swings_up_to_its_stop)
{
    packet_counting_hinge_u* held = add_hinge({0.0f, 0.0f, 0.0f}, 120.0f, -30.0f);
    packet_counting_hinge_u* free = add_hinge({20.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    for (packet_counting_hinge_u* item : {held, free}) {
        item->setup();
        ASSERT_EQ(item->joints.size(), 2u);
        item->actor->set_sleeping(false);
        item->actor->set_angular_velocity({0.0f, 3.0f, 0.0f});
    }
    physics_scene_t& scene = *controller->physics_scene;
    for (int step = 0; step < 54; ++step)
        scene.frame_step(scene.step_length * 1.0001f);
    // About 160 degrees turned in 0.9 s when nothing holds it.
    const float held_heading = quat_to_euler_degrees(held->actor->rotation()).x;
    const float free_heading = quat_to_euler_degrees(free->actor->rotation()).x;
    EXPECT_NEAR(std::fabs(held_heading), 120.0f, 6.0f);
    EXPECT_GT(std::fabs(free_heading), 140.0f);
    for (packet_counting_hinge_u* item : {held, free}) {
        const vec3_t at = item->actor->placement().position;
        EXPECT_NEAR(at.y, 0.0f, 0.05f);
        EXPECT_NEAR(at.x, item == held ? 0.0f : 20.0f, 0.05f);
    }
}

// Near within 200 m of the camera (at the origin here); prepare joins the
// active list once and builds; leave_view lets everything go.
TEST_F(hinge_items, near_within_200_m_and_built_while_in_view)
{
    packet_counting_hinge_u* near = add_hinge({199.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    packet_counting_hinge_u* far = add_hinge({0.0f, 0.0f, 201.0f}, 0.0f, 0.0f);
    near->update();
    far->update();
    EXPECT_TRUE(near->runtime_flags & IRF_near);
    EXPECT_FALSE(far->runtime_flags & IRF_near);

    near->prepare(false);
    near->prepare(false);
    EXPECT_TRUE(near->runtime_flags & IRF_active);
    EXPECT_EQ(near->packet_setups, 1);
    EXPECT_EQ(near->get_view_class(), 2u);
    near->leave_view();
    EXPECT_FALSE(near->runtime_flags & IRF_active);
    EXPECT_EQ(near->model.get(), nullptr);
    EXPECT_EQ(near->actor, nullptr);
    EXPECT_TRUE(near->joints.empty());
}

// A refused joint is logged and the hinge keeps the rest; no definition
// builds nothing.
TEST_F(hinge_items, refused_joints_and_a_missing_definition)
{
    record_physics(true);
    packet_counting_hinge_u* item = add_hinge({0.0f, 0.0f, 0.0f}, 10.0f, 20.0f);
    item->setup();
    EXPECT_TRUE(log.has("[phys] Unable to create joint!", LOG_ERROR));
    EXPECT_TRUE(item->joints.empty());
    EXPECT_NE(item->actor, nullptr);
    EXPECT_NE(item->model.get(), nullptr);

    packet_counting_hinge_u* bare = add_hinge({0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    bare->definition.reset();
    bare->prepare(false);
    EXPECT_EQ(bare->model.get(), nullptr);
    EXPECT_EQ(bare->packet_setups, 0);
}

// The 600 form is written and read back; the older form's look index names
// the model's look; an unknown definition token and a node outside the file
// are refused as they should be.
TEST_F(hinge_items, records_of_both_forms)
{
    packet_counting_hinge_u* item = add_hinge({1.0f, 2.0f, 3.0f}, 120.0f, -30.0f);
    item->look = server().hinge_models.at(0)->model_desc->get_look_name(1);
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    test::record_bytes_t back;
    back.bytes = test::file_bytes(file);
    ASSERT_EQ(back.bytes.size(), 4u + kdop_item_u::header_size + 8 + 8 + 4 + 8);
    back.bytes.erase(back.bytes.begin(), back.bytes.begin() + 4);
    owner_ptr_t<packet_counting_hinge_u> read_back;
    ASSERT_TRUE(read(back, 609, read_back));
    EXPECT_EQ(read_back->definition.get(), item->definition.get());
    EXPECT_EQ(read_back->look, item->look);
    EXPECT_EQ(read_back->node.get(), item->node.get());
    EXPECT_EQ(read_back->angle_a, 120.0f);
    EXPECT_EQ(read_back->angle_b, -30.0f);

    test::record_bytes_t old = hinge_header_bytes();
    old.u64(test::model_token("gate").value).u32(2).u32(0).f32(5.0f).f32(-5.0f);
    owner_ptr_t<packet_counting_hinge_u> old_item;
    ASSERT_TRUE(read(old, 508, old_item));
    EXPECT_EQ(test::model_token_text(old_item->look), "blue");
    EXPECT_EQ(old_item->angle_b, -5.0f);

    log.messages.clear();
    test::record_bytes_t unknown = hinge_header_bytes();
    unknown.u64(test::model_token("lift").value).u64(0).u32(0).f32(0.0f).f32(0.0f);
    owner_ptr_t<packet_counting_hinge_u> lost;
    EXPECT_TRUE(read(unknown, 609, lost));
    EXPECT_EQ(lost->definition.get(), nullptr);
    EXPECT_TRUE(log.has("Cannot find given hinge model lift", LOG_ERROR));

    test::record_bytes_t outside = hinge_header_bytes();
    outside.u64(0).u64(0).u32(999).f32(0.0f).f32(0.0f);
    owner_ptr_t<packet_counting_hinge_u> refused;
    EXPECT_FALSE(read(outside, 609, refused));
}

}  // namespace
}  // namespace zarel
