// The road builder over roads and looks made in memory: the step count, the
// surface by hand on straight roads, the shoulder noise, the median, the
// blends from the previous road, the joint piece, and the kerbs, lines and
// cracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "system/cvar.h"
#include "system/worker_pool.h"

namespace zarel::test {
namespace {

class road_segments : public road_fixture {
protected:
    // A look of its own, with the sizes the tests read by hand: halves of
    // 3.5 m, no median, no shoulders, plain colours.
    road_look_u* new_look()
    {
        const uint32_t index = looks_.count();
        EXPECT_TRUE(looks_.set_count(index + 1));
        owner_ptr_ret_t<unit_base_t> made = create_default_unit<road_look_u>();
        looks_[index].adopt(made);
        road_look_u* look = looks_.at(index);
        look->road_size_left = look->road_size_right = 3.5f;
        look->tex0_right = 0.1f;
        look->tex1_right = 0.2f;
        look->tex0_left = 0.3f;
        look->tex1_left = 0.4f;
        look->use_perlin = false;
        return look;
    }
    // A straight road of the length along -z from `from`, with the look,
    // no terrain beside it.
    core_road_item_u* straight(road_look_u* look, float length, const vec3_t& from = {0, 0, 0})
    {
        core_road_item_u* road = add_road(from, from + vec3_t{0, 0, -length}, "");
        road->look.assign(look);
        road->length = length;
        road->start_node()->direction = road->end_node()->direction = {0.0f, 0.0f, -1.0f};
        road->right.quad_count = road->left.quad_count = 0;
        return road;
    }
    // A road that continues `before` for the length.
    core_road_item_u* after(core_road_item_u* before, road_look_u* look, float length)
    {
        core_road_item_u* road = create_road_after(before, length);
        road->look.assign(look);
        return road;
    }
    core_road_item_u* create_road_after(core_road_item_u* before, float length)
    {
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* road = controller->append_item(made);
        node_item_u* start = before->end_node();
        const vec3_t from = start->position_metres();
        node_item_u* end = add_node(from + vec3_t{0, 0, -length});
        road->attach_nodes(start, end);
        road->length = length;
        end->direction = {0.0f, 0.0f, -1.0f};
        road->right.quad_count = road->left.quad_count = 0;
        return road;
    }
    // The visual step run to its end (jobs run here); null when it fails.
    segment_t* build(core_road_item_u* road, uint32_t flags = 0)
    {
        segments_.push_back(std::make_unique<segment_t>());
        segment_t* segment = segments_.back().get();
        segment->flags = flags;
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
            if (!segment->build_visual(road))
                return nullptr;
        }
        return segment;
    }
    static const segment_vertex_t& vertex(const segment_t& segment, int32_t piece, uint32_t index)
    {
        return segment.pieces[uint32_t(piece)].vertices[index];
    }
    void TearDown() override
    {
        segments_.clear();
        road_fixture::TearDown();
    }

    owner_array_t<road_look_u> looks_;
    std::vector<std::unique_ptr<segment_t>> segments_;
};

void expect_near(const vec3_t& a, const vec3_t& b, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The length gives the step count, rounded up in float; too short and too
// long roads fail before anything is made.
TEST_F(road_segments, the_length_gives_the_step_count)
{
    const struct {
        float length;
        bool half;
        uint32_t steps;  // 0: refused
        const char* message;
    } cases[] = {
        {7.4f, false, 0, "Road segment is too short! (%u)"},
        {7.4f, true, 2, nullptr},
        {15.0f, false, 1, nullptr},
        {15.1f, false, 2, nullptr},
        {2.49f, true, 0, "Road segment is too short! (%u)"},
        {1000.0f, false, 67, nullptr},
        {1000.5f, false, 0, "Road segment length exceeded 1000m (10, 2, -3)"},
    };
    road_look_u* look = new_look();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.half ? " with the half step" : ""));
        core_road_item_u* road = straight(look, c.length, {10, 2, -3});
        if (c.half)
            road->item_flags |= ROAD_half_step;
        log.messages.clear();
        segment_t* segment = build(road);
        if (c.steps == 0) {
            EXPECT_EQ(segment, nullptr);
            char expected[128];
            std::snprintf(expected, sizeof expected, c.message, road->item_index());
            EXPECT_TRUE(log.has(expected, LOG_ERROR));
            EXPECT_EQ(segments_.back()->pieces.count(), 0u);
            EXPECT_EQ(segments_.back()->job, nullptr);
            continue;
        }
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->step_count, c.steps);
        EXPECT_EQ(segment->pieces[0].vertices.count(), 4 * (c.steps + 1));
        EXPECT_EQ(segment->pieces[0].indices.count(), 12 * c.steps);
    }
}

