// The drive's pictures on a render context that only writes down what it is
// asked: which target and cube face each pass draws into, what each face
// draws, the lighting and distances during and after the vehicle cube, the
// water's mirrored eye, the raindrop threshold and the draw without a camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/actors/game_actor.h"
#include "game/environment_targets.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/rain_texture.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/render_proto.h"
#include "render/render_view.h"
#include "sound/sound_system.h"
#include "support/null_render_context.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

// What a sky draw saw: the eye, the limits and the lights in force.
struct sky_seen_t {
    vec3_t eye;
    float short_distance_squared;
    float view_distance_squared;
    vec4_t extra_specular;
};

// A drive whose sky, camera, rain and dashboard the test holds.
class scene_ctrl_u : public game_ctrl_u {
    ZL_UNIT_CLASS(scene_ctrl_u, game_ctrl_u)

    void draw_sky(r_draw_context_t& view) override
    {
        const global_packets_t* g = global_packets();
        skies.push_back({view.camera_position, short_distance_squared, view_distance_squared,
                         g && g->extra_scene_lights[0] ? g->extra_scene_lights[0]->specular : vec4_t{}});
    }
    core_camera_u* get_active_camera() const override { return camera; }
    float get_rain_intensity() const override { return rain; }
    void draw_dashboard() override { ++dashboards; }

    std::vector<sky_seen_t> skies;
    core_camera_u* camera = nullptr;
    float rain = 0.0f;
    int dashboards = 0;
    std::vector<kdop_bounds_t> rain_bounds;

protected:
    void draw_rain_texture(r_draw_context_t&, const kdop_bounds_t& bounds) override { rain_bounds.push_back(bounds); }
};

// A map item that counts its draws; its kind is the test's to choose.
class counted_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(counted_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return kind; }
    const char* get_type_name() const override { return "Counted"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
    void draw(r_draw_context_t*) override { ++draws; }
    segment_t* get_segment() const override { return segment; }

    kdop_item_type_t kind = KIT_buildings;
    int draws = 0;
    segment_t* segment = nullptr;
};

// An actor without a truck: the cube is centred on the origin.
class scene_actor_u : public game_actor_u {
    ZL_UNIT_CLASS_CUSTOM(scene_actor_u, game_actor_u)
    void destroy_attributes() override
    {
        destroy_unit_table(&descriptor, this);
        game_actor_u::destroy_attributes();
    }
    unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); }
    void update(float) override {}
};

}  // namespace

ZL_UNIT_ATTRIBUTES(scene_ctrl_u, "test_scene_ctrl")
ZL_UNIT_ATTRIBUTES(counted_item_u, "test_counted_item")
ZL_UNIT_ATTRIBUTES(scene_actor_u, "test_scene_actor")

namespace {

// Writes down every framebuffer binding (with its attachment: 3 to 8 a cube
// face), every clear and every clip plane.
struct pass_recorder_t : test::null_render_context_t {
    bool bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment) override
    {
        bound.emplace_back(framebuffer, attachment);
        return true;
    }
    void clear(bool color, bool depth, bool stencil) override
    {
        clears.push_back(std::string(color ? "c" : "") + (depth ? "d" : "") + (stencil ? "s" : ""));
    }
    void set_clip_plane(uint32_t, const float plane[4]) override
    {
        clip_planes.push_back({plane[0], plane[1], plane[2], plane[3]});
    }
    std::vector<std::pair<r_framebuffer_t*, uint32_t>> bound;
    std::vector<std::string> clears;
    std::vector<vec4_t> clip_planes;
};

