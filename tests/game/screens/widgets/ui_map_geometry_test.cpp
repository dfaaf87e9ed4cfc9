// The road map's quads: the batches and their prototypes (a full batch,
// the record array growing under them), the road strip (half widths, the
// taper, the half-road step, the roads that are not drawn) and the junction
// builders as golden vertex lists, with the node numbering of a prefab's
// origin, the stops at a node without a road and the prefabs refused whole.
#include "game/screens/widgets/ui_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/road_defs.h"
#include "render/resource_unit_tie.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

const unit_descriptor_t* const map_types[] = {
    &ui_map_u::descriptor,           &node_item_u::descriptor, &core_road_item_u::descriptor,
    &core_prefab_item_u::descriptor, &road_look_u::descriptor, &prefab_model_u::descriptor,
};

struct quad_t {
    uint32_t band;
    float corners[4][3];
};

// A node of a junction case: where it lies, whether its road is the wide
// kind, and its direction; the prefab is the node's backward item unless
// `prefab_forward` says otherwise.
struct junction_node_t {
    float x;
    float z;
    bool wide = false;
    vec3_t direction{0.0f, 0.0f, 1.0f};
    bool prefab_forward = false;
};

class ui_map_geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        // Prefab definitions hold resource ties, which only the render
        // layer's handler lets go.
        ties_ = std::make_unique<resource_tie_installer_t>();
        for (const unit_descriptor_t* type : map_types)
            module_register_unit_types(registration_step_t{1}, type);
        owner_ptr_ret_t<ui_map_u> made = create_default_unit<ui_map_u>();
        ASSERT_TRUE(made.get());
        map_.move_assign(std::move(made));
        narrow_ = make_look(false, 2);
        wide_ = make_look(false, 3);
    }
    void TearDown() override
    {
        map_.reset();
        // Nodes and items hold each other: the links go first.
        for (uint32_t i = 0; i < nodes_.count(); ++i) {
            nodes_.at(i)->backward_item.reset();
            nodes_.at(i)->forward_item.reset();
        }
        for (uint32_t i = 0; i < roads_.count(); ++i)
            for (link_ptr_t<node_item_u>& node : roads_.at(i)->nodes)
                node.reset();
        for (uint32_t i = 0; i < prefabs_.count(); ++i)
            for (link_ptr_t<node_item_u>& node : prefabs_.at(i)->nodes)
                node.reset();
        prefabs_.clear();
        roads_.clear();
        nodes_.clear();
        models_.clear();
        looks_.clear();
        run_deferred_unit_destruction();
        ties_.reset();
        for (const unit_descriptor_t* type : map_types)
            module_register_unit_types(registration_step_t{2}, type);
        release_default_unit_system();
    }

    template <typename T, typename array_t> T* keep(array_t& list, owner_ptr_ret_t<T> made)
    {
        T* unit = made.get();
        const uint32_t n = list.count();
        list.set_count(n + 1);
        list[n].adopt(made);
        return unit;
    }
    road_look_u* make_look(bool one_way, int32_t lanes)
    {
        road_look_u* look = keep(looks_, create_default_unit<road_look_u>());
        look->one_way = one_way;
        look->ai_lane_count = lanes;
        return look;
    }
    node_item_u* node(float x, float z, const vec3_t& direction = {1.0f, 0.0f, 0.0f})
    {
        node_item_u* made = keep(nodes_, create_default_unit<node_item_u>());
        made->position[0] = int32_t(x * 256.0f);
        made->position[2] = int32_t(z * 256.0f);
        made->direction = direction;
        return made;
    }
    // A road from a to b: a's forward item and b's backward item.
    core_road_item_u* road(node_item_u* a, node_item_u* b, road_look_u* look)
    {
        core_road_item_u* made = keep(roads_, create_default_unit<core_road_item_u>());
        made->look.assign(look);
        made->nodes[0].assign(a);
        made->nodes[1].assign(b);
        a->forward_item.assign(made);
        b->backward_item.assign(made);
        return made;
    }
    // A road of the look between two fresh nodes, with roads of the given
    // looks behind and ahead of it (none for a null look).
    core_road_item_u* linked_road(road_look_u* look, road_look_u* before, road_look_u* after,
                                  const vec3_t& from = {0.0f, 0.0f, 0.0f}, const vec3_t& to = {200.0f, 0.0f, 0.0f})
    {
        const vec3_t along = {1.0f, 0.0f, 0.0f};
        node_item_u* a = node(from.x, from.z, along);
        node_item_u* b = node(to.x, to.z, along);
        if (before)
            road(node(from.x - 100.0f, from.z, along), a, before);
        if (after)
            road(b, node(to.x + 100.0f, to.z, along), after);
        return road(a, b, look);
    }
    // One definition a name: later prefabs of the name share it.
    prefab_model_u* model(const char* name)
    {
        if (unit_t* found = find_unit_by_name(name))
            return static_cast<prefab_model_u*>(found);
        prefab_model_u* made = keep(models_, create_default_unit<prefab_model_u>());
        EXPECT_TRUE(register_unit_name(false, name, made->name_node)) << name;
        return made;
    }
    // A prefab of the definition on the nodes, each with a road on its far
    // side (all but the nodes listed in `bare`).
    core_prefab_item_u* prefab(const char* definition, const std::vector<junction_node_t>& list, int16_t origin = 0,
                               const std::vector<uint32_t>& bare = {})
    {
        core_prefab_item_u* made = keep(prefabs_, create_default_unit<core_prefab_item_u>());
        if (definition)
            made->model.assign(model(definition));
        made->origin = uint16_t(origin);
        for (uint32_t i = 0; i < list.size(); ++i) {
            const junction_node_t& spec = list[i];
            node_item_u* held = node(spec.x, spec.z, spec.direction);
            made->nodes[i].assign(held);
            node_item_u* far = node(spec.x + 1.0f, spec.z + 1.0f);
            const bool has_road = std::find(bare.begin(), bare.end(), i) == bare.end();
            if (spec.prefab_forward) {
                held->forward_item.assign(made);
                if (has_road)
                    road(far, held, spec.wide ? wide_ : narrow_);
            } else {
                held->backward_item.assign(made);
                if (has_road)
                    road(held, far, spec.wide ? wide_ : narrow_);
            }
        }
        return made;
    }

    uint32_t quad_count() const
    {
        uint32_t total = 0;
        for (const ui_map_segment_t& segment : map_->segments)
            total += segment.vertex_count / 4;
        return total;
    }
    // Quad q of the first segment, as the vertices hold it.
    quad_t quad(uint32_t q) const
    {
        const ui_map_segment_t& segment = map_->segments[0];
        quad_t out{};
        out.band = uint32_t(segment.vertices[4 * q].tex_coord[1] * 4.0f);
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t c = 0; c < 3; ++c)
                out.corners[i][c] = segment.vertices[4 * q + i].position[c];
        return out;
    }
    vec3_t corner(uint32_t q, uint32_t i) const
    {
        const float* p = map_->segments[0].vertices[4 * q + i].position;
        return {p[0], p[1], p[2]};
    }
    // Half the distance between the two corners of a quad's edge.
    float half_width(uint32_t q, uint32_t edge) const
    {
        return vec3_t::length(corner(q, 2 * edge) - corner(q, 2 * edge + 1)) * 0.5f;
    }

    std::unique_ptr<resource_tie_installer_t> ties_;
    owner_ptr_t<ui_map_u> map_;
    owner_array_t<node_item_u> nodes_;
    owner_array_t<core_road_item_u> roads_;
    owner_array_t<core_prefab_item_u> prefabs_;
    owner_array_t<prefab_model_u> models_;
    owner_array_t<road_look_u> looks_;
    road_look_u* narrow_ = nullptr;
    road_look_u* wide_ = nullptr;
};

