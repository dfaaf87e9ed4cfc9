// The whole sample map drawn the way the game draws a view: the built map
// "/map/sample.mbd" loaded by a map controller over the staged data (the
// bytes base.vkp packs), every segment item built through the controller's
// segment pool as a drive builds them (so neighbours weld their terrain and
// the pond takes its water level), and the frame drawn by the controller's
// view pass (`render_map`: the segment pass, the segment cache and the
// visible items) through the shipped effects on llvmpipe. Two high views,
// the whole loop and the crossroads with the city roads, and the crossroads
// again at the game's default vegetation detail, each checked for a few
// colours where they must be and against its reference image in
// references/sample_world_<name>.png (frame_reference.h says how to write
// them again).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/frame_reference.h"
#include "game/actors/effect_trigger.h"
#include "game/actors/parked_car.h"
#include "game/management/base_ctrl.h"
#include "game/world/career_types.h"
#include "game/management/game_data.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/resource/kdop_resource.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "gamesup/segment/vegetation_planting.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/world/place_defs.h"
#include "gl_shipped_world.h"
#include "model/model_loaders.h"
#include "model/model_packets.h"
#include "model/model_unit_types.h"
#include "render/parameter_packet.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "render/substances.h"
#include "system/cvar.h"
#include "support/matrix_product.h"
#include "support/sample_map_build.h"
#include "support/open_draw_context.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

// The game's controller gives every map model and segment piece the world
// packets (the camera first); until the game layer has its own, the view's
// camera packet stands in for them.
class viewed_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(viewed_ctrl_u, base_ctrl_u)

    const packet_array_t* get_world_packets() const override { return world_packets.get(); }

    shared_packet_array_t world_packets = make_packet_array(4);
};

}  // namespace

ZL_UNIT_ATTRIBUTES(viewed_ctrl_u, "test_viewed_ctrl")

namespace {

constexpr uint32_t frame_side = 256;
// The open view's field (it culls nothing itself; the view pass culls by
// the boxes it makes from this field).
constexpr float fov_degrees = 90.0f;
constexpr float near_plane = 1.0f;
constexpr float far_plane = 2000.0f;
constexpr int warm_up_frames = 32;
constexpr float clear_colour[3] = {0.1f, 0.2f, 0.3f};

// A camera at `at` looking down -z, pitched down by the angle.
placement_t camera_placement(const vec3_t& at, float pitch_degrees)
{
    placement_t camera;
    camera.position = at;
    camera.orientation = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -pitch_degrees * 3.14159265f / 180.0f);
    return camera;
}

