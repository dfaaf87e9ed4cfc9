#include "render/debug_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/effect_manager.h"
#include "render/parameter_packet.h"
#include "render/render_library_guard.h"
#include "render/render_proto.h"
#include "support/null_render_context.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The line effect with its one pass in the lines' own "blend" pass.
const char* const line_effect =
    "effect \"dry.vcol.over\" { render { class : \"dry\" technique_count : 1 "
    "technique { predicate { \"any\" } pass_count : 1 pass { semantics : \"blend\" } } } }";

struct draw_t {
    uint32_t primitive = 0;
    std::vector<gfx_line_vertex_t> vertices;
    const parameter_packet_u* camera = nullptr;
    const parameter_packet_u* model = nullptr;
};

// Keeps a copy of every page it is asked to draw: the pages are freed right
// after the draw.
struct line_recorder_t : test::null_render_context_t {
    std::vector<draw_t> draws;
    void draw_render_item(render_item_t& item) override
    {
        const r_proto_t* proto = item.proto;
        draw_t draw;
        draw.primitive = proto->primitive_type;
        const buffer_range_t range = proto->vertex_refs.at(0).range();
        const auto* first = static_cast<const gfx_line_vertex_t*>(range.data);
        draw.vertices.assign(first, first + range.count);
        if (proto->packets && proto->packets->count() >= 2) {
            draw.camera = (*proto->packets)[0].get();
            draw.model = (*proto->packets)[1].get();
        }
        draws.push_back(std::move(draw));
    }
};

// The whole road of a line: effect folder, memory server, render library
// guard, a default unit system for the packets and a recording context.
class debug_lines_test : public testing::Test {
protected:
    void SetUp() override
    {
        services_.start(1u << 20);
        services_.mount(folder_.path());
        set_current_render_context(&context_);
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        for (const unit_descriptor_t* d : base_packet_descriptors)
            register_unit_type(bank_, d);
        folder_.put("effect/generic/dry.vcol.over.rfx", line_effect);
        effect_manager_add_directory("/effect/generic");
    }
    void TearDown() override
    {
        lines_shutdown();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system_;
        set_current_render_context(nullptr);
        services_.stop_processes();
        services_.finish();
    }

    // Point i of a polyline: distinct coordinates for every point.
    static std::vector<float> polyline(uint32_t count, float offset = 0.0f)
    {
        std::vector<float> points;
        for (uint32_t i = 0; i < count; ++i)
            points.insert(points.end(), {float(i) + offset, float(2 * i), -float(i)});
        return points;
    }
    static void expect_vertex(const gfx_line_vertex_t& v, const float* p, uint32_t color, const std::string& what)
    {
        EXPECT_EQ(v.x, p[0]) << what;
        EXPECT_EQ(v.y, p[1]) << what;
        EXPECT_EQ(v.z, p[2]) << what;
        EXPECT_EQ(v.color, color) << what;
    }

    test::temp_folder_t folder_;
    test::resource_services_t services_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    line_recorder_t context_;
    test::recording_handler_t log_;
};

// Each page is one draw of a line list holding consecutive segments; a
// polyline that fills a page goes on with its next point on the next page.
TEST_F(debug_lines_test, polylines_fill_pages_and_each_page_is_one_draw)
{
    struct case_t {
        uint32_t points;
        std::vector<size_t> draws;  // vertices of each draw
    };
    const case_t cases[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {2046, {4090}},
        {2047, {4090, 2}},
    };
    lines_init();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.points);
        context_.draws.clear();
        const std::vector<float> points = polyline(c.points);
        lines_add(points.data(), c.points, 0xFF00FF00u, nullptr);
        EXPECT_EQ(lines_page_count(), c.draws.size());
        lines_draw();
        EXPECT_EQ(lines_page_count(), 0u);
        ASSERT_EQ(context_.draws.size(), c.draws.size());
        uint32_t segment = 0;
        for (size_t d = 0; d < c.draws.size(); ++d) {
            const draw_t& draw = context_.draws[d];
            EXPECT_EQ(draw.primitive, uint32_t(r_line_list));
            ASSERT_EQ(draw.vertices.size(), c.draws[d]);
            for (size_t v = 0; v < draw.vertices.size(); v += 2, ++segment) {
                expect_vertex(draw.vertices[v], &points[3 * segment], 0xFF00FF00u, "start");
                expect_vertex(draw.vertices[v + 1], &points[3 * segment + 3], 0xFF00FF00u, "end");
            }
        }
        EXPECT_EQ(segment, c.points < 2 ? 0 : c.points - 1);
    }
    // Drawn lines are gone: the next frame draws nothing.
    context_.draws.clear();
    lines_draw();
    EXPECT_TRUE(context_.draws.empty());
}

