/*
 * Checks that a view with three depth layers turns the prototypes added to it into the right order
 * of context calls, along with view records, cube face directions and draw contexts. The fixture
 * installs a context that writes view, clear, projection, clip and draw calls into one list of
 * strings, so a single comparison covers state changes and draws together. Prototypes are built on
 * fake passes, added to the selected layer and then drawn by the view. A test empties the list
 * just before the draw it measures, and stores the expected projection matrices in advance.
 */
#include "render/render_view.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "render/rect.h"
#include "render/render_recorder.h"
#include "support/null_render_context.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/sphere.h"

namespace zarel {
namespace {

// Records the view operations of the context in one stream with the draws;
// a projection is named by the layer whose planes it was made from.
struct view_recorder_t : test::recording_context_t {
    // State changes and draws share this list because the order between them, such as a depth
    // clear before a draw, is what the tests compare.
    std::vector<std::string> events;
    // The position in this list is the layer number that appears in the event text. It has to be
    // filled before the draw; with an empty list a projection is recorded as "projection ?".
    std::vector<mat4_t> layer_projections;
    // The "view" event carries no numbers, so the latest record is kept here for checking its
    // bounds separately.
    r_view_t last_view;

    void set_view(const r_view_t& view) override
    {
        last_view = view;
        events.push_back("view");
    }
    void set_clear_color(const float color[4]) override
    {
        std::ostringstream text;
        // Default stream formatting drops trailing zeros: 0.25 and 1 print as "0.25" and "1",
        // which is how the expected strings have to be spelled.
        text << "colour " << color[0] << " " << color[1] << " " << color[2] << " " << color[3];
        events.push_back(text.str());
    }
    void clear(bool color, bool depth, bool stencil) override
    {
        // The letters come in the fixed order c, d, s. "clear cds" wipes everything, while "clear
        // ds" leaves the colour already drawn in place.
        events.push_back(std::string("clear ") + (color ? "c" : "") + (depth ? "d" : "") + (stencil ? "s" : ""));
    }
    void set_projection(const mat4_t& projection) override
    {
        // The first equal matrix wins, so two layers with the same planes would both be reported
        // under the lower number. An unknown matrix still leaves an event, which makes an exact
        // comparison fail instead of passing unnoticed.
        for (size_t i = 0; i < layer_projections.size(); ++i)
            if (layer_projections[i] == projection) {
                events.push_back("projection " + std::to_string(i));
                return;
            }
        events.push_back("projection ?");
    }
    void set_clip_plane(uint32_t index, const float plane[4]) override
    {
        std::ostringstream text;
        text << "clip " << index << " " << plane[0] << " " << plane[1] << " " << plane[2] << " " << plane[3];
        events.push_back(text.str());
    }
    void disable_clip_plane(uint32_t index) override { events.push_back("unclip " + std::to_string(index)); }
    void draw_render_item(render_item_t& item) override
    {
        // The base call has to run first: the event text is taken from the last entry of its drawn
        // list.
        test::recording_context_t::draw_render_item(item);
        events.push_back("draw " + drawn.back());
    }
};

class render_view_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resources and the context are installed after the render start-up, and TearDown
        // takes them away in the opposite order.
        render_init();
        set_render_resource_access(&resources);
        set_current_render_context(&context);
        for (const char* name : {"opaque", "decal", "transparent", "blend", "ui"})
            passes[name] = std::make_unique<test::fake_pass_t>(test::fake_pass_t{name, test::token_of(name)});
    }
    void TearDown() override
    {
        // Prototypes go while the context and the resources are still installed. The live count is
        // read straight afterwards, so a prototype still held elsewhere would show up here.
        protos.clear();
        EXPECT_EQ(proto_live_count(), 0u);
        set_current_render_context(nullptr);
        set_render_resource_access(nullptr);
        render_shutdown();
    }

    // The returned pointer is borrowed: protos owns the prototype until TearDown, so a test may
    // add it to several views but must not delete it.
    r_proto_t* make_proto(const std::string& label, const char* pass)
    {
        protos.push_back(test::make_test_proto(resources, context, passes, label, {pass}));
        return protos.back()->proto.get();
    }

    test::fake_resources_t resources;
    view_recorder_t context;
    std::map<std::string, std::unique_ptr<test::fake_pass_t>> passes;
    // Held through pointers, so growth of the vector does not move the objects that earlier
    // make_proto calls handed out.
    std::vector<std::unique_ptr<test::test_proto_t>> protos;
};

