// Prefab segments: the model's pieces under the prefab's placement, the
// colour rules, the node terrain grown from the descriptor's edge points,
// the prolog, and the prefab collision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/prefab_build_data.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "gamesup/world/prefab_desc_file.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::test {
namespace {

// Nodes on a circle of 10 m facing out, node 0 at +z; the terrain edge
// points of node n are `points[n]` points stepping 1 m in x, 1 m out from
// the node, starting 1 m before it.
prefab_file::contents_t ring(const std::vector<uint32_t>& points)
{
    prefab_file::contents_t c;
    const uint32_t n = uint32_t(points.size());
    c.nodes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const float angle = 6.2831853f * float(i) / float(n);
        const float s = std::sin(angle), k = std::cos(angle);
        const float at[3] = {10 * s, 0, 10 * k};
        for (int a = 0; a < 3; ++a) {
            c.nodes[i].position[a] = at[a];
            c.nodes[i].direction[a] = at[a] / 10;
        }
        c.nodes[i].terrain_points = points[i];
        for (uint32_t p = 0; p < points[i]; ++p) {
            prefab_file::edge_t edge;
            edge.position[0] = at[0] + float(p) - 1.0f + c.nodes[i].direction[0];
            edge.position[2] = at[2] + c.nodes[i].direction[2];
            c.edges.push_back(edge);
        }
    }
    return c;
}

// Two arms meeting at a right angle: node 0 at (10, 0, 0) facing +x, node
// 1 at (0, 0, 10) facing +z, and node 1's terrain edge round the notch
// between them, (7, 0, 10), (7, 0, 7), (10, 0, 7): its rows close on the
// notch's far corner (10, 0, 10), 3 m out of the first and last edge points.
prefab_file::contents_t notch()
{
    prefab_file::contents_t c;
    c.nodes.resize(2);
    c.nodes[0].position[0] = 10;
    c.nodes[0].direction[0] = 1;
    c.nodes[1].position[2] = 10;
    c.nodes[1].direction[2] = 1;
    c.nodes[1].terrain_points = 3;
    for (const auto& [x, z] : {std::pair{7.0f, 10.0f}, {7.0f, 7.0f}, {10.0f, 7.0f}}) {
        prefab_file::edge_t edge;
        edge.position[0] = x;
        edge.position[2] = z;
        edge.normal[1] = 1;
        c.edges.push_back(edge);
    }
    return c;
}

// The plan-view turn of a piece's triangle: below 0 it faces up (as a road's
// right-side terrain does), 0 it has no area, above 0 it faces down.
float plan_turn(const segment_data_t& piece, uint32_t first_index)
{
    const vec3_t a = piece.vertices[piece.indices[first_index]].position;
    const vec3_t e1 = piece.vertices[piece.indices[first_index + 1]].position - a;
    const vec3_t e2 = piece.vertices[piece.indices[first_index + 2]].position - a;
    return e1.z * e2.x - e1.x * e2.z;
}