class game_scene_test : public test::unit_file_fixture {
protected:
    game_scene_test()
        : unit_file_fixture({&scene_ctrl_u::descriptor, &game_ctrl_u::descriptor, &rain_texture_u::descriptor,
                             &counted_item_u::descriptor, &scene_actor_u::descriptor, &weather_u::descriptor,
                             &camera_manager_u::descriptor, &core_camera_u::descriptor,
                             &parameter_packet_u::descriptor, &segment_pp_model_u::descriptor})
    {
    }
    void SetUp() override
    {
        sound_add_default_unit_classes();
        sound_register_cvars(1);
        unit_file_fixture::SetUp();
        frame_clock_init();
        reset_process_list();
        register_core_game_cvars(1);
        register_game_cvars(1);
        ASSERT_TRUE(create_global_packets());
        game_ = new game_proc_t;
        game_->frame_time = 0.06;
        owner_ptr_ret_t<scene_ctrl_u> made = create_default_unit<scene_ctrl_u>();
        drive_.adopt(made);
        ASSERT_TRUE(drive_);
        drive_->process = game_;
        for (uint32_t i = 0; i < environment_target_count; ++i)
            game_->environment_targets[i].target.framebuffer = framebuffers_[i] = r_framebuffer_create();
        previous_context_ = current_render_context();
        set_current_render_context(&context_);
    }
    void TearDown() override
    {
        set_current_render_context(previous_context_);
        drive_.reset();
        run_deferred_unit_destruction();
        for (uint32_t i = 0; i < environment_target_count; ++i) {
            game_->environment_targets[i].target.framebuffer = nullptr;
            r_framebuffer_destroy(framebuffers_[i]);
        }
        delete game_;
        camera_.reset();
        destroy_global_packets();
        register_game_cvars(2);
        register_core_game_cvars(2);
        reset_process_list();
        frame_clock_release();
        unit_file_fixture::TearDown();
        sound_register_cvars(2);
    }

    scene_ctrl_u& drive() { return *drive_.get(); }
    void give_actor() { drive().actor.move_assign(create_default_unit<scene_actor_u>()); }
    void give_weather() { drive().weather.move_assign(create_default_unit<weather_u>()); }
    void give_camera(const vec3_t& at)
    {
        camera_.move_assign(create_default_unit<core_camera_u>());
        core_camera_u& camera = *camera_.get();
        camera.world_position = at;
        camera.view_offset = at;
        camera.horizontal_fov = 60.0f;
        camera.vertical_fov = 45.0f;
        drive().camera = &camera;
    }
    // An item of the kind in a pooled segment (bounds 1 m around the point),
    // or among the active items.
    counted_item_u* add_item(kdop_item_type_t kind, const vec3_t& at, bool active)
    {
        owner_ptr_ret_t<counted_item_u> made = create_default_unit<counted_item_u>();
        counted_item_u* item = drive().append_item(made);
        item->kind = kind;
        item->bounds = kdop_bounds_t::of_box(at - vec3_t{1.0f, 1.0f, 1.0f}, at + vec3_t{1.0f, 1.0f, 1.0f});
        if (active) {
            drive().active_items.push_back(link_ptr_t<kdop_item_u>(item));
        } else if (segment_t* segment = drive().alloc_segment()) {
            segment->owner.assign(item);
        }
        return item;
    }
    // A one-triangle piece 1 m around the point, of a shown segment of its
    // own item, taken into the segment cache; with a level, a water piece.
    segment_data_t* cache_piece(const vec3_t& at, std::optional<float> water_level = std::nullopt)
    {
        counted_item_u* item = add_item(KIT_buildings, at, false);
        segment_t* segment = drive().segment_pool.first();
        while (segment && segment->owner.get() != item)
            segment = segment_pool_list_t::next_of(segment);
        if (!segment)
            return nullptr;
        item->segment = segment;
        segment->flags = SEGF_ready | SEGF_shown;
        segment_data_t& piece = *segment_append_piece(*segment);
        piece.vertices.set_count(3);
        piece.indices.set_count(3);
        for (uint16_t i = 0; i < 3; ++i)
            piece.indices[i] = i;
        segment_setup_piece_render(*segment, 0, nullptr, 0);
        piece.packets.set_count(4);
        piece.centre = at;
        piece.radius = 1.0f;
        if (water_level) {
            piece.flags |= SEGP_water;
            piece.water_level = *water_level;
        }
        drive().segment_cache->cache_item(item, false);
        return &piece;
    }
    void fill_segment_cache()
    {
        segment_cache_u& cache = *drive().segment_cache.get();
        while (cache.queued_count() > 0 || !cache.entries_to_refill().empty())
            cache.update();
        cache.refill_buffers();
    }
    // The cube faces bound into the environment target, in order.
    std::vector<uint32_t> faces_of(uint32_t target) const
    {
        std::vector<uint32_t> faces;
        for (const auto& [framebuffer, attachment] : context_.bound)
            if (framebuffer == framebuffers_[target])
                faces.push_back(attachment - 3);
        return faces;
    }

