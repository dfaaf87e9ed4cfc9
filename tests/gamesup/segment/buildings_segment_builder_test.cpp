// Buildings segments: the parts each building shows, the material slots,
// the bend along the curve, the caps of alternate rows and the collision.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../management/item/roadside_fixture.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/buildings_layout.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "system/log.h"

namespace zarel {
namespace {

// A wall 3 m high and 10 m long at x = 2: z from -10 (weight 0, the start)
// to 0 (weight 1, the end). Vertex 2 is (2, 3, 0).
model_geom_source_t::piece_t wall(uint32_t material = 0)
{
    model_geom_source_t::piece_t piece;
    piece.material = material;
    piece.positions = {2, 0, -10, 2, 3, -10, 2, 3, 0, 2, 0, 0};
    piece.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    piece.texcoords = {0, 0, 0, 1, 1, 1, 1, 0};
    piece.colors = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    piece.indices = {0, 1, 2, 0, 2, 3};
    return piece;
}

class buildings_segments : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        // Looks "a" (cube.mat) and "b" (body.mat).
        put_building("house", {"base0", "base1", "top0", "top1", "acc1", "coll"});
        put_building("terrace", {"start", "center", "end", "startcol", "centercol5m", "endcol"});
        put_building("shed", {"start5m", "center", "coll"});
        load_units("/def/world/building_model.kul",
                   "building_model : bld_model.house {\n model_desc: \"/model/house.zmd\"\n width: 10\n}\n"
                   "building_model : bld_model.hill {\n model_desc: \"/model/house.zmd\"\n width: 10\n"
                   " follow_dir: true\n}\n"
                   "building_model : bld_model.single {\n model_desc: \"/model/house.zmd\"\n width: 10\n"
                   " single_part: true\n}\n"
                   "building_model : bld_model.terrace {\n model_desc: \"/model/terrace.zmd\"\n width: 10\n"
                   " alternate_model: true\n}\n"
                   "building_model : bld_model.shed {\n model_desc: \"/model/shed.zmd\"\n width: 10\n"
                   " alternate_model: true\n}\n",
                   server().building_models);
        load_units("/def/world/building_scheme.kul",
                   "building_scheme : bld_scheme.street {\n models[]: bld_model.house\n}\n"
                   "building_scheme : bld_scheme.hill {\n models[]: bld_model.hill\n}\n"
                   "building_scheme : bld_scheme.single {\n models[]: bld_model.single\n}\n"
                   "building_scheme : bld_scheme.terrace {\n models[]: bld_model.terrace\n}\n"
                   "building_scheme : bld_scheme.wall {\n models[]: bld_model.house\n player_limiter: true\n}\n"
                   "building_scheme : bld_scheme.gate {\n models[]: bld_model.house\n player_trigger: true\n}\n",
                   server().building_schemes);
        ASSERT_EQ(server().building_schemes.count(), 6u);
        log.messages.clear();
    }
    void TearDown() override
    {
        for (auto& made : built)
            made->reset();
        built.clear();
        roadside_fixture::TearDown();
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    // Every part one wall of material 0.
    void put_building(const std::string& name, const std::vector<std::string>& parts) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"a", "b"};
        desc.variants = {"default"};
        desc.material_paths = {{"/model/test/cube.mat"}, {"/model/test/body.mat"}};
        desc.parts.resize(parts.size());
        for (auto& part : desc.parts)
            part.push_back({"visible", 0, {1}, ""});
        model_geom_source_t geom;
        geom.radius = 10;
        for (uint32_t p = 0; p < parts.size(); ++p) {
            geom.parts.push_back({parts[p], p, 1, 0, 0});
            geom.pieces.push_back(wall());
        }
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }
    node_item_u* node_at(const vec3_t& at, const vec3_t& direction = {1, 0, 0}) const
    {
        const int32_t fixed[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        node_item_u* node = controller->append_node(fixed);
        node->direction = direction;
        return node;
    }
    // A row between two nodes whose buildings, choices, length and fit the
    // test sets (models by their index in the server's list).
    buildings_item_u* add_row(uint32_t scheme, node_item_u* from, node_item_u* to,
                              std::vector<uint32_t> words, std::vector<uint32_t> choices, float length,
                              float fit = 1.0f, uint32_t flags = 0)
    {
        owner_ptr_ret_t<buildings_item_u> made = create_default_unit<buildings_item_u>();
        buildings_item_u* item = controller->append_item(made);
        item->scheme.assign(server().building_schemes.at(scheme));
        item->item_flags = flags;
        item->attach_nodes(from, to);
        item->buildings = std::move(words);
        item->variations = std::move(choices);
        item->length = length;
        item->stretch = fit;
        return item;
    }
    buildings_item_u* straight(std::vector<uint32_t> words, std::vector<uint32_t> choices, uint32_t flags = 0,
                               uint32_t scheme = 0)
    {
        const float length = 10.0f * float(words.size());
        return add_row(scheme, node_at({0, 0, 0}), node_at({length, 0, 0}), std::move(words), std::move(choices),
                       length, 1.0f, flags);
    }
    segment_t* build(buildings_item_u* item)
    {
        built.push_back(std::make_unique<segment_t>());
        segment_t* segment = built.back().get();
        for (int calls = 0; calls < 5 && !(segment->flags & SEGF_visual_done); ++calls) {
            segment->wait_for_job();
            if (!segment->build_visual(item))
                return nullptr;
        }
        return segment;
    }
    // The names of the parts each building shows, in order of addition.
    std::vector<std::vector<std::string>> chosen(buildings_item_u* item, bool collision = false)
    {
        seg_bld_ctx_t context;
        seg_bld_layout(context, *item);
        if (collision)
            seg_bld_choose_collision_parts(context);
        else
            seg_bld_choose_parts(context, *item);
        std::vector<std::vector<std::string>> names;
        for (const seg_bld_t& piece : context.pieces) {
            names.emplace_back();
            const model_geom_u* geom = piece.geometry->model->get_geom();
            for (const mdl_piece_t& part_piece : piece.pieces)
                for (uint32_t part = 0; part < geom->get_part_count(); ++part) {
                    uint32_t count = 0, first = 0;
                    geom->get_part_pieces(part, count, first);
                    if (part_piece.model_piece == first)
                        names.back().push_back(geom->get_part(part) ? part_name(geom, part) : "?");
                }
        }
        return names;
    }
    static std::string part_name(const model_geom_u* geom, uint32_t part)
    {
        for (const char* name : {"base0", "base1", "top0", "top1", "acc1", "coll", "start", "center", "end",
                                 "startcol", "centercol5m", "endcol", "start5m"})
            if (geom->find_part_by_name(name) == int32_t(part))
                return name;
        return "?";
    }
    std::vector<std::unique_ptr<segment_t>> built;
};