class prefab_segments : public road_fixture {
protected:
    void SetUp() override
    {
        road_fixture::SetUp();
        put_cross("cross", {"vis", "ntl", "coll"});
        put_cross("bare", {"vis", "coll_empty"});
        put_cross("hollow", {"vis", "coll"}, true);
        put_descriptor("ring4", ring({3, 0, 3, 2}));
        put_descriptor("ring3", ring({2, 2, 0}));
        put_descriptor("single", ring({3}));
        put_descriptor("notch", notch());
        put_descriptor("noedges", [] {
            prefab_file::contents_t c = ring({3, 0});
            c.edges.clear();
            return c;
        }());
        load_units("/def/world/prefab.kul",
                   "prefab_model : prefab.ring4 {\n model_desc: \"/model/cross.zmd\"\n prefab_desc: \"/prefab/ring4.ppd\"\n}\n"
                   "prefab_model : prefab.ring3 {\n model_desc: \"/model/cross.zmd\"\n prefab_desc: \"/prefab/ring3.ppd\"\n}\n"
                   "prefab_model : prefab.notch {\n model_desc: \"/model/bare.zmd\"\n prefab_desc: \"/prefab/notch.ppd\"\n}\n"
                   "prefab_model : prefab.single {\n model_desc: \"/model/bare.zmd\"\n prefab_desc: \"/prefab/single.ppd\"\n"
                   " use_perlin: false\n}\n"
                   "prefab_model : prefab.noedges {\n model_desc: \"/model/bare.zmd\"\n"
                   " prefab_desc: \"/prefab/noedges.ppd\"\n}\n"
                   "prefab_model : prefab.nomodel {\n prefab_desc: \"/prefab/ring4.ppd\"\n}\n"
                   "prefab_model : prefab.hollow {\n model_desc: \"/model/hollow.zmd\"\n"
                   " prefab_desc: \"/prefab/single.ppd\"\n}\n",
                   server().prefab_models);
        for (uint32_t i = 0; i < server().prefab_models.count(); ++i)
            if (prefab_model_u* model = server().prefab_models.at(i); model->model_desc)
                model->templates.set_count(model->model_desc->get_look_count());
        log.messages.clear();
    }
    void TearDown() override
    {
        for (auto& made : built)
            made->reset();
        built.clear();
        road_fixture::TearDown();
    }
    // Every part one quad; with `hollow` the "coll" quad has no triangles.
    void put_cross(const std::string& name, const std::vector<std::string>& parts, bool hollow = false) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.material_paths = {{"/model/test/cube.mat"}};
        desc.parts.resize(parts.size());
        for (auto& part : desc.parts)
            part.push_back({"visible", 0, {1}, ""});
        model_geom_source_t geom;
        geom.radius = 5;
        for (uint32_t p = 0; p < parts.size(); ++p) {
            geom.parts.push_back({parts[p], p, 1, 0, 0});
            model_geom_source_t::piece_t piece = quad_piece(0);
            piece.colors = {0xFF402010u, 0xFF402010u, 0xFF402010u, 0xFF402010u};
            piece.radius = 2;
            if (parts[p] == "coll_empty" || (hollow && parts[p] == "coll"))
                piece.indices.clear();
            geom.pieces.push_back(piece);
        }
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }
    void put_descriptor(const std::string& name, const prefab_file::contents_t& contents) const
    {
        const std::vector<uint8_t> bytes = prefab_file::write(contents);
        scene_.folder.put("prefab/" + name + ".ppd", std::string(bytes.begin(), bytes.end()));
    }
    // A prefab of the named model with its nodes at the descriptor's
    // positions around `centre` (so the placement is the identity for
    // rotation 0), terrain quads and the hill profile at every node.
    core_prefab_item_u* add_prefab(const std::string& model, uint16_t origin, uint32_t quads = 2,
                                   const vec3_t& centre = {100, 0, 100})
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* prefab = controller->append_item(made);
        prefab->model.assign(dynamic_cast<prefab_model_u*>(find_unit_by_name(("prefab." + model).c_str())));
        prefab->origin = origin;
        const uint8_t* data = prefab->descriptor_data();
        const uint32_t n = data ? prefab_file::node_count(data) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const prefab_file::node_t node = prefab_file::node(data, (i + origin) % n);
            prefab->nodes[i].assign(
                add_node(centre + vec3_t{node.position[0], node.position[1], node.position[2]}));
        }
        for (uint32_t e = 0; e < core_prefab_item_u::node_slot_count; ++e) {
            prefab->terrain_flags[e] = quads;
            prefab->terrain_profile[e].assign(server().terrain_profiles.at(0));
        }
        return prefab;
    }
    segment_t* build(core_prefab_item_u* prefab)
    {
        built.push_back(std::make_unique<segment_t>());
        segment_t* segment = built.back().get();
        for (int calls = 0; calls < 5 && !(segment->flags & SEGF_visual_done); ++calls) {
            segment->wait_for_job();
            if (!segment->build_visual(prefab))
                return nullptr;
        }
        return segment;
    }
    std::vector<std::unique_ptr<segment_t>> built;
};