// Quads go into one batch until it holds 4848 vertices: the 1213th starts
// a second batch with a prototype of its own. Each quad's vertices carry the
// road colour (red moved to the low byte) and its band across the strip, its
// indices the two triangles.
TEST_F(ui_map_geometry, the_1213th_quad_starts_a_second_segment)
{
    for (uint32_t q = 0; q < ui_map_segment_t::max_quads + 1; ++q) {
        ui_map_segment_t& segment = map_->current_segment();
        map_->emit_quad(segment, map_->road_colour, q % 2 ? 3 : 1);
    }
    ASSERT_EQ(map_->segments.count(), 2u);
    const ui_map_segment_t& first = map_->segments[0];
    const ui_map_segment_t& second = map_->segments[1];
    EXPECT_EQ(first.vertex_count, 4848u);
    EXPECT_EQ(first.index_count, 7272u);
    EXPECT_EQ(second.vertex_count, 4u);
    EXPECT_EQ(second.index_count, 6u);
    ASSERT_TRUE(first.proto.get() && second.proto.get());
    EXPECT_NE(first.proto.get(), second.proto.get());
    EXPECT_EQ(first.proto->element_count(), 7272u);
    EXPECT_EQ(second.proto->element_count(), 6u);

    const uint16_t last_indices[6] = {4844, 4845, 4846, 4846, 4845, 4847};
    const uint16_t first_indices[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(first.indices[7266 + i], last_indices[i]) << i;
        EXPECT_EQ(second.indices[i], first_indices[i]) << i;
    }
    // Quad 1211 (band 3) is the first batch's last; quad 1212 (band 1) the
    // second's first.
    const float us[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first.vertices[4844 + i].color, 0xFFFFFA73u);
        EXPECT_EQ(first.vertices[4844 + i].tex_coord[0], us[i]);
        EXPECT_EQ(first.vertices[4844 + i].tex_coord[1], 0.875f);
        EXPECT_EQ(second.vertices[i].tex_coord[0], us[i]);
        EXPECT_EQ(second.vertices[i].tex_coord[1], 0.375f);
    }
}