using names_t = std::vector<std::vector<std::string>>;

struct choice_case_t {
    const char* name;
    uint32_t scheme;
    uint32_t flags;
    std::vector<uint32_t> choices;
    names_t expected;
    const char* line;  // an error line expected, or empty
};

// Levels by the choice bytes: base, top, accessory (0 none); "No Acc" drops
// the accessory, single-part models show their base alone; bytes past
// their group and missing choice words add nothing, with a line.
TEST_F(buildings_segments, each_building_shows_the_parts_of_its_choice_bytes)
{
    const choice_case_t cases[] = {
        {"three levels", 0, 0, {0x020101, 0x000000}, {{"base1", "top1", "acc1"}, {"base0", "top0"}}, ""},
        {"no accessories", 0, buildings_item_u::no_acc_flag, {0x020101, 0}, {{"base1", "top1"}, {"base0", "top0"}}, ""},
        {"single part", 2, 0, {0x020101, 0}, {{"base1"}, {"base0"}}, ""},
        {"a byte past its group", 0, 0, {0x020004, 0x050000},
         {{"top0", "acc1"}, {"base0", "top0"}},
         "[segment] Buildings %u: building 0 chooses part 4 of level 0, which has 4; the level is left out."},
        {"a missing choice word", 0, 0, {0x000101}, {{"base1", "top1"}, {}},
         "[segment] Buildings %u: building 1 has no part choices; it shows no parts."},
    };
    for (const choice_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        buildings_item_u* item = straight({0, 0}, c.choices, c.flags, c.scheme);
        if (c.scheme == 2)
            item->buildings = {2, 2};
        EXPECT_EQ(chosen(item), c.expected);
        if (*c.line) {
            char line[200];
            std::snprintf(line, sizeof line, c.line, controller->get_item_index(item) & 0xFFFFFF);
            EXPECT_TRUE(log.has(line, LOG_ERROR)) << line;
        } else {
            EXPECT_TRUE(log.messages.empty());
        }
    }
}