    game_proc_t* game_ = nullptr;
    owner_ptr_t<scene_ctrl_u> drive_;
    owner_ptr_t<core_camera_u> camera_;
    r_framebuffer_t* framebuffers_[environment_target_count] = {};
    pass_recorder_t context_;
    r_context_t* previous_context_ = nullptr;
};

// Two frames with the reflections on: the vehicle cube's faces 2, 5, 4 and
// then 3, 0, 1, each with its depth and stencil cleared, the downward face
// without sky or item models; the generic sky cube all six faces at the
// first frame and not again within 0.1 s.
TEST_F(game_scene_test, the_vehicle_cube_renders_half_its_faces_a_frame)
{
    give_actor();
    give_weather();
    counted_item_u* near = add_item(KIT_buildings, {10.0f, 0.0f, 0.0f}, false);
    counted_item_u* far = add_item(KIT_buildings, {200.0f, 0.0f, 0.0f}, false);
    drive().reflections = true;

    drive().render();
    EXPECT_EQ(faces_of(environment_vehicle), (std::vector<uint32_t>{2, 5, 4}));
    EXPECT_EQ(faces_of(environment_generic), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(drive().skies.size(), 3u + 6u);
    EXPECT_EQ(near->draws, 3);
    EXPECT_EQ(far->draws, 0);
    for (const std::string& clear : context_.clears)
        EXPECT_EQ(clear, "ds");
    EXPECT_EQ(context_.bound.back().first, nullptr);

    context_.bound.clear();
    drive().skies.clear();
    drive().render();
    EXPECT_EQ(faces_of(environment_vehicle), (std::vector<uint32_t>{3, 0, 1}));
    EXPECT_TRUE(faces_of(environment_generic).empty());
    EXPECT_EQ(drive().skies.size(), 2u);
    EXPECT_EQ(near->draws, 3 + 2);
    EXPECT_DOUBLE_EQ(drive().cube_timer, 0.1f - 0.06f);
}

// "g_reflection" 0: no vehicle cube, the water shows the sky alone (no
// movers), and the sky cube still follows every 0.1 s; bit 0 brings the
// movers into the water.
TEST_F(game_scene_test, without_reflections_only_the_sky_cube_and_the_waters_sky_are_drawn)
{
    give_actor();
    give_weather();
    give_camera({0.0f, 15.0f, 0.0f});
    counted_item_u* mover = add_item(KIT_mover, {5.0f, 12.0f, 0.0f}, true);
    drive().water_levels.push_back(std::make_unique<drawable_data_t>());
    drawable_data_t& water = *drive().water_levels.back();
    water.level = 10.0f;
    water.target.framebuffer = r_framebuffer_create();
    ASSERT_NE(cache_piece({0.0f, 10.0f, -40.0f}, 10.0f), nullptr);
    fill_segment_cache();
    cvar_set_value(find_cvar("g_reflection"), "0");
    drive().reflections = false;

    std::vector<size_t> generic_faces;
    for (int frame = 0; frame < 3; ++frame) {
        drive().prepare_frame();
        drive().render();
        generic_faces.push_back(faces_of(environment_generic).size());
    }
    EXPECT_TRUE(faces_of(environment_vehicle).empty());
    // 0.1 - 0.06 left after the first, below 0 after the third.
    EXPECT_EQ(generic_faces, (std::vector<size_t>{6, 6, 12}));
    EXPECT_EQ(mover->draws, 0);

    cvar_set_value(find_cvar("g_reflection"), "1");
    drive().prepare_frame();
    EXPECT_EQ(mover->draws, 1);
    // The water's own target, then the screen again.
    EXPECT_EQ(context_.bound[context_.bound.size() - 2].first, water.target.framebuffer);
    EXPECT_EQ(context_.bound.back().first, nullptr);
    // The sky from the eye as deep below the water as it stands above it.
    EXPECT_FLOAT_EQ(drive().skies.back().eye.y, 5.0f);

    r_framebuffer_destroy(water.target.framebuffer);
    water.target.framebuffer = nullptr;
    cvar_set_value(find_cvar("g_reflection"), "1");
}

// Of the cached map the water's reflection draws only what its mirrored eye
// sees: of two pieces in one cache entry above the water, the one ahead of
// the eye, not the one behind it, nor one sunk below the level.
TEST_F(game_scene_test, the_waters_reflection_draws_only_the_cached_pieces_its_eye_sees)
{
    set_segment_packet_maker(make_segment_model_packet);
    give_camera({0.0f, 15.0f, 0.0f});
    drive().water_levels.push_back(std::make_unique<drawable_data_t>());
    drawable_data_t& water = *drive().water_levels.back();
    water.level = 10.0f;
    water.target.framebuffer = r_framebuffer_create();
    ASSERT_TRUE(drive().segment_cache);

    std::vector<segment_data_t*> pieces;
    for (const vec3_t& at : {vec3_t{0.0f, 12.0f, -30.0f}, vec3_t{0.0f, 12.0f, 30.0f}, vec3_t{0.0f, 8.0f, -30.0f}}) {
        segment_data_t* piece = cache_piece(at);
        ASSERT_NE(piece, nullptr);
        pieces.push_back(piece);
    }
    // The water the main view looks at: its top reaches the level, so the
    // mirrored eye sees it too.
    ASSERT_NE(cache_piece({0.0f, 10.0f, -40.0f}, 10.0f), nullptr);
    fill_segment_cache();
    segment_cache_item_t* entry = pieces[0]->cache_entries[0];
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->members.size(), 4u);

    drive().prepare_frame();
    EXPECT_TRUE(entry->members[0].seen);
    EXPECT_FALSE(entry->members[1].seen);
    EXPECT_FALSE(entry->members[2].seen);
    EXPECT_TRUE(entry->members[3].seen);
    EXPECT_EQ(entry->seen_indices_written, 6u);
    EXPECT_EQ(entry->indices_written, 12u);

    r_framebuffer_destroy(water.target.framebuffer);
    water.target.framebuffer = nullptr;
    set_segment_packet_maker(nullptr);
}