// Item node i sits on descriptor node (i + origin) mod n: with origin 1 of
// 3 the terrain pieces come in item order, descriptor nodes 1 then 0.
TEST_F(prefab_segments, terrain_pieces_follow_the_item_nodes_from_the_origin)
{
    core_prefab_item_u* prefab = add_prefab("ring3", 1);
    prefab->terrain_flags[1] = 3;
    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->kind, uint32_t(SEGMENT_prefab));
    // vis, ntl, then descriptor node 1 (3 quads) and node 0 (2 quads).
    ASSERT_EQ(segment->pieces.count(), 4u);
    EXPECT_EQ(segment->first_terrain_piece, 2);
    EXPECT_EQ(segment->terrain_piece_count, 2u);
    EXPECT_EQ(segment->pieces[2].vertices.count(), 4u * 2u);
    EXPECT_EQ(segment->pieces[2].indices.count(), 6u * 1u * 3u);
    EXPECT_EQ(segment->pieces[3].vertices.count(), 3u * 2u);
    // The origin node lies on item node 0.
    EXPECT_EQ(segment->origin[0], prefab->nodes[0]->position[0]);
    // One boundary record: 2 X vertices and 6 X - 6 indices a node.
    ASSERT_EQ(segment->collision_pieces.count(), 1u);
    EXPECT_EQ(segment->collision_pieces[0].vertices.count(), 8u);
    EXPECT_EQ(segment->collision_pieces[0].indices.count(), 12u);
    EXPECT_TRUE(segment->flags & SEGF_visual_done);
    EXPECT_NE(segment->pieces[0].proto.get(), nullptr);
    EXPECT_NE(segment->pieces[2].proto.get(), nullptr);
}

struct prolog_case_t {
    const char* name;
    const char* model;
    uint32_t quads;
    uint32_t pieces;
    int32_t first_terrain;
    const char* line;
};

// No "ntl" part, a quad count of 0, edge points the file lacks, quad
// counts past 63 (kept to 63).
TEST_F(prefab_segments, prolog_edge_cases)
{
    const prolog_case_t cases[] = {
        {"no ntl part", "single", 2, 1 + 1, 1, ""},
        {"no quads", "ring4", 0, 2, -1, ""},
        {"no edge points in the file", "noedges", 2, 1, -1,
         "[segment] Prefab %u: its descriptor node 0 has 3 terrain edge points the file does not hold; the node "
         "gets no terrain."},
        {"70 quads", "single", 70, 2, 1, "[segment] Prefab %u has 70 terrain quads at node 0; 63 is the most, so it gets 63."},
    };
    for (const prolog_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        core_prefab_item_u* prefab = add_prefab(c.model, 0, c.quads);
        segment_t* segment = build(prefab);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->pieces.count(), c.pieces);
        EXPECT_EQ(segment->first_terrain_piece, c.first_terrain);
        if (*c.line) {
            char line[256];
            std::snprintf(line, sizeof line, c.line, controller->get_item_index(prefab) & 0xFFFFFF);
            EXPECT_TRUE(log.has(line, LOG_ERROR)) << line;
        }
        if (c.quads == 70)
            EXPECT_EQ(segment->pieces[1].vertices.count(), 64u * 3u);
    }
}

