// The vehicle cameras on a stand-in truck whose placement, gear, speed and
// ground the test sets: the chase camera's distances, the interior camera's
// limits, ranges and head tracking, the top camera's rules, the mirror.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/camera/camera_input.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_behind_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/camera/vehicle_mounted_cameras.h"
#include "gamesup/camera/vehicle_side_camera.h"
#include "gamesup/camera/vehicle_tv_camera.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_test_support.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_controller.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "gamesup/world/world_fixture.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/fake_input_device.h"
#include "support/owned_unit.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A truck reduced to what the cameras ask of it.
class stand_in_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(stand_in_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    placement_t get_cabin_placement() const override { return placement; }
    vec3_t get_interior_offset() const override { return {0.0f, 2.0f, 0.0f}; }
    vec3_t get_cabin_camera_offset() const override { return {0.0f, 3.0f, 1.0f}; }
    int32_t get_gear() const override { return gear; }
    bool is_attached() const override { return attached; }
    bool is_in_tunnel() const override { return in_tunnel; }
    bool is_on_item_18() const override { return on_item_18; }
    kdop_item_u* get_ground_item() const override { return ground; }

    placement_t placement;
    kdop_item_u* ground = nullptr;
    int32_t gear = 1;
    bool attached = false;
    bool in_tunnel = false;
    bool on_item_18 = false;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(stand_in_vehicle_u, "stand_in_vehicle")

namespace {

class vehicle_cameras : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        input_init();
        input_load_impulse_names();
        truck_ = test::make_owned<stand_in_vehicle_u>();
        trailer_ = test::make_owned<stand_in_vehicle_u>();
        trailer_->box_min = {-1.0f, 0.0f, -6.0f};
        trailer_->box_max = {1.0f, 3.0f, 6.0f};
        trailer_->attached = true;
    }
    void TearDown() override { input_init(); }

    static void hold(const char* impulse, float value) { input_find_impulse(impulse)->value = value; }

    owner_ptr_t<stand_in_vehicle_u> truck_;
    owner_ptr_t<stand_in_vehicle_u> trailer_;
};