// A straight 30 m road (two steps) with shoulders: row 1 by hand, its
// strips outside the shoulders, and the pieces' sizes.
TEST_F(road_segments, a_straight_road_with_shoulders)
{
    road_look_u* look = new_look();
    look->shoulder_size_right = 1.0f;
    look->shoulder_size_left = 1.5f;
    look->shoulder_tex0_right = 0.5f;
    look->shoulder_tex1_right = 0.6f;
    look->shoulder_tex0_left = 0.7f;
    look->shoulder_tex1_left = 0.8f;
    look->trans_tex1_right = 0.9f;
    core_road_item_u* road = straight(look, 30.0f);
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->step_count, 2u);
    EXPECT_EQ(segment->pieces.count(), 3u);
    EXPECT_EQ(segment->pieces[0].vertices.count(), 24u);
    EXPECT_EQ(segment->pieces[0].indices.count(), 48u);
    EXPECT_EQ(segment->kind, uint32_t(SEGMENT_road));
    EXPECT_TRUE(segment->flags & SEGF_visual_done);
    EXPECT_EQ(segment->build_data, nullptr);
    EXPECT_EQ(segment->job, nullptr);

    const struct {
        uint32_t index;
        vec3_t position;
        float u;
    } row1[] = {
        {4, {3.5f, 0, -15}, 0.2f},  {5, {0, 0, -15}, 0.1f},     {6, {3.5f, 0, -15}, 0.5f},
        {7, {4.5f, 0, -15}, 0.6f},  {16, {0, 0, -15}, 0.3f},    {17, {-3.5f, 0, -15}, 0.4f},
        {18, {-3.5f, 0, -15}, 0.7f}, {19, {-5.0f, 0, -15}, 0.8f},
    };
    for (const auto& c : row1) {
        const segment_vertex_t& v = vertex(*segment, 0, c.index);
        expect_near(v.position, c.position, ("surface vertex " + std::to_string(c.index)).c_str());
        EXPECT_EQ(v.u, c.u);
        EXPECT_EQ(v.v, 3.0f);
        expect_near(v.normal, {0, 1, 0}, "normal");
        EXPECT_EQ(v.colour, 0x80808080u);
    }
    // The strips start outside the shoulders and are 1 m wide.
    expect_near(vertex(*segment, 1, 2).position, {5.5f, 0, -15}, "right strip outer");
    expect_near(vertex(*segment, 1, 3).position, {4.5f, 0, -15}, "right strip inner");
    EXPECT_EQ(vertex(*segment, 1, 2).u, 0.9f);
    expect_near(vertex(*segment, 2, 2).position, {-5.0f, 0, -15}, "left strip inner");
    expect_near(vertex(*segment, 2, 3).position, {-6.0f, 0, -15}, "left strip outer");
    // The right half's first quads, road then shoulder.
    const uint16_t* indices = segment->pieces[0].indices.data();
    const uint16_t first[12] = {0, 1, 4, 4, 1, 5, 3, 2, 7, 7, 2, 6};
    EXPECT_EQ(std::memcmp(indices, first, sizeof first), 0);
}