// The record array moves its records whenever it grows (capacities 2, 6,
// 14, 30): every prototype must still read its own record's vertices and
// indices afterwards, and emptying the array lets every prototype go.
TEST_F(ui_map_geometry, growth_of_the_segment_array_keeps_every_prototype_on_its_record)
{
    const uint32_t live_before = proto_live_count();
    constexpr uint32_t segment_count = 20;
    for (uint32_t k = 0; k < segment_count; ++k) {
        // A full batch but for the quad that marks it with its number.
        ui_map_segment_t& segment = map_->current_segment();
        segment.vertices[0].position[0] = float(k);
        map_->emit_quad(segment, map_->road_colour, 0);
        segment.vertex_count = ui_map_segment_t::vertex_limit;
        segment.index_count = 7272;
    }
    ASSERT_EQ(map_->segments.count(), segment_count);
    EXPECT_EQ(proto_live_count(), live_before + segment_count);
    for (uint32_t k = 0; k < segment_count; ++k) {
        ui_map_segment_t& segment = map_->segments[k];
        r_proto_t* proto = segment.proto.get();
        ASSERT_TRUE(proto) << k;
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        ASSERT_EQ(proto->index_refs.size(), 1u);
        const buffer_range_t vertices = proto->vertex_refs[0].range();
        const buffer_range_t indices = proto->index_refs[0].range();
        EXPECT_EQ(vertices.data, segment.vertices) << k;
        EXPECT_EQ(vertices.count, 4848u) << k;
        EXPECT_EQ(indices.data, segment.indices) << k;
        EXPECT_EQ(indices.count, 7272u) << k;
        EXPECT_EQ(static_cast<const ui_map_vertex_t*>(vertices.data)[0].position[0], float(k));
    }
    map_->release_segments();
    EXPECT_EQ(proto_live_count(), live_before);
}

// A prototype that is not the segment's own (another count of sources) is
// a broken contract once its record moves.
TEST_F(ui_map_geometry, a_segment_prototype_without_its_two_sources_is_fatal_when_it_moves)
{
    // Two full records fill the first storage (capacity 2): the third moves
    // them.
    for (uint32_t k = 0; k < 2; ++k)
        map_->current_segment().vertex_count = ui_map_segment_t::vertex_limit;
    std::vector<buffer_ref_t>& sources = map_->segments[0].proto->vertex_refs;
    sources.emplace_back();
    EXPECT_DEATH(map_->current_segment(), "Index outside array boundaries.");
    sources.pop_back();
}

// The half width of a road is road_half_width (10 after construction),
// 2.125 times that for a two-way look with more than two AI lanes; the
// strip tapers to the half width of a road ahead of it, and keeps its own
// when something else is ahead.
TEST_F(ui_map_geometry, a_road_strip_takes_its_half_widths_from_its_look_and_the_road_ahead)
{
    road_look_u* one_way_four = make_look(true, 4);
    road_look_u* two_way_two = make_look(false, 2);
    road_look_u* two_way_three = wide_;
    road_look_u* one_way_three = make_look(true, 3);
    const struct {
        const char* what;
        road_look_u* look;
        road_look_u* ahead;
        float start;
        float end;
    } cases[] = {
        {"two-way, 3 lanes", two_way_three, two_way_three, 21.25f, 21.25f},
        {"one-way, 4 lanes", one_way_four, one_way_four, 10.0f, 10.0f},
        {"one-way, 3 lanes", one_way_three, one_way_three, 10.0f, 10.0f},
        {"two-way, 2 lanes", two_way_two, two_way_two, 10.0f, 10.0f},
        {"no look", nullptr, two_way_two, 10.0f, 10.0f},
        {"narrow before a wide road", two_way_two, two_way_three, 10.0f, 21.25f},
        {"wide before a narrow road", two_way_three, two_way_two, 21.25f, 10.0f},
    };
    for (const auto& c : cases) {
        map_->release_segments();
        map_->add_road(linked_road(c.look, narrow_, c.ahead));
        ASSERT_EQ(quad_count(), 1u) << c.what;
        EXPECT_FLOAT_EQ(half_width(0, 0), c.start) << c.what;
        EXPECT_FLOAT_EQ(half_width(0, 1), c.end) << c.what;
        EXPECT_EQ(quad(0).band, 0u) << c.what;
    }
    // A prefab ahead is no road: the strip keeps its own half width.
    map_->release_segments();
    core_road_item_u* before_prefab = linked_road(wide_, narrow_, nullptr);
    core_prefab_item_u* ahead = prefab(nullptr, {});
    before_prefab->end_node()->forward_item.assign(ahead);
    map_->add_road(before_prefab);
    ASSERT_EQ(quad_count(), 1u);
    EXPECT_FLOAT_EQ(half_width(0, 1), 21.25f);
}

