// The vehicle preview: its fixed framing by the number of trailers, its
// drawing clipped to the game viewport on a device that writes down what it
// is asked, and, with the sample data in the running program, the job's
// vehicles built in a physics scene of the preview's own, in the menu and
// during a drive.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../unit_file_fixture.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/world/job_data.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/game_effect_packets.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/render_call_recorder.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "ui/ui_view.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {
namespace {

using test::step_until;

void expect_near_vec(const vec3_t& got, const vec3_t& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(ui_vehicle_framing, the_camera_angles_and_the_look_at_point_follow_the_trailers)
{
    const vec3_t truck{-1.8f, 0.0f, -1.0f};
    const vec3_t trailer{0.0f, 0.0f, 0.0f};
    const vec3_t further{3.0f, 0.5f, 8.0f};
    struct case_t {
        uint32_t trailers;
        std::vector<vec3_t> points;
        vec3_t angles;
        vec3_t look_at;
    };
    const case_t cases[] = {
        // The truck alone: its own place at the preview's height.
        {0, {truck}, {127.0f, -10.0f, 0.0f}, {-1.8f, 2.2f, -1.0f}},
        // Midway between the truck and the trailer in x and z.
        {1, {truck, trailer}, {103.2f, -2.6f, 0.0f}, {-0.9f, 2.2f, -0.5f}},
        // The train's bounds over every trailer, whatever their height.
        {2, {truck, trailer, further}, {18.2f, -18.4f, 0.0f}, {0.6f, 2.2f, 3.5f}},
        {5, {further, truck}, {18.2f, -18.4f, 0.0f}, {0.6f, 2.2f, 3.5f}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.trailers);
        expect_near_vec(preview_camera_angles(c.trailers), c.angles);
        expect_near_vec(preview_look_at(c.points), c.look_at);
    }
}

class ui_vehicle_draw_test : public test::unit_file_fixture {
protected:
    ui_vehicle_draw_test() : unit_file_fixture({&core_camera_u::descriptor, &ui_vehicle_u::descriptor}) {}
    void SetUp() override
    {
        unit_file_fixture::SetUp();
        preview_.move_assign(create_default_unit<ui_vehicle_u>());
        ASSERT_TRUE(preview_);
        device_.window_matrix = make_ortho_projection(-1.0f, 1.0f, 512.0f, 384.0f);
        frame_.device = &device_;
        frame_.ui_width = 1024.0f;
        frame_.ui_height = 768.0f;
        frame_.ui_viewport = {0.0f, 1024.0f, 868.0f, 100.0f};
        frame_.game_viewport = {0.0f, 1024.0f, 868.0f, 100.0f};
        frame_.viewport_bottom = 100.0f;
    }
    void TearDown() override
    {
        preview_.reset();
        unit_file_fixture::TearDown();
    }

    owner_ptr_t<ui_vehicle_u> preview_;
    test::render_call_recorder_t device_;
    pip_frame_t frame_;
};

TEST_F(ui_vehicle_draw_test, a_new_preview_has_its_camera_and_nothing_else)
{
    ASSERT_TRUE(preview_->camera);
    EXPECT_FALSE(preview_->truck);
    EXPECT_FALSE(preview_->truck_physics);
    EXPECT_FALSE(preview_->light);
    EXPECT_EQ(preview_->trailers.count(), 0u);
    EXPECT_FALSE(preview_->trailer_actor);
    preview_->init_after_load();
    EXPECT_EQ(preview_->camera->camera_fov, 45.0f);
    EXPECT_EQ(preview_->camera->near_plane, 0.1f);
    EXPECT_EQ(preview_->camera->far_plane, 600.0f);
}

// A view half outside the game viewport draws only into the overlap, moved
// up by the viewport's bottom; one wholly outside draws nothing. Without a
// job the pass still frames the (empty) scene and gives the device back.
TEST_F(ui_vehicle_draw_test, drawing_is_clipped_to_the_game_viewport)
{
    frame_.game_viewport = {0.0f, 800.0f, 600.0f, 0.0f};
    preview_->set_coords_and_area({600.0f, 1000.0f, 500.0f, 300.0f});
    preview_->draw_preview(frame_);
    EXPECT_EQ(device_.calls, (std::vector<std::string>{"view", "projection", "view", "projection"}));
    ASSERT_EQ(device_.views.size(), 2u);
    const r_view_t& drawn = device_.views[0];
    EXPECT_EQ(drawn.left, 600.0f);
    EXPECT_EQ(drawn.right, 800.0f);
    EXPECT_EQ(drawn.top, 600.0f);
    EXPECT_EQ(drawn.bottom, 400.0f);
    EXPECT_EQ(drawn.min_depth, 0.0f);
    EXPECT_EQ(drawn.max_depth, 1.0f);
    EXPECT_EQ(drawn.mirrored, 0);
    EXPECT_EQ(drawn.scissor, 0);
    ASSERT_EQ(device_.projections.size(), 2u);
    EXPECT_EQ(device_.projections[0], preview_->camera->projection);
    EXPECT_EQ(device_.views[1].left, 0.0f);
    EXPECT_EQ(device_.views[1].top, 868.0f);
    EXPECT_EQ(device_.views[1].bottom, 100.0f);
    EXPECT_EQ(device_.projections[1], device_.window_matrix);

    device_.calls.clear();
    preview_->set_coords_and_area({900.0f, 1000.0f, 500.0f, 300.0f});
    preview_->draw_preview(frame_);
    preview_->set_coords_and_area({600.0f, 1000.0f, 500.0f, 300.0f});
    preview_->set_visible(false);
    preview_->draw_preview(frame_);
    EXPECT_EQ(device_.calls, std::vector<std::string>{});
}

// In a centred window on a screen wider than the UI's 4:3 (the jobs window
// at 16:10), the window's canvas is wider than the reference and every view
// is drawn moved right by the window's offset. The preview's picture lies
// where its view is drawn: the offset is added once, not a second time.
TEST_F(ui_vehicle_draw_test, a_preview_in_a_centred_window_draws_where_its_view_is)
{
    owner_ptr_t<ui::window_u> window(create_default_unit<ui::window_u>());
    ASSERT_TRUE(window);
    window->reference_width = 1229;
    window->reference_height = 768;
    window->horizontal_offset = 102.0f;
    window->visible = true;
    window->append_child(create_default_unit<ui_vehicle_u>());
    auto* preview = static_cast<ui_vehicle_u*>(window->my_children[0].get());
    ASSERT_EQ(preview->get_window(), window.get());
    preview->set_coords_and_area({584.0f, 792.0f, 500.0f, 340.0f});
    frame_.ui_width = 1280.0f;
    frame_.ui_height = 800.0f;
    frame_.game_viewport = {0.0f, 1280.0f, 900.0f, 100.0f};
    preview->draw_preview(frame_);
    ASSERT_FALSE(device_.views.empty());
    // (584 + 102) x 1280 / 1229 and (792 + 102) x 1280 / 1229.
    EXPECT_NEAR(device_.views[0].left, 714.5f, 1.0f);
    EXPECT_NEAR(device_.views[0].right, 931.1f, 1.0f);
}

menu_ctrl_u* preview_menu_of(game_proc_t* game)
{
    return game ? dynamic_cast<menu_ctrl_u*>(game->active_controller.get()) : nullptr;
}

owner_ptr_t<job_data_u> preview_job(const char* truck, const char* cargo)
{
    owner_ptr_t<job_data_u> job;
    job.move_assign(create_default_unit<job_data_u>());
    job->truck_name.assign_cstr(truck);
    job->cargo_name.assign_cstr(cargo);
    return job;
}

bool preview_is_train(const ui_vehicle_u& preview)
{
    return dynamic_cast<const trailer_train_actor_u*>(preview.trailer_actor.get()) != nullptr;
}

void preview_in_the_menu()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = program.start({"-env", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return preview_menu_of(game) && preview_menu_of(game)->started; }, 400));
    menu_ctrl_u& menu = *preview_menu_of(game);
    ASSERT_TRUE(menu.physics_scene);
    const uint32_t menu_actors = menu.physics_scene->actors().count();