// Only the vertices of the call that brings a matrix move, also when that
// polyline spans two pages between untouched neighbours.
TEST_F(debug_lines_test, a_matrix_moves_only_its_own_vertices)
{
    lines_init();
    mat4_t shift = pp_camera_u::identity_matrix();
    shift[3] = 100.0f;
    shift[7] = 200.0f;
    shift[11] = 300.0f;
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    const std::vector<float> moved = polyline(2046, 0.5f);  // 2045 segments
    lines_add_segment(a, b, 1, nullptr);
    lines_add(moved.data(), 2046, 2, &shift);
    lines_add_segment(b, a, 3, nullptr);
    lines_draw();

    std::vector<gfx_line_vertex_t> all;
    for (const draw_t& draw : context_.draws)
        all.insert(all.end(), draw.vertices.begin(), draw.vertices.end());
    ASSERT_EQ(context_.draws.size(), 2u);
    ASSERT_EQ(all.size(), 2u + 4090u + 2u);
    expect_vertex(all[0], a, 1, "before");
    expect_vertex(all[1], b, 1, "before");
    for (uint32_t s = 0; s < 2045; ++s) {
        for (uint32_t end = 0; end < 2; ++end) {
            const float* p = &moved[3 * (s + end)];
            const float expected[3] = {p[0] + 100.0f, p[1] + 200.0f, p[2] + 300.0f};
            expect_vertex(all[2 + 2 * s + end], expected, 2, "segment " + std::to_string(s));
        }
    }
    expect_vertex(all[4092], b, 3, "after");
    expect_vertex(all[4093], a, 3, "after");
}

// Slot 0 holds the scene camera while one is set and the module's own camera
// otherwise; slot 1 is the identity model.
TEST_F(debug_lines_test, the_camera_slot_follows_lines_set_camera)
{
    lines_init();
    const pp_camera_u* own = lines_camera();
    ASSERT_NE(own, nullptr);
    link_ptr_t<pp_camera_u> scene = acquire_packet_unit(system_);
    ASSERT_TRUE(scene);

    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    struct step_t {
        pp_camera_u* set;
        const pp_camera_u* expected;
    };
    const step_t steps[] = {{scene.get(), scene.get()}, {nullptr, own}, {scene.get(), scene.get()}, {nullptr, own}};
    for (const step_t& step : steps) {
        context_.draws.clear();
        lines_set_camera(step.set);
        EXPECT_EQ(lines_camera(), step.expected);
        lines_add_segment(a, b, 0, nullptr);
        lines_draw();
        ASSERT_EQ(context_.draws.size(), 1u);
        EXPECT_EQ(context_.draws[0].camera, step.expected);
        ASSERT_NE(context_.draws[0].model, nullptr);
        EXPECT_EQ(context_.draws[0].model->get_descriptor(), &pp_model_identity_u::descriptor);
    }
}

// Lines nobody draws stop at the page bound with one error until the next
// draw; the draw takes everything kept and the next frame collects again.
TEST_F(debug_lines_test, undrawn_lines_stop_at_the_page_bound)
{
    lines_init();
    const uint32_t points = lines_max_pages * (lines_page_vertices / 2) + 1;
    const std::vector<float> full = polyline(points);
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    const std::string refused = "[line] More than 64 pages of lines wait to be drawn; new lines are dropped until the "
                                "next draw.";
    auto refusals = [&] {
        size_t n = 0;
        for (const auto& m : log_.messages)
            n += m.first == refused && m.second == 3;
        return n;
    };

    for (size_t frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        context_.draws.clear();
        lines_add(full.data(), points, 7, nullptr);
        EXPECT_EQ(refusals(), frame - 1);
        lines_add_segment(a, b, 8, nullptr);
        lines_add(full.data(), 3, 8, nullptr);
        EXPECT_EQ(lines_page_count(), lines_max_pages);
        EXPECT_EQ(lines_vertex_count(), lines_max_pages * lines_page_vertices);
        EXPECT_EQ(refusals(), frame) << "one error for the whole frame";

        lines_draw();
        ASSERT_EQ(context_.draws.size(), size_t(lines_max_pages));
        EXPECT_EQ(context_.draws.back().vertices.back().color, 7u) << "the refused lines were not kept";
    }
    // After a draw there is room again.
    lines_add_segment(a, b, 9, nullptr);
    EXPECT_EQ(lines_vertex_count(), 2u);
}

TEST_F(debug_lines_test, a_missing_line_effect_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove(folder_ / "effect/generic/dry.vcol.over.rfx");
    EXPECT_DEATH(lines_init(), "lines/lines\\(331\\): .*Can not create the line effect!");
}

}  // namespace
}  // namespace zarel