// A level is mirrored only while the view sees water of it: its pieces
// behind the eye, or water of another level ahead, draw nothing into its
// target; water of it coming into sight does.
TEST_F(game_scene_test, a_water_level_out_of_sight_is_not_mirrored)
{
    give_weather();
    give_camera({0.0f, 15.0f, 0.0f});
    drive().water_levels.push_back(std::make_unique<drawable_data_t>());
    drawable_data_t& water = *drive().water_levels.back();
    water.level = 10.0f;
    water.target.framebuffer = r_framebuffer_create();
    ASSERT_NE(cache_piece({0.0f, 10.0f, 40.0f}, 10.0f), nullptr);
    ASSERT_NE(cache_piece({0.0f, 3.0f, -40.0f}, 3.0f), nullptr);
    fill_segment_cache();
    auto mirrored = [&] {
        context_.bound.clear();
        drive().skies.clear();
        drive().prepare_frame();
        const bool bound = std::any_of(context_.bound.begin(), context_.bound.end(),
                                       [&](const auto& target) { return target.first == water.target.framebuffer; });
        EXPECT_EQ(bound, !drive().skies.empty());
        return bound;
    };
    EXPECT_FALSE(mirrored());

    ASSERT_NE(cache_piece({0.0f, 10.0f, -40.0f}, 10.0f), nullptr);
    fill_segment_cache();
    EXPECT_TRUE(mirrored());

    r_framebuffer_destroy(water.target.framebuffer);
    water.target.framebuffer = nullptr;
}