    owner_ptr_t<ui_vehicle_u> preview;
    preview.move_assign(create_default_unit<ui_vehicle_u>());
    ASSERT_TRUE(preview);
    struct cargo_case_t {
        const char* cargo;
        uint32_t trailers;
        bool train;
        vec3_t angles;
    };
    for (const cargo_case_t& c : {cargo_case_t{"cargo.crates", 0, false, {127.0f, -10.0f, 0.0f}},
                                  cargo_case_t{"cargo.boxes", 1, false, {103.2f, -2.6f, 0.0f}},
                                  cargo_case_t{"cargo.road_train", 2, true, {18.2f, -18.4f, 0.0f}}}) {
        SCOPED_TRACE(c.cargo);
        owner_ptr_t<job_data_u> job = preview_job("truck.sample", c.cargo);
        preview->set_job(job.get());
        ASSERT_TRUE(preview->truck_physics);
        EXPECT_TRUE(preview->light);
        EXPECT_EQ(preview->trailers.count(), c.trailers);
        EXPECT_EQ(preview->trailer_actor.get() != nullptr, c.trailers > 0);
        EXPECT_EQ(preview_is_train(*preview.get()), c.train);
        expect_near_vec(preview->camera_angles, c.angles);
        // The truck stands where the arrangement puts it, turned to 165
        // degrees, and is painted with its first default colour.
        expect_near_vec(preview->truck_physics->get_placement().position, {-1.8f, 0.0f, -1.0f});
        ASSERT_TRUE(preview->truck_physics->paint);
        EXPECT_NEAR(preview->truck_physics->paint->color.x, 200.0f / 255.0f, 0.02f);
        EXPECT_NEAR(preview->look_at.y, 2.2f, 1e-5f);
        if (c.trailers == 0) {
            EXPECT_NEAR(preview->look_at.x, -1.8f, 1e-4f);
            EXPECT_NEAR(preview->look_at.z, -1.0f, 1e-4f);
        }
        // The camera around the look-at point, turned by its angles.
        const quat_t q = quat_from_euler_degrees(preview->camera_angles);
        expect_near_vec(preview->camera->world_position, preview->look_at + quat_rotate_vector(q, preview->camera_offset));
        const quat_t& turned = preview->camera->orientation;
        EXPECT_NEAR(std::fabs(turned.w * q.w + turned.x * q.x + turned.y * q.y + turned.z * q.z), 1.0f, 1e-5f);
        // The vehicles are in the preview's own scene, never the menu's.
        ASSERT_NE(preview->scene(), nullptr);
        EXPECT_NE(preview->scene(), menu.physics_scene.get());
        EXPECT_GT(preview->scene()->actors().count(), 0u);
        EXPECT_EQ(menu.physics_scene->actors().count(), menu_actors);
    }

