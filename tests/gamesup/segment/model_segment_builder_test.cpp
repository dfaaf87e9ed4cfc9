// Model segments: the visible part under the item's scale and rotation,
// mirrored winding, the piece flags, the shadow pass and the collision of
// the parts "coll" and "wcoll".
#include "gamesup/segment/model_segment_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../management/item/roadside_fixture.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {
namespace {

using test::quad_piece;

// One triangle (0, 1, 2) in the plane y = 0 around the origin, normal +y.
model_geom_source_t::piece_t ground_triangle(float size)
{
    model_geom_source_t::piece_t piece;
    piece.positions = {-size, 0, -size, size, 0, -size, 0, 0, size};
    piece.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    // u runs from 0.25 to 0.75 and v from 0.5 to 1. The shadow test expects these bounds back as
    // the decal's texture rectangle.
    piece.texcoords = {0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 1.0f};
    piece.colors = {0xFF102030u, 0xFF102030u, 0xFF102030u};
    piece.indices = {0, 1, 2};
    piece.radius = size;
    return piece;
}

// Fixture with four model definitions, a detail cvar and a fixed light. Tests add an item with
// add_model, take a segment from new_segment and drive its passes with build_visual and
// build_second; TearDown resets the segments before the base fixture goes down.
class model_segments : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        // "tree": vis (a quad with a sphere at (0, 1, 0) of radius 2),
        // shadow, coll (a quad), wcoll (a ground triangle).
        put_parts_model("tree", {"vis", "shadow", "coll", "wcoll"});
        // Has a collision part only, so the search for "vis" fails on it.
        put_parts_model("novis", {"coll"});
        // Tests name definitions by their position here: 0 is tree, 1 plain (no shadow size), 2
        // novis, 3 bare (no model at all).
        load_units("/def/world/model.kul",
                   "model_def : model.tree {\n model_desc: \"/model/tree.zmd\"\n shadow_size: (2, 3, 4)\n}\n"
                   "model_def : model.plain {\n model_desc: \"/model/tree.zmd\"\n}\n"
                   "model_def : model.novis {\n model_desc: \"/model/novis.zmd\"\n}\n"
                   "model_def : model.bare {\n}\n",
                   server().model_defs);
        ASSERT_EQ(server().model_defs.count(), 4u);
        // One template slot a look, as the server's own load sizes them.
        for (uint32_t i = 0; i < server().model_defs.count(); ++i)
            if (model_def_u* definition = server().model_defs.at(i); definition->model_desc)
                definition->templates.set_count(definition->model_desc->get_look_count());
        // The name and default text are filled in before cvar_register. The default of 2 lets
        // shadows through; the shadow cases set 0 to suppress them.
        std::strcpy(detail.name, "g_detail_veg");
        std::strcpy(detail.default_text, "2");
        cvar_register(&detail, false);
        controller->light_direction = {0.0f, -1.0f, 1.0f};
        // Half intensity gives the shadow an alpha of 0x7F, since 0.5 x 255 = 127.5 is truncated
        // to 127.
        controller->shadow_intensity = 0.5f;
        // Loading may have logged lines; from here on a test sees only what its own segments
        // write.
        log.messages.clear();
    }
    void TearDown() override
    {
        // Segments are reset while the controller and its items still exist, so this has to come
        // before the base TearDown.
        for (auto& made : built)
            made->reset();
        built.clear();
        // The cvar was registered by address and is a member of this fixture, so it must leave the
        // registry before the fixture is destroyed.
        cvar_unregister(&detail);
        roadside_fixture::TearDown();
    }

    // Stores a model in which part p owns exactly piece p, all in one material. The part's name
    // picks the shape of its piece.
    void put_parts_model(const std::string& name, const std::vector<std::string>& parts) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.material_paths.push_back({"/model/test/cube.mat"});
        desc.parts.resize(parts.size());
        for (auto& part : desc.parts)
            part.push_back({"visible", 0, {1}, ""});
        model_geom_source_t geom;
        geom.radius = 3;
        for (uint32_t p = 0; p < parts.size(); ++p) {
            geom.parts.push_back({parts[p], p, 1, 0, 0});
            // Triangles for "wcoll" and "shadow", quads for the rest: the differing vertex counts
            // let the collision test tell which part a shape came from.
            model_geom_source_t::piece_t piece = parts[p] == "wcoll" || parts[p] == "shadow" ? ground_triangle(1)
                                                                                             : quad_piece(0);
            // A sphere off the origin with a radius other than 1 makes both the scaled centre and
            // the scaled radius visible in the results.
            if (parts[p] == "vis") {
                piece.centre[1] = 1.0f;
                piece.radius = 2.0f;
            }
            geom.pieces.push_back(piece);
        }
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    // Appends a model item on a single node at the given position in metres. The rotation is in
    // degrees, in the order pitch, heading, roll.
    model_item_u* add_model(uint32_t definition, const vec3_t& at, const vec3_t& scale = {1, 1, 1},
                            const vec3_t& rotation = {0, 0, 0})
    {
        owner_ptr_ret_t<model_item_u> made = create_default_unit<model_item_u>();
        model_item_u* item = controller->append_item(made);
        item->definition.assign(server().model_defs.at(definition));
        const int32_t fixed[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        item->attach_nodes(controller->append_node(fixed), nullptr);
        item->scale = scale;
        item->rotation = rotation;
        return item;
    }
    // The visual pass to its end on this thread; false when a step fails.
    bool build_visual(segment_t& into, model_item_u* item)
    {
        // Each call may advance the pass by one step and leave a job running, so the job is waited
        // for before the next call. The limit of 10 turns a pass that never finishes into a false
        // result instead of a hang.
        for (int calls = 0; calls < 10 && !(into.flags & SEGF_visual_done); ++calls) {
            into.wait_for_job();
            if (!into.build_visual(item))
                return false;
        }
        return into.flags & SEGF_visual_done;
    }
    // Drives the second pass the same way, with a limit of 20 calls. The shadow tests run it after
    // build_visual, so the shadow piece follows the visible one.
    bool build_second(segment_t& into, model_item_u* item)
    {
        for (int calls = 0; calls < 20 && !(into.flags & SEGF_second_pass_done); ++calls) {
            into.wait_for_job();
            if (!into.build_second_pass(item))
                return false;
        }
        return into.flags & SEGF_second_pass_done;
    }
    segment_t& new_segment()
    {
        // Segments are held by pointer, so a reference returned earlier stays valid when the
        // vector grows.
        built.push_back(std::make_unique<segment_t>());
        return *built.back();
    }
    std::vector<std::unique_ptr<segment_t>> built;
    cvar_t detail;
};