// The plain strip: the sides of the two node directions at the two nodes,
// y 0 whatever the nodes' heights.
TEST_F(ui_map_geometry, a_road_strip_lies_across_its_node_directions_on_the_ground)
{
    core_road_item_u* curved = linked_road(narrow_, narrow_, narrow_);
    curved->start_node()->direction = {0.6f, 0.0f, 0.8f};
    curved->end_node()->direction = {0.0f, 0.0f, -1.0f};
    curved->end_node()->position[1] = 40 * 256;
    map_->add_road(curved);
    ASSERT_EQ(quad_count(), 1u);
    // Sides (-0.8, 0, 0.6) at (0, 0, 0) and (1, 0, 0) at (200, 0, 0).
    const float expected[4][3] = {{-8.0f, 0.0f, 6.0f}, {8.0f, 0.0f, -6.0f}, {210.0f, 0.0f, 0.0f}, {190.0f, 0.0f, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(quad(0).corners[i][c], expected[i][c], 1e-4f) << i << " " << c;
}

// With the half-road-step flag the road is two quads that meet at its
// curve's middle, the middle edge as wide as the end.
TEST_F(ui_map_geometry, the_half_road_step_gives_two_quads_meeting_at_the_curve_middle)
{
    core_road_item_u* stepped = linked_road(narrow_, narrow_, wide_, {0.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 300.0f});
    stepped->start_node()->direction = {0.0f, 0.0f, 1.0f};
    stepped->end_node()->direction = {1.0f, 0.0f, 0.0f};
    stepped->item_flags |= ROAD_half_step;
    map_->add_road(stepped);
    ASSERT_EQ(quad_count(), 2u);
    vec3_t middle;
    vec3_t tangent;
    stepped->point_and_tangent(0.5f, middle, tangent);
    const vec3_t side = {-tangent.z, 0.0f, tangent.x};
    const vec3_t expected[2] = {vec3_t{middle.x, 0.0f, middle.z} + side * 21.25f,
                                vec3_t{middle.x, 0.0f, middle.z} - side * 21.25f};
    for (uint32_t i = 0; i < 2; ++i) {
        for (const vec3_t& got : {corner(0, 2 + i), corner(1, i)}) {
            EXPECT_NEAR(got.x, expected[i].x, 1e-3f) << i;
            EXPECT_EQ(got.y, 0.0f) << i;
            EXPECT_NEAR(got.z, expected[i].z, 1e-3f) << i;
        }
    }
    EXPECT_FLOAT_EQ(half_width(0, 0), 10.0f);
    EXPECT_FLOAT_EQ(half_width(1, 1), 21.25f);
    // The far end: the side (0, 0, 1) of the end direction at (300, 0, 300).
    EXPECT_NEAR(corner(1, 2).x, 300.0f, 1e-4f);
    EXPECT_NEAR(corner(1, 2).z, 321.25f, 1e-4f);
}

// A road that is hidden on the map, or has nothing behind its start or
// ahead of its end, adds nothing.
TEST_F(ui_map_geometry, roads_hidden_or_without_neighbours_add_nothing)
{
    core_road_item_u* hidden = linked_road(narrow_, narrow_, narrow_);
    hidden->item_flags |= ROAD_hidden_on_map;
    const struct {
        const char* what;
        core_road_item_u* road;
    } cases[] = {
        {"hidden", hidden},
        {"nothing behind", linked_road(narrow_, nullptr, narrow_)},
        {"nothing ahead", linked_road(narrow_, narrow_, nullptr)},
    };
    for (const auto& c : cases) {
        map_->add_road(c.road);
        EXPECT_EQ(quad_count(), 0u) << c.what;
    }
}

// Golden vertex lists of the junction builders, worked out from the
// builders' formulas with road_half_width 10 (21.25 for the wide roads):
// corner points 70 m off the middle, band-1 end pieces 2.2 half widths
// long, the branch marking 150 m before node 2 at extent 900, the bent
// junctions' constants (k, D, a, b) = (1, 250, 100, 40) and (0.5, 150, 40,
// 30).
// clang-format off
const quad_t links2_quads[] = {
    {0, {{-8.0f, 0.0f, 6.0f}, {8.0f, 0.0f, -6.0f}, {283.0f, 0.0f, 412.75f}, {317.0f, 0.0f, 387.25f}}},
};
const quad_t t_quads[] = {
    {0, {{-100.0f, 0.0f, 10.0f}, {-100.0f, 0.0f, -10.0f}, {100.0f, 0.0f, 21.25f}, {100.0f, 0.0f, -21.25f}}},
    {0, {{-10.0f, 0.0f, 10.625f}, {10.0f, 0.0f, 10.625f}, {-10.0f, 0.0f, 100.0f}, {10.0f, 0.0f, 100.0f}}},
};
const quad_t branch900_quads[] = {
    {0, {{-10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 300.0f}, {10.0f, 0.0f, 300.0f}}},
    {0, {{-400.0f, 0.0f, 10.0f}, {-400.0f, 0.0f, -10.0f}, {250.0f, 0.0f, 10.0f}, {250.0f, 0.0f, -10.0f}}},
    {3, {{250.0f, 0.0f, 10.0f}, {250.0f, 0.0f, -10.0f}, {270.0f, 0.0f, 10.0f}, {270.0f, 0.0f, -10.0f}}},
    {0, {{270.0f, 0.0f, 10.0f}, {270.0f, 0.0f, -10.0f}, {400.0f, 0.0f, 21.25f}, {400.0f, 0.0f, -21.25f}}},
};
const quad_t branch4000_quads[] = {
    {0, {{-10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 300.0f}, {10.0f, 0.0f, 300.0f}}},
    {0, {{-400.0f, 0.0f, 10.0f}, {-400.0f, 0.0f, -10.0f}, {400.0f, 0.0f, 21.25f}, {400.0f, 0.0f, -21.25f}}},
};
const quad_t crossing_quads[] = {
    {0, {{-107.0711f, 0.0f, 7.0711f}, {-92.9289f, 0.0f, -7.0711f}, {-7.5736f, 0.0f, 7.5736f}, {6.5685f, 0.0f, -6.5685f}}},
    {0, {{-7.5736f, 0.0f, 7.5736f}, {6.5685f, 0.0f, -6.5685f}, {-7.0711f, 0.0f, 107.0711f}, {7.0711f, 0.0f, 92.9289f}}},
    {0, {{7.0711f, 0.0f, 107.0711f}, {-7.0711f, 0.0f, 92.9289f}, {7.5736f, 0.0f, 7.5736f}, {-6.5685f, 0.0f, -6.5685f}}},
    {0, {{7.5736f, 0.0f, 7.5736f}, {-6.5685f, 0.0f, -6.5685f}, {115.026f, 0.0f, 15.026f}, {84.974f, 0.0f, -15.026f}}},
    {0, {{115.026f, 0.0f, -15.026f}, {84.974f, 0.0f, 15.026f}, {15.5285f, 0.0f, -15.5285f}, {-14.5235f, 0.0f, 14.5235f}}},
    {0, {{15.5285f, 0.0f, -15.5285f}, {-14.5235f, 0.0f, 14.5235f}, {7.0711f, 0.0f, -107.0711f}, {-7.0711f, 0.0f, -92.9289f}}},
    {0, {{-7.0711f, 0.0f, -107.0711f}, {7.0711f, 0.0f, -92.9289f}, {-7.5736f, 0.0f, -7.5736f}, {6.5685f, 0.0f, 6.5685f}}},
    {0, {{-7.5736f, 0.0f, -7.5736f}, {6.5685f, 0.0f, 6.5685f}, {-107.0711f, 0.0f, -7.0711f}, {-92.9289f, 0.0f, 7.0711f}}},
    {1, {{-10.0f, 0.0f, -100.0f}, {10.0f, 0.0f, -100.0f}, {-10.0f, 0.0f, -78.0f}, {10.0f, 0.0f, -78.0f}}},
    {0, {{-10.0f, 0.0f, -78.0f}, {10.0f, 0.0f, -78.0f}, {-10.0f, 0.0f, 78.0f}, {10.0f, 0.0f, 78.0f}}},
    {1, {{-10.0f, 0.0f, 78.0f}, {10.0f, 0.0f, 78.0f}, {-10.0f, 0.0f, 100.0f}, {10.0f, 0.0f, 100.0f}}},
    {1, {{-100.0f, 0.0f, 10.0f}, {-100.0f, 0.0f, -10.0f}, {-78.0f, 0.0f, 10.0f}, {-78.0f, 0.0f, -10.0f}}},
    {0, {{-78.0f, 0.0f, 10.0f}, {-78.0f, 0.0f, -10.0f}, {78.0f, 0.0f, 21.25f}, {78.0f, 0.0f, -21.25f}}},
    {1, {{78.0f, 0.0f, 21.25f}, {78.0f, 0.0f, -21.25f}, {100.0f, 0.0f, 21.25f}, {100.0f, 0.0f, -21.25f}}},
};
const quad_t bent1_quads[] = {
    {0, {{292.0f, 0.0f, -6.0f}, {308.0f, 0.0f, 6.0f}, {44.0f, 0.0f, 208.0f}, {60.0f, 0.0f, 220.0f}}},
    {0, {{44.0f, 0.0f, 208.0f}, {60.0f, 0.0f, 220.0f}, {-8.0f, 0.0f, 394.0f}, {8.0f, 0.0f, 406.0f}}},
    {0, {{-308.0f, 0.0f, 6.0f}, {-292.0f, 0.0f, -6.0f}, {-118.0f, 0.0f, 176.0f}, {-102.0f, 0.0f, 164.0f}}},
    {0, {{-118.0f, 0.0f, 176.0f}, {-102.0f, 0.0f, 164.0f}, {-8.0f, 0.0f, 406.0f}, {8.0f, 0.0f, 394.0f}}},
    {1, {{9.6f, 0.0f, 400.0f}, {-9.6f, 0.0f, 400.0f}, {9.6f, -6.16f, 378.88f}, {-9.6f, -6.16f, 378.88f}}},
    {0, {{9.6f, -6.16f, 378.88f}, {-9.6f, -6.16f, 378.88f}, {9.6f, -73.36f, 148.48f}, {-9.6f, -78.96f, 129.28f}}},
    {0, {{9.6f, -73.36f, 148.48f}, {-9.6f, -78.96f, 129.28f}, {49.2873f, -60.5298f, 83.8484f}, {41.0997f, -60.5298f, 66.1621f}}},
    {0, {{49.2873f, -60.5298f, 83.8484f}, {41.0997f, -60.5298f, 66.1621f}, {304.0938f, 0.0f, 8.8431f}, {295.9062f, 0.0f, -8.8431f}}},
    {1, {{300.0f, 0.0f, -10.0f}, {300.0f, 0.0f, 10.0f}, {278.0f, 0.0f, -10.0f}, {278.0f, 0.0f, 10.0f}}},
    {0, {{278.0f, 0.0f, -10.0f}, {278.0f, 0.0f, 10.0f}, {-272.0f, 0.0f, -10.0f}, {-272.0f, 0.0f, 10.0f}}},
    {3, {{-272.0f, 0.0f, -10.0f}, {-272.0f, 0.0f, 10.0f}, {-300.0f, 0.0f, -10.0f}, {-300.0f, 0.0f, 10.0f}}},
};
const quad_t bent2_quads[] = {
    {0, {{292.0f, 0.0f, -6.0f}, {308.0f, 0.0f, 6.0f}, {93.0f, 0.0f, 201.0f}, {109.0f, 0.0f, 213.0f}}},
    {0, {{93.0f, 0.0f, 201.0f}, {109.0f, 0.0f, 213.0f}, {-8.0f, 0.0f, 394.0f}, {8.0f, 0.0f, 406.0f}}},
    {0, {{-317.0f, 0.0f, 12.75f}, {-283.0f, 0.0f, -12.75f}, {-147.0f, 0.0f, 197.75f}, {-113.0f, 0.0f, 172.25f}}},
    {0, {{-147.0f, 0.0f, 197.75f}, {-113.0f, 0.0f, 172.25f}, {-8.0f, 0.0f, 406.0f}, {8.0f, 0.0f, 394.0f}}},
    {1, {{10.0f, 0.0f, 400.0f}, {-10.0f, 0.0f, 400.0f}, {10.0f, 0.0f, 378.0f}, {-10.0f, 0.0f, 378.0f}}},
    {0, {{10.0f, 0.0f, 378.0f}, {-10.0f, 0.0f, 378.0f}, {10.0f, 0.0f, 238.0f}, {-10.0f, 0.0f, 218.0f}}},
    {0, {{10.0f, 0.0f, 238.0f}, {-10.0f, 0.0f, 218.0f}, {106.0518f, 0.0f, 122.2801f}, {93.9502f, 0.0f, 106.3568f}}},
    {0, {{106.0518f, 0.0f, 122.2801f}, {93.9502f, 0.0f, 106.3568f}, {306.0508f, 0.0f, 7.9616f}, {293.9492f, 0.0f, -7.9616f}}},
    {1, {{300.0f, 0.0f, -10.0f}, {300.0f, 0.0f, 10.0f}, {278.0f, 0.0f, -10.0f}, {278.0f, 0.0f, 10.0f}}},
    {0, {{278.0f, 0.0f, -10.0f}, {278.0f, 0.0f, 10.0f}, {-272.0f, 0.0f, -21.25f}, {-272.0f, 0.0f, 21.25f}}},
    {3, {{-272.0f, 0.0f, -21.25f}, {-272.0f, 0.0f, 21.25f}, {-300.0f, 0.0f, -21.25f}, {-300.0f, 0.0f, 21.25f}}},
};
const quad_t links4_quads[] = {
    {0, {{-100.0f, 0.0f, 10.0f}, {-100.0f, 0.0f, -10.0f}, {100.0f, 0.0f, 10.0f}, {100.0f, 0.0f, -10.0f}}},
    {0, {{-10.0f, 0.0f, -100.0f}, {10.0f, 0.0f, -100.0f}, {-10.0f, 0.0f, 100.0f}, {10.0f, 0.0f, 100.0f}}},
};
// clang-format on

std::string definition_name(token_t token)
{
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    return std::string("prefab.") + text;
}

// Each junction kind through the dispatch: by node count and definition.
TEST_F(ui_map_geometry, each_junction_kind_gives_its_golden_vertex_list)
{
    const std::string bent_1 = definition_name(ui_map_u::bent_1_prefab_name);
    const std::string bent_2 = definition_name(ui_map_u::bent_2_prefab_name);
    const std::string branch = definition_name(ui_map_u::branch_prefab_name);
    const std::string crossing = definition_name(ui_map_u::crossing_prefab_name);
    const vec3_t down_and_up = {0.0f, 0.28f, 0.96f};
    const vec3_t south = {0.0f, 0.0f, -1.0f};
    const struct {
        const char* what;
        const char* definition;
        std::vector<junction_node_t> nodes;
        float extent;
        const quad_t* quads;
        uint32_t count;
    } cases[] = {
        {"two nodes", nullptr, {{0, 0}, {300, 400, true}}, 900.0f, links2_quads, std::size(links2_quads)},
        {"T", "prefab.plain_t", {{0, 100}, {-100, 0}, {100, 0, true}}, 900.0f, t_quads, std::size(t_quads)},
        {"branch at 900",
         branch.c_str(),
         {{-400, 0}, {0, 300}, {400, 0, true}},
         900.0f,
         branch900_quads,
         std::size(branch900_quads)},
        {"branch at 4000",
         branch.c_str(),
         {{-400, 0}, {0, 300}, {400, 0, true}},
         4000.0f,
         branch4000_quads,
         std::size(branch4000_quads)},
        {"crossing",
         crossing.c_str(),
         {{-100, 0}, {0, -100}, {100, 0, true}, {0, 100}},
         900.0f,
         crossing_quads,
         std::size(crossing_quads)},
        {"bent 1",
         bent_1.c_str(),
         {{-300, 0}, {300, 0}, {0, 400, false, down_and_up}},
         900.0f,
         bent1_quads,
         std::size(bent1_quads)},
        {"bent 2",
         bent_2.c_str(),
         {{300, 0}, {0, 400, false, south, true}, {-300, 0, true}},
         900.0f,
         bent2_quads,
         std::size(bent2_quads)},
        {"four nodes",
         "prefab.plain_x",
         {{-100, 0}, {0, -100}, {100, 0}, {0, 100}},
         900.0f,
         links4_quads,
         std::size(links4_quads)},
    };
    for (const auto& c : cases) {
        map_->release_segments();
        map_->extent = c.extent;
        map_->add_prefab(prefab(c.definition, c.nodes));
        ASSERT_EQ(quad_count(), c.count) << c.what;
        for (uint32_t q = 0; q < c.count; ++q) {
            const quad_t got = quad(q);
            EXPECT_EQ(got.band, c.quads[q].band) << c.what << " quad " << q;
            for (uint32_t i = 0; i < 4; ++i)
                for (uint32_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(got.corners[i][k], c.quads[q].corners[i][k], 2e-3f)
                        << c.what << " quad " << q << " corner " << i << " axis " << k;
        }
    }
}

// Node k of an n-node prefab is its node (k - origin + n) mod n: the link
// of a prefab then runs between the listed nodes.
TEST_F(ui_map_geometry, a_prefab_origin_turns_the_node_numbering)
{
    const std::string link_a = definition_name(ui_map_u::link_a_prefab_name);
    const std::string link_b = definition_name(ui_map_u::link_b_prefab_name);
    const std::vector<junction_node_t> three = {{0, 0}, {100, 0}, {0, 100}};
    const std::vector<junction_node_t> four = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    const struct {
        const char* what;
        const char* definition;
        std::vector<junction_node_t> nodes;
        int16_t origin;
        uint32_t from;
        uint32_t to;
    } cases[] = {
        {"link b, origin 1", link_b.c_str(), three, 1, 2, 1},
        {"link b, origin 0", link_b.c_str(), three, 0, 0, 2},
        {"link a, origin 2", link_a.c_str(), three, 2, 1, 2},
        {"two nodes, origin 1", nullptr, {three[0], three[1]}, 1, 1, 0},
        {"four nodes, origin 3", "prefab.plain_x", four, 3, 1, 3},
    };
    for (const auto& c : cases) {
        map_->release_segments();
        map_->add_prefab(prefab(c.definition, c.nodes, c.origin));
        ASSERT_GE(quad_count(), 1u) << c.what;
        const vec3_t start = (corner(0, 0) + corner(0, 1)) * 0.5f;
        const vec3_t end = (corner(0, 2) + corner(0, 3)) * 0.5f;
        EXPECT_NEAR(start.x, c.nodes[c.from].x, 1e-3f) << c.what;
        EXPECT_NEAR(start.z, c.nodes[c.from].z, 1e-3f) << c.what;
        EXPECT_NEAR(end.x, c.nodes[c.to].x, 1e-3f) << c.what;
        EXPECT_NEAR(end.z, c.nodes[c.to].z, 1e-3f) << c.what;
    }
}

// A prefab without nodes, or whose origin (a signed 16-bit value of the
// map file) lies outside its nodes, draws nothing; the map says so once
// per collection.
TEST_F(ui_map_geometry, prefabs_without_nodes_or_with_an_origin_outside_them_draw_nothing)
{
    const std::vector<junction_node_t> three = {{0, 100}, {-100, 0}, {100, 0}};
    test::recording_handler_t log;
    const struct {
        const char* what;
        std::vector<junction_node_t> nodes;
        int16_t origin;
    } cases[] = {
        {"no nodes", {}, 0},
        {"origin n", three, 3},
        {"origin -1", three, -1},
        {"origin -32768", three, -32768},
        {"two nodes, origin 2", {three[0], three[1]}, 2},
    };
    for (const auto& c : cases) {
        map_->add_prefab(prefab("prefab.plain_t", c.nodes, c.origin));
        EXPECT_EQ(quad_count(), 0u) << c.what;
    }
    const auto errors = [&log] {
        uint32_t n = 0;
        for (const auto& [text, level] : log.messages)
            n += level == LOG_ERROR && text.find("road map") != std::string::npos;
        return n;
    };
    EXPECT_EQ(errors(), 1u);
    // The next collection reports again.
    map_->prefab_error_logged = false;
    map_->add_prefab(prefab("prefab.plain_t", three, 5));
    EXPECT_EQ(errors(), 2u);
    EXPECT_EQ(quad_count(), 0u);
}

// A builder stops at the first node whose far side has no road: the quads
// made before it stay.
TEST_F(ui_map_geometry, a_junction_stops_at_the_first_node_without_a_road)
{
    const std::string bent_1 = definition_name(ui_map_u::bent_1_prefab_name);
    const std::string bent_2 = definition_name(ui_map_u::bent_2_prefab_name);
    const std::string branch = definition_name(ui_map_u::branch_prefab_name);
    const std::string crossing = definition_name(ui_map_u::crossing_prefab_name);
    const std::vector<junction_node_t> three = {{-300, 0}, {300, 0}, {0, 400}};
    const std::vector<junction_node_t> four = {{-100, 0}, {0, -100}, {100, 0}, {0, 100}};
    const struct {
        const char* what;
        const char* definition;
        std::vector<junction_node_t> nodes;
        uint32_t bare;
        uint32_t quads;
    } cases[] = {
        {"bent 1, Y (node 0) bare", bent_1.c_str(), three, 0, 2},
        {"bent 2, Y (node 2) bare", bent_2.c_str(), three, 2, 2},
        {"bent 1, all roads", bent_1.c_str(), three, 9, 11},
        {"T, branch (node 0) bare", "prefab.plain_t", three, 0, 1},
        {"T, node 2 bare", "prefab.plain_t", three, 2, 0},
        {"branch, node 0 bare", branch.c_str(), three, 0, 1},
        {"crossing, node 2 bare", crossing.c_str(), four, 2, 2},
        {"four nodes, node 3 bare", "prefab.plain_x", four, 3, 1},
    };
    for (const auto& c : cases) {
        map_->release_segments();
        map_->add_prefab(prefab(c.definition, c.nodes, 0, {c.bare}));
        EXPECT_EQ(quad_count(), c.quads) << c.what;
    }
}
}  // namespace
}  // namespace zarel