    // A missing truck or cargo is named in the log and the preview stays
    // empty, its scene gone.
    for (const auto& [truck, cargo, line] :
         {std::tuple{"truck.nothing", "cargo.boxes", "The vehicle preview's truck 'truck.nothing'"},
          std::tuple{"truck.sample", "cargo.nothing", "The vehicle preview's cargo 'cargo.nothing'"}}) {
        SCOPED_TRACE(line);
        owner_ptr_t<job_data_u> job = preview_job(truck, cargo);
        preview->set_job(job.get());
        EXPECT_TRUE(log.has_prefix(line));
        EXPECT_FALSE(preview->truck);
        EXPECT_FALSE(preview->truck_physics);
        EXPECT_EQ(preview->trailers.count(), 0u);
        EXPECT_EQ(preview->scene(), nullptr);
    }
    // A truck whose colour list is empty keeps the paint it was built with.
    {
        auto* definition = dynamic_cast<driveable_vehicle_data_u*>(find_unit_by_name("truck.sample"));
        ASSERT_NE(definition, nullptr);
        definition->default_colors.clear();
        owner_ptr_t<job_data_u> plain = preview_job("truck.sample", "cargo.crates");
        preview->set_job(plain.get());
        ASSERT_TRUE(preview->truck_physics);
        ASSERT_TRUE(preview->truck_physics->paint);
        owner_ptr_t<rynpp_paint_u> built;
        built.move_assign(create_default_unit<rynpp_paint_u>());
        const vec4_t& colour = preview->truck_physics->paint->color;
        EXPECT_EQ(colour.x, built->color.x);
        EXPECT_EQ(colour.y, built->color.y);
        EXPECT_EQ(colour.z, built->color.z);
        EXPECT_EQ(colour.w, built->color.w);
        EXPECT_EQ(preview->truck_physics->paint->use_color, built->use_color);
    }
    owner_ptr_t<job_data_u> job = preview_job("truck.sample", "cargo.boxes");
    preview->set_job(job.get());
    ASSERT_TRUE(preview->truck_physics);
    preview->set_job(nullptr);
    EXPECT_FALSE(preview->truck_physics);
    EXPECT_FALSE(preview->trailer_actor);
    EXPECT_EQ(preview->scene(), nullptr);
    preview.reset();
    EXPECT_EQ(menu.physics_scene->actors().count(), menu_actors);
}