// The water's eye: lowered by twice its height over the level (above or
// below it), pitch negated, roll 180 - roll; the heading stays.
TEST(water_reflection_view, the_eye_is_mirrored_at_the_level)
{
    const struct {
        float y, level;
        vec3_t angles;
        float expected_y;
    } cases[] = {
        {15.0f, 10.0f, {30.0f, 20.0f, 0.0f}, 5.0f},
        {8.0f, 10.0f, {-45.0f, -10.0f, 0.0f}, 4.0f},
        {10.0f, 10.0f, {0.0f, 0.0f, 0.0f}, 10.0f},
    };
    for (const auto& c : cases) {
        frustum_draw_context_t view;
        const quat_t q = quat_from_euler_degrees(c.angles);
        ASSERT_TRUE(place_frustum_view(view, {3.0f, c.y, -7.0f}, q));
        mirror_view_at_level(view, view.placement, c.level);
        EXPECT_FLOAT_EQ(view.camera_position.y, c.expected_y) << c.y;
        EXPECT_FLOAT_EQ(view.camera.position.y, c.expected_y) << c.y;
        EXPECT_FLOAT_EQ(view.camera.position.x, 3.0f);
        EXPECT_NEAR(view.placement.position.y + float(view.view_origin[1]) / 256.0f, c.expected_y, 1e-4f);
        const quat_t expected = quat_from_euler_degrees({c.angles.x, -c.angles.y, 180.0f - c.angles.z});
        const quat_t& got = view.camera.orientation;
        // q and -q are the same turn.
        const float dot = got.w * expected.w + got.x * expected.x + got.y * expected.y + got.z * expected.z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << c.y;
        EXPECT_EQ(view.placement.orientation, got);
    }
    // A place the cells cannot hold is refused.
    frustum_draw_context_t view;
    EXPECT_FALSE(place_frustum_view(view, {NAN, 0.0f, 0.0f}, quat_t{}));
    EXPECT_FALSE(place_frustum_view(view, {1e8f, 0.0f, 0.0f}, quat_t{}));
}

