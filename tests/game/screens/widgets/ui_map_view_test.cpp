// The road map view: when it collects, what the collection makes of the map's
// items, the truck arrow, and the drawing's projection of icons and labels
// over the roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../unit_file_fixture.h"
#include "game/game_variables.h"
#include "game/management/game_ctrl.h"
#include "game/management/parking_item.h"
#include "game/management/scene_packets.h"
#include "game/management/services_item.h"
#include "game/screens/widgets/ui_map.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/place_defs.h"
#include "render/material.h"
#include "render/p2ct_vertex.h"
#include "render/resource_unit.h"
#include "render/zml_buffer.h"
#include "sound/sound_system.h"
#include "support/render_call_recorder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"
#include "system/process.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel {
namespace {

// Turns a literal into a token. A text that cannot become one is recorded as a failure, but the
// token is still returned, because the fatal ASSERT form cannot be used in a function that returns
// a value.
token_t token_of(const char* text)
{
    token_t token;
    EXPECT_TRUE(token_t::from_string(text, token));
    return token;
}

// World shared by the tests of this view: an empty drive, the view in a fixed area, a device that
// records render calls and bare icon materials. Tests either place items in the drive and let the
// view collect them, or append icons to the view by hand and look at what draw compiles.
class ui_map_fixture : public test::unit_file_fixture {
protected:
    ui_map_fixture()
        : unit_file_fixture({&game_ctrl_u::descriptor, &ui_map_u::descriptor, &services_item_u::descriptor,
                             &parking_item_u::descriptor, &city_item_u::descriptor, &map_overlay_item_u::descriptor,
                             &city_data_u::descriptor, &node_item_u::descriptor})
    {
    }
    // Sets up in dependency order: classes and cvars first, then the unit file world, then the
    // resource server with its material loader, and last the drive and the view. TearDown takes
    // these down largely in reverse, so a step added here usually needs its counterpart there.
    void SetUp() override
    {
        sound_add_default_unit_classes();
        sound_register_cvars(1);
        unit_file_fixture::SetUp();
        frame_clock_init();
        reset_process_list();
        register_core_game_cvars(1);
        register_game_cvars(1);
        // The icons' materials, bare: a picture without one is not compiled.
        for (const char* material : {"material/ui/map/gas_ico.mat", "material/ui/map/end_point.mat",
                                     "material/ui/map/parking_ico.mat", "material/ui/map/road/road_e55.mat"})
            folder_.put(material, "material : \"dry.void.fx\" { }\n");
        server_ = std::make_unique<memory_server_t>(1u << 20);
        // The server is handed the address of a fixture member, so TearDown must unregister the
        // loader before the fixture goes away.
        server_->manager().register_loader(&mat_loader_);
        render_buffers_create();
        ASSERT_TRUE(create_global_packets());
        drive_.move_assign(create_default_unit<game_ctrl_u>());
        ASSERT_TRUE(drive_);
        map_.move_assign(create_default_unit<ui_map_u>());
        ASSERT_TRUE(map_);
        // Kept in the device as the UI's own matrix. The arrow test expects the last projection a
        // draw sets to be this one.
        device_.window_matrix = make_ortho_projection(-1.0f, 1.0f, 512.0f, 384.0f);
        frame_.device = &device_;
        frame_.ui_width = 1024.0f;
        frame_.ui_height = 768.0f;
        frame_.ui_viewport = {0.0f, 1024.0f, 768.0f, 0.0f};
        // The order is left, right, top, bottom, with y growing upwards: 400 wide, 300 high, its
        // middle at (300, 250). view_projection and the tests repeat these numbers, so they must
        // change together.
        map_->set_coords_and_area({100.0f, 500.0f, 400.0f, 100.0f});
        // What making the drive logged is not the view's.
        log_.messages.clear();
    }
    // The view goes before the drive it was fed from, and the deferred destruction runs while the
    // packets, the loader and the server still exist. The materials are flushed before their
    // loader is unregistered and the server is dropped.
    void TearDown() override
    {
        map_.reset();
        drive_.reset();
        cities_.clear();
        run_deferred_unit_destruction();
        destroy_global_packets();
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&mat_loader_);
        server_.reset();
        register_game_cvars(2);
        register_core_game_cvars(2);
        reset_process_list();
        frame_clock_release();
        unit_file_fixture::TearDown();
        sound_register_cvars(2);
    }