// Heading from the first stored angle: a quarter turn takes the model's
// (1, -1, 0) corner to (0, -1, -1) around the origin node, which the
// placement puts on item node 0.
TEST_F(prefab_segments, the_placement_turns_by_the_stored_heading_about_the_origin_node)
{
    core_prefab_item_u* prefab = add_prefab("single", 0, 0);
    prefab->rotation_1 = 90;
    quat_t rotation;
    vec3_t translation;
    prefab_placement(*prefab, prefab->descriptor_data(), rotation, translation);
    const vec3_t corner = quat_rotate_vector(rotation, {1, -1, 0}) + translation;
    // The origin node (0, 0, 10) turned to (10, 0, 0) and moved to 0.
    EXPECT_NEAR(translation.x, -10.0f, 1e-4f);
    EXPECT_NEAR(corner.x, -10.0f, 1e-4f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-4f);
    EXPECT_NEAR(corner.z, -1.0f, 1e-4f);
    // Pitch is the third stored angle, roll the second.
    prefab->rotation_1 = 0;
    prefab->rotation_2 = 90;
    prefab_placement(*prefab, prefab->descriptor_data(), rotation, translation);
    EXPECT_NEAR(quat_rotate_vector(rotation, {0, 1, 0}).z, 1.0f, 1e-5f);
    prefab->rotation_2 = 0;
    prefab->rotation_3 = 90;
    prefab_placement(*prefab, prefab->descriptor_data(), rotation, translation);
    EXPECT_NEAR(quat_rotate_vector(rotation, {1, 0, 0}).y, 1.0f, 1e-5f);

    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    // use_perlin off: the model colour stays.
    EXPECT_EQ(segment->pieces[0].vertices[0].colour, 0xFF402010u);
}

struct colour_case_t {
    uint32_t colour;
    float brightness;
    bool perlin;
    bool weight;
    uint32_t expected;
};

TEST_F(prefab_segments, model_colours_take_the_brightness_and_stay_in_their_bytes)
{
    const colour_case_t cases[] = {
        {0x80402010u, 0.75f, false, false, 0x80402010u},
        // 0x40 x 2 x 0.75 = 96 (0x60), 0x20 -> 0x30, 0x10 -> 0x18.
        {0x80402010u, 0.75f, true, false, 0x80603018u},
        {0x80402010u, 0.75f, true, true, 0xBF603018u},  // round(191.25) = 191
        // Bright colours are clamped in their byte.
        {0xFFFFFFFFu, 0.75f, true, false, 0xFFFFFFFFu},
        {0x00C08001u, 1.0f, true, true, 0xFFFFFF02u},
        // Ties go to even: 0x02 x 2 x 0.625 = 2.5 -> 2, 0x06 x 2 x 0.625 = 7.5 -> 8.
        {0x00000602u, 0.625f, true, false, 0x00000802u},
    };
    for (const colour_case_t& c : cases)
        EXPECT_EQ(prefab_piece_colour(c.colour, c.brightness, c.perlin, c.weight), c.expected)
            << std::hex << c.colour << " " << c.brightness;
}

// Row 0 starts at the first edge point and runs from item node j towards
// it; vertex 1 lies one profile step out, one profile height up.
TEST_F(prefab_segments, terrain_rows_grow_out_from_the_edge_by_the_profile)
{
    core_prefab_item_u* prefab = add_prefab("single", 0, 2);
    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->pieces.count(), 2u);
    const segment_data_t& terrain = segment->pieces[1];
    ASSERT_EQ(terrain.vertices.count(), 9u);
    // Edge point 0 at (-1, 0, 11), 1 m out of the origin node (0, 0, 10):
    // (-1, 0, 1) in the segment. A single-node prefab aims its first row
    // from its descriptor node: along (-1, 0, 1) / sqrt 2.
    const vec3_t p0 = terrain.vertices[0].position;
    EXPECT_NEAR(p0.x, -1.0f, 1e-5f);
    EXPECT_NEAR(p0.z, 1.0f, 1e-5f);
    const vec3_t out = terrain.vertices[1].position;
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);  // the hill's height
    const float r = 5.0f / std::sqrt(2.0f);  // the hill's step
    EXPECT_NEAR(out.x, -1.0f - r, 1e-4f);
    EXPECT_NEAR(out.z, 1.0f + r, 1e-4f);
    // The last row turns to its end direction, from the node before (the
    // same node) to the last edge point (1, 0, 1): along (1, 0, 1) / sqrt 2.
    const vec3_t last = terrain.vertices[7].position - terrain.vertices[6].position;
    EXPECT_NEAR(last.x, r, 1e-4f);
    EXPECT_NEAR(last.z, r, 1e-4f);
    // The middle row halfway: straight out.
    const vec3_t middle = terrain.vertices[4].position - terrain.vertices[3].position;
    EXPECT_NEAR(middle.x, 0.0f, 1e-4f);
    EXPECT_NEAR(middle.z, 5.0f, 1e-4f);
    const std::vector<uint16_t> first_quads(terrain.indices.data(), terrain.indices.data() + 6);
    EXPECT_EQ(first_quads, (std::vector<uint16_t>{0, 3, 1, 1, 3, 4}));
    EXPECT_EQ(terrain.vertices[4].colour >> 24, 0xFFu);
    EXPECT_GT(terrain.vertices[4].normal.y, 0.5f);
}