struct scale_case_t {
    vec3_t scale;
    // True when the product of the three scale factors is negative, that is, when an odd number of
    // them are.
    bool mirrored;
};

// Scale first, then rotation; (c, b, a) for a negative determinant; the
// normals by the scale's signs only; the sphere radius by |scale|.
TEST_F(model_segments, the_visible_part_is_scaled_then_turned_and_mirrored_by_its_determinant)
{
    // Two negative factors cancel out: (-1, -1, 1) has determinant 1 and keeps its winding. The
    // flat scale (2, 0, 1) has determinant 0 and counts as not mirrored.
    const scale_case_t cases[] = {
        {{1, 1, 1}, false}, {{-1, 1, 1}, true}, {{-1, -1, 1}, false}, {{2, 0, 1}, false}, {{1, 1, -3}, true}};
    for (const scale_case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        model_item_u* item = add_model(0, {10, 2, -5}, c.scale);
        segment_t& segment = new_segment();
        ASSERT_TRUE(build_visual(segment, item));
        EXPECT_EQ(segment.kind, uint32_t(SEGMENT_model));
        EXPECT_EQ(segment.origin[0], metres_to_fixed(10.0f));
        ASSERT_EQ(segment.pieces.count(), 1u);
        const segment_data_t& piece = segment.pieces[0];
        ASSERT_EQ(piece.vertices.count(), 4u);
        // Model vertex 1 is (1, -1, 0) with normal (0, 0, 1).
        EXPECT_FLOAT_EQ(piece.vertices[1].position.x, c.scale.x);
        EXPECT_FLOAT_EQ(piece.vertices[1].position.y, -c.scale.y);
        // Only the sign reaches the normal: a z scale of -3 gives -1, not -3.
        EXPECT_FLOAT_EQ(piece.vertices[1].normal.z, c.scale.z > 0 ? 1.0f : c.scale.z < 0 ? -1.0f : 0.0f);
        EXPECT_EQ(piece.vertices[1].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(piece.vertices[1].u, 1.0f);
        const std::vector<uint16_t> indices(piece.indices.data(), piece.indices.data() + piece.indices.count());
        // Mirroring reverses each triangle in place: (0, 1, 2) becomes (2, 1, 0) and (0, 2, 3)
        // becomes (3, 2, 0). The order of the triangles stays the same.
        EXPECT_EQ(indices, c.mirrored ? (std::vector<uint16_t>{2, 1, 0, 3, 2, 0})
                                      : (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        // The factor is the length of the scale vector, not its largest component. Even the unit
        // scale therefore enlarges the sphere, from 2 to 2 x sqrt(3), about 3.46.
        const float length = std::sqrt(c.scale.x * c.scale.x + c.scale.y * c.scale.y + c.scale.z * c.scale.z);
        EXPECT_FLOAT_EQ(piece.radius, 2.0f * length);
        EXPECT_FLOAT_EQ(piece.centre.y, c.scale.y);
        EXPECT_NE(piece.proto.get(), nullptr);
    }
}

// Heading about Y, pitch about X, roll about Z applied roll first, after
// the scale: worked by hand.
TEST_F(model_segments, the_item_transform_scales_then_rolls_pitches_and_turns)
{
    model_item_u* item = add_model(0, {0, 0, 0}, {2, 1, 1}, {0, 90, 0});
    mat4_t m, r;
    // m receives scale and rotation together, r the rotation alone. The return value is the length
    // of the scale vector: sqrt(4 + 1 + 1).
    EXPECT_FLOAT_EQ(model_item_transform(*item, m, &r), std::sqrt(6.0f));
    // (1, 0, 0) scaled to (2, 0, 0), turned 90 degrees about +Y to (0, 0, -2).
    EXPECT_NEAR(m.at(0, 0), 0.0f, 1e-6f);
    // at(row, column): column 0 holds the image of the x axis, so row 2 is its z component. It is
    // -2 here with the scale and -1 in r without it.
    EXPECT_NEAR(m.at(2, 0), -2.0f, 1e-6f);
    EXPECT_NEAR(r.at(2, 0), -1.0f, 1e-6f);
    // Pitch 90 then heading 90: (0, 1, 0) goes to (0, 0, 1), then to (1, 0, 0).
    item->scale = {1, 1, 1};
    item->rotation = {90, 90, 0};
    model_item_transform(*item, m, nullptr);
    // This pins the order of the turns. Heading first would leave (0, 1, 0) alone and pitch would
    // then take it to (0, 0, 1), putting the 1 in row 2 instead of row 0.
    EXPECT_NEAR(m.at(0, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m.at(1, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(m.at(2, 1), 0.0f, 1e-6f);
}

// Covers two ways to fail: a model that lacks the "vis" part logs that and the prolog line, while
// a definition without a template logs the prolog line alone.
TEST_F(model_segments, a_model_without_its_visible_part_or_template_fails_its_prolog)
{
    model_item_u* novis = add_model(2, {0, 0, 0});
    segment_t& segment = new_segment();
    EXPECT_FALSE(build_visual(segment, novis));
    EXPECT_TRUE(log.has("Part 'vis' not found in model /model/novis.zmd", LOG_ERROR));
    const uint32_t index = controller->get_item_index(novis);
    EXPECT_TRUE(log.has("Model data prolog failed! (" + std::to_string(index) + ")", LOG_ERROR));

    // Cleared so that the last check, that no "Part 'vis'" line appears, is not met by the line
    // from the first half.
    log.messages.clear();
    model_item_u* bare = add_model(3, {0, 0, 0});
    segment_t& other = new_segment();
    EXPECT_FALSE(build_visual(other, bare));
    EXPECT_TRUE(log.has("Model data prolog failed! (" + std::to_string(controller->get_item_index(bare)) + ")",
                        LOG_ERROR));
    EXPECT_FALSE(log.has_prefix("Part 'vis'"));
}

struct flag_case_t {
    uint32_t effect_flags;
    const char* effect_file;
    uint32_t piece_flags;
};

TEST_F(model_segments, piece_flags_follow_the_material_effect)
{
    // Bit 0x100000 asks for the secondary projection only while 0x200000 is clear. Any of 0x10,
    // 0x10000 and 0x40000, or the dry none effect file, gives no surface and takes precedence over
    // it.
    const flag_case_t cases[] = {
        {0, "/effect/generic/dry.void.rfx", 0},
        {0x10, "", SEGP_no_surface},
        {0x40000, "", SEGP_no_surface},
        {0x10000, "", SEGP_no_surface},
        {0x100000, "", SEGP_secondary_projection},
        {0x300000, "", 0},
        {0x110000, "", SEGP_no_surface},  // the surface test wins
        {0, model_dry_none_effect, SEGP_no_surface},
        {0x100000, model_dry_none_effect, SEGP_no_surface},
    };
    for (const flag_case_t& c : cases)
        EXPECT_EQ(model_piece_flags(controller, c.effect_flags, c.effect_file), c.piece_flags)
            << std::hex << c.effect_flags << " " << c.effect_file;
}

// A flat ground quad below the model gives the shadow something to fall on.
class shadow_ground_t : public projected_decal_builder_t {
public:
    // Records the projection, supplies a ground triangle if asked to, then lets the real builder
    // do the work. The record comes first, so boxes counts calls that find nothing as well.
    bool build(const decal_projection_t& projection, const segment_t& segment, decal_mesh_t& mesh) override
    {
        boxes.push_back(projection);
        if (!segment.neighbourhood)
            return false;
        if (ground) {
            // Kept in members, so the pointers handed to add_subheap remain valid after this call
            // returns.
            positions = {{-50, 0, -50}, {50, 0, -50}, {0, 0, 50}};
            indices = {0, 1, 2};
            segment.neighbourhood->surfaces.add_subheap({positions.data(), 3}, {indices.data(), 3});
        }
        return projected_decal_builder_t::build(projection, segment, mesh);
    }
    // False leaves the neighbourhood without the added triangle, which makes the projection come
    // out empty.
    bool ground = true;
    std::vector<decal_projection_t> boxes;
    std::vector<vec3_t> positions;
    std::vector<uint16_t> indices;
};

TEST_F(model_segments, the_shadow_falls_on_the_ground_as_a_piece_of_its_own)
{
    shadow_ground_t ground;
    set_projected_decal_builder(&ground);
    model_item_u* item = add_model(0, {0, 0, 0});
    segment_t& segment = new_segment();
    ASSERT_TRUE(build_visual(segment, item));
    ASSERT_TRUE(build_second(segment, item));
    ASSERT_EQ(ground.boxes.size(), 1u);
    const decal_projection_t& box = ground.boxes[0];
    EXPECT_EQ(box.mode, uint32_t(DECAL_cast));
    // The definition's shadow_size is used directly as the half size, without being halved.
    EXPECT_EQ(box.half_size, (vec3_t{2, 3, 4}));
    // The shadow part's texture rectangle.
    EXPECT_FLOAT_EQ(box.texture_rect[0], 0.25f);
    EXPECT_FLOAT_EQ(box.texture_rect[1], 0.5f);
    EXPECT_FLOAT_EQ(box.texture_rect[2], 0.75f);
    EXPECT_FLOAT_EQ(box.texture_rect[3], 1.0f);
    // Piece 0 is the visible part from the first pass; the shadow is appended as piece 1.
    ASSERT_EQ(segment.pieces.count(), 2u);
    const segment_data_t& shadow = segment.pieces[1];
    EXPECT_EQ(shadow.flags, 0x13u);
    ASSERT_GT(shadow.indices.count(), 0u);
    EXPECT_EQ(shadow.vertices[0].colour, 0x7FFFFFFFu);  // trunc(0.5 x 255) over white
    EXPECT_EQ(shadow.vertices[0].normal, (vec3_t{0, 1, 0}));
    EXPECT_NE(shadow.proto.get(), nullptr);
    EXPECT_GT(shadow.radius, 0.0f);
    // The neighbourhood existed while the decal was built, as shadow_ground_t needs it, and is
    // gone once the pass is done.
    EXPECT_EQ(segment.neighbourhood, nullptr);
    EXPECT_FALSE(log.has_prefix("Unable to generate shadow"));
    // The builder was handed over by address and ground is a local, so decals takes its place
    // again before the test returns.
    set_projected_decal_builder(&decals);
}

struct shadow_case_t {
    const char* name;
    uint32_t definition;
    int32_t detail;
    bool ground;
    // How many times the decal builder is expected to be called.
    uint32_t projections;
    bool warning;
};

TEST_F(model_segments, models_without_a_shadow_finish_without_a_piece)
{
    // Without a shadow size, or at detail level 0, the pass ends before any projection and stays
    // silent. Only a projection that was tried and hit nothing earns the warning. In all three
    // cases the second pass still succeeds.
    const shadow_case_t cases[] = {
        {"no shadow size", 1, 2, true, 0, false},
        {"detail level 0", 0, 0, true, 0, false},
        {"touching nothing", 0, 2, false, 1, true},
    };
    for (const shadow_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        shadow_ground_t ground;
        ground.ground = c.ground;
        set_projected_decal_builder(&ground);
        ASSERT_TRUE(cvar_set_value(&detail, std::to_string(c.detail).c_str()));
        // The position is the one the warning prints, <1, 2, 3>.
        model_item_u* item = add_model(c.definition, {1, 2, 3});
        segment_t& segment = new_segment();
        ASSERT_TRUE(build_visual(segment, item));
        ASSERT_TRUE(build_second(segment, item));
        EXPECT_EQ(segment.pieces.count(), 1u);
        EXPECT_EQ(ground.boxes.size(), c.projections);
        size_t warnings = 0;
        // Text and level must both match, and the matches are counted, so a warning repeated over
        // the steps of the pass would fail the test.
        for (const auto& [text, level] : log.messages)
            warnings += text == "Unable to generate shadow geometry for model at <1, 2, 3>." && level == LOG_WARNING;
        EXPECT_EQ(warnings, c.warning ? 1u : 0u);
        set_projected_decal_builder(&decals);
    }
}

// "coll" first, then "wcoll", each piece a mesh of world positions in group
// 13 with its triangles turned; no template: false.
TEST_F(model_segments, collision_takes_coll_then_wcoll)
{
    // Scaled and moved off the origin, with the visual pass run before the collision is built.
    model_item_u* item = add_model(0, {10, 0, 0}, {2, 1, 1});
    segment_t& segment = new_segment();
    ASSERT_TRUE(build_visual(segment, item));
    ASSERT_TRUE(segment.build_collision(item));
    EXPECT_TRUE(segment.flags & SEGF_collision);
    ASSERT_EQ(segment.shapes.size(), 2u);
    for (const auto& shape : segment.shapes) {
        EXPECT_EQ(shape->group, 13u);
        EXPECT_EQ(shape->owner, item);
    }
    // The quad has four vertices, the ground triangle three.
    EXPECT_EQ(segment.shapes[0]->owned_vertices.size(), 4u);
    EXPECT_EQ(segment.shapes[1]->owned_vertices.size(), 3u);

    model_item_u* bare = add_model(3, {0, 0, 0});
    segment_t& other = new_segment();
    // Calls the builder directly on an item without a template: it returns false and adds no shape
    // to the segment.
    EXPECT_FALSE(segment_build_model_collision(other, bare));
    EXPECT_TRUE(other.shapes.empty());
}

}  // namespace
}  // namespace zarel