TEST(ui_vehicle_death, the_menu_previews_each_sample_cargo_in_a_scene_of_its_own)
{
    test::expect_drive_in_child(preview_in_the_menu);
}

// A window may still show a job when the menu hands over to a drive and its
// physics server shuts down: the preview goes empty with it, so no scene of
// the preview outlives the solver, and it can be filled again in the drive.
void preview_across_the_hand_over()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = program.start({"-env", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return preview_menu_of(game) && preview_menu_of(game)->started; }, 400));

    owner_ptr_t<ui_vehicle_u> preview;
    preview.move_assign(create_default_unit<ui_vehicle_u>());
    owner_ptr_t<job_data_u> job = preview_job("truck.sample", "cargo.road_train");
    preview->set_job(job.get());
    ASSERT_TRUE(preview->truck_physics);

    post_command(command_queue_game, "preview sample");
    ASSERT_TRUE(step_until([&] { return test::drive(game) != nullptr; }, 40));
    EXPECT_FALSE(preview->truck);
    EXPECT_FALSE(preview->truck_physics);
    EXPECT_FALSE(preview->trailer_actor);
    EXPECT_EQ(preview->trailers.count(), 0u);
    EXPECT_EQ(preview->scene(), nullptr);
    EXPECT_FALSE(log.has_prefix("[phys]"));

    preview->set_job(job.get());
    ASSERT_TRUE(preview->truck_physics);
    EXPECT_NE(preview->scene(), test::drive(game)->physics_scene.get());
    preview.reset();
    EXPECT_FALSE(log.has_prefix("[phys]"));
}

TEST(ui_vehicle_death, a_preview_shown_when_the_menu_hands_over_to_a_drive_goes_empty)
{
    test::expect_drive_in_child(preview_across_the_hand_over);
}

// The pause menu's job information fills the preview during a drive: the
// drive's world never meets the preview's vehicles.
void preview_during_a_drive()
{
    test::game_program_t program;
    game_proc_t* game = program.start({"-preview", "sample", "-env", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return test::drive(game) != nullptr; }, 20));
    game_ctrl_u& drive = *test::drive(game);
    ASSERT_TRUE(drive.physics_scene);
    const uint32_t actors = drive.physics_scene->actors().count();
    const uint32_t joints = drive.physics_scene->joints().count();

    owner_ptr_t<ui_vehicle_u> preview;
    preview.move_assign(create_default_unit<ui_vehicle_u>());
    owner_ptr_t<job_data_u> job = preview_job("truck.sample", "cargo.road_train");
    preview->set_job(job.get());
    ASSERT_TRUE(preview->truck_physics);
    ASSERT_TRUE(preview_is_train(*preview.get()));
    ASSERT_NE(preview->scene(), nullptr);
    EXPECT_NE(preview->scene(), drive.physics_scene.get());
    EXPECT_EQ(drive.physics_scene->actors().count(), actors);
    EXPECT_EQ(drive.physics_scene->joints().count(), joints);
    // The drive steps on with the preview shown, and the preview's truck
    // stays where it was put: its scene has nothing to fall onto or towards.
    test::game_seconds(*game, 0.5f);
    expect_near_vec(preview->truck_physics->get_placement().position, {-1.8f, 0.0f, -1.0f});
    // Traffic may have come into the drive meanwhile; letting the preview go
    // takes nothing from the drive's world.
    const uint32_t actors_now = drive.physics_scene->actors().count();
    const uint32_t joints_now = drive.physics_scene->joints().count();
    preview.reset();
    EXPECT_EQ(drive.physics_scene->actors().count(), actors_now);
    EXPECT_EQ(drive.physics_scene->joints().count(), joints_now);
}

TEST(ui_vehicle_death, a_preview_filled_during_a_drive_keeps_out_of_the_drives_world)
{
    test::expect_drive_in_child(preview_during_a_drive);
}

}  // namespace
}  // namespace zarel