// Indexed by layer number, which is not the drawing order: the layers are drawn as 1, 0, 2.
constexpr const char* layer_labels[3] = {"main", "far", "near"};

// Empty layers must leave no trace. With filled = 5, bits 0 and 2 are set: main draws on the
// opening "clear cds", far adds neither a projection nor a clear, and near gets "clear ds" because
// something was drawn before it. The clip plane surrounds the main layer alone, and the "nothing"
// case has a plane set but records no clip event.
TEST_F(render_view_test, layers_draw_far_main_near_with_depth_cleared_only_between_drawn_layers)
{
    const struct {
        const char* name;
        unsigned filled;  // bit n: layer n holds a prototype
        bool clip;
        std::vector<std::string> events;
    } cases[] = {
        {"nothing", 0, true, {"view", "colour 0.25 0.5 0.75 1", "clear cds"}},
        {"near only", 4, false,
         {"view", "colour 0.25 0.5 0.75 1", "clear cds", "projection 2", "draw near/opaque"}},
        {"main only, clipped", 1, true,
         {"view", "colour 0.25 0.5 0.75 1", "clear cds", "projection 0", "clip 0 0 1 0 -2", "draw main/opaque",
          "unclip 0"}},
        {"main and near", 5, false,
         {"view", "colour 0.25 0.5 0.75 1", "clear cds", "projection 0", "draw main/opaque", "projection 2",
          "clear ds", "draw near/opaque"}},
        {"all, clipped", 7, true,
         {"view", "colour 0.25 0.5 0.75 1", "clear cds", "projection 1", "draw far/opaque", "projection 0",
          "clear ds", "clip 0 0 1 0 -2", "draw main/opaque", "unclip 0", "projection 2", "clear ds",
          "draw near/opaque"}},
    };
    // One prototype per layer serves all the cases; the view is new in each case, so nothing added
    // earlier carries over.
    r_proto_t* layer_protos[3];
    for (int layer = 0; layer < 3; ++layer)
        layer_protos[layer] = make_proto(layer_labels[layer], "opaque");
    // Aspect 0: the 200 x 100 viewport gives 2.
    const float planes[3][2] = {{0.5f, 800.0f}, {100.0f, 9000.0f}, {0.05f, 2.0f}};
    // These are the matrices the view has to arrive at by itself from the planes, 60 degrees and
    // 200 / 100 = 2. A different aspect would show up as "projection ?".
    for (const auto& plane : planes)
        context.layer_projections.push_back(make_perspective_projection_fov(plane[0], plane[1], 60.0f, 2.0f));

    for (const auto& c : cases) {
        mirror_view_t view;
        view.set_viewport_size(200.0f, 100.0f);
        view.set_fov(60.0f, 0.0f);
        for (int layer = 0; layer < 3; ++layer)
            view.set_layer_depth(uint32_t(layer), planes[layer][0], planes[layer][1]);
        view.set_clear_color(0.25f, 0.5f, 0.75f);
        if (c.clip) {
            // Recorded as "clip 0 0 1 0 -2": the first 0 is the plane index, the other four
            // numbers are these coefficients.
            const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
            view.set_clip_plane(plane);
        }
        for (int layer = 0; layer < 3; ++layer)
            if (c.filled & (1u << layer)) {
                view.select_layer(layer);
                view.add(layer_protos[layer]);
            }
        context.events.clear();
        view.draw();
        EXPECT_EQ(context.events, c.events) << c.name;
        // The viewport size ends up in right and top, so a viewport of 200 by 100 has its upper
        // corner at (200, 100).
        EXPECT_EQ(context.last_view.right, 200.0f) << c.name;
        EXPECT_EQ(context.last_view.top, 100.0f) << c.name;
    }
}

// Through a view's pipeline the sky goes into the far layer, whose depth
// the view clears before the main layer draws; its end is the main layer.
TEST_F(render_view_test, the_sky_mode_of_a_view_pipeline_fills_the_far_layer)
{
    mirror_view_t view;
    render_view_pipeline_t pipeline(view);
    pipeline.set_sky_mode(true);
    // The pipeline switches the layer of the view itself, so prototypes added between the two mode
    // calls land in layer 1.
    EXPECT_EQ(view.current_layer(), 1u);
    pipeline.add(make_proto("sky", "opaque"));
    pipeline.set_sky_mode(false);
    EXPECT_EQ(view.current_layer(), 0u);
    pipeline.add(make_proto("map", "opaque"));
    context.events.clear();
    pipeline.draw();
    // Drops the view, colour, projection and clip events, leaving just the order of clears and
    // draws that this test is about.
    const auto drawn_or_cleared = [&] {
        std::vector<std::string> out;
        for (const std::string& event : context.events)
            if (event.starts_with("draw") || event.starts_with("clear"))
                out.push_back(event);
        return out;
    };
    EXPECT_EQ(drawn_or_cleared(), (std::vector<std::string>{"clear cds", "draw sky/opaque", "clear ds",
                                                            "draw map/opaque"}));
}