float horizontal_distance(const vec3_t& a, const vec3_t& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_F(vehicle_cameras, chase_distances)
{
    owner_ptr_t<vehicle_behind_rotation_camera_u> camera = test::make_owned<vehicle_behind_rotation_camera_u>();
    camera->rear_z_dist = 8.0f;
    camera->rear_trailer_z_dist = 4.0f;
    camera->front_z_dist = 6.0f;
    camera->side_dist = 5.0f;
    camera->behind_rel_speed = 1000.0f;
    camera->minimum_behind_dist = 2.0f;
    camera->behind_dist_coef = 1.0f;
    struct case_t {
        float azimuth;
        bool trailer;
        float speed_kmh;
        float distance;  // P
    };
    // P = min + coef·(3·speed factor + D − min), D = max(side, |cos a|·B).
    const float quarter = 1.5707964f;
    for (const case_t& c : {case_t{0.0f, false, 0.0f, 8.0f}, case_t{0.0f, true, 0.0f, 16.0f},
                            case_t{0.0f, false, 40.0f, 11.0f}, case_t{0.0f, false, 80.0f, 11.0f},
                            case_t{quarter, false, 0.0f, 5.0f}, case_t{camera_pi, false, 0.0f, 6.0f}}) {
        camera->attach(truck_.get(), c.trailer ? trailer_.get() : nullptr);
        truck_->speed = c.speed_kmh / 3.6f;
        camera->reset();
        camera->azimuth = c.azimuth;
        camera->update(1.0f);
        // Without a pitch the eye stands P away on the ground plane.
        EXPECT_NEAR(horizontal_distance(camera->world_position, {0.0f, 0.0f, 0.0f}), c.distance, 1e-3f)
            << c.azimuth << " " << c.trailer << " " << c.speed_kmh;
    }
    // The tunnel rule.
    truck_->in_tunnel = true;
    EXPECT_FALSE(camera->is_usable());
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

TEST_F(vehicle_cameras, interior_limits_ranges_and_head_tracking)
{
    owner_ptr_t<vehicle_interior_camera_u> camera = test::make_owned<vehicle_interior_camera_u>();
    camera->mouse_left_limit = 120.0f;
    camera->mouse_right_limit = -120.0f;
    camera->mouse_up_limit = 60.0f;
    camera->mouse_down_limit = -60.0f;
    camera->set_viewport(640, 480);
    camera->attach(truck_.get(), nullptr);
    camera->reset();
    // A 60-degree view within limits of ±120 turns at most 90 degrees.
    hold("mleft", 1000.0f);
    camera->update(0.1f);
    EXPECT_NEAR(camera->free_look.x * camera_degrees_per_radian, 90.0f, 1e-3f);
    hold("mleft", 0.0f);
    hold("mright", 1000.0f);
    camera->update(0.1f);
    EXPECT_NEAR(camera->free_look.x * camera_degrees_per_radian, -90.0f, 1e-3f);
    hold("mright", 0.0f);

    // A range written 90 to 30 works as 30 to 90 with its values swapped.
    owner_ptr_t<camera_azimuth_range_u> range = test::make_owned<camera_azimuth_range_u>();
    range->start_azimuth = 90.0f;
    range->end_azimuth = 30.0f;
    range->start_up_limit = 10.0f;
    range->end_up_limit = 40.0f;
    range->start_head_offset_offset = {0.2f, 0.0f, 0.0f};
    range->put_in_order();
    EXPECT_FLOAT_EQ(range->start_azimuth, 30.0f);
    EXPECT_FLOAT_EQ(range->end_azimuth, 90.0f);
    EXPECT_FLOAT_EQ(range->start_up_limit, 40.0f);
    EXPECT_FLOAT_EQ(range->end_head_offset_offset.x, 0.2f);
    camera->azimuth_overrides.append_move(0xFFFFFFFFu, std::move(range));
    camera->apply_range(45.0f * camera_radians_per_degree);
    EXPECT_FLOAT_EQ(camera->current_up_limit, 40.0f + (10.0f - 40.0f) * 0.25f);
    EXPECT_NEAR(camera->current_head_position.x, 0.05f, 1e-6f);
    camera->apply_range(0.0f);
    EXPECT_FLOAT_EQ(camera->current_up_limit, 60.0f);

    // The head tracker turns within the same limits and moves the eye at
    // most 0.1, 0.05 and 0.2/0.05 m.
    test::fake_input_device_t device;
    device.tracker_present = true;
    device.tracker_live = true;
    const float axes[6] = {0.9f, -0.1f, 0.0f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 6; ++i)
        device.tracker_axes[i] = axes[i];
    camera->tracker_device = &device;
    camera->update(0.0f);
    EXPECT_NEAR(camera->free_look.x * camera_degrees_per_radian, 90.0f, 1e-3f);
    EXPECT_NEAR(camera->free_look.y * camera_degrees_per_radian, 18.0f, 1e-3f);
    EXPECT_EQ(camera->tracking_offset, (vec3_t{0.1f, -0.05f, -0.2f}));
    device.tracker_live = false;
    camera->update(0.0f);
    EXPECT_EQ(camera->tracking_offset, (vec3_t{0.0f, 0.0f, 0.0f}));
    // The eye: the interior offset (2 m up) and the head offset in the cab.
    EXPECT_NEAR(camera->world_position.y, 2.0f, 1e-4f);
}

TEST_F(vehicle_cameras, fixed_cameras_and_their_rules)
{
    truck_->placement.position = {100.0f, 5.0f, -40.0f};
    owner_ptr_t<vehicle_top_camera_u> top = test::make_owned<vehicle_top_camera_u>();
    top->minimum_height = 10.0f;
    top->maximum_height = 30.0f;
    top->speed = 1.0f;
    top->x_offset = 4.0f;
    top->attach(truck_.get(), nullptr);
    top->reset();
    top->distance_factor = 0.5f;
    top->update(0.5f);
    // Driving forward the view shifts back: -0.5·4 m along the heading's z.
    EXPECT_NEAR(top->world_position.y, 25.0f, 1e-4f);
    EXPECT_NEAR(top->world_position.z, -42.0f, 1e-4f);
    EXPECT_NEAR(quat_rotate_vector(top->orientation, {0.0f, 0.0f, -1.0f}).y, -1.0f, 1e-5f);
    truck_->gear = 0;
    top->update(10.0f);
    EXPECT_FLOAT_EQ(top->shift, -0.5f);
    truck_->gear = -1;
    top->update(10.0f);
    EXPECT_FLOAT_EQ(top->shift, 1.0f);

    struct rule_t {
        bool tunnel, item_18, top_usable, behind_usable;
    };
    owner_ptr_t<vehicle_behind_rotation_camera_u> behind = test::make_owned<vehicle_behind_rotation_camera_u>();
    behind->attach(truck_.get(), nullptr);
    for (const rule_t& r : {rule_t{false, false, true, true}, rule_t{true, false, false, false},
                            rule_t{false, true, false, true}}) {
        truck_->in_tunnel = r.tunnel;
        truck_->on_item_18 = r.item_18;
        EXPECT_EQ(top->is_usable(), r.top_usable);
        EXPECT_EQ(behind->is_usable(), r.behind_usable);
    }

    // The cabin camera takes the definition's offset at attach.
    owner_ptr_t<vehicle_cabin_camera_u> cabin = test::make_owned<vehicle_cabin_camera_u>();
    cabin->attach(truck_.get(), nullptr);
    cabin->reset();
    EXPECT_NEAR(cabin->world_position.y, 8.0f, 1e-4f);
    EXPECT_NEAR(cabin->world_position.z, -39.0f, 1e-4f);

    // A mirror follows the cab and does nothing without its truck.
    owner_ptr_t<mirror_camera_u> mirror = test::make_owned<mirror_camera_u>();
    mirror->mirror_offset = {-1.0f, 2.0f, 0.0f};
    mirror->attach_vehicle(truck_.get());
    mirror->update(0.1f);
    EXPECT_NEAR(mirror->world_position.x, 99.0f, 1e-4f);
    truck_.reset();
    mirror->update(0.1f);
    EXPECT_NEAR(mirror->world_position.x, 99.0f, 1e-4f);
}

TEST_F(vehicle_cameras, the_manager_attaches_and_falls_back_to_the_interior)
{
    owner_ptr_t<camera_manager_u> manager = test::make_owned<camera_manager_u>();
    owner_ptr_t<vehicle_top_camera_u> top = test::make_owned<vehicle_top_camera_u>();
    owner_ptr_t<vehicle_interior_camera_u> interior = test::make_owned<vehicle_interior_camera_u>();
    manager->set_camera(7, top.get());
    manager->set_camera(2, interior.get());
    manager->set_input_setup(2, 0, nullptr, 3, 4);
    manager->start_transition(7, truck_.get(), trailer_.get(), 0.0f, 0.0f);
    EXPECT_EQ(manager->current_mode, 7u);
    EXPECT_EQ(top->vehicle.get(), truck_.get());
    EXPECT_EQ(top->second_target.get(), trailer_.get());
    EXPECT_EQ(top->control_mode, 2);
    EXPECT_EQ(top->look_leftright_axis, 4);
    // An active vehicle camera takes a new set-up at once.
    manager->set_input_setup(0, -1, nullptr, -1, -1);
    EXPECT_EQ(top->control_mode, 0);
    // Into a tunnel: the interior camera takes over at once.
    truck_->in_tunnel = true;
    manager->update(0.1f);
    EXPECT_EQ(manager->current_mode, 2u);
    EXPECT_EQ(interior->vehicle.get(), truck_.get());
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

TEST_F(vehicle_cameras, tv_camera_height_and_spot)
{
    // ln(d² / 30) reaches -0.9 at about 3.49 m.
    struct case_t {
        float distance, height;
    };
    for (const case_t& c : {case_t{0.0f, -0.9f}, case_t{3.4f, -0.9f}, case_t{3.5f, -0.896f}, case_t{30.0f, 3.401f}})
        EXPECT_NEAR(tv_camera_height(c.distance), c.height, 1e-3f) << c.distance;

    // Without a map item under the truck the spot stays; the camera looks
    // at the truck from above it.
    owner_ptr_t<vehicle_tv_camera_u> camera = test::make_owned<vehicle_tv_camera_u>();
    camera->max_distance = 50.0f;
    camera->hand_shake_limit = {1.0f, 1.0f, 0.0f};
    truck_->placement.position = {30.0f, 0.0f, 0.0f};
    camera->attach(truck_.get(), nullptr);
    camera->reset();
    camera->update(0.5f);
    EXPECT_EQ(camera->spot, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(camera->world_position.y, 3.401f, 1e-3f);
    // The hand shake runs from the start.
    EXPECT_FLOAT_EQ(camera->hand_shake_time, 0.5f);
    EXPECT_GT(quat_rotate_vector(camera->orientation, {0.0f, 0.0f, -1.0f}).x, 0.9f);
}

// The first spot is chosen at the first placement, however near the truck
// is to the world's origin where the spot starts; from then on the spot
// stays until the truck is beyond the camera's reach.
TEST_F(vehicle_cameras, tv_camera_chooses_its_first_spot_near_the_origin)
{
    owner_ptr_t<node_item_u> node = test::make_owned<node_item_u>();
    node->position[0] = metres_to_fixed(20.0f);
    node->position[2] = metres_to_fixed(30.0f);
    owner_ptr_t<test::test_item_u> depot = test::make_owned<test::test_item_u>();
    depot->kind = KIT_prefab;
    depot->attach_nodes(node.get(), nullptr);
    owner_ptr_t<vehicle_tv_camera_u> camera = test::make_owned<vehicle_tv_camera_u>();
    camera->max_distance = 80.0f;
    camera->prefab_uplift = {0.0f, 4.0f, 0.0f};
    truck_->placement.position = {8.0f, 0.0f, 50.0f};
    truck_->ground = depot.get();
    camera->attach(truck_.get(), nullptr);
    camera->reset();
    EXPECT_TRUE(camera->spot_chosen);
    EXPECT_EQ(camera->spot, (vec3_t{20.0f, 4.0f, 30.0f}));

    // Another item under the truck, still within reach: the spot stays.
    node->position[0] = metres_to_fixed(-40.0f);
    truck_->placement.position = {0.0f, 0.0f, 60.0f};
    camera->update(0.1f);
    EXPECT_EQ(camera->spot, (vec3_t{20.0f, 4.0f, 30.0f}));
}

TEST_F(vehicle_cameras, side_camera_flips_and_blends)
{
    owner_ptr_t<vehicle_side_camera_u> camera = test::make_owned<vehicle_side_camera_u>();
    camera->min_distance_detached = 10.0f;
    trailer_->attached = false;
    camera->attach(truck_.get(), trailer_.get());
    camera->reset();
    EXPECT_FALSE(camera->trailer_mode);
    EXPECT_FALSE(camera->side);
    // Every 20 s the side changes; the look key of the other side too.
    camera->update(20.5f);
    EXPECT_TRUE(camera->side);
    hold("lookright", 1.0f);
    camera->update(0.1f);
    EXPECT_FALSE(camera->side);
    hold("lookright", 0.0f);

    // Coupling starts a one-second blend into trailer mode.
    trailer_->attached = true;
    camera->update(0.25f);
    EXPECT_TRUE(camera->trailer_mode);
    EXPECT_FLOAT_EQ(camera->blend, 0.75f);
    camera->update(1.0f);
    EXPECT_FLOAT_EQ(camera->blend, 0.0f);
    // Uncoupled, the trailer is shown until the truck is 10 m away.
    trailer_->attached = false;
    trailer_->placement.position = {0.0f, 0.0f, 5.0f};
    camera->update(0.1f);
    EXPECT_TRUE(camera->trailer_mode);
    trailer_->placement.position = {0.0f, 0.0f, 12.0f};
    camera->update(0.1f);
    EXPECT_FALSE(camera->trailer_mode);
    EXPECT_NEAR(camera->blend, 0.9f, 1e-6f);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// A scene with one wall across the z axis, seen by the line-of-sight rays
// of group 23 only.
class wall_scene_t final : public physics_scene_t {
public:
    void* solver_world() const override { return nullptr; }
    void* solver_static_space() const override { return nullptr; }
    void* solver_actor_space() const override { return nullptr; }
    bool query_sphere(int32_t, const vec3_t&, float, physics_sphere_hit_t&) override { return false; }
    bool query_ray_closest(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                           physics_ray_collision_t& hit) override
    {
        ++rays;
        if (group != 23 || direction.z == 0.0f)
            return false;
        const float t = (wall_z - origin.z) / direction.z;
        if (t < 0.0f || t > length)
            return false;
        hit.distance = t;
        return true;
    }
    uint32_t query_ray_all(int32_t, const vec3_t&, const vec3_t&, float, array_dyn_t<physics_ray_collision_t>&) override
    {
        return 0;
    }
    void set_gravity(const vec3_t&) override {}
    vec3_t get_gravity() const override { return {0.0f, 0.0f, 0.0f}; }
    std::unique_ptr<physics_actor_dynamic_t> new_dynamic_actor() override { return nullptr; }
    std::unique_ptr<physics_shape_t> new_shape() override { return nullptr; }
    std::unique_ptr<physics_joint_t> new_joint() override { return nullptr; }
    std::unique_ptr<physics_controller_t> new_controller() override { return nullptr; }
    void step_solver(float) override {}

    float wall_z = 5.0f;
    int rays = 0;
};

TEST_F(vehicle_cameras, a_wall_pulls_the_chase_camera_in)
{
    wall_scene_t wall;
    truck_->scene = &wall;
    owner_ptr_t<vehicle_behind_rotation_camera_u> camera = test::make_owned<vehicle_behind_rotation_camera_u>();
    camera->rear_z_dist = 10.0f;
    camera->minimum_behind_dist = 2.0f;
    camera->behind_dist_coef = 1.0f;
    camera->validation = true;
    camera->validation_speed_negative = 0.5f;
    camera->validation_speed_positive = 0.25f;
    camera->attach(truck_.get(), nullptr);
    camera->reset();
    // P = 2 + 8·factor; the wall stands 5 m behind the truck.
    struct step_t {
        float factor, z;
    };
    const step_t steps[] = {{0.5f, 10.0f}, {0.0f, 6.0f}, {0.25f, 4.0f}, {0.25f, 4.0f}};
    for (const step_t& s : steps) {
        camera->update(1.0f);
        EXPECT_FLOAT_EQ(camera->distance_factor, s.factor);
        EXPECT_NEAR(camera->world_position.z, s.z, 1e-3f);
    }
    EXPECT_GT(wall.rays, 0);
    // The mouse turns the camera once a frame, though a clear view places
    // it twice.
    wall.wall_z = 1000.0f;
    camera->azimuth = 0.0f;
    hold("mleft", 10.0f);
    camera->update(0.1f);
    hold("mleft", 0.0f);
    EXPECT_NEAR(camera->azimuth * camera_degrees_per_radian, 10.0f, 1e-3f);
    // A camera standing at the ray's origin casts a zero ray: clear.
    camera->place_at({0.0f, 0.5f, 0.0f});
    EXPECT_TRUE(camera->is_view_clear());
    truck_->scene = nullptr;
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// The storage's text: a range written end first is turned round on load.
TEST_F(vehicle_cameras, an_interior_camera_loads_with_its_ranges_in_order)
{
    vehicle_interior_camera_u* camera = load_tree<vehicle_interior_camera_u>(
        "/def/camera/cab.kul",
        "vehicle_interior_camera : .cab {\n"
        " head_offset: (0, 0.1, 0)\n"
        " mouse_left_limit: 120\n"
        " left_hand_drive: false\n"
        " azimuth_overrides[]: .cab.back\n"
        " azimuth_overrides[]: .cab.side\n"
        "}\n"
        "camera_azimuth_range : .cab.back {\n start_azimuth: 90\n end_azimuth: 30\n start_up_limit: 10\n}\n"
        "camera_azimuth_range : .cab.side {\n start_azimuth: -90\n end_azimuth: -30\n}\n");
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->head_offset.y, 0.1f);
    EXPECT_FLOAT_EQ(camera->mouse_left_limit, 120.0f);
    ASSERT_EQ(camera->azimuth_overrides.count(), 2u);
    EXPECT_FLOAT_EQ(camera->azimuth_overrides.at(0)->start_azimuth, 30.0f);
    EXPECT_FLOAT_EQ(camera->azimuth_overrides.at(0)->end_up_limit, 10.0f);
    EXPECT_FLOAT_EQ(camera->azimuth_overrides.at(1)->start_azimuth, -90.0f);
}

}  // namespace
}  // namespace zarel
