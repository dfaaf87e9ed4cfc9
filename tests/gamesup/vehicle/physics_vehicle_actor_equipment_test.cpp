// The player actor's equipment on a truck without bodies: turn signals and
// light parts, cab lamps, the wiper sweep, camera keys and cameras, and the
// check for a crossing entered on red.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/management/map_test_support.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/vehicle_actor_fixture.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/mirror_targets.h"
#include "render/render_proto.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "render/texture_object.h"
#include "render/texture_object_file.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// An actor that records the cameras it is asked to select and the red
// lights it runs, with a camera list the test chooses.
class recording_actor_u : public physics_vehicle_actor_u {
    ZL_UNIT_CLASS(recording_actor_u, physics_vehicle_actor_u)

    void select_camera(uint32_t mode) override { selected.push_back(mode); }
    bool is_camera_available(uint32_t mode) const override { return !unavailable.count(mode); }
    void on_red_light() override { ++red_lights; }

    std::vector<uint32_t> selected;
    std::set<uint32_t> unavailable;
    int red_lights = 0;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(recording_actor_u, "test_recording_actor")

namespace {

class actor_equipment : public test::vehicle_actor_fixture {
protected:
    void SetUp() override
    {
        vehicle_actor_fixture::SetUp();
        for (const unit_descriptor_t* d : {&recording_actor_u::descriptor, &test::test_ctrl_u::descriptor,
                                           &test::test_item_u::descriptor})
            module_register_unit_types(registration_step_t{1}, d);
        owner_ptr_ret_t<recording_actor_u> made = create_default_unit<recording_actor_u>();
        actor = made.get();
        actor_.adopt(made);
        actor_->truck.assign(truck_.release());
        interior_.move_assign(create_default_unit<core_interior_u>());
        manager_.move_assign(create_default_unit<camera_manager_u>());
        actor->attach_camera_manager(manager_.get());
    }

    void TearDown() override
    {
        actor = nullptr;
        actor_.reset();
        manager_.reset();
        cab_view_.reset();
        interior_.reset();
        vehicle_actor_fixture::TearDown();
    }

    void give_interior() { actor->interior.move_assign(create_default_unit<core_interior_u>()); }
    // The interior camera current, 90 x 60 degrees, and the mirror cameras
    // at their places: 0, 1 and 3 ahead of the driver, 2 behind. Without a
    // truck to sit on, a mirror camera's update keeps its working position.
    vehicle_interior_camera_u& look_from_the_cab()
    {
        cab_view_.move_assign(create_default_unit<vehicle_interior_camera_u>());
        cab_view_->horizontal_fov = 90.0f;
        cab_view_->vertical_fov = 60.0f;
        manager_->set_camera(2, cab_view_.get());
        manager_->current_mode = 2;
        const vec3_t at[4] = {{-1.0f, 0.0f, -2.0f}, {1.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.5f, -3.0f}};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_NE(actor->mirrors[i].get(), nullptr);
            actor->mirrors[i]->view_offset = actor->mirrors[i]->position_offset = at[i];
        }
        return *cab_view_.get();
    }
    void light_frames(float seconds, float dt = 0.01f) const
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            actor->update_light_parts(dt);
    }
    uint32_t lit() const { return truck().part_light_mask; }

    recording_actor_u* actor = nullptr;
    owner_ptr_t<core_interior_u> interior_;
    owner_ptr_t<camera_manager_u> manager_;
    owner_ptr_t<vehicle_interior_camera_u> cab_view_;
};