// Rows that would run on past the point where they meet stop there: the
// notch's piece fills the notch, every triangle facing up or without area,
// and no vertex lies beyond the notch's far corner. Run on, the first row
// (east along z = 10) and the last (north along x = 10) would cross there
// and fold the piece over itself. A stopped row takes the profile's height
// where it stops, between its columns'.
TEST_F(prefab_segments, node_terrain_rows_stop_where_they_meet)
{
    core_prefab_item_u* prefab = add_prefab("notch", 0, 2, {0, 0, 0});
    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->terrain_piece_count, 1u);
    const segment_data_t& piece = segment->pieces[uint32_t(segment->first_terrain_piece)];
    ASSERT_EQ(piece.vertices.count(), 9u);
    const vec3_t corner = vec3_t{10, 0, 10} - segment->origin_metres;
    for (const segment_vertex_t& vertex : piece.vertices) {
        EXPECT_LE(vertex.position.x, corner.x + 1e-4f);
        EXPECT_LE(vertex.position.z, corner.z + 1e-4f);
    }
    float faced = 0.0f;
    for (uint32_t i = 0; i + 2 < piece.indices.count(); i += 3) {
        const float turn = plan_turn(piece, i);
        EXPECT_LE(turn, 1e-4f) << "triangle " << i / 3;
        faced -= std::fmin(turn, 0.0f) / 2;
    }
    // The notch is 3 m square.
    EXPECT_NEAR(faced, 9.0f, 1e-3f);
    // The first row stops 3 m out, three fifths of the hill's first 5 m
    // step: three fifths of its 1 m height; its last column lies there too.
    for (const uint32_t l : {1u, 2u}) {
        const vec3_t stop = piece.vertices[l].position - corner;
        EXPECT_NEAR(stop.x, 0.0f, 1e-4f) << l;
        EXPECT_NEAR(stop.z, 0.0f, 1e-4f) << l;
        EXPECT_NEAR(piece.vertices[l].position.y, 0.6f, 1e-4f) << l;
    }
}