// One material over several pieces is one segment piece, later pieces'
// indices offset by the vertices before them; look b's material is a slot
// of its own.
TEST_F(buildings_segments, pieces_of_one_material_share_a_segment_piece)
{
    buildings_item_u* item = straight({0, 0x00000100}, {0x000101, 0x000000});
    segment_t* segment = build(item);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->kind, uint32_t(SEGMENT_buildings));
    ASSERT_EQ(segment->pieces.count(), 2u);
    // Building 0: base1 and top1 in look a; building 1: base0 in look b,
    // top0 in look a.
    const segment_data_t& a = segment->pieces[0];
    ASSERT_EQ(a.vertices.count(), 12u);
    ASSERT_EQ(a.indices.count(), 18u);
    EXPECT_EQ(a.indices[6], 4u);
    EXPECT_EQ(a.indices[12], 8u);
    EXPECT_EQ(segment->pieces[1].vertices.count(), 4u);
    EXPECT_NE(a.proto.get(), nullptr);
    EXPECT_GT(a.radius, 0.0f);
    EXPECT_EQ(a.vertices[0].colour, 0xFF0000FFu);
}

// Vertex (2, 3, 0) of weight 1 lands 2 m to the right of the end section;
// without follow_dir it keeps its start height on a sloped curve.
TEST_F(buildings_segments, a_vertex_is_bent_onto_the_curve_by_hand)
{
    const struct {
        uint32_t scheme;
        float height;
    } cases[] = {{0, 3.0f}, {1, 7.0f}};
    for (const auto& c : cases) {
        const vec3_t slope = vec3_t{20, 4, 0} * (1.0f / std::sqrt(416.0f));
        // One building of width 10 stretched over 20 m: its end is node 1.
        buildings_item_u* item =
            add_row(c.scheme, node_at({0, 0, 0}, slope), node_at({20, 4, 0}, slope), {c.scheme}, {0x01}, 20.0f, 2.0f);
        segment_t* segment = build(item);
        ASSERT_NE(segment, nullptr);
        ASSERT_EQ(segment->pieces.count(), 1u);
        const segment_vertex_t& end = segment->pieces[0].vertices[2];
        EXPECT_NEAR(end.position.x, 20.0f, 1e-4f);
        EXPECT_NEAR(end.position.y, c.height, 1e-4f);
        EXPECT_NEAR(end.position.z, -2.0f, 1e-4f);
        const segment_vertex_t& start = segment->pieces[0].vertices[0];
        EXPECT_NEAR(start.position.x, 0.0f, 1e-4f);
        EXPECT_NEAR(start.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(start.position.z, -2.0f, 1e-4f);
    }
}

TEST_F(buildings_segments, rows_shorter_than_two_and_a_half_metres_are_not_built)
{
    for (const auto& [length, builds] : {std::pair{2.5f, true}, std::pair{2.49f, false}}) {
        buildings_item_u* item = add_row(0, node_at({0, 0, 0}), node_at({length, 0, 0}), {0}, {0}, length,
                                         length / 10.0f);
        built.push_back(std::make_unique<segment_t>());
        EXPECT_EQ(built.back()->build_visual(item), builds) << length;
        built.push_back(std::make_unique<segment_t>());
        EXPECT_EQ(segment_build_buildings_collision(*built.back(), item), builds) << length;
    }
}

// Two rows of one alternate scheme joined at a node show no end or start
// at the joint and take the centre width there; a single building with
// both caps shows "start" at the model's width; "start5m" stands in for a
// missing "start".
TEST_F(buildings_segments, alternate_rows_leave_out_their_caps_where_they_join)
{
    node_item_u* a = node_at({0, 0, 0});
    node_item_u* joint = node_at({20, 0, 0});
    node_item_u* b = node_at({40, 0, 0});
    buildings_item_u* first = add_row(3, a, joint, {3, 3}, {0, 0}, 20.0f);
    buildings_item_u* second = add_row(3, joint, b, {3, 3}, {0, 0}, 20.0f);
    joint->backward_item.assign(first);
    joint->forward_item.assign(second);
    a->backward_item.reset();
    b->forward_item.reset();
    EXPECT_EQ(chosen(first), (names_t{{"start"}, {"center"}}));
    EXPECT_EQ(chosen(second), (names_t{{"center"}, {"end"}}));
    EXPECT_EQ(chosen(first, true), (names_t{{"startcol"}, {"centercol5m"}}));

    seg_bld_ctx_t context;
    seg_bld_layout(context, *second);
    const building_model_u* terrace = server().building_models.at(3);
    EXPECT_FLOAT_EQ(seg_bld_piece_width(context, 0), terrace->center_length);
    EXPECT_FLOAT_EQ(seg_bld_piece_width(context, 1), terrace->width);

    buildings_item_u* lone = add_row(3, node_at({0, 0, 50}), node_at({10, 0, 50}), {3}, {0}, 10.0f);
    EXPECT_EQ(chosen(lone), (names_t{{"start"}}));
    seg_bld_layout(context, *lone);
    EXPECT_FLOAT_EQ(seg_bld_piece_width(context, 0), terrace->width);
}

// An alternate row whose buildings carry different models shows the first
// one's parts, and reads their geometry from that same model.
TEST_F(buildings_segments, an_alternate_row_of_two_models_reads_the_first_models_geometry)
{
    buildings_item_u* item = add_row(3, node_at({0, 0, 0}), node_at({20, 0, 0}), {3, 4}, {0, 0}, 20.0f);
    seg_bld_ctx_t context;
    seg_bld_layout(context, *item);
    ASSERT_EQ(context.pieces.size(), 2u);
    EXPECT_EQ(context.pieces[1].model, server().building_models.at(4));
    EXPECT_EQ(context.pieces[1].geometry, server().building_models.at(3));
    EXPECT_EQ(chosen(item), (names_t{{"start"}, {"end"}}));
    segment_t* segment = build(item);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->pieces[0].vertices.count(), 8u);
}