class gl_sample_world_frame_threads : public gl_shipped_world_test {
public:
    gl_sample_world_frame_threads()
    {
        window_width_ = frame_side;
        window_height_ = frame_side;
    }
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        register_model_unit_types(1);
        register_gamesup_unit_types(1);
        // The shipped hookups name the game's parked cars and effect triggers.
        for (const unit_descriptor_t* descriptor :
             {&base_ctrl_u::descriptor, &viewed_ctrl_u::descriptor, &game_data_u::descriptor,
              &parked_car_u::descriptor, &effect_trigger_u::descriptor})
            ASSERT_TRUE(module_register_unit_types(registration_step_t{1}, descriptor));
        // The game's resource server reads the locations.
        for (const unit_descriptor_t* descriptor : career_unit_types())
            ASSERT_TRUE(module_register_unit_types(registration_step_t{1}, descriptor));
        model_loaders_ = make_model_loaders(&manager());
        kdop_loader_ = make_kdop_loader(&manager());
        camera_.assign(static_cast<pp_camera_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &pp_camera_u::descriptor)));
        controller_.move_assign(create_default_unit<viewed_ctrl_u>());
        ASSERT_TRUE(controller_);
        // The camera's slot and the segment's model slot.
        ASSERT_TRUE(controller_->world_packets);
        (*controller_->world_packets)[packet_slot_camera].assign(camera_.get());
        // The sample flow's clear noon, the sun high in the south-west.
        sun_ = scene_light({120 / 255.0f, 120 / 255.0f, 130 / 255.0f, 0.0f}, {1.0f, 250 / 255.0f, 235 / 255.0f, 0.0f});
        (*controller_->world_packets)[packet_slot_light].assign(sun_);
        controller_->load_resources(true);
        // The sample cities are not the resource server's yet.
        ASSERT_TRUE(load_filtered_unit_array("/def/city/sample_cities.kul", cities_));
    }
    // The segments and the cache's buffers go while the context is there.
    void TearDown() override
    {
        if (controller_) {
            controller_->free_all_segments();
            controller_->physics_scene.reset();
            controller_->physics_server.reset();
            controller_->world_packets.reset();
        }
        controller_.reset();
        cities_.clear();
        camera_.reset();
        if (materials_) {
            materials_.reset();
            release_substances();
        }
        hookups_.clear();
        vegetation_pattern_tree_free();
        run_deferred_unit_destruction();
        kdop_loader_.reset();
        model_loaders_.reset();
        for (const unit_descriptor_t* descriptor :
             {&viewed_ctrl_u::descriptor, &base_ctrl_u::descriptor, &parked_car_u::descriptor,
              &effect_trigger_u::descriptor})
            module_register_unit_types(registration_step_t{2}, descriptor);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            module_register_unit_types(registration_step_t{2}, descriptor);
        register_gamesup_unit_types(2);
        register_model_unit_types(2);
        run_deferred_unit_destruction();
        gl_shipped_world_test::TearDown();
    }

    // What the game has loaded before a map: the hookups, the substances
    // and game materials; then the map, in a physics world (the crossroads
    // places its traffic lights while it loads), and every segment item
    // prepared in rounds until all are ready, as the sample world's drive
    // tests build it. False when a step fails.
    bool build_the_map()
    {
        if (!test::load_world_tables(hookups_, materials_))
            return false;
        controller_->physics_server = create_ode_physics_server();
        controller_->physics_scene = controller_->physics_server->create_scene(1.0f);
        // The pattern the roadside plants are placed from, which the
        // controller's start builds (without it no plant is placed and none
        // is logged). The start's noise tables are left out: with them the
        // terrain around the pond covers its water.
        // No profile is loaded, so "g_detail_veg" is not there and the
        // controller answers 0: every plant is a far cross, drawn with the
        // segment (near models, their shadows and the grass are drawn only
        // through the segment cache and need many more frames to settle).
        vegetation_pattern_tree_build();
        std::unique_ptr<file_t> file = fs_open_read("/map/sample.mbd");
        if (!file || !controller_->load_map(file.get(), nullptr))
            return false;
        return !test::prepare_every_segment(*controller_.get()).empty();
    }

    // The view pass from the camera, drawn into the cleared frame.
    std::vector<uint8_t> draw_from(const placement_t& camera, int frames_before = warm_up_frames)
    {
        pp_camera_u::set_from_placement(camera_.get(), camera, {0, 0, 0});
        // The light packet keeps the sun's direction in eye space.
        const mat4_t& to_eye = camera_->matrix;
        vec3_t sun{-0.3f, -1.0f, -0.4f};
        vec3_t::normalize(sun);
        sun_->es_direction = {to_eye.at(0, 0) * sun.x + to_eye.at(0, 1) * sun.y + to_eye.at(0, 2) * sun.z,
                              to_eye.at(1, 0) * sun.x + to_eye.at(1, 1) * sun.y + to_eye.at(1, 2) * sun.z,
                              to_eye.at(2, 0) * sun.x + to_eye.at(2, 1) * sun.y + to_eye.at(2, 2) * sun.z, 0.0f};
        context_.set_projection(perspective(fov_degrees * 3.14159265f / 180.0f, near_plane, far_plane));
        clear_to(clear_colour[0], clear_colour[1], clear_colour[2]);
        render_pipeline_t pipeline;
        open_draw_context_t view;
        view.pipeline = &pipeline;
        view.camera = camera;
        view.camera_position = camera.position;
        // The frames before: the controller's update fills the segment
        // cache's entries (the detail pieces, trees and grass, are drawn
        // only through them) from what the view pass asks for.
        for (int frame = 0; frame < frames_before; ++frame) {
            render_pipeline_t discarded;
            view.pipeline = &discarded;
            controller_->render_map(view);
            controller_->update(0.0f);
        }
        view.pipeline = &pipeline;
        controller_->render_map(view);
        pipeline.draw();
        view.draw_items();
        return pixels();
    }

    // Red, green, blue of the frame's pixel where the world point lands
    // (rows top first, as pixels() reads them).
    static std::vector<int> colour_at(const std::vector<uint8_t>& frame, const placement_t& camera, const vec3_t& point)
    {
        const vec3_t v = quat_rotate_vector_inverse(camera.orientation, point - camera.position);
        const float f = 1.0f / std::tan(fov_degrees * 3.14159265f / 360.0f);
        const float x = f * v.x / -v.z, y = f * v.y / -v.z;
        const int column = std::clamp(int((x + 1.0f) * 0.5f * frame_side), 0, int(frame_side) - 1);
        const int row = std::clamp(int((1.0f - y) * 0.5f * frame_side), 0, int(frame_side) - 1);
        const size_t at = (size_t(row) * frame_side + size_t(column)) * 3;
        return {frame[at], frame[at + 1], frame[at + 2]};
    }

    link_ptr_t<pp_camera_u> camera_;
    rynpp_scene_light_u* sun_ = nullptr;
    owner_ptr_t<viewed_ctrl_u> controller_;