TEST_F(render_view_test, select_layer_picks_layers_one_and_two_and_otherwise_the_main_layer)
{
    const struct {
        int32_t asked;
        uint32_t chosen;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}};
    mirror_view_t view;
    for (const auto& c : cases) {
        // Starting from layer 1 makes the fall back to 0 visible. From a fresh view, asking for 3
        // or -1 would give 0 even if the call did nothing.
        view.select_layer(1);
        view.select_layer(c.asked);
        EXPECT_EQ(view.current_layer(), c.chosen) << c.asked;
    }
    // add and flush reach only the chosen layer.
    view.select_layer(7);
    view.add(make_proto("main", "opaque"));
    view.flush();
    EXPECT_EQ(view.layer_batch(0).prototype_count(), 1u);
    EXPECT_EQ(view.layer_batch(0).sub_batch_count(), 2u);
    EXPECT_EQ(view.layer_batch(1).prototype_count() + view.layer_batch(2).prototype_count(), 0u);
}

TEST_F(render_view_test, layers_take_no_ui_pass_and_reset_keeps_the_passes_that_clear_removes)
{
    mirror_view_t view;
    for (uint32_t layer = 0; layer < 3; ++layer) {
        const auto& list = view.layer_batch(layer).passes();
        ASSERT_EQ(list.size(), 4u);
        const char* names[] = {"opaque", "decal", "transparent", "blend"};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(list[i].token(), test::token_of(names[i]));
            // The first three passes are sorted; blend, at index 3, is not.
            EXPECT_EQ(list[i].sorted, i < 3) << names[i];
        }
    }
    view.select_layer(2);
    view.add(make_proto("near", "opaque"));
    // No layer has a pass for this prototype, so the reset below also has to cope with one that
    // found no place.
    view.add(make_proto("hud", "ui"));
    view.set_clear_color(1.0f, 1.0f, 1.0f);
    const float plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    view.set_clip_plane(plane);

    view.reset();
    EXPECT_EQ(view.current_layer(), 0u);
    EXPECT_EQ(view.layer_batch(2).prototype_count(), 0u);
    // Reset empties the item lists but keeps the four passes, so the view can be filled again.
    // Clear, further down, removes the passes too.
    EXPECT_EQ(view.layer_batch(2).passes()[0].items.size(), 0u);
    EXPECT_EQ(view.layer_batch(2).passes().size(), 4u);
    // The colour was set to 1, 1, 1 above, so a sum of 0 shows that reset took it back.
    EXPECT_EQ(view.clear_color[0] + view.clear_color[1] + view.clear_color[2], 0.0f);
    EXPECT_FALSE(view.clip_plane_enabled);

    // Selects a side layer first, so that the return to the main layer can be seen as the work of
    // clear.
    view.select_layer(1);
    view.clear();
    EXPECT_EQ(view.current_layer(), 0u);
    for (uint32_t layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(view.layer_batch(layer).passes().empty());
    // Nothing can be filled any more: only the area is cleared.
    view.add(make_proto("main", "opaque"));
    context.events.clear();
    view.draw();
    // The colour is black with alpha 1, as left by the reset. The prototype added after the clear
    // found no pass, so its layer counts as empty and brings no projection.
    EXPECT_EQ(context.events, (std::vector<std::string>{"view", "colour 0 0 0 1", "clear cds"}));
}