struct collision_case_t {
    const char* name;
    uint32_t scheme;
    uint32_t substance;
    uint32_t group;
    uint32_t material;
};

// Limiters in group 9, triggers in 10 with their substance as material (0
// past the scene's 32), others by their collision part's substance.
TEST_F(buildings_segments, collision_groups_follow_the_scheme)
{
    const collision_case_t cases[] = {
        {"limiter", 4, 5, 9, segment_surface_material},
        {"trigger", 5, 5, 10, 5},
        {"trigger past the materials", 5, 40, 10, 0},
        {"plain", 0, 5, 13, segment_surface_material},
    };
    for (const collision_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        buildings_item_u* item = straight({0, 0}, {0, 0}, 0, c.scheme);
        seg_bld_ctx_t context;
        seg_bld_layout(context, *item);
        resource_tie_t<material_u> material = context.pieces[0].model->model->get_piece_material(0);
        ASSERT_TRUE(material && material->material());
        material->material()->substance = c.substance;
        built.push_back(std::make_unique<segment_t>());
        segment_t& segment = *built.back();
        ASSERT_TRUE(segment_build_buildings_collision(segment, item));
        ASSERT_EQ(segment.shapes.size(), 1u);
        EXPECT_EQ(segment.shapes[0]->group, c.group);
        EXPECT_EQ(segment.shapes[0]->material, c.material);
        // Two "coll" walls, triangles turned (i0, i2, i1).
        EXPECT_EQ(segment.shapes[0]->owned_vertices.size(), 8u);
        ASSERT_EQ(segment.shapes[0]->owned_indices.size(), 12u);
        EXPECT_EQ(segment.shapes[0]->owned_indices[1], 2u);
        EXPECT_EQ(segment.shapes[0]->owned_indices[6], 4u);
        material->material()->substance = 0;
    }
}

}  // namespace
}  // namespace zarel