// The landed Bezier against a quarter circle: the tangent halfway is at
// 45 degrees, and the ends are the nodes.
TEST_F(road_segments, the_curve_of_a_quarter_circle)
{
    const float length = 10.0f * 1.5707964f;
    const vec3_t start{0, 0, 0};
    const vec3_t end{10, 0, -10};
    const vec3_t start_handle = vec3_t{0, 0, -1} * (length * 0.33333334f);
    const vec3_t end_handle = vec3_t{1, 0, 0} * (length * 0.33333334f);
    vec3_t point;
    vec3_t tangent;
    bezier_point_and_tangent(start, start_handle, end, end_handle, 0.5f, point, tangent);
    expect_near(tangent, {0.70710677f, 0, -0.70710677f}, "tangent halfway");
    bezier_point_and_tangent(start, start_handle, end, end_handle, 1.0f, point, tangent);
    expect_near(point, end, "end");
    expect_near(tangent, {1, 0, 0}, "tangent at the end");
}

// Shoulder noise moves the outer edges of the rows between, never rows 0
// and N, and a rebuild lays the same noise.
TEST_F(road_segments, shoulder_noise_spares_the_end_rows_and_repeats)
{
    road_look_u* look = new_look();
    look->shoulder_size_right = look->shoulder_size_left = 1.0f;
    look->shoulder_noise = 0.5f;
    core_road_item_u* road = straight(look, 60.0f);
    segment_t* first = build(road);
    segment_t* second = build(road);
    ASSERT_TRUE(first && second);
    const uint32_t steps = first->step_count;
    ASSERT_EQ(steps, 4u);
    bool moved = false;
    for (uint32_t r = 0; r <= steps; ++r) {
        const float right = vertex(*first, 0, r * 4).position.x;
        const float left = vertex(*first, 0, (steps + 1 + r) * 4 + 1).position.x;
        if (r == 0 || r == steps) {
            EXPECT_EQ(right, 3.5f);
            EXPECT_EQ(left, -3.5f);
        } else {
            EXPECT_LE(std::fabs(right - 3.5f), 0.5f);
            EXPECT_LE(std::fabs(left + 3.5f), 0.5f);
            moved = moved || right != 3.5f || left != -3.5f;
        }
    }
    EXPECT_TRUE(moved);
    const auto& a = first->pieces[0].vertices;
    const auto& b = second->pieces[0].vertices;
    ASSERT_EQ(a.count(), b.count());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.count() * sizeof(segment_vertex_t)), 0);
}