// A signal set while driving straight stays on until the wheel passes the
// threshold and comes back within 0.01; hazard never cancels.
TEST_F(actor_equipment, turn_signals_blink_and_cancel_themselves)
{
    give_interior();
    actor->ignition = true;
    actor->signal_arming_threshold = 0.2f;
    actor->left_signal = true;
    // Lit for 0.5 s, dark for 0.5 s.
    const struct {
        float at;
        bool lit;
    } phases[] = {{0.1f, true}, {0.45f, true}, {0.55f, false}, {0.95f, false}, {1.05f, true}};
    float now = 0.0f;
    for (const auto& p : phases) {
        light_frames(p.at - now);
        now = p.at;
        EXPECT_EQ((lit() & 4u) != 0, p.lit) << p.at;
        EXPECT_EQ(lit() & 8u, 0u) << p.at;
    }
    // Straight ahead: no cancel.
    truck().steering = 0.0f;
    light_frames(1.0f);
    EXPECT_TRUE(actor->left_signal);
    // Past the threshold to the left, then back: cancelled.
    truck().steering = 0.3f;
    light_frames(0.1f);
    EXPECT_TRUE(actor->signal_cancel_armed);
    truck().steering = 0.005f;
    light_frames(0.01f);
    EXPECT_FALSE(actor->left_signal);
    EXPECT_EQ(truck().lever_targets[0], 0.5f);
    // A right turn does not arm the left signal.
    actor->left_signal = true;
    truck().steering = -0.5f;
    light_frames(0.1f);
    EXPECT_FALSE(actor->signal_cancel_armed);
    // Hazard: both on, never armed, lit without the ignition.
    actor->right_signal = true;
    actor->ignition = false;
    actor->signal_phase_time = 0.0f;
    truck().steering = 0.5f;
    light_frames(0.1f);
    truck().steering = 0.0f;
    light_frames(0.1f);
    EXPECT_TRUE(actor->left_signal && actor->right_signal);
    EXPECT_EQ(lit() & 12u, 12u);
    EXPECT_EQ(truck().lever_targets[5], 1.0f);
}