    // An item of the class on a new node at the point, its bounds 10 m
    // around the node, in the drive's map; the trees are built again.
    template <typename item_t>
    item_t* place(const vec3_t& at, uint32_t flags = 0)
    {
        // Two items placed at the same point can end up on one node, as an existing node is looked
        // up first.
        node_item_u* node = drive_->find_or_create_node(at);
        owner_ptr_ret_t<item_t> made = create_default_unit<item_t>();
        item_t* item = drive_->append_item(made);
        item->attach_nodes(node, nullptr);
        item->item_flags = flags;
        // The bounds have to be set before the trees are rebuilt below, or the trees would be
        // built without them. An item at x = 150 spans 140 to 160.
        item->bounds = kdop_bounds_t::of_box(at - vec3_t{10.0f, 10.0f, 10.0f}, at + vec3_t{10.0f, 10.0f, 10.0f});
        drive_->rebuild_kdop_trees();
        return item;
    }
    // Writes a city unit as text, loads it and keeps its owner in cities_, so the returned pointer
    // stays good until TearDown. The offsets are listed by zoom level, the first for level 0; an
    // empty vector writes no line and leaves that array empty. The file path is the same for each
    // call, so a second city replaces the first one's text.
    city_data_u* city_named(const char* name, std::vector<float> x_offsets, std::vector<float> y_offsets)
    {
        std::string text = std::string("city_data : city.") + name + " {\n city_name: \"" + name + " town\"\n";
        for (uint32_t i = 0; i < x_offsets.size(); ++i)
            text += " map_x_offsets[]: " + std::to_string(x_offsets[i]) + "\n";
        for (uint32_t i = 0; i < y_offsets.size(); ++i)
            text += " map_y_offsets[]: " + std::to_string(y_offsets[i]) + "\n";
        put_units("/city.sii", text + "}\n");
        cities_.push_back(load<city_data_u>("/city.sii"));
        return cities_.back().get();
    }
    // The view-projection the drawing uses for the view's present centre.
    mat4_t view_projection() const
    {
        // Width over height of the area given in SetUp.
        const float aspect = 400.0f / 300.0f;
        placement_t camera;
        // The camera hangs above the centre at a height equal to the extent, so a larger extent
        // shows more ground under the same 70 degree field of view.
        camera.position = {map_->centre.x, map_->centre.y + map_->extent, map_->centre.z};
        camera.orientation = map_->camera_rotation;
        // The far plane lies 200 beyond the extent, which keeps the ground at y = 0 inside the
        // range: at zoom 0 the ground is 900 away and the far plane is at 1100.
        const mat4_t projection = make_perspective_projection_fov(200.0f, map_->extent + 200.0f, 70.0f, aspect);
        mat4_t out{};
        const mat4_t view = placement_to_inverse_matrix(camera);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                out.at(r, c) = 0.0f;
                // Projection times view, for column vectors: the view is applied to the point
                // first, and row 3 of the result gives w.
                for (int k = 0; k < 4; ++k)
                    out.at(r, c) += projection.at(r, k) * view.at(k, c);
            }
        return out;
    }
    // The middle and the size of every compiled picture of a buffer, in
    // order (six vertices each).
    struct picture_t {
        float x, y, width, height;
    };
    // Recovers the pictures from raw vertices by taking the bounding box of each group of six, so
    // the order of corners within a picture does not matter. Batches are walked in buffer order,
    // which lets tests match pictures to the icons they appended by index.
    static std::vector<picture_t> pictures(const zml_bin_buffer& buffer)
    {
        std::vector<picture_t> out;
        for (uint32_t b = 0; b < buffer.block_batch_count(); ++b) {
            const zml_bin_buffer::batch_t* batch = buffer.batch(b);
            // Groups are counted from the start of a batch, and a remainder of fewer than six
            // vertices is left out.
            for (uint32_t v = 0; v + 6 <= batch->vertex_count; v += 6) {
                float lo[2] = {1e30f, 1e30f};
                float hi[2] = {-1e30f, -1e30f};
                for (uint32_t i = v; i < v + 6; ++i) {
                    lo[0] = std::fmin(lo[0], batch->vertices[i].x);
                    lo[1] = std::fmin(lo[1], batch->vertices[i].y);
                    hi[0] = std::fmax(hi[0], batch->vertices[i].x);
                    hi[1] = std::fmax(hi[1], batch->vertices[i].y);
                }
                out.push_back({(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, hi[0] - lo[0], hi[1] - lo[1]});
            }
        }
        return out;
    }
    // The lines above info but the bare materials' complaints about their
    // effect, which the test world does not have.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> lines;
        // A search backwards from position 0 can match at the start of the line alone, so a line
        // that mentions the tag further on is still reported.
        for (const std::string& line : log_.above_info())
            if (line.rfind("[material]", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    owner_ptr_t<game_ctrl_u> drive_;
    owner_ptr_t<ui_map_u> map_;
    // Owners of the units city_named returns as plain pointers; cleared in TearDown before the
    // deferred destruction runs.
    std::vector<owner_ptr_t<city_data_u>> cities_;
    // Keeps the projections and views a draw sets, in call order, so tests can look at the first
    // and the last of them.
    test::render_call_recorder_t device_;
    pip_frame_t frame_;
    std::unique_ptr<memory_server_t> server_;
    extension_loader_t mat_loader_{".mat", &material_u::descriptor};
};

using ui_map_view = ui_map_fixture;
using ui_map_drawing = ui_map_fixture;

// The identity rotation: an unturned truck looks along -z, which is north on this map.
const quat_t heading_north{1.0f, 0.0f, 0.0f, 0.0f};

TEST_F(ui_map_view, each_zoom_level_sets_extent_threshold_road_width_arrow_and_icon_sizes)
{
    // The expected marker is the extent divided by 26, doubled at levels 0 and 1: about 69.2 at
    // level 0, 307.7 at level 1 and 326.9 at level 2.
    struct zoom_case_t {
        uint32_t level;
        float extent;
        float icon_half;
        float marker;
    };
    // Levels 2-4 keep the icon sizes of the level before them.
    const zoom_case_t cases[] = {{0, 900.0f, 16.0f, 900.0f / 26.0f * 2.0f},  {1, 4000.0f, 5.0f, 4000.0f / 26.0f * 2.0f},
                                 {2, 8500.0f, 5.0f, 8500.0f / 26.0f},         {3, 28500.0f, 5.0f, 28500.0f / 26.0f},
                                 {4, 55000.0f, 5.0f, 55000.0f / 26.0f},       {0, 900.0f, 16.0f, 900.0f / 26.0f * 2.0f},
                                 {2, 8500.0f, 16.0f, 8500.0f / 26.0f}};
    // The cases run in sequence on one view and depend on it. Level 2 reached from level 1 keeps a
    // half size of 5, while the same level reached from level 0 at the end keeps 16.
    for (const zoom_case_t& c : cases) {
        SCOPED_TRACE(c.level);
        map_->set_zoom_level(c.level);
        EXPECT_EQ(map_->zoom_level, c.level);
        EXPECT_EQ(map_->extent, c.extent);
        // Computed by the same float multiplication as expected of the view, since the checks
        // below are for exact equality. At level 0 it is 9 m, which makes the squared threshold
        // 81.
        const float t = c.extent * 0.01f;
        EXPECT_EQ(map_->road_half_width, t);
        EXPECT_EQ(map_->rebuild_threshold_sq, t * t);
        EXPECT_FLOAT_EQ(map_->marker_size, c.marker);
        EXPECT_EQ(map_->icon_half_width, c.icon_half);
        EXPECT_EQ(map_->icon_half_height, c.icon_half);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(ui_map_view, a_zoom_level_above_4_is_held_to_4_with_an_error_line)
{
    // The first value past the range and the largest one, which would turn into -1 if the level
    // were ever handled as signed.
    for (const uint32_t level : {5u, 0xFFFFFFFFu}) {
        log_.messages.clear();
        map_->set_zoom_level(level);
        EXPECT_EQ(map_->zoom_level, 4u);
        EXPECT_EQ(map_->extent, 55000.0f);
        // Messages are cleared at the top of the loop, so this is one line for each call, not one
        // for the view's lifetime.
        EXPECT_EQ(errors().size(), 1u);
    }
}

TEST_F(ui_map_view, the_map_collects_again_only_when_the_centre_moved_more_than_a_hundredth_of_the_extent)
{
    map_->set_zoom_level(0);
    // The first update always collects; then 9 m is exactly 1 % of 900 m.
    map_->update_position({0.0f, 50.0f, 0.0f}, heading_north, drive_.get());
    EXPECT_EQ(map_->collection_count, 1u);
    // The height is dropped: the truck was at y = 50, but the centre stays on the ground plane,
    // and distances are measured from there.
    EXPECT_EQ(map_->centre.y, 0.0f);
    map_->update_position({9.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    EXPECT_EQ(map_->collection_count, 1u);
    // This point is about 12.7 m from the previous one but exactly 9 m from where the map was
    // collected. No new collection shows that the distance is taken from the last collection, not
    // from the last update.
    map_->update_position({0.0f, 0.0f, -9.0f}, heading_north, drive_.get());
    EXPECT_EQ(map_->collection_count, 1u);
    // The comparison is strict: 9 squared is 81 and does not exceed the threshold, while 9.001
    // squared is about 81.02 and does.
    map_->update_position({9.001f, 0.0f, 0.0f}, heading_north, drive_.get());
    EXPECT_EQ(map_->collection_count, 2u);
    EXPECT_EQ(map_->rebuild_centre.x, 9.001f);
    // Invalidating makes the next update collect where it stands.
    map_->invalidate();
    map_->update_position({9.001f, 0.0f, 0.0f}, heading_north, drive_.get());
    EXPECT_EQ(map_->collection_count, 3u);
    // Nothing has been drawn since the collection, so its icons still wait to be laid out; draw
    // clears the flag.
    EXPECT_TRUE(map_->icons_dirty);
}

TEST_F(ui_map_view, gas_stations_within_200_metres_merge_into_the_running_average)
{
    map_->merge_gas_station({0.0f, 0.0f, 0.0f});
    map_->merge_gas_station({150.0f, 0.0f, 0.0f});
    ASSERT_EQ(map_->gas_icons.count(), 1u);
    EXPECT_EQ(map_->gas_icons[0].position.x, 75.0f);
    // 150 m from the merged point, 225 m from the first station: it joins
    // the merged point, not the originals.
    map_->merge_gas_station({225.0f, 0.0f, 0.0f});
    ASSERT_EQ(map_->gas_icons.count(), 1u);
    // The merged point is halved with the newcomer, (75 + 225) / 2 = 150. A true mean of the three
    // stations would be 125, so the result depends on the order in which stations arrive.
    EXPECT_EQ(map_->gas_icons[0].position.x, 150.0f);
    EXPECT_EQ(map_->gas_icons[0].kind, ui_map_u::ICO_gas_station);
    // 250 m away stays apart.
    map_->merge_gas_station({400.0f, 0.0f, 0.0f});
    ASSERT_EQ(map_->gas_icons.count(), 2u);
    EXPECT_EQ(map_->gas_icons[1].position.x, 400.0f);
}

// Runs the whole path from items in the drive's map, through the collection at an update, to the
// view's two lists: gas stations in one, the other icons in the second.
TEST_F(ui_map_view, the_collection_turns_map_items_into_icons_and_leaves_hidden_and_far_ones_out)
{
    city_data_u* city = city_named("brenn", {1.0f, 2.0f}, {3.0f, 4.0f});
    ASSERT_NE(city, nullptr);
    // This station and the next are 150 m apart, under the 200 m merging distance, so they must
    // come out as one icon at x = 75.
    place<services_item_u>({0.0f, 0.0f, 0.0f});
    place<services_item_u>({150.0f, 0.0f, 0.0f});
    // A service other than a gas station shows nothing.
    place<services_item_u>({0.0f, 0.0f, 300.0f}, 1);
    place<parking_item_u>({-100.0f, 0.0f, 20.0f});
    place<city_item_u>({200.0f, 0.0f, -200.0f})->city.assign(city);
    place<city_item_u>({-200.0f, 0.0f, -200.0f}, ui_map_u::city_hidden_flag)->city.assign(city);
    place<map_overlay_item_u>({50.0f, 0.0f, 50.0f})->label = token_of("e55");
    // Beyond the 900 m square.
    place<parking_item_u>({2000.0f, 0.0f, 0.0f});

    map_->set_zoom_level(0);
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());

    ASSERT_EQ(map_->gas_icons.count(), 1u);
    EXPECT_EQ(map_->gas_icons[0].position.x, 75.0f);
    struct seen_t {
        int32_t kind;
        float x, y, z;
        token_t token;
    };
    // Copied out and sorted by kind, so that the checks do not depend on the order in which the
    // collection visits items. The indices below rely on the enum placing the road number before
    // the city and the city before parking.
    std::vector<seen_t> seen;
    for (const ui_map_u::ico_item_t& icon : map_->icons)
        seen.push_back({icon.kind, icon.position.x, icon.position.y, icon.position.z, icon.token});
    std::sort(seen.begin(), seen.end(), [](const seen_t& a, const seen_t& b) { return a.kind < b.kind; });
    // The overlay, the visible city and the near parking remain. The hidden city, the distant
    // parking and the other service are absent, and the gas stations went to their own list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, ui_map_u::ICO_road_number);
    // The road number is lifted to y = 1, although its item was placed at 0.
    EXPECT_EQ(seen[0].y, 1.0f);
    EXPECT_EQ(seen[0].token, token_of("e55"));
    EXPECT_EQ(seen[1].kind, ui_map_u::ICO_city);
    EXPECT_EQ(seen[1].x, 200.0f);
    EXPECT_EQ(seen[1].token, token_of("brenn"));
    EXPECT_EQ(seen[2].kind, ui_map_u::ICO_parking);
    EXPECT_EQ(seen[2].x, -100.0f);
    EXPECT_EQ(seen[2].z, 20.0f);
    // No drive runs: no end point.
    EXPECT_TRUE(errors().empty());
}

TEST_F(ui_map_view, the_truck_arrow_is_built_around_the_truck_along_its_heading)
{
    // Set directly to get round numbers: the corners lie 10 ahead and behind, and 8 to either
    // side, which is 0.8 of the size.
    map_->marker_size = 10.0f;
    // Heading north (-z): side +x.
    map_->update_position({100.0f, 7.0f, -50.0f}, heading_north, drive_.get());
    // Front left, front right, back left, back right. For the first corner, x is 100 - 8 = 92 and
    // z is -50 - 10 = -60. The truck's height of 7 is ignored and the arrow lies at y = 1.
    const float expected_north[4][3] = {
        {92.0f, 1.0f, -60.0f}, {108.0f, 1.0f, -60.0f}, {92.0f, 1.0f, -40.0f}, {108.0f, 1.0f, -40.0f}};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(map_->marker_vertices[i].position[a], expected_north[i][a]) << i << " " << a;
    // Turned a quarter to the left, the truck heads west (-x): side -z.
    const quat_t west = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    map_->update_position({0.0f, 0.0f, 0.0f}, west, drive_.get());
    // Pairs of x and z in the same corner order: the front edge is now at x = -10, and the truck's
    // left side is at z = +8.
    const float expected_west[4][2] = {{-10.0f, 8.0f}, {-10.0f, -8.0f}, {10.0f, 8.0f}, {10.0f, -8.0f}};
    for (int i = 0; i < 4; ++i) {
        // A float quarter turn does not give an exact zero cosine, hence the tolerance.
        EXPECT_NEAR(map_->marker_vertices[i].position[0], expected_west[i][0], 1e-4f) << i;
        EXPECT_NEAR(map_->marker_vertices[i].position[2], expected_west[i][1], 1e-4f) << i;
    }
    // The arrow turns with the truck but the camera does not, so the map stays north up.
    EXPECT_EQ(map_->camera_rotation, map_camera_rotation);
}

TEST_F(ui_map_drawing, project_to_view_maps_the_unit_square_onto_the_area_and_refuses_w_0)
{
    const rect_t area{100.0f, 500.0f, 400.0f, 100.0f};
    mat4_t identity{};
    for (int i = 0; i < 4; ++i)
        identity.at(i, i) = 1.0f;
    struct case_t {
        vec3_t point;
        float x, y, t;
    };
    // The third output is the distance down from the top of the area. For the origin, x = 100 +
    // 400 / 2 = 300, y = 100 + 300 / 2 = 250 and t = 400 - 250 = 150. The last point lands at x =
    // 900, outside the area: the projection does not clip.
    const case_t cases[] = {{{0.0f, 0.0f, 0.0f}, 300.0f, 250.0f, 150.0f},
                            {{-1.0f, -1.0f, 0.0f}, 100.0f, 100.0f, 300.0f},
                            {{1.0f, 1.0f, 0.0f}, 500.0f, 400.0f, 0.0f},
                            {{3.0f, 0.0f, 0.0f}, 900.0f, 250.0f, 150.0f}};
    for (const case_t& c : cases) {
        float out[3];
        ASSERT_TRUE(ui_map_u::project_to_view(&c.point, identity, area, out));
        EXPECT_EQ(out[0], c.x);
        EXPECT_EQ(out[1], c.y);
        EXPECT_EQ(out[2], c.t);
    }
    // w = z: a point in the camera's plane is not placed; the origin of a
    // matrix whose w is 0 is taken undivided.
    mat4_t w_is_z = identity;
    // With these entries w equals the point's z, so a point at z = 0 has w = 0, and the
    // translation column gives the origin x = 0.5.
    w_is_z.at(3, 3) = 0.0f;
    w_is_z.at(3, 2) = 1.0f;
    w_is_z.at(0, 3) = 0.5f;
    const vec3_t in_plane{0.5f, 0.5f, 0.0f};
    // Marker values that no projection here yields, to show that a refused point leaves the output
    // untouched.
    float out[3] = {-7.0f, -7.0f, -7.0f};
    EXPECT_FALSE(ui_map_u::project_to_view(&in_plane, w_is_z, area, out));
    EXPECT_EQ(out[0], -7.0f);
    ASSERT_TRUE(ui_map_u::project_to_view(nullptr, w_is_z, area, out));
    // The undivided x of 0.5 gives 100 + 1.5 / 2 * 400 = 400.
    EXPECT_EQ(out[0], 400.0f);
    // A w of 2 divides the origin's translation.
    mat4_t halved = identity;
    halved.at(3, 3) = 2.0f;
    halved.at(0, 3) = 2.0f;
    ASSERT_TRUE(ui_map_u::project_to_view(nullptr, halved, area, out));
    // The translation 2 over w = 2 is 1, the right edge of the area.
    EXPECT_EQ(out[0], 500.0f);
}

TEST_F(ui_map_drawing, the_arrow_at_the_centre_lies_in_the_middle_of_the_view_seen_from_above)
{
    map_->set_zoom_level(0);
    map_->update_position({250.0f, 3.0f, -80.0f}, heading_north, drive_.get());
    const mat4_t matrix = view_projection();
    const rect_t area{100.0f, 500.0f, 400.0f, 100.0f};
    // The average of the four corners, each weighted a quarter, is the truck's x and z at y = 1,
    // straight below the camera.
    vec3_t middle{0.0f, 0.0f, 0.0f};
    for (const ui_map_vertex_t& v : map_->marker_vertices)
        middle = middle + vec3_t{v.position[0], v.position[1], v.position[2]} * 0.25f;
    float at[3];
    ASSERT_TRUE(ui_map_u::project_to_view(&middle, matrix, area, at));
    EXPECT_NEAR(at[0], 300.0f, 1e-3f);
    EXPECT_NEAR(at[1], 250.0f, 1e-3f);
    // In front of the camera, 900 m below it.
    const float w = matrix.at(3, 0) * middle.x + matrix.at(3, 1) * middle.y + matrix.at(3, 2) * middle.z + matrix.at(3, 3);
    // The camera is 900 above the ground and the arrow lies at y = 1, so the distance is 899.
    EXPECT_NEAR(w, 900.0f - 1.0f, 1e-2f);
    // North (-z) is up on the screen and east (+x) to the right.
    const vec3_t north = middle + vec3_t{0.0f, 0.0f, -100.0f};
    const vec3_t east = middle + vec3_t{100.0f, 0.0f, 0.0f};
    float up[3];
    float right[3];
    ASSERT_TRUE(ui_map_u::project_to_view(&north, matrix, area, up));
    ASSERT_TRUE(ui_map_u::project_to_view(&east, matrix, area, right));
    EXPECT_GT(up[1], at[1]);
    EXPECT_NEAR(up[0], at[0], 1e-3f);
    EXPECT_GT(right[0], at[0]);
    EXPECT_NEAR(right[1], at[1], 1e-3f);

    // The drawing takes the view's pixels with that projection, and gives
    // the UI's view and matrix back at the end.
    map_->draw(frame_);
    // At least one projection for the map and one to restore the UI's; with a single entry the
    // first and last checks would look at the same call.
    ASSERT_GE(device_.projections.size(), 2u);
    EXPECT_EQ(device_.projections[0], make_perspective_projection_fov(200.0f, 1100.0f, 70.0f, 400.0f / 300.0f));
    EXPECT_EQ(device_.projections.back(), device_.window_matrix);
    ASSERT_GE(device_.views.size(), 2u);
    EXPECT_EQ(device_.views[0].left, 100.0f);
    EXPECT_EQ(device_.views[0].top, 400.0f);
    EXPECT_EQ(device_.views.back().right, 1024.0f);
}

TEST_F(ui_map_drawing, icons_at_zoom_0_take_their_sizes_and_follow_the_map_between_collections)
{
    map_->set_zoom_level(0);
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    // End point, parking and a road-number shield, 64, 32 and 24 units wide.
    const vec3_t spots[3] = {{-100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {100.0f, 1.0f, 0.0f}};
    // Appended after the update, because a collection makes its own lists. That update also left
    // icons_dirty set, which is why the next draw lays these icons out.
    map_->append_icon(map_->icons, spots[0], ui_map_u::ICO_end_point, token_t{});
    map_->append_icon(map_->icons, spots[1], ui_map_u::ICO_parking, token_t{});
    map_->append_icon(map_->icons, spots[2], ui_map_u::ICO_road_number, token_of("e55"));
    // A road number without a token has no picture.
    map_->append_icon(map_->icons, spots[2], ui_map_u::ICO_road_number, token_t{});
    map_->draw(frame_);
    EXPECT_FALSE(map_->icons_dirty);
    // Laying out consumes the list. From here on the compiled vertices in icon_buffer are what
    // remains of the icons.
    EXPECT_TRUE(map_->icons.empty());

    const rect_t area{100.0f, 500.0f, 400.0f, 100.0f};
    const float sizes[3] = {64.0f, 32.0f, 24.0f};
    std::vector<picture_t> drawn = pictures(map_->icon_buffer);
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        float at[3];
        ASSERT_TRUE(ui_map_u::project_to_view(&spots[i], view_projection(), area, at));
        EXPECT_NEAR(drawn[i].x, at[0], 1e-3f);
        EXPECT_NEAR(drawn[i].y, at[1], 1e-3f);
        EXPECT_NEAR(drawn[i].width, sizes[i], 1e-3f);
        EXPECT_NEAR(drawn[i].height, sizes[i], 1e-3f);
    }

    // 5 m on and back is no collection: the pictures move with the map.
    for (const vec3_t& centre : {vec3_t{5.0f, 0.0f, -3.0f}, vec3_t{0.0f, 0.0f, 0.0f}, vec3_t{-4.0f, 0.0f, 6.0f}}) {
        // The centres are about 5.8, 0 and 7.2 m from the collected one, all within the 9 m
        // threshold at zoom 0, so the pictures have to be shifted in place.
        map_->update_position(centre, heading_north, drive_.get());
        map_->draw(frame_);
        EXPECT_EQ(map_->collection_count, 1u);
        drawn = pictures(map_->icon_buffer);
        ASSERT_EQ(drawn.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            float at[3];
            ASSERT_TRUE(ui_map_u::project_to_view(&spots[i], view_projection(), area, at));
            // Moved three times over: a few thousandths of rounding.
            EXPECT_NEAR(drawn[i].x, at[0], 5e-3f) << i;
            EXPECT_NEAR(drawn[i].y, at[1], 5e-3f) << i;
        }
    }
}

// Every picture starts a batch of its own; the drawing submits one kept
// prototype per run of one material, which must cover exactly the compiled
// vertices, in order, and keep reading them as they are moved. A picture
// without a material compiles to nothing and does not split a run.
TEST_F(ui_map_drawing, kept_prototypes_draw_every_compiled_picture_in_order_one_per_run)
{
    map_->set_zoom_level(0);
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    // Kinds are chosen to form runs: two parkings, an end point, then two parkings with a shield
    // between them. The a7 shield has a token but no material file in SetUp, unlike e55.
    const struct {
        int32_t kind;
        const char* token;
    } laid[] = {{ui_map_u::ICO_parking, nullptr}, {ui_map_u::ICO_parking, nullptr},
                {ui_map_u::ICO_end_point, nullptr}, {ui_map_u::ICO_parking, nullptr},
                {ui_map_u::ICO_road_number, "a7"},  {ui_map_u::ICO_parking, nullptr}};
    float x = -300.0f;
    for (const auto& icon : laid) {
        map_->append_icon(map_->icons, {x, 0.0f, 0.0f}, icon.kind, icon.token ? token_of(icon.token) : token_t{});
        x += 100.0f;
    }
    map_->append_icon(map_->gas_icons, {0.0f, 0.0f, 150.0f}, ui_map_u::ICO_gas_station, token_t{});
    map_->append_icon(map_->gas_icons, {0.0f, 0.0f, -150.0f}, ui_map_u::ICO_gas_station, token_t{});
    map_->draw(frame_);

    // Used after the first layout and again after a move, since shifting the vertices must not
    // break the link between prototypes and buffer. A failed ASSERT in here leaves the lambda, not
    // the test.
    const auto expect_runs_cover_the_batches = [&](const char* when) {
        SCOPED_TRACE(when);
        // Addresses are gathered, not values: a prototype reading a copy with equal contents would
        // fail, as it would not see later moves.
        std::vector<const p2ct_vertex_t*> compiled;
        for (uint32_t b = 0; b < map_->icon_buffer.block_batch_count(); ++b) {
            const zml_bin_buffer::batch_t* batch = map_->icon_buffer.batch(b);
            for (uint32_t v = 0; v < batch->vertex_count; ++v)
                compiled.push_back(batch->vertices + v);
        }
        // Five of the six laid icons compile, plus two gas stations: 7 pictures, 42 vertices.
        ASSERT_EQ(compiled.size(), 7u * 6u);
        std::vector<const p2ct_vertex_t*> submitted;
        std::vector<const c_item_t*> materials;
        for (const smart_proto_t& run : map_->markup_protos) {
            ASSERT_EQ(run->vertex_refs.size(), 1u);
            const buffer_range_t range = run->vertex_refs[0].range();
            EXPECT_EQ(run->element_count(), range.count);
            for (uint32_t v = 0; v < range.count; ++v)
                submitted.push_back(static_cast<const p2ct_vertex_t*>(range.data) + v);
            materials.push_back(run->material);
        }
        EXPECT_EQ(submitted, compiled);
        // Parking twice, the end point, parking twice across the shield
        // without a material, the two gas stations.
        ASSERT_EQ(materials.size(), 4u);
        EXPECT_EQ(materials[0], materials[2]);
        EXPECT_NE(materials[0], materials[1]);
        EXPECT_NE(materials[3], materials[0]);
    };
    expect_runs_cover_the_batches("laid out");
    // One corner of the first parking picture, to prove below that the move really changed the
    // vertices the prototypes read.
    const float before = map_->icon_buffer.batch(0)->vertices[0].x;
    // 6 m is below the 9 m threshold, so this shifts the existing pictures without collecting.
    map_->update_position({6.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    map_->draw(frame_);
    EXPECT_EQ(map_->collection_count, 1u);
    EXPECT_NE(map_->icon_buffer.batch(0)->vertices[0].x, before);
    expect_runs_cover_the_batches("moved");
    // A new collection lays out nothing: no prototype is left reading the
    // emptied buffers.
    map_->invalidate();
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    map_->draw(frame_);
    EXPECT_TRUE(map_->markup_protos.empty());
}

TEST_F(ui_map_drawing, a_full_icon_buffer_drops_the_gas_icons_that_do_not_fit)
{
    map_->set_zoom_level(0);
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    // Each picture takes 121 bytes of the 128 KB: 1083 fit.
    const uint32_t fitting = ui_map_u::icon_scratch_size / (zml_item_head_size + zml_item_name_size + 1);
    // Fifty more than the buffer holds. They are dropped without an error line, and the list is
    // emptied all the same, so the leftovers are not tried again at the next draw.
    for (uint32_t i = 0; i < fitting + 50; ++i)
        map_->append_icon(map_->gas_icons, {0.0f, 0.0f, 0.0f}, ui_map_u::ICO_gas_station, token_t{});
    map_->draw(frame_);
    EXPECT_EQ(pictures(map_->icon_buffer).size(), fitting);
    EXPECT_TRUE(map_->gas_icons.empty());
    EXPECT_TRUE(errors().empty());
    // Pictures added by their material's path say they were dropped.
    map_->invalidate();
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    // Two more than fit, so exactly two lines are expected below: one for each dropped picture.
    for (uint32_t i = 0; i < fitting + 2; ++i)
        map_->append_icon(map_->icons, {0.0f, 0.0f, 0.0f}, ui_map_u::ICO_parking, token_t{});
    map_->draw(frame_);
    EXPECT_EQ(pictures(map_->icon_buffer).size(), fitting);
    EXPECT_EQ(errors(), std::vector<std::string>(2, "[zml] buffer too small, dropping zml item."));
}

TEST_F(ui_map_drawing, a_city_without_offsets_for_the_zoom_level_is_labelled_unmoved_and_reported_once)
{
    // One x offset, for level 0, and no y offsets at all.
    city_data_u* city = city_named("brenn", {12.0f}, {});
    ASSERT_NE(city, nullptr);
    const token_t brenn = token_of("brenn");
    // No zoom level has been set yet, and the view answers with the first entry, the one for level
    // 0.
    EXPECT_EQ(map_->city_offset(brenn, city->map_x_offsets, "map_x_offsets"), 12.0f);
    EXPECT_TRUE(errors().empty());

    map_->set_zoom_level(1);
    EXPECT_EQ(map_->city_offset(brenn, city->map_x_offsets, "map_x_offsets"), 0.0f);
    EXPECT_EQ(map_->city_offset(brenn, city->map_y_offsets, "map_y_offsets"), 0.0f);
    // Both the x and the y lookup missed, yet there is one line: the report is not repeated for
    // the second array.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("brenn"), std::string::npos);

    // Through the layout: the label is made and nothing more is reported.
    map_->update_position({0.0f, 0.0f, 0.0f}, heading_north, drive_.get());
    map_->append_icon(map_->icons, {10.0f, 0.0f, 10.0f}, ui_map_u::ICO_city, brenn);
    // A city whose definition is gone is skipped.
    map_->append_icon(map_->icons, {10.0f, 0.0f, 10.0f}, ui_map_u::ICO_city, token_of("nowhere"));
    map_->draw(frame_);
    EXPECT_TRUE(map_->icons.empty());
    std::vector<std::string> reported = errors();
    // Counts the lines naming this city instead of the total, so a line about the other, undefined
    // city would not disturb the check. The one found is from the direct lookups above.
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                            [](const std::string& line) { return line.find("brenn") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace zarel