// The median's inner edge: no width left at offsets below 1 m, the inner u
// and alpha weighed by what is missing (127.5 and 101.99 truncated).
TEST_F(road_segments, a_narrow_median_fades_its_inner_edge)
{
    const struct {
        float offset;
        uint32_t alpha;
    } cases[] = {{0.5f, 127}, {0.4f, 101}, {1.5f, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        road_look_u* look = new_look();
        look->road_offset = c.offset;
        look->trans_tex0_center = 0.25f;
        look->trans_tex1_center = 0.75f;
        segment_t* segment = build(straight(look, 30.0f));
        ASSERT_NE(segment, nullptr);
        ASSERT_NE(segment->median_piece, -1);
        const int32_t transitions = segment->median_piece + 1;
        ASSERT_EQ(segment->pieces[uint32_t(transitions)].vertices.count(), 12u);
        const segment_vertex_t& edge = vertex(*segment, transitions, 0);
        const segment_vertex_t& inner = vertex(*segment, transitions, 1);
        const float d = std::max(c.offset - 1.0f, 0.0f);
        expect_near(edge.position, {c.offset, 0, 0}, "at the road");
        expect_near(inner.position, {d, 0, 0}, "inner edge");
        EXPECT_EQ(edge.colour >> 24, 0u);
        EXPECT_EQ(inner.colour >> 24, c.alpha);
        const float w = c.offset < 1.0f ? 1.0f - c.offset : 0.0f;
        EXPECT_FLOAT_EQ(inner.u, c.offset < 1.0f ? w * 0.25f + (1.0f - w) * 0.75f : 0.75f);
        const segment_vertex_t& median = vertex(*segment, segment->median_piece, 1);
        expect_near(median.position, {-d, 0, 0}, "median left");
        EXPECT_EQ(median.u, 0.0f);
        EXPECT_EQ(median.colour >> 24, 255u);
    }
}

// The centre offset blends from the previous look's on rows 3 .. N - 1 and
// takes this look's at row N; with 3 steps only row N changes.
TEST_F(road_segments, the_offset_blends_from_the_previous_look)
{
    road_look_u* wide = new_look();
    wide->road_offset = 2.0f;
    road_look_u* narrow = new_look();
    narrow->road_offset = 1.0f;
    const struct {
        float length;
        std::vector<float> offsets;
    } cases[] = {
        {44.9f, {2, 2, 2, 1}},
        {149.9f, {2, 2, 2, 2 - 1 / 7.0f, 2 - 2 / 7.0f, 2 - 3 / 7.0f, 2 - 4 / 7.0f, 2 - 5 / 7.0f, 2 - 6 / 7.0f,
                  2 - 7 / 7.0f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        core_road_item_u* before = straight(wide, 30.0f);
        core_road_item_u* road = after(before, narrow, c.length);
        segment_t* segment = build(road);
        ASSERT_NE(segment, nullptr);
        ASSERT_EQ(segment->step_count + 1, c.offsets.size());
        for (uint32_t r = 0; r < c.offsets.size(); ++r)
            EXPECT_NEAR(vertex(*segment, 0, r * 2 + 1).position.x, c.offsets[r], 1e-4f) << "row " << r;
    }
}

// Heights blend from the previous road only on roads with a median.
TEST_F(road_segments, heights_blend_only_with_a_median)
{
    for (float offset : {0.0f, 1.0f}) {
        SCOPED_TRACE(offset);
        road_look_u* look = new_look();
        look->road_offset = offset;
        core_road_item_u* before = straight(look, 30.0f);
        before->right.road_height_offset = 100;
        core_road_item_u* road = after(before, look, 30.0f);
        segment_t* segment = build(road);
        ASSERT_NE(segment, nullptr);
        EXPECT_FLOAT_EQ(vertex(*segment, 0, 1).position.y, offset > 0.0f ? 1.0f : 0.0f) << "row 0";
        EXPECT_FLOAT_EQ(vertex(*segment, 0, 3).position.y, offset > 0.0f ? 0.5f : 0.0f) << "row 1";
        EXPECT_FLOAT_EQ(vertex(*segment, 0, 5).position.y, 0.0f) << "row 2";
    }
}

// Another road material before this road takes the first step out of the
// surface into a joint piece; the same material, or a private segment,
// has none.
TEST_F(road_segments, a_joint_piece_follows_another_road_material)
{
    const struct {
        const char* name;
        int16_t previous_material;
        bool shoulders;
        uint32_t flags;
        bool joint;
    } cases[] = {
        {"another material", 1, false, 0, true},
        {"another material with shoulders", 1, true, 0, true},
        {"the same material", 0, false, 0, false},
        {"a private segment", 1, false, SEGF_private, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        road_look_u* look = new_look();
        look->road_trans_style = 1;
        if (c.shoulders)
            look->shoulder_size_right = look->shoulder_size_left = 1.0f;
        core_road_item_u* before = straight(look, 30.0f);
        before->road_material = c.previous_material;
        core_road_item_u* road = after(before, look, 60.0f);
        segment_t* segment = build(road, c.flags);
        ASSERT_NE(segment, nullptr);
        const uint32_t steps = segment->step_count;
        const uint32_t per_step = c.shoulders ? 24 : 12;
        EXPECT_EQ(segment->pieces[0].indices.count(), per_step * (c.joint ? steps - 1 : steps));
        ASSERT_EQ(segment->joint_piece != nullptr, c.joint);
        if (!c.joint)
            continue;
        const segment_data_t& joint = *segment->joint_piece;
        ASSERT_EQ(joint.vertices.count(), c.shoulders ? 16u : 8u);
        EXPECT_EQ(joint.indices.count(), c.shoulders ? 24u : 12u);
        EXPECT_EQ(std::memcmp(&joint.vertices[0], &segment->pieces[0].vertices[0],
                              (c.shoulders ? 8 : 4) * sizeof(segment_vertex_t)),
                  0);
        ASSERT_NE(joint.proto.get(), nullptr);
        ASSERT_EQ(joint.proto->vertex_refs.size(), 2u);
        const buffer_range_t range = joint.proto->vertex_refs[1].range();
        ASSERT_EQ(range.count, joint.vertices.count());
        const auto* table = static_cast<const float*>(range.data);
        // Style 1 (4 with shoulders), the direction flag clear: v 1 on the
        // first row, 0 on the second.
        const std::vector<float> expected =
            c.shoulders ? std::vector<float>{0.5f, 1, 1, 1, 0.5f, 1, 0, 1, 0.5f, 0, 1, 0, 0.5f, 0, 0, 0}
                        : std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0};
        for (uint32_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(table[i], expected[i]) << "entry " << i;
    }
}

// The line piece holds the lines the look's styles ask for, at their
// distances; a city road's kerb moves out by the shoulder.
TEST_F(road_segments, lines_and_kerbs_by_the_look)
{
    const struct {
        const char* name;
        int32_t centre_left, centre_right, outer, inner;
        uint32_t lines;
        float first_right_inner;  // the first right line's inner distance
    } cases[] = {
        {"one left centre line", 1, 0, 0, 0, 1, 0.0f},
        {"outer lines at 4.5 m", 0, 0, 1, 0, 2, 4.5f - 0.16f},
        {"outer lines at 13.5 m and four inner lines", 0, 0, 2, 2, 6, 13.5f - 0.16f},
        {"outer lines at 9 m, narrowed on the right", 0, 0, 4, 1, 4, 9.0f - 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        road_look_u* look = new_look();
        look->center_line_left_style = c.centre_left;
        look->center_line_right_style = c.centre_right;
        look->center_line_left_width = 0.2f;
        look->outer_line_style = c.outer;
        look->inner_line_style = c.inner;
        segment_t* segment = build(straight(look, 30.0f));
        ASSERT_NE(segment, nullptr);
        ASSERT_EQ(segment->pieces.count(), 4u);
        const segment_data_t& lines = segment->pieces[3];
        EXPECT_EQ(lines.vertices.count(), c.lines * 2 * 3);
        EXPECT_EQ(lines.indices.count(), c.lines * 6 * 2);
        EXPECT_TRUE(lines.flags & SEGP_no_surface);
        if (c.centre_left) {
            expect_near(lines.vertices[1].position, {-0.2f, 0, 0}, "left centre line outer edge");
            EXPECT_EQ(lines.vertices[0].u, 1.0f);
        } else {
            EXPECT_NEAR(lines.vertices[1].position.x, c.first_right_inner, 1e-5f);
        }
    }

    road_look_u* look = new_look();
    look->shoulder_size_right = 1.0f;
    core_road_item_u* road = straight(look, 30.0f);
    road->item_flags |= ROAD_city;
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    ASSERT_NE(segment->kerb_piece, -1);
    const segment_data_t& kerbs = segment->pieces[uint32_t(segment->kerb_piece)];
    ASSERT_EQ(kerbs.vertices.count(), 12u * 3);
    EXPECT_EQ(kerbs.indices.count(), 36u * 2);
    // Block 1, the right face: its top at kR = 3.5 + 0.5 + 1 m, 0.2 m up.
    expect_near(kerbs.vertices[6].position, {5.0f, 0.2f, 0}, "kerb top");
    expect_near(kerbs.vertices[7].position, {5.0f, 0, 0}, "kerb foot");
    EXPECT_EQ(kerbs.vertices[7].colour, 0xFF555555u);
    EXPECT_EQ(kerbs.vertices[6].u, 0.6562f);
    // The index blocks run 0, 5, 1, 4, 2, 3.
    EXPECT_EQ(kerbs.indices[12], 5 * 6);
    // City sidewalks are raised by 0.2 m.
    EXPECT_FLOAT_EQ(vertex(*segment, 1, 0).position.y, 0.2f);
}

// Crack rows start where the step count says and lie on their own row's
// surface, also on a road whose heights blend.
TEST_F(road_segments, cracks_lie_on_their_rows)
{
    const struct {
        const char* name;
        float length;
        bool half;
        std::vector<uint32_t> rows;
    } cases[] = {
        {"13 half steps", 65.0f, true, {3, 7, 11}},
        {"10 steps", 149.9f, false, {0, 2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        road_look_u* look = new_look();
        look->road_size_right = look->road_size_left = 6.0f;
        core_road_item_u* road = straight(look, c.length);
        road->item_flags |= ROAD_cracks | (c.half ? ROAD_half_step : 0);
        segment_t* segment = build(road);
        ASSERT_NE(segment, nullptr);
        EXPECT_TRUE(segment->flags & SEGF_cracks);
        const uint32_t steps = segment->step_count;
        const segment_data_t& cracks = segment->pieces.data()[segment->pieces.count() - 1];
        ASSERT_EQ(cracks.vertices.count(), 8 * c.rows.size());
        ASSERT_EQ(cracks.indices.count(), 12 * c.rows.size());
        const float amplitude = (c.half ? 0.1f : 0.35f) / float(steps);
        for (uint32_t i = 0; i < c.rows.size(); ++i) {
            const float t = -cracks.vertices[8 * i].position.z / c.length;
            EXPECT_GE(t, float(c.rows[i]) / float(steps) - 1e-4f) << "crack row " << i;
            EXPECT_LE(t, float(c.rows[i]) / float(steps) + 2 * amplitude + 1e-4f) << "crack row " << i;
        }
        segment_t* again = build(road);
        ASSERT_NE(again, nullptr);
        const segment_data_t& repeat = again->pieces.data()[again->pieces.count() - 1];
        EXPECT_EQ(std::memcmp(cracks.vertices.data(), repeat.vertices.data(),
                              cracks.vertices.count() * sizeof(segment_vertex_t)),
                  0);
    }

    road_look_u* look = new_look();
    look->road_size_right = look->road_size_left = 6.0f;
    look->road_offset = 1.0f;
    core_road_item_u* before = straight(look, 30.0f);
    before->right.road_height_offset = 200;
    before->left.road_height_offset = 100;
    core_road_item_u* road = after(before, look, 149.9f);
    road->item_flags |= ROAD_cracks;
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    const uint32_t steps = segment->step_count;
    const segment_data_t& cracks = segment->pieces.data()[segment->pieces.count() - 1];
    for (uint32_t i = 0; i < cracks.vertices.count() / 8; ++i) {
        const uint32_t row = 2 * i;
        EXPECT_FLOAT_EQ(cracks.vertices[8 * i].position.y, vertex(*segment, 0, row * 2 + 1).position.y)
            << "right crack of row " << row;
        EXPECT_FLOAT_EQ(cracks.vertices[8 * i + 4].position.y,
                        vertex(*segment, 0, (steps + 1 + row) * 2).position.y)
            << "left crack of row " << row;
    }
}

// Material indices past their lists take the fallback entry (logged) in
// place of a broken contract; terrain quad counts from the map are kept to
// 0..63, and the terrain piece is sized from them but never drawn.
TEST_F(road_segments, map_indices_past_their_lists_fall_back)
{
    road_look_u* look = new_look();
    core_road_item_u* road = straight(look, 30.0f);
    road->item_flags |= ROAD_city;
    road->road_material = 1;
    road->right.sidewalk = 5;
    road->right.quad_count = 64;
    road->left.quad_count = 0xFFFF;
    log.messages.clear();
    segment_t* segment = build(road);
    ASSERT_NE(segment, nullptr);
    const road_def_u& definition = *server().road.get();
    const std::string item = std::to_string(road->item_index());
    EXPECT_TRUE(log.has("Kerb material 1 of item " + item + " is not defined (0 are); the fallback material is used.",
                        LOG_ERROR));
    EXPECT_TRUE(log.has("Sidewalk material 5 of item " + item +
                            " is not defined (0 are); the fallback material is used.",
                        LOG_ERROR));
    const c_item_t* fallback_kerb = definition.road_kerb_material[0]->get_item();
    EXPECT_EQ(segment->pieces[uint32_t(segment->kerb_piece)].proto->material, fallback_kerb);
    EXPECT_EQ(segment->pieces[1].proto->material, definition.sidewalk_material[0]->get_item());
    const std::string index = std::to_string(road->item_index());
    EXPECT_TRUE(log.has("[segment] Road " + index + " has 64 terrain quads on a side; 63 is the most, so it gets 63.",
                        LOG_ERROR));
    EXPECT_TRUE(log.has("[segment] Road " + index + " has -1 terrain quads on a side; 63 is the most, so it gets 0.",
                        LOG_ERROR));
    ASSERT_NE(segment->first_terrain_piece, -1);
    const segment_data_t& terrain = segment->pieces[uint32_t(segment->first_terrain_piece)];
    EXPECT_EQ(terrain.vertices.count(), 64u * 3);
    // Every cell of the 63 across and 2 along takes its two triangles.
    EXPECT_EQ(terrain.indices.count(), 63u * 2 * 6);
    // Opaque, with the terrain's shade ORed in by the mesh.
    for (const segment_vertex_t& vertex : terrain.vertices)
        EXPECT_EQ(vertex.colour >> 24, 0xFFu);
}

// The second pass: the neighbourhood (with room for 4 more pieces) from
// its first step, the surface collection only with detail vegetation, the
// signs' job, then done with the neighbourhood gone.
TEST_F(road_segments, the_second_pass_walks_its_steps)
{
    cvar_t detail;
    std::strcpy(detail.name, "g_detail_veg");
    std::strcpy(detail.default_text, "2");
    cvar_register(&detail, false);
    for (const char* level : {"0", "2"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(cvar_set_value(&detail, level));
        segment_t* segment = build(straight(new_look(), 30.0f));
        ASSERT_NE(segment, nullptr);
        core_road_item_u* road = dynamic_cast<core_road_item_u*>(segment->owner.get());
        ASSERT_TRUE(segment->build_second_pass(road));
        ASSERT_NE(segment->neighbourhood, nullptr);
        EXPECT_GE(segment->pieces.capacity(), segment->pieces.count() + 4);
        EXPECT_EQ(segment->job != nullptr, std::string(level) != "0");
        if (segment->job)
            EXPECT_EQ(segment->job->kind, uint32_t(segment_build_job_t::surface_collection));
        std::vector<uint32_t> kinds;
        for (int call = 0; call < 32 && !(segment->flags & SEGF_second_pass_done); ++call) {
            segment->wait_for_job();
            ASSERT_TRUE(segment->build_second_pass(road));
            if (segment->job && (kinds.empty() || kinds.back() != segment->job->kind))
                kinds.push_back(segment->job->kind);
        }
        EXPECT_TRUE(segment->flags & SEGF_second_pass_done);
        EXPECT_EQ(segment->neighbourhood, nullptr);
        EXPECT_EQ(kinds, (std::vector<uint32_t>{segment_build_job_t::vegetation, segment_build_job_t::detail_vegetation,
                                                segment_build_job_t::road_signs}));
    }
    cvar_unregister(&detail);
}

// A road with terrain that finishes after its neighbours asks the cache to
// refill each neighbour whose visual step is done, ahead and behind: their
// entries are to be refilled whole. Before that road, nothing was asked.
TEST_F(road_segments, a_finished_road_refills_the_neighbours_it_welds)
{
    road_look_u* look = new_look();
    core_road_item_u* before = straight(look, 30.0f);
    core_road_item_u* road = after(before, look, 30.0f);
    core_road_item_u* next = after(road, look, 30.0f);
    for (core_road_item_u* item : {before, road, next})
        item->right.quad_count = 2;
    segment_cache_u* cache = controller->segment_cache.get();
    ASSERT_NE(cache, nullptr);
    prepare_until_ready({before, next});
    while (cache->queued_count() > 0 || !cache->entries_to_refill().empty())
        cache->update();
    cache->refill_buffers();
    ASSERT_TRUE(cache->entries_to_refill().empty());
    ASSERT_TRUE(cache->has_member(before) && cache->has_member(next));
    prepare_until_ready({road});
    ASSERT_TRUE(road->segment_ready());
    const auto& refills = cache->entries_to_refill();
    for (core_road_item_u* neighbour : {next, before}) {
        for (const segment_data_t& piece : neighbour->get_segment()->pieces) {
            if (piece.cache_entries[0]) {
                EXPECT_NE(std::find(refills.begin(), refills.end(), piece.cache_entries[0]), refills.end());
            }
        }
    }
    EXPECT_FALSE(refills.empty());
}

// The mesh jobs on the worker threads while the main thread polls: every
// road comes out as it does built inline.
class road_segments_threads : public road_segments {
protected:
    void SetUp() override
    {
        road_segments::SetUp();
        worker_threads_start();
    }
    void TearDown() override
    {
        road_segments::TearDown();
        worker_threads_stop();
    }
};

TEST_F(road_segments_threads, roads_built_by_the_workers_match_inline_builds)
{
    road_look_u* look = new_look();
    look->road_offset = 0.5f;
    look->shoulder_size_right = look->shoulder_size_left = 1.0f;
    look->shoulder_noise = 0.25f;
    look->center_line_left_style = look->center_line_right_style = 1;
    look->inner_line_style = 2;
    look->outer_line_style = 1;
    std::vector<core_road_item_u*> roads;
    for (int i = 0; i < 6; ++i) {
        core_road_item_u* road = straight(look, 40.0f + 30.0f * float(i), {float(i) * 50.0f, 0, 0});
        road->item_flags |= ROAD_city | ROAD_cracks;
        roads.push_back(road);
    }
    // Polled as a frame would, each job waited for only when the poll has
    // gone round many times.
    for (int round = 0; round < 2000; ++round) {
        bool all = true;
        for (core_road_item_u* road : roads) {
            if (round % 10 == 9 && road->segment)
                road->segment->wait_for_job();
            road->prepare(false);
            all = all && road->segment_ready();
        }
        if (all)
            break;
    }
    for (core_road_item_u* road : roads) {
        ASSERT_TRUE(road->segment_ready()) << (road->segment ? road->segment->flags : 0xDEAD) << " step "
                                           << (road->segment ? road->segment->build_step : 0) << " log "
                                           << (log.messages.empty() ? "" : log.messages.back().first);
        segment_t* inline_built = build(road);
        ASSERT_NE(inline_built, nullptr);
        ASSERT_EQ(road->segment->pieces.count(), inline_built->pieces.count());
        for (uint32_t p = 0; p < inline_built->pieces.count(); ++p) {
            const segment_data_t& a = road->segment->pieces[p];
            const segment_data_t& b = inline_built->pieces[p];
            ASSERT_EQ(a.vertices.count(), b.vertices.count()) << "piece " << p;
            ASSERT_EQ(a.indices.count(), b.indices.count()) << "piece " << p;
            EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.count() * sizeof(segment_vertex_t)),
                      0)
                << "piece " << p;
            EXPECT_EQ(std::memcmp(a.indices.data(), b.indices.data(), a.indices.count() * sizeof(uint16_t)), 0)
                << "piece " << p;
        }
    }
}

}  // namespace
}  // namespace zarel::test