private:
    resource_tie_installer_t ties_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
    owner_array_t<unit_base_t> hookups_;
    owner_array_t<city_data_u> cities_;
    std::unique_ptr<game_materials_t> materials_;
};

TEST_F(gl_sample_world_frame_threads, the_whole_sample_map_draws_from_above)
{
    recording_handler_t log;
    ASSERT_TRUE(build_the_map());
    // Every road with roadside schemes holds its plants (far, near or
    // near-far pieces; with the detail at 0 all are far).
    uint32_t roads_with_schemes = 0, roads_with_plants = 0;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        const auto* road = dynamic_cast<const core_road_item_u*>(controller_->items.at(i));
        if (!road || !road_has_vegetation(*road))
            continue;
        ++roads_with_schemes;
        const segment_t* segment = road->get_segment();
        for (uint32_t p = 0; segment && p < segment->pieces.count(); ++p) {
            const segment_data_t& piece = segment->pieces[p];
            if ((piece.flags == 0x9 || piece.flags == 0x83 || piece.flags == 0x101) && piece.vertices.count()) {
                ++roads_with_plants;
                break;
            }
        }
    }
    EXPECT_GT(roads_with_schemes, 0u);
    EXPECT_EQ(roads_with_plants, roads_with_schemes);
    // The ground and the models are lit by their normals: every piece of
    // every built segment carries unit normals (a zero one would take the
    // ambient light alone, a black face by night).
    uint32_t vertices = 0, bad_normals = 0;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        const auto* item = dynamic_cast<const kdop_item_u*>(controller_->items.at(i));
        const segment_t* segment = item ? item->get_segment() : nullptr;
        for (uint32_t p = 0; segment && p < segment->pieces.count(); ++p) {
            const segment_data_t& piece = segment->pieces[p];
            for (uint32_t v = 0; v < piece.vertices.count(); ++v, ++vertices)
                bad_normals += std::fabs(vec3_t::length(piece.vertices[v].normal) - 1.0f) > 0.01f;
        }
    }
    EXPECT_GT(vertices, 10000u);
    EXPECT_EQ(bad_normals, 0u);
    // The loop is 900 m across: the view's boxes reach all of it from the
    // high view (the game's view range setting).
    controller_->view_range = 1000.0f;
    const placement_t loop_view = camera_placement({0.0f, 300.0f, 330.0f}, 50.0f);
    const placement_t crossroads_view = camera_placement({0.0f, 42.0f, 192.0f}, 45.0f);
    const std::vector<uint8_t> loop = draw_from(loop_view);
    const std::vector<uint8_t> crossroads = draw_from(crossroads_view);

    // Colours where they must be: the asphalt of both straights and of the
    // road into Velden (a grey), the grass of an outer bank, the pond's
    // water, the clear colour above the map's far edge, the terrace's facade,
    // a tree model of the city road and two planted trees (one of the
    // crossroads' corners, one beside the road in from the west).
    const auto grey = [](const std::vector<int>& c) {
        return std::abs(c[0] - c[1]) <= 4 && std::abs(c[1] - c[2]) <= 4 && c[0] >= 20 && c[0] <= 200;
    };
    const auto green = [](const std::vector<int>& c) { return c[1] > c[0] + 20 && c[1] > c[2] + 20; };
    // The roadside trees' leaves, far brighter than the grass.
    const auto leaves = [](const std::vector<int>& c) { return c[1] > 100 && c[1] > c[0] + 40 && c[1] > c[2] + 40; };
    const auto facade = [](const std::vector<int>& c) { return c[0] > 80 && c[2] > 80 && c[1] < c[0] + 40; };
    const auto water = [](const std::vector<int>& c) { return c[2] > c[1] + 20 && c[2] > c[0] + 30 && c[0] > 36; };
    const auto clear = [](const std::vector<int>& c) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(c[i] - int(clear_colour[i] * 255.0f + 0.5f)) > 1)
                return false;
        return true;
    };
    const struct {
        const char* what;
        const std::vector<uint8_t>& frame;
        const placement_t& camera;
        vec3_t at;
        bool (*wanted)(const std::vector<int>&);
    } probes[] = {
        {"far straight", loop, loop_view, {75.0f, 0.0f, -150.0f}, +grey},
        {"near straight", loop, loop_view, {75.0f, 0.0f, 150.0f}, +grey},
        {"pond", loop, loop_view, {345.6f, 0.0f, 33.7f}, +water},
        {"outer bank", loop, loop_view, {75.0f, 0.0f, -180.0f}, +green},
        {"beyond the map", loop, loop_view, {0.0f, 0.0f, -1200.0f}, +clear},
        {"road into Velden", crossroads, crossroads_view, {0.0f, 0.0f, 100.0f}, +grey},
        {"terrace", crossroads, crossroads_view, {-15.0f, 0.0f, 85.0f}, +facade},
        {"tree", crossroads, crossroads_view, {10.0f, 4.0f, 25.0f}, +green},
        {"crossroads corner tree", crossroads, crossroads_view, {-15.1f, 3.0f, 131.7f}, +leaves},
        {"roadside tree", crossroads, crossroads_view, {-37.0f, 3.0f, 131.7f}, +leaves},
    };
    for (const auto& probe : probes) {
        const std::vector<int> c = colour_at(probe.frame, probe.camera, probe.at);
        EXPECT_TRUE(probe.wanted(c)) << probe.what << ": " << c[0] << " " << c[1] << " " << c[2];
    }
    // A quarter of a per mille of the pixels may round otherwise on another
    // Mesa.
    const frame_tolerance_t tolerance{4, 16};
    expect_frame_matches_reference("sample_world_loop", loop, frame_side, frame_side, tolerance);
    expect_frame_matches_reference("sample_world_crossroads", crossroads, frame_side, frame_side, tolerance);
    for (const auto& message : log.messages)
        EXPECT_TRUE(message.second == LOG_INFO || message.second == LOG_TRACE) << message.first;
}