// The first row's amplitude from the road across item node j (its left
// bits when it leaves the node), the others' from the road across node
// j - 1 (its right bits when it leaves).
TEST_F(prefab_segments, noise_amplitudes_come_from_both_roads)
{
    core_prefab_item_u* prefab = add_prefab("ring4", 0, 2);
    core_road_item_u* leaving = add_road({0, 0, 0}, {0, 0, -30});
    core_road_item_u* arriving = add_road({50, 0, 0}, {50, 0, -30});
    leaving->item_flags |= 0x1;    // left 50 %
    arriving->item_flags |= 0x8;   // right 0 %
    // Item node 0: a road leaves it; item node 3 (before node 0): a road
    // arrives at it.
    prefab->nodes[0]->forward_item.assign(leaving);
    prefab->nodes[0]->backward_item.assign(prefab);
    prefab->nodes[3]->forward_item.assign(prefab);
    prefab->nodes[3]->backward_item.assign(arriving);
    uint32_t flag = 9;
    EXPECT_EQ(prefab_road_across_node(prefab->nodes[0].get(), flag), leaving);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(prefab_road_across_node(prefab->nodes[3].get(), flag), arriving);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(prefab_road_across_node(prefab->nodes[1].get(), flag), nullptr);

    segment_t segment;
    prefab_build_data_t data;
    ASSERT_TRUE(prefab_data_prolog(segment, *prefab, data));
    ASSERT_EQ(data.terrain.size(), 3u);
    EXPECT_FLOAT_EQ(data.terrain[0].first_amplitude, 0.85f);
    // Road B arrives (flag 0): its left bits, none set.
    EXPECT_FLOAT_EQ(data.terrain[0].other_amplitude, 1.5f);
    arriving->item_flags = 0x2;  // left 0 %
    prefab_build_data_t again;
    segment_t other;
    ASSERT_TRUE(prefab_data_prolog(other, *prefab, again));
    EXPECT_FLOAT_EQ(again.terrain[0].other_amplitude, 0.0f);
    // No road across either node: 0.
    EXPECT_FLOAT_EQ(again.terrain[1].first_amplitude, 0.0f);
    segment.reset();
    other.reset();
}

// The prolog fails while the template cannot be had and builds on a later
// call once it can.
TEST_F(prefab_segments, a_failed_prolog_is_logged_and_a_later_build_succeeds)
{
    core_prefab_item_u* prefab = add_prefab("nomodel", 0, 2);
    built.push_back(std::make_unique<segment_t>());
    EXPECT_FALSE(built.back()->build_visual(prefab));
    char line[64];
    std::snprintf(line, sizeof line, "Prefab data prolog failed! (%u)", controller->get_item_index(prefab) & 0xFFFFFF);
    EXPECT_TRUE(log.has(line, LOG_ERROR));
    built.back()->reset();
    prefab->model.assign(dynamic_cast<prefab_model_u*>(find_unit_by_name("prefab.ring4")));
    EXPECT_NE(build(prefab), nullptr);
}

// The origin node 2 of 4 walks descriptor nodes 2, 3, 0, 1: the terrain
// pieces come in that order and each becomes a mesh; the model's "coll"
// part takes group 15 for a material without a game material; the
// boundary is group 9 unless "No Boundary".
TEST_F(prefab_segments, collision_walks_the_nodes_from_the_origin)
{
    for (const bool no_boundary : {false, true}) {
        SCOPED_TRACE(no_boundary);
        core_prefab_item_u* prefab = add_prefab("ring4", 2, 2);
        prefab->terrain_flags[3] = 1;
        if (no_boundary)
            prefab->item_flags |= PREFAB_no_boundary;
        segment_t* segment = build(prefab);
        ASSERT_NE(segment, nullptr);
        // Nodes 2 (3 points, 2 quads), 3 (2 points, 1 quad), 0 (3, 2).
        ASSERT_EQ(segment->terrain_piece_count, 3u);
        EXPECT_EQ(segment->pieces[3].vertices.count(), 2u * 2u);
        ASSERT_TRUE(segment->build_collision(prefab));
        EXPECT_TRUE(segment->flags & SEGF_collision);
        ASSERT_EQ(segment->shapes.size(), no_boundary ? 4u : 5u);
        EXPECT_EQ(segment->shapes[0]->group, 15u);
        EXPECT_EQ(segment->shapes[1]->owned_vertices.size(), 9u);
        EXPECT_EQ(segment->shapes[2]->owned_vertices.size(), 4u);
        EXPECT_EQ(segment->shapes[3]->owned_vertices.size(), 9u);
        if (!no_boundary)
            EXPECT_EQ(segment->shapes[4]->group, segment_boundary_group);
    }
}