TEST_F(render_view_test, view_records_start_empty_or_from_a_rectangle)
{
    mirror_view_t view;
    EXPECT_EQ(view.fov, 10.0f);
    EXPECT_EQ(view.aspect, 0.1f);
    EXPECT_EQ(view.near_distances.count(), 3u);
    EXPECT_EQ(view.far_distances.count(), 3u);
    // The empty bounds are inverted: left lies above right and bottom above top, so no point is
    // inside. The scissor rectangle follows the same pattern with integer limits.
    const r_view_t empty = view.view;
    EXPECT_EQ(empty.left, FLT_MAX);
    EXPECT_EQ(empty.bottom, FLT_MAX);
    EXPECT_EQ(empty.right, -FLT_MAX);
    EXPECT_EQ(empty.top, -FLT_MAX);
    EXPECT_EQ(empty.scissor_rect.left, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(empty.scissor_rect.top, std::numeric_limits<int32_t>::min());

    // The checks below show the field order of the rectangle: left, right, top, bottom. Here that
    // is 10 to 330 across and 10 to 250 upwards.
    const r_view_t framed = make_view(rect_t{10.0f, 330.0f, 250.0f, 10.0f});
    EXPECT_EQ(framed.left, 10.0f);
    EXPECT_EQ(framed.right, 330.0f);
    EXPECT_EQ(framed.top, 250.0f);
    EXPECT_EQ(framed.bottom, 10.0f);
    EXPECT_EQ(framed.min_depth, 0.0f);
    EXPECT_EQ(framed.max_depth, 1.0f);
    EXPECT_FALSE(framed.mirrored || framed.scissor);
    // Framing sets the view bounds alone; the scissor rectangle keeps its empty, inverted limits
    // while scissor is off.
    EXPECT_EQ(framed.scissor_rect.right, std::numeric_limits<int32_t>::min());

    // One call sets the planes of all three layers, unlike set_layer_depth, which takes a layer
    // number.
    view.set_depth_range(2.0f, 50.0f);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        EXPECT_EQ(view.near_distances[layer], 2.0f);
        EXPECT_EQ(view.far_distances[layer], 50.0f);
    }
}

// An unsized view asked to take its aspect from the viewport still gets a
// finite projection.
TEST_F(render_view_test, an_empty_viewport_gives_a_square_aspect)
{
    mirror_view_t view;
    // An aspect of 0 asks for width over height, which has no usable value here because no
    // viewport size was set. The expected matrix below is built with 1.
    view.set_fov(70.0f, 0.0f);
    view.set_depth_range(1.0f, 100.0f);
    context.layer_projections.push_back(make_perspective_projection_fov(1.0f, 100.0f, 70.0f, 1.0f));
    view.add(make_proto("main", "opaque"));
    context.events.clear();
    view.draw();
    // Index 3 comes after "view", the colour and "clear cds". A matrix made with another aspect
    // would read "projection ?".
    EXPECT_EQ(context.events[3], "projection 0");
}