// Head, brake and reverse lights by their mask bits; nothing lit without the
// ignition, though the switch target follows the switch.
TEST_F(actor_equipment, light_parts_follow_lights_brake_and_gear)
{
    const struct {
        bool ignition;
        bool lights;
        bool dipped;
        float brake;
        int32_t gear;
        uint32_t mask;
        float light_target;
        float main_target;
    } cases[] = {
        {true, false, true, 0.0f, 1, 0u, 0.0f, 0.0f},     {true, true, true, 0.0f, 1, 1u, 1.0f, 0.0f},
        {true, true, false, 0.0f, 1, 129u, 1.0f, 1.0f},   {false, true, false, 0.0f, 1, 0u, 1.0f, 1.0f},
        {false, true, true, 0.0f, 1, 0u, 1.0f, 0.0f},     {true, false, true, 0.5f, -1, 18u, 0.0f, 0.0f},
        {true, false, true, 0.1f, 0, 0u, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        truck().part_light_mask = 0;
        actor->ignition = c.ignition;
        actor->lights_on = c.lights;
        actor->dipped_beam = c.dipped;
        truck().service_brake = c.brake;
        truck().gear = c.gear;
        actor->update_light_parts(0.01f);
        EXPECT_EQ(lit(), c.mask) << c.ignition << c.lights << c.dipped << c.brake << c.gear;
        EXPECT_EQ(truck().lever_targets[1], c.light_target);
        EXPECT_EQ(truck().lever_targets[2], c.main_target);
    }
}

// In the interior camera the lamp test lights every warning lamp during a
// start; afterwards the lamps follow the needles.
TEST_F(actor_equipment, warning_lamps_test_and_thresholds)
{
    give_interior();
    core_interior_u& cab = *actor->interior.get();
    manager_->current_mode = 2;
    actor->engine_change_pending = true;
    actor->pending_engine_state = true;
    actor->update_warning_lamps();
    for (uint32_t lamp : {2u, 5u, 6u, 7u, 0u, 1u, 13u})
        EXPECT_TRUE(cab.lamps[lamp]) << lamp;
    actor->engine_change_pending = false;
    actor->ignition = true;
    const struct {
        float water;
        float battery;
        float fuel;
        float air;
        bool lamps[4];  // 2, 5, 6, 7
    } cases[] = {
        {90.0f, 0.5f, 0.5f, 100.0f, {false, false, false, false}},
        {106.0f, 0.1f, 0.05f, 0.0f, {true, true, true, true}},
        {105.0f, 0.15f, 0.1f, 100.0f, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        truck().needles[physics_vehicle_u::needle_water_temp] = c.water;
        truck().needles[physics_vehicle_u::needle_battery] = c.battery;
        truck().needles[physics_vehicle_u::needle_air_psi] = c.air;
        vehicle_->fuel_relative = c.fuel;
        actor->update_warning_lamps();
        const uint32_t lamps[4] = {2, 5, 6, 7};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cab.lamps[lamps[i]], c.lamps[i]) << c.water << " lamp " << lamps[i];
    }
    // Outside the interior camera nothing changes.
    manager_->current_mode = 1;
    truck().needles[physics_vehicle_u::needle_water_temp] = 110.0f;
    actor->update_warning_lamps();
    EXPECT_FALSE(cab.lamps[2]);
}

// The wiper sweeps between its limits in T / 2 each way and rests at the
// first limit; with no sweep time it rests at once and plays nothing.
TEST_F(actor_equipment, wipers_sweep_and_rest)
{
    give_interior();
    core_interior_u& cab = *actor->interior.get();
    cab.wiper_angle_limits = {0.0f, 90.0f};
    cab.wiper_sweep_time = 2.0f;
    actor->ignition = true;
    actor->wipers_on = true;
    actor->wiper_angle = 0.0f;
    actor->wiper_direction = 1.0f;
    for (int i = 0; i < 50; ++i)
        actor->update_glass(0.01f);
    EXPECT_NEAR(actor->wiper_angle, 45.0f, 1e-3f);
    for (int i = 0; i < 60; ++i)
        actor->update_glass(0.01f);
    // Past the top at 1 s, on its way back.
    EXPECT_EQ(actor->wiper_direction, -1.0f);
    EXPECT_NEAR(actor->wiper_angle, 81.0f, 1e-3f);
    actor->wipers_on = false;
    for (int i = 0; i < 200; ++i)
        actor->update_glass(0.01f);
    EXPECT_EQ(actor->wiper_angle, 0.0f);

    // No sweep time (an interior without wiper animation), or equal limits.
    for (const auto& limits : {std::array<float, 2>{10.0f, 80.0f}, std::array<float, 2>{30.0f, 30.0f}}) {
        cab.wiper_angle_limits = limits;
        cab.wiper_sweep_time = limits[0] == limits[1] ? 2.0f : 0.0f;
        actor->wipers_on = true;
        actor->wiper_angle = 50.0f;
        actor->update_glass(0.01f);
        EXPECT_EQ(actor->wiper_angle, limits[0]);
        actor->update_glass(0.01f);
        EXPECT_EQ(actor->wiper_angle, limits[0]);
        EXPECT_TRUE(std::isfinite(actor->wiper_angle));
    }
}

TEST_F(actor_equipment, camera_keys_cycle_and_select)
{
    const struct {
        uint32_t current;
        std::set<uint32_t> unavailable;
        std::vector<uint32_t> selected;
    } cycles[] = {
        {8, {}, {1}},  {0, {}, {1}},           {1, {}, {2}},       {2, {9, 5}, {3}},
        {3, {1, 2, 9, 5, 3, 8}, {}},  // no listed camera: the search ends
    };
    for (const auto& c : cycles) {
        actor->selected.clear();
        actor->unavailable = c.unavailable;
        manager_->current_mode = c.current;
        press("cam_cycle");
        press("camera3");
        actor->handle_camera_keys();
        EXPECT_EQ(actor->selected, c.selected) << c.current;
        // A cycle takes the frame; the direct key waits.
        EXPECT_TRUE(impulse("camera3").pressed) << c.current;
        impulse("camera3").pressed = false;
    }
    actor->unavailable.clear();

    // Two direct keys: the earlier in the list now, the other next frame.
    actor->selected.clear();
    press("camera5");
    press("camera2");
    actor->handle_camera_keys();
    actor->handle_camera_keys();
    EXPECT_EQ(actor->selected, (std::vector<uint32_t>{2, 3}));

    for (const auto& developer : {std::pair{"1", true}, std::pair{"0", false}}) {
        set_cvar("g_developer", developer.first);
        actor->selected.clear();
        press("camera_debug");
        actor->handle_camera_keys();
        EXPECT_EQ(actor->selected.size() == 1 && actor->selected[0] == 0, developer.second) << developer.first;
        EXPECT_FALSE(impulse("camera_debug").pressed);
    }
    set_cvar("g_developer", "0");
}

TEST_F(actor_equipment, setup_cameras_fills_the_listed_slots_and_mirrors)
{
    owner_ptr_t<driveable_vehicle_data_u> definition(create_default_unit<driveable_vehicle_data_u>());
    std::vector<owner_ptr_t<vehicle_interior_camera_u>> cameras;
    for (int i = 0; i < 10; ++i)
        cameras.emplace_back(create_default_unit<vehicle_interior_camera_u>());
    link_ptr_t<core_camera_u>* links[] = {&definition->behind_camera, &definition->interior_camera,
                                          &definition->side_camera,   &definition->cabin_camera,
                                          &definition->bumper_camera, &definition->tv_camera,
                                          &definition->window_camera, &definition->wheel_camera,
                                          &definition->top_camera,    &definition->predefined_tv_camera};
    for (int i = 0; i < 10; ++i)
        links[i]->assign(cameras[size_t(i)].get());
    placement_t left;
    left.position = {-1.0f, 2.0f, 0.5f};
    definition->mirrors.append_copy(definition->mirrors.count() - 1, left);
    truck().vehicle_definition.assign(definition.get());
    // One adjustment saved; the other three grow as none.
    vehicle_->user_mirror_rot.clear();
    const quat_t turned = quat_from_euler_degrees({10.0f, 0.0f, 0.0f});
    vehicle_->user_mirror_rot.append_copy(vehicle_->user_mirror_rot.count() - 1, turned);
    actor->setup_cameras();
    const uint32_t modes[] = {1, 2, 9, 5, 3, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(manager_->cameras[modes[i]].get(), cameras[size_t(i)].get()) << modes[i];
    for (uint32_t empty : {4u, 6u, 7u, 10u, 11u})
        EXPECT_EQ(manager_->cameras[empty].get(), nullptr) << empty;
    ASSERT_EQ(vehicle_->user_mirror_rot.count(), 4u);
    EXPECT_EQ(vehicle_->user_mirror_rot[3], quat_t{});
    const mirror_camera_u& mirror = *actor->mirrors[0].get();
    EXPECT_EQ(mirror.mirror_offset, left.position);
    EXPECT_EQ(mirror.mirror_rotation, quat_product(left.orientation, turned));
    for (const auto& m : actor->mirrors) {
        EXPECT_EQ(m->vehicle.get(), &truck());
        EXPECT_EQ(m->camera_fov, 55.0f);
        EXPECT_EQ(m->near_plane, 0.1f);
        EXPECT_EQ(m->far_plane, 200.0f);
    }
    truck().vehicle_definition.reset();
}

// The interior is placed around the interior camera's head; any other
// camera leaves the head out.
TEST_F(actor_equipment, interior_placement_uses_the_head_of_an_interior_camera_only)
{
    owner_ptr_t<vehicle_interior_camera_u> inside(create_default_unit<vehicle_interior_camera_u>());
    inside->head_offset = {0.0f, 1.5f, 0.0f};
    owner_ptr_t<mirror_camera_u> other(create_default_unit<mirror_camera_u>());
    manager_->set_camera(2, inside.get());
    manager_->set_camera(1, other.get());
    const vec3_t cabin = truck().get_cabin_placement().position + truck().get_interior_offset();
    manager_->current_mode = 2;
    actor->update_interior_placement();
    EXPECT_EQ(actor->interior_placement.position, cabin - (vec3_t{0.0f, 1.5f, 0.0f}));
    manager_->current_mode = 1;
    actor->update_interior_placement();
    EXPECT_EQ(actor->interior_placement.position, cabin);
}

// The interior draws the mirrors the driver can see from the cab's view,
// the first two swapped for left-hand drive.
TEST_F(actor_equipment, interior_mirrors_chosen_by_view_and_drive_side)
{
    vehicle_interior_camera_u* inside = &look_from_the_cab();
    core_camera_u* m[4];
    for (uint32_t i = 0; i < 4; ++i)
        m[i] = actor->mirrors[i].get();
    core_interior_u& cab = *interior_.get();
    cab.actor.assign(actor);
    using chosen_t = std::array<core_camera_u*, 4>;
    EXPECT_EQ(cab.mirrors_to_render(), (chosen_t{m[0], m[1], nullptr, m[3]}));
    inside->left_hand_drive = true;
    EXPECT_EQ(cab.mirrors_to_render(), (chosen_t{m[1], m[0], nullptr, m[3]}));
    cab.set_mirrors_shown(false);
    EXPECT_EQ(cab.mirrors_to_render(), chosen_t{});
    cab.set_mirrors_shown(true);
    manager_->current_mode = 1;
    EXPECT_EQ(cab.mirrors_to_render(), chosen_t{});
    cab.actor.reset();

    // "g_mirrors" switches them through the drive's listener.
    set_mirrors_choice_listener(
        [](void* context, bool shown) { static_cast<core_interior_u*>(context)->set_mirrors_shown(shown); }, &cab);
    set_cvar("g_mirrors", "0");
    EXPECT_FALSE(cab.mirrors_shown);
    set_cvar("g_mirrors", "1");
    EXPECT_TRUE(cab.mirrors_shown);
    set_mirrors_choice_listener(nullptr, nullptr);
}

// A controller that notes, for each mirror view it is asked to fill, the
// camera's world position and its position relative to the anchor.
class mirror_ctrl_u : public test::test_ctrl_u {
    ZL_UNIT_CLASS(mirror_ctrl_u, test::test_ctrl_u)

    void draw_mirror_scene(render_view_t&, r_draw_context_t& context) override
    {
        views.push_back(context.camera.position);
        relative.push_back(static_cast<frustum_draw_context_t&>(context).placement.position);
    }
    std::vector<vec3_t> views;
    std::vector<vec3_t> relative;
};

// Notes the framebuffers bound, null for the screen.
struct framebuffer_recorder_t : test::null_render_context_t {
    bool bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment) override
    {
        bound.push_back(framebuffer);
        return attachment == 0;
    }
    std::vector<r_framebuffer_t*> bound;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(mirror_ctrl_u, "test_mirror_ctrl")

namespace {

// The mirrors the driver can see are drawn into the render core's targets,
// each target bound while its mirror camera's view is filled and the
// screen bound again afterwards; a target not made is passed over, and with
// the mirrors hidden nothing is bound.
TEST_F(actor_equipment, mirrors_draw_into_their_targets)
{
    module_register_unit_types(registration_step_t{1}, &mirror_ctrl_u::descriptor);
    owner_ptr_t<mirror_ctrl_u> controller(create_default_unit<mirror_ctrl_u>());
    truck().controller = controller.get();
    look_from_the_cab().left_hand_drive = true;
    // The map's boxes are found in world space: the view's camera is the
    // world position, 1 km from the anchor-relative one here.
    for (uint32_t i = 0; i < 2; ++i)
        actor->mirrors[i]->world_position = actor->mirrors[i]->view_offset + vec3_t{1000.0f, 0.0f, 0.0f};
    // Targets 0 to 2 are made; 3 is not.
    r_framebuffer_t* framebuffers[3];
    for (uint32_t i = 0; i < 3; ++i) {
        framebuffers[i] = r_framebuffer_create();
        mirror_target(i)->framebuffer = framebuffers[i];
    }
    framebuffer_recorder_t context;
    r_context_t* previous = current_render_context();
    set_current_render_context(&context);
    give_interior();
    core_interior_u& cab = *actor->interior.get();
    cab.actor.assign(actor);

    actor->render_mirrors();
    // Left-hand drive: target 0 shows mirror 1, target 1 mirror 0.
    EXPECT_EQ(context.bound, (std::vector<r_framebuffer_t*>{framebuffers[0], framebuffers[1], framebuffers[2], nullptr}));
    ASSERT_EQ(controller->views.size(), 2u);
    EXPECT_FLOAT_EQ(controller->views[0].x, 1001.0f);
    EXPECT_FLOAT_EQ(controller->views[1].x, 999.0f);
    EXPECT_FLOAT_EQ(controller->relative[0].x, 1.0f);
    EXPECT_FLOAT_EQ(controller->relative[1].x, -1.0f);

    context.bound.clear();
    cab.set_mirrors_shown(false);
    actor->render_mirrors();
    EXPECT_TRUE(context.bound.empty());

    cab.actor.reset();
    set_current_render_context(previous);
    for (uint32_t i = 0; i < 3; ++i) {
        mirror_target(i)->framebuffer = nullptr;
        r_framebuffer_destroy(framebuffers[i]);
    }
    truck().controller = nullptr;
}

// The glasses take the precipitation, step with the frame and are wiped at
// the wiper's angle in radians.
TEST_F(actor_equipment, glasses_step_and_wipe_with_the_actor)
{
    give_interior();
    core_interior_u& cab = *actor->interior.get();
    ASSERT_TRUE(cab.glasses.set_count(1));
    cab.glasses[0].move_assign(create_default_unit<core_interior_glass_u>());
    core_interior_glass_u& glass = *cab.glasses.at(0);
    glass.init({0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 90.0f, 0.8f);
    actor->set_precipitation(-0.4f);
    EXPECT_FLOAT_EQ(glass.intensity, 0.4f);
    cab.wiper_angle_limits = {0.0f, 90.0f};
    cab.wiper_sweep_time = 2.0f;
    actor->ignition = true;
    actor->wipers_on = true;
    actor->wiper_angle = 0.0f;
    actor->wiper_direction = 1.0f;
    actor->update_glass(0.5f);
    EXPECT_EQ(glass.last_drop_count, 1200);
    EXPECT_NEAR(glass.previous_wiper_angle, 0.7853982f, 1e-5f);
    EXPECT_NE(glass.flags & core_interior_glass_u::wiper_moved, 0);
}

// The driver's steering animation shows the wheel: 0.5 s straight ahead, 0
// at full left, 0.99 at full right and past it. Without its model the
// driver is simply not there.
TEST_F(actor_equipment, driver_pose_follows_the_steering)
{
    const struct {
        float steering;
        float seconds;
    } cases[] = {{0.0f, 0.5f}, {1.0f, 0.0f}, {-1.0f, 0.99f}, {0.5f, 0.25f}, {3.0f, 0.0f}, {-3.0f, 0.99f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(driver_pose_seconds(c.steering), c.seconds) << c.steering;
    actor->load_driver();
    EXPECT_FALSE(actor->driver_model);
    EXPECT_EQ(actor->driver_anim_slot, -1);
    actor->load_wiper_animation();
    EXPECT_EQ(actor->exterior_wiper_slot, -1);
    actor->advance_wiper_animation(0.1f);
    actor->wipers_on = true;
    actor->sync_wipers(false);
    EXPECT_EQ(truck().lever_targets[4], 1.0f);
}

// The truck-light mask texture takes the head lights' dipped or main beam
// mask; without the mask texture nothing is loaded in its place.
TEST_F(actor_equipment, light_mask_follows_the_beam)
{
    // Two by two grey 24-bit Targa images, and a texture object for each.
    const auto put_texture = [this](const std::string& name) {
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = 2;
        tga[14] = 2;
        tga[16] = 24;
        tga[17] = 0x20;
        tga += std::string(2 * 2 * 3, '\x40');
        scene_.folder.put("img/" + name + ".tga", tga);
        tobj_header_t header;
        header.map_type = tobj_map_2d;
        const std::vector<uint8_t> bytes = tobj_file_bytes(header, {"/img/" + name + ".tga"});
        return std::string(bytes.begin(), bytes.end());
    };
    scene_.folder.put("material/custom/trucklight_mask.tobj", put_texture("mask"));
    scene_.folder.put("t/low.tobj", put_texture("low"));
    scene_.folder.put("t/high.tobj", put_texture("high"));
    ASSERT_TRUE(load_list("/def/lights.kul",
                          "vehicle_head_lights_accessory : acc.lights {\n hi_beam_mask: \"/t/high.tobj\"\n"
                          " low_beam_mask: \"/t/low.tobj\"\n}\n",
                          vehicle_->accessories));
    actor->ignition = true;
    actor->lights_on = true;
    actor->update_lights();
    EXPECT_EQ(current_memory_manager()->find_item("/material/custom/trucklight_mask.tobj"), nullptr);

    c_item_t* mask = texture_access_load("/material/custom/trucklight_mask.tobj");
    ASSERT_NE(mask, nullptr);
    const auto image = [mask]() {
        const c_item_t* first = static_cast<texobj_data_t*>(mask->data)->images[0];
        return first ? std::string(first->name().c_str()) : std::string();
    };
    EXPECT_EQ(image(), "/img/mask.tga");
    actor->dipped_beam = true;
    actor->update_lights();
    EXPECT_EQ(image(), "/img/low.tga");
    actor->dipped_beam = false;
    actor->update_lights();
    EXPECT_EQ(image(), "/img/high.tga");
    vehicle_->accessories.clear();
    mask->release_reference();
}

class actor_traffic_lights : public actor_equipment {
protected:
    void SetUp() override
    {
        actor_equipment::SetUp();
        controller_.move_assign(create_default_unit<test::test_ctrl_u>());
        truck().controller = controller_.get();
        truck().ground_group = 14;
        for (int i = 0; i < 6; ++i)
            nodes_.emplace_back(create_default_unit<node_item_u>());
    }
    void TearDown() override
    {
        truck().controller = nullptr;
        truck().ground_item.reset();
        actor->ground_item.reset();
        items_.clear();
        nodes_.clear();
        controller_.reset();
        actor_equipment::TearDown();
    }

    test::test_item_u* item(kdop_item_type_t kind, std::initializer_list<int> node_indices, uint32_t flags = 0)
    {
        items_.emplace_back(create_default_unit<test::test_item_u>());
        test::test_item_u* made = items_.back().get();
        made->kind = kind;
        made->item_flags = flags;
        for (int n : node_indices) {
            const uint32_t at = made->item_nodes.count();
            made->item_nodes.set_count(at + 1);
            made->item_nodes[at].assign(nodes_[size_t(n)].get());
        }
        return made;
    }

    // The truck drives from the road onto the crossing while the lights
    // show the phase; whether it ran a red light.
    bool runs_red(kdop_item_u* road, kdop_item_u* crossing, uint32_t phase)
    {
        actor->red_lights = 0;
        actor->ground_item.reset();
        truck().ground_item.assign(road);
        actor->check_traffic_lights();
        controller_->traffic_light_timer->phase = phase;
        truck().ground_item.assign(crossing);
        actor->check_traffic_lights();
        return actor->red_lights > 0;
    }

    owner_ptr_t<test::test_ctrl_u> controller_;
    std::vector<owner_ptr_t<node_item_u>> nodes_;
    std::vector<owner_ptr_t<test::test_item_u>> items_;
};

TEST_F(actor_traffic_lights, red_phase_by_the_node_entered_from)
{
    kdop_item_u* three = item(KIT_prefab, {0, 1, 2}, PREFAB_traffic_lights);
    kdop_item_u* four = item(KIT_prefab, {0, 1, 2, 3}, PREFAB_traffic_lights);
    const struct {
        kdop_item_u* crossing;
        int from_node;
        uint32_t red;
    } cases[] = {
        {three, 0, 2}, {three, 1, 0}, {three, 2, 0}, {four, 0, 0}, {four, 1, 2}, {four, 2, 0}, {four, 3, 2},
    };
    for (const auto& c : cases) {
        kdop_item_u* road = item(KIT_road, {5, c.from_node});
        for (uint32_t phase = 0; phase < 4; ++phase)
            EXPECT_EQ(runs_red(road, c.crossing, phase), phase == c.red)
                << c.crossing->get_node_count() << " nodes, from " << c.from_node << ", phase " << phase;
    }
    // Not on a road surface, no lights flag, or not from a road: no check.
    truck().ground_group = 3;
    EXPECT_FALSE(runs_red(item(KIT_road, {0, 5}), three, 2));
    truck().ground_group = 15;
    EXPECT_FALSE(runs_red(item(KIT_road, {0, 5}), item(KIT_prefab, {0, 1, 2}), 2));
    EXPECT_FALSE(runs_red(item(KIT_prefab, {0, 5}), three, 2));
}

// A road that meets none of the crossing's nodes gives no approach and no
// red light; a crossing of five nodes is named in an error line.
TEST_F(actor_traffic_lights, unmatched_roads_and_wrong_node_counts)
{
    kdop_item_u* three = item(KIT_prefab, {0, 1, 2}, PREFAB_traffic_lights);
    kdop_item_u* apart = item(KIT_road, {4, 5});
    for (uint32_t phase = 0; phase < 4; ++phase)
        EXPECT_FALSE(runs_red(apart, three, phase)) << phase;
    kdop_item_u* five = item(KIT_prefab, {0, 1, 2, 3, 4}, PREFAB_traffic_lights);
    for (uint32_t phase = 0; phase < 4; ++phase)
        EXPECT_FALSE(runs_red(item(KIT_road, {5, 0}), five, phase));
    EXPECT_TRUE(log_.has_prefix("Wrong node (5) count on the crossing with lights.!"));
}

}  // namespace
}  // namespace zarel