// A "coll" piece without triangles makes no shape; a prefab without a
// "coll" part fails; one without a collision piece when its boundary is
// wanted gets none, with a line.
TEST_F(prefab_segments, collision_without_triangles_or_a_boundary_piece)
{
    core_prefab_item_u* prefab = add_prefab("hollow", 0, 0);
    built.push_back(std::make_unique<segment_t>());
    segment_t& segment = *built.back();
    EXPECT_TRUE(segment_build_prefab_collision(segment, prefab));
    EXPECT_TRUE(segment.shapes.empty());
    EXPECT_TRUE(segment_build_prefab_terrain_collision(segment, prefab));
    EXPECT_TRUE(segment.shapes.empty());
    char line[96];
    std::snprintf(line, sizeof line, "[segment] Prefab %u has no boundary wall to collide with; it gets none.",
                  controller->get_item_index(prefab) & 0xFFFFFF);
    EXPECT_TRUE(log.has(line, LOG_ERROR));
    // "bare" names its part "coll_empty": no "coll" part at all.
    prefab->model.assign(dynamic_cast<prefab_model_u*>(find_unit_by_name("prefab.noedges")));
    EXPECT_FALSE(segment_build_prefab_collision(segment, prefab));
}

// Asked for collision after its segment is ready, a prefab gets each plant
// box once: from the box step, never from the model collision.
TEST_F(prefab_segments, a_ready_prefab_gets_its_boxes_once)
{
    core_prefab_item_u* prefab = add_prefab("ring4", 0, 2);
    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    segment->flags |= SEGF_ready;
    ASSERT_TRUE(segment->collision_boxes.set_count(2));
    segment->collision_boxes[0] = {{1, 0, 1}, {1, 1, 1}};
    segment->collision_boxes[1] = {{3, 0, 1}, {1, 1, 1}};
    ASSERT_TRUE(segment->build_collision(prefab));
    size_t boxes = 0;
    for (const auto& shape : segment->shapes)
        boxes += shape->kind == PHYSICS_SHAPE_box;
    EXPECT_EQ(boxes, 0u);
    segment_add_box_shapes(*segment);
    boxes = 0;
    for (const auto& shape : segment->shapes)
        boxes += shape->kind == PHYSICS_SHAPE_box;
    EXPECT_EQ(boxes, 2u);
}

}  // namespace
}  // namespace zarel::test

namespace zarel::test {
namespace {

// Our sample crossroads: its descriptor's terrain edges give each of its
// four nodes a terrain piece of three rows, beside its "vis" piece, and
// its "coll" part a shape. Each edge runs round a corner of the square:
// its first and last rows, along the square's sides, meet at the corner,
// where its middle row starts, so the piece covers no ground (the roads'
// own lies beyond). With this fixture's hill the rows along the sides
// rise, so each piece stands upright on the square's sides: no ground, but
// faces, and a shape of its own.
TEST_F(prefab_segments, the_sample_crossroads_grows_terrain_at_every_node)
{
    const std::string text = read_text_file(std::string(MODEL_DESCRIPTIONS_DIR) + "/../base/def/world/prefab.kul");
    ASSERT_FALSE(text.empty());
    scene_.folder.put("def/world/sample_prefab.kul", text);
    owner_array_t<prefab_model_u> sample;
    ASSERT_TRUE(load_filtered_unit_array("/def/world/sample_prefab.kul", sample));
    prefab_model_u* crossroads = dynamic_cast<prefab_model_u*>(find_unit_by_name("prefab.crossroads"));
    ASSERT_NE(crossroads, nullptr);
    crossroads->templates.set_count(crossroads->model_desc->get_look_count());
    core_prefab_item_u* prefab = add_prefab("crossroads", 3, 4);
    segment_t* segment = build(prefab);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->first_terrain_piece, 1);
    ASSERT_EQ(segment->terrain_piece_count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const segment_data_t& piece = segment->pieces[1 + i];
        EXPECT_EQ(piece.vertices.count(), 3u * 5u) << i;
        for (uint32_t t = 0; t + 2 < piece.indices.count(); t += 3)
            EXPECT_NEAR(plan_turn(piece, t), 0.0f, 1e-3f) << "piece " << i << ", triangle " << t / 3;
    }
    ASSERT_TRUE(segment->build_collision(prefab));
    EXPECT_EQ(segment->shapes.size(), 1u + 4u + 1u);
    built.pop_back();
    sample.clear();
}

}  // namespace
}  // namespace zarel::test