// The crossroads at the game's default detail (2): the near trees with
// their trunks and crowns, their soft shadows on the ground and the grass
// tufts of the verges, all drawn through the segment cache. Nothing shows a
// test image: no stripe of the red, white and blue test texture that the
// trees' shadows once took.
TEST_F(gl_sample_world_frame_threads, the_crossroads_draws_at_the_default_detail)
{
    recording_handler_t log;
    cvar_t detail;
    std::strcpy(detail.name, "g_detail_veg");
    std::strcpy(detail.default_text, "2");
    cvar_register(&detail, false);
    ASSERT_TRUE(cvar_set_value(&detail, "2"));
    ASSERT_TRUE(build_the_map());
    uint32_t grass_pieces = 0, shadow_pieces = 0;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        const auto* item = dynamic_cast<const kdop_segment_item_u*>(controller_->items.at(i));
        const segment_t* segment = item ? item->get_segment() : nullptr;
        for (uint32_t p = 0; segment && p < segment->pieces.count(); ++p) {
            grass_pieces += segment->pieces[p].flags == 0x43;
            shadow_pieces += segment->pieces[p].flags == 0x13;
        }
    }
    EXPECT_GT(grass_pieces, 0u);
    EXPECT_GT(shadow_pieces, 0u);
    controller_->view_range = 1000.0f;
    const placement_t crossroads_view = camera_placement({0.0f, 42.0f, 192.0f}, 45.0f);
    const std::vector<uint8_t> crossroads = draw_from(crossroads_view, 4 * warm_up_frames);
    size_t test_red = 0, test_blue = 0;
    for (size_t i = 0; i + 2 < crossroads.size(); i += 3) {
        const int r = crossroads[i], g = crossroads[i + 1], b = crossroads[i + 2];
        test_red += r > 150 && g < 80 && b < 80;
        test_blue += b > 130 && r < 60 && g < 120 && b > g + 40;
    }
    EXPECT_LT(test_red, 10u);
    EXPECT_LT(test_blue, 10u);
    const std::vector<int> tree = colour_at(crossroads, crossroads_view, {-15.1f, 3.0f, 131.7f});
    EXPECT_GT(tree[1], tree[0] + 20) << tree[0] << " " << tree[1] << " " << tree[2];
    expect_frame_matches_reference("sample_world_crossroads_detail", crossroads, frame_side, frame_side, {4, 16});
    controller_->free_all_segments();
    cvar_unregister(&detail);
    for (const auto& message : log.messages)
        EXPECT_TRUE(message.second == LOG_INFO || message.second == LOG_TRACE) << message.first;
}

}  // namespace
}  // namespace zarel::test