// Faces 0 to 5 run +x, -x, +y, -y, +z, -z. Up is -y except for the two vertical faces, where it
// would be parallel to the view direction, so they use +z and -z. Numbers past 5, such as 6 and
// 99, give the same result as face 0.
TEST(cube_face_direction, each_face_looks_along_its_axis_with_the_cube_map_up)
{
    const struct {
        uint32_t face;
        vec3_t forward, up;
    } cases[] = {
        {0, {1, 0, 0}, {0, -1, 0}},  {1, {-1, 0, 0}, {0, -1, 0}}, {2, {0, 1, 0}, {0, 0, 1}},
        {3, {0, -1, 0}, {0, 0, -1}}, {4, {0, 0, 1}, {0, -1, 0}},  {5, {0, 0, -1}, {0, -1, 0}},
        {6, {1, 0, 0}, {0, -1, 0}},  {99, {1, 0, 0}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        const quat_t q = cube_face_direction(c.face);
        // An unrotated view looks along -z with +y up, so turning these two vectors shows where
        // the face looks and how it is rolled.
        const vec3_t forward = quat_rotate_vector(q, {0.0f, 0.0f, -1.0f});
        const vec3_t up = quat_rotate_vector(q, {0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(forward.x, c.forward.x, 1e-5f) << c.face;
        EXPECT_NEAR(forward.y, c.forward.y, 1e-5f) << c.face;
        EXPECT_NEAR(forward.z, c.forward.z, 1e-5f) << c.face;
        EXPECT_NEAR(up.x, c.up.x, 1e-5f) << c.face;
        EXPECT_NEAR(up.y, c.up.y, 1e-5f) << c.face;
        EXPECT_NEAR(up.z, c.up.z, 1e-5f) << c.face;
    }
}

// The half angles are 45 and 30 degrees, so 10 units ahead the frustum reaches 10 sideways and
// about 5.8 up. A centre at x = 14 is about 2.8 from the side plane, more than its radius of 1,
// and y = 9 is about 2.8 from the top plane. At the far end, a centre at 100.5 with radius 1
// begins at 99.5 and still counts, whereas one at 120 begins at 119.
TEST(frustum_draw_context, spheres_are_visible_inside_the_fields_of_view_up_to_the_far_distance)
{
    frustum_draw_context_t frustum;
    frustum.fov_h_degrees = 90.0f;
    frustum.fov_v_degrees = 60.0f;
    frustum.far_distance = 100.0f;
    const struct {
        const char* name;
        quat_t orientation;
        sphere_t sphere;
        bool visible;
    } cases[] = {
        {"ahead", {}, {{0, 0, -10}, 1}, true},
        {"behind", {}, {{0, 0, 10}, 1}, false},
        {"past far", {}, {{0, 0, -120}, 1}, false},
        {"straddling far", {}, {{0, 0, -100.5f}, 1}, true},
        {"inside horizontal", {}, {{9, 0, -10}, 0.5f}, true},
        {"outside horizontal", {}, {{14, 0, -10}, 1}, false},
        {"outside vertical", {}, {{0, 9, -10}, 1}, false},
        {"turned to +x", cube_face_direction(0), {{10, 0, 0}, 1}, true},
        {"turned away", cube_face_direction(0), {{0, 0, -10}, 1}, false},
    };
    for (const auto& c : cases) {
        frustum.placement.orientation = c.orientation;
        EXPECT_EQ(frustum.is_visible(c.sphere), c.visible) << c.name;
    }
}

// The render list: prototypes go to the pipeline, render items are drawn by
// ascending sort value (equal values in the order they came); the display
// queries read the current device's screen.
TEST(draw_context, the_render_list_draws_items_by_sort_value_and_the_view_answers_the_screen)
{
    // Collects addresses, since the order of the items is what matters and the items carry no
    // label here.
    struct drawing_context_t : test::null_render_context_t {
        std::vector<render_item_t*> drawn;
        void draw_render_item(render_item_t& item) override { drawn.push_back(&item); }
    } device;
    frustum_draw_context_t view;
    // Without a current context the screen query gives 0 instead of failing.
    EXPECT_EQ(r_draw_context_t::display_width(), 0u);
    set_current_render_context(&device);
    device.set_screen_size(320, 200);
    render_item_t items[4];
    // The values 3, -1, 3, 0.5 have to draw as items 1, 3, 0, 2; items 0 and 2 share the value 3
    // and keep their order of arrival.
    view.add(&items[0], 3.0f);
    view.add(&items[1], -1.0f);
    view.add(&items[2], 3.0f);
    view.add(&items[3], 0.5f);
    // The cast gives the null an item type, so that the item overload is chosen. A null item is
    // ignored, which leaves the count at 4.
    view.add(static_cast<render_item_t*>(nullptr), 0.0f);
    EXPECT_EQ(view.item_count(), 4u);
    view.draw_items();
    EXPECT_EQ(device.drawn, (std::vector<render_item_t*>{&items[1], &items[3], &items[0], &items[2]}));
    // Drawing empties the list, so the same items would have to be added again for another draw.
    EXPECT_EQ(view.item_count(), 0u);
    EXPECT_EQ(r_draw_context_t::display_width(), 320u);
    EXPECT_EQ(r_draw_context_t::display_height(), 200u);
    EXPECT_TRUE(view.is_perspective());
    view.fov_h_degrees = 70.0f;
    EXPECT_EQ(view.get_fov_horizontal(), 70.0f);
    EXPECT_TRUE(view.is_visible(vec3_t{0, 0, -10}, 1.0f));
    EXPECT_FALSE(view.is_visible(vec3_t{0, 0, 10}, 1.0f));
    // The device is a local object, so the global pointer to it has to be reset before the test
    // returns.
    set_current_render_context(nullptr);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

TEST(render_view_death, a_layer_past_the_third_is_a_broken_contract)
{
    // In this style the child process starts the test program afresh and runs up to the death
    // statement, instead of carrying on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mirror_view_t view;
    // Layers 0 to 2 are valid, so 3 is the first index out of range. The message is matched as a
    // regular expression.
    EXPECT_DEATH(view.set_layer_depth(3, 1.0f, 10.0f), "Index outside array boundaries.");
}

// A frustum has no orthographic half sizes.
TEST(render_view_death, a_frustum_context_has_no_half_sizes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    frustum_draw_context_t view;
    // The statement dies in a child process, so the view in this process is still usable for the
    // second check.
    EXPECT_DEATH(view.get_half_width(), "Unsupported context");
    EXPECT_DEATH(view.get_half_height(), "Unsupported context");
}

}  // namespace
}  // namespace zarel