namespace zarel::test {
namespace {

struct seam_case_t {
    const char* name;
    bool across_before;  // the road across item node i - 1, not node i
    bool leaving;        // the road starts at the node
    uint32_t road_side;  // 0 right, 1 left
    bool road_first_row;
};

// The four seams of road direction and side: the road across item node 0
// meets the first row of the piece, the road across node 3 (before node 0)
// its last; a leaving road gives its first row, an arriving one its last;
// the side facing the piece. After the weld both rows hold the same world
// points.
TEST_F(prefab_segments, seams_weld_the_facing_road_row_to_the_piece)
{
    const seam_case_t cases[] = {
        {"across i, leaving", false, true, 1, true},
        {"across i, arriving", false, false, 0, false},
        {"across i - 1, arriving", true, false, 1, false},
        {"across i - 1, leaving", true, true, 0, true},
    };
    for (const seam_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        core_prefab_item_u* prefab = add_prefab("ring4", 0, 2);
        core_road_item_u* road = add_road({200, 0, 0}, {200, 0, -30});
        road->right.quad_count = road->left.quad_count = 2;
        road->right.terrain_profile.assign(server().terrain_profiles.at(0));
        road->left.terrain_profile.assign(server().terrain_profiles.at(0));
        node_item_u* node = prefab->nodes[c.across_before ? 3 : 0].get();
        node->forward_item.assign(c.leaving ? static_cast<kdop_item_u*>(road) : prefab);
        node->backward_item.assign(c.leaving ? static_cast<kdop_item_u*>(prefab) : road);
        built.push_back(std::make_unique<segment_t>());
        segment_t& road_segment = *built.back();
        road->segment = &road_segment;
        for (int calls = 0; calls < 5 && !(road_segment.flags & SEGF_visual_done); ++calls) {
            road_segment.wait_for_job();
            ASSERT_TRUE(road_segment.build_visual(road));
        }
        segment_t* segment = build(prefab);
        ASSERT_NE(segment, nullptr);
        prefab->segment = segment;
        prefab_fix_terrain_seams(*prefab);

        // Node 0's piece: 3 rows of 3; its last row starts at vertex 6.
        const segment_data_t& piece = segment->pieces[uint32_t(segment->first_terrain_piece)];
        const uint32_t prefab_first = c.across_before ? 6 : 0;
        const segment_data_t& grid = road_segment.pieces[uint32_t(road_segment.first_terrain_piece)];
        const uint32_t rows = road_segment.step_count + 1;
        const uint32_t base = c.road_side == 1 ? 3 * rows : 0;
        const uint32_t road_first = base + (c.road_first_row ? 0 : road_segment.step_count * 3);
        for (uint32_t k = 0; k < 3; ++k) {
            const vec3_t at_prefab = piece.vertices[prefab_first + k].position + segment->origin_metres;
            const vec3_t at_road = grid.vertices[road_first + k].position + road_segment.origin_metres;
            EXPECT_NEAR(at_prefab.x, at_road.x, 1e-3f) << k;
            EXPECT_NEAR(at_prefab.y, at_road.y, 1e-3f) << k;
            EXPECT_NEAR(at_prefab.z, at_road.z, 1e-3f) << k;
        }
        prefab->segment = nullptr;
        road->segment = nullptr;
    }
}

}  // namespace
}  // namespace zarel::test