// During the pass the signs and traffic lights show their lamps past
// sqrt(2000) m and the map reaches 80 m; afterwards both are back at full.
// The extra lights lose their shine for the pass; then each shines with its
// own ambient colour, except one that is blending, which keeps its own.
TEST_F(game_scene_test, the_vehicle_cube_restores_distances_and_lights)
{
    give_weather();
    global_packets_t& g = *global_packets();
    pp_scene_light_u& steady = *g.extra_scene_lights[0].get();
    pp_scene_light_u& blending = *g.extra_scene_lights[1].get();
    pp_scene_light_u& sun = *g.master_scene_light.get();
    steady.ambient = {0.2f, 0.3f, 0.4f, 0.0f};
    steady.specular = {0.9f, 0.9f, 0.9f, 0.0f};
    blending.ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    blending.specular = {0.7f, 0.6f, 0.5f, 0.0f};
    blending.blending = true;
    sun.ambient = {0.25f, 0.25f, 0.25f, 0.0f};
    sun.diffuse = {1.0f, 0.5f, 0.25f, 0.0f};
    const vec4_t sun_specular = sun.specular;
    drive().weather->sky_light_ambient = {0.3f, 0.3f, 0.35f, 0.0f};

    drive().render_vehicle_reflection();
    ASSERT_EQ(drive().skies.size(), 3u);
    for (const sky_seen_t& seen : drive().skies) {
        EXPECT_EQ(seen.short_distance_squared, 2000.0f);
        EXPECT_EQ(seen.view_distance_squared, 6400.0f);
        EXPECT_EQ(seen.extra_specular, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(drive().short_distance_squared, 90000.0f);
    EXPECT_EQ(drive().view_distance_squared, 360000.0f);
    EXPECT_EQ(steady.specular, steady.ambient);
    EXPECT_EQ(blending.specular, (vec4_t{0.7f, 0.6f, 0.5f, 0.0f}));
    EXPECT_EQ(sun.ambient, (vec4_t{0.25f, 0.25f, 0.25f, 0.0f}));
    EXPECT_EQ(sun.diffuse, (vec4_t{1.0f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(sun.specular, sun_specular);
}

// Splashes only above a rain of 0.02, over the view's bounds grown by 20 m.
TEST_F(game_scene_test, raindrops_fall_only_above_the_threshold)
{
    give_camera({0.0f, 2.0f, 0.0f});
    for (const auto& [rain, drawn] : {std::pair{0.0f, 0u}, std::pair{0.02f, 0u}, std::pair{0.021f, 1u}}) {
        drive().rain = rain;
        drive().rain_bounds.clear();
        drive().draw(nullptr);
        ASSERT_EQ(drive().rain_bounds.size(), drawn) << rain;
    }
    const kdop_bounds_t& bounds = drive().rain_bounds[0];
    // The eye at (0, 2, 0) looks down -z: 20 m behind it and below it
    // are still covered.
    EXPECT_LE(bounds.maxima[2], 20.0f + 1e-3f);
    EXPECT_GE(bounds.maxima[2], 20.0f - 1e-3f);
    EXPECT_LE(bounds.minima[1], 2.0f - 20.0f);
}

// No camera: the line once, nothing cleared or drawn.
TEST_F(game_scene_test, a_draw_without_a_camera_says_so_and_draws_nothing)
{
    drive().draw(nullptr);
    drive().draw(nullptr);
    EXPECT_TRUE(context_.clears.empty());
    EXPECT_TRUE(drive().skies.empty());
    int said = 0;
    for (const auto& message : log_.messages)
        said += message.first == "No active camera present" && message.second == LOG_ERROR;
    EXPECT_EQ(said, 1);
}

// The dashboard is drawn in the cab camera (2) only, and only while the
// process renders.
TEST_F(game_scene_test, only_the_cab_camera_draws_the_dashboard)
{
    give_actor();
    drive().camera_manager.move_assign(create_default_unit<camera_manager_u>());
    ASSERT_TRUE(drive().camera_manager);
    for (const auto& [mode, skip, drawn] : {std::tuple{1u, 0, 0}, std::tuple{0u, 0, 0}, std::tuple{2u, 1, 0},
                                            std::tuple{2u, 0, 1}}) {
        drive().camera_manager->current_mode = mode;
        game_->pause_counts[PAUSE_world_render] = skip;
        drive().dashboards = 0;
        drive().prepare_frame();
        EXPECT_EQ(drive().dashboards, drawn) << mode << " " << skip;
    }
    game_->pause_counts[PAUSE_world_render] = 0;
}

// The map's pieces and the items draw with the drive's world packets alone:
// the sun the weather lights and darkens, its fog and its clock must be in
// them, or every effect reading them sees no light at all.
TEST_F(game_scene_test, the_world_packets_hold_the_scenes_light_fog_and_time)
{
    const packet_array_t* packets = drive().get_world_packets();
    ASSERT_NE(packets, nullptr);
    ASSERT_GT(packets->count(), uint32_t(packet_slot_time));
    const global_packets_t& g = *global_packets();
    const struct {
        packet_slot_t slot;
        const parameter_packet_u* packet;
    } cases[] = {
        {packet_slot_light, g.master_scene_light.get()},
        {packet_slot_fog, g.fog.get()},
        {packet_slot_time, g.time.get()},
        {packet_slot_truck_light, g.truck_light.get()},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.packet, nullptr) << c.slot;
        EXPECT_EQ((*packets)[c.slot].get(), c.packet) << c.slot;
    }
    // The camera stays the drive's own, which its draw fills.
    EXPECT_NE((*packets)[packet_slot_camera].get(), nullptr);
    EXPECT_NE((*packets)[packet_slot_camera].get(), g.main_camera.get());

    // What the weather's light step writes at night is what the map reads.
    pp_scene_light_u* sun = g.master_scene_light.get();
    sun->diffuse = {0.05f, 0.05f, 0.08f, 0.0f};
    const auto* seen = packet_in_slot<rynpp_scene_light_u>(packets, packet_slot_light);
    ASSERT_NE(seen, nullptr);
    EXPECT_FLOAT_EQ(seen->diffuse.z, 0.08f);
}

}  // namespace
}  // namespace zarel
