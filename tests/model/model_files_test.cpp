/*
 * Drives the descriptor, geometry, animation and collision resources through fixture files held in
 * a test world, and compares their answers and logged messages with known values. Tests load a
 * resource by path, query it and, for geometry, bracket the reads with ensure_geometry and
 * release_geometry_locks. Refusal tests copy a fixture's bytes, patch one word or byte at an
 * offset found through the file's header, put the result under a new path and expect a null
 * resource plus an exact message. Two recording classes stand in for the consumers: one notes the
 * look and variant indices passed to the creation calls, the other the shapes handed to a
 * collision builder. Recorders are made just before the calls they watch, so that messages from
 * earlier setup do not count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/model_anim.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model/model_geom.h"
#include "model/model_resource.h"
#include "support/model_world.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

// Level that the expected messages must have been recorded at; a message with the right text at
// another level does not satisfy a check.
constexpr int error_level = 3;

// Uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
// value. A text that is no name therefore fails the test, but the caller still goes on with the
// token.
token_t tok(const char* text)
{
    token_t token;
    EXPECT_TRUE(token_t::from_string(text, token)) << text;
    return token;
}

// Builds a std::string so that EXPECT_EQ compares the characters; two const char pointers would be
// compared by address.
std::string item_name(const resource_unit_u* unit) { return unit->get_item()->name().c_str(); }

// Googletest makes a new fixture object for each test, so files put into the world and resources
// loaded by one test are not seen by the next.
class model_files : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on the files
    // under /model/test being there.
    void SetUp() override { ASSERT_TRUE(world_.make_fixtures()); }

    // Lives for the whole test body. It supplies the files through read and put, and the resource
    // manager through manager.
    test::model_world_t world_;
};

// The cube's descriptor binds the geometry beside it, and the geometry
// answers from its resident bytes.
TEST_F(model_files, the_cube_geometry_answers_its_lookups)
{
    model_desc_u* desc = load_model_desc("/model/test/cube.zmd");
    ASSERT_NE(desc, nullptr);
    // Has to come before the geometry is read: this call binds the .zmg with the descriptor's own
    // base name and locks both files' data.
    ASSERT_TRUE(desc->ensure_geometry());
    EXPECT_EQ(desc->get_directory(), "/model/test");
    model_geom_u* geom = desc->get_geometry();
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(item_name(geom), "/model/test/cube.zmg");
    EXPECT_EQ(geom->get_piece_count(), 1u);
    EXPECT_EQ(geom->get_part_count(), 1u);
    EXPECT_EQ(geom->get_bone_count(), 0u);
    EXPECT_EQ(geom->get_locator_count(), 2u);

    EXPECT_EQ(geom->find_locator(tok("front")), 1);
    // An unknown locator gives -1, which can't be confused with index 0, a real locator here.
    EXPECT_EQ(geom->find_locator(tok("back")), -1);
    EXPECT_EQ(geom->get_locator_hookup(0), "");
    EXPECT_EQ(geom->get_locator_hookup(1), "cube_light");
    // Eight floats are filled in for one locator. The last four expected values form a unit-length
    // set, since 0.707107 squared twice adds up to 1.
    float transform[8];
    ASSERT_TRUE(geom->get_locator_transform(1, transform));
    const float expected[8] = {0, 0, 0.5f, 0, 0.707107f, 0, 0.707107f, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(transform[i], expected[i]) << i;
    // The starting values differ from the expected 2 and 0, so a call that returned true without
    // writing its outputs would be noticed.
    uint32_t count = 0, first = 9;
    ASSERT_TRUE(geom->get_part_locators(0, count, first));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 0u);
    ASSERT_TRUE(geom->get_part_pieces(0, count, first));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(geom->find_part_by_name("cube"), 0);
    // A well-formed but unknown name and, on the next line, a text that can't be a name both end
    // in -1; callers need not check the text beforehand.
    EXPECT_EQ(geom->find_part_by_name("lid"), -1);
    EXPECT_EQ(geom->find_part_by_name("no such part!"), -1);

    const zmg_piece_t* piece = geom->get_piece(0);
    ASSERT_NE(piece, nullptr);
    // 24 vertices are four for each of the six faces, and 36 indices are two triangles of three
    // for each face.
    EXPECT_EQ(piece->vertex_count, 24u);
    EXPECT_EQ(piece->index_count, 36u);
    const float* positions = geom->get_piece_positions(0);
    const uint16_t* indices = geom->get_piece_indices(0);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_FLOAT_EQ(positions[0], 0.5f);
    // Indices count from the piece's own first vertex, so each must stay below this piece's vertex
    // count: 0 to 23 here.
    for (uint32_t i = 0; i < piece->index_count; ++i)
        EXPECT_LT(indices[i], piece->vertex_count);
    EXPECT_NE(geom->get_piece_normals(0), nullptr);
    EXPECT_NE(geom->get_piece_texcoords(0), nullptr);
    // Entry 23 is the colour of the last of the 24 vertices, so the stream is read to its end.
    EXPECT_EQ(geom->get_piece_colors(0)[23], 0xFFFFFFFFu);
    // No tangents and no second colours in any piece: no such streams.
    EXPECT_EQ(geom->get_piece_tangents(0), nullptr);
    // An absent stream is reported as null and not as an empty array, so callers have to test the
    // pointer before indexing.
    EXPECT_EQ(geom->get_piece_second_colors(0), nullptr);
    EXPECT_EQ(geom->get_piece_weight_sets(0), nullptr);
    EXPECT_EQ(geom->get_piece_material_index(0), 0u);
    float sphere[4];
    // The index -1 is accepted besides real ones. The radius 0.866025 is half the diagonal of a
    // cube with side 1: the square root of 3, divided by 2.
    ASSERT_TRUE(geom->get_bounding_sphere(-1, sphere));
    EXPECT_FLOAT_EQ(sphere[3], 0.866025f);
    // Pairs with ensure_geometry above. The pointers taken from the geometry are not used after
    // this line.
    desc->release_geometry_locks();
}

// Lookups on a descriptor nobody holds take a reference and a data lock
// only while they read; ensure_geometry keeps one lock on each file until
// the model gives them back.
TEST_F(model_files, lookups_hold_the_descriptor_only_while_they_read)
{
    model_desc_u* desc = load_model_desc("/model/test/looks.zmd");
    ASSERT_NE(desc, nullptr);
    // Kept so that the counts can be read directly. Loading alone leaves the reference count at 0,
    // so nothing but the lookups could change it before ensure_geometry.
    c_item_t* item = desc->get_item();
    EXPECT_EQ(item->reference_count(), 0u);
    EXPECT_EQ(desc->find_variant(tok("bare")), 1);
    EXPECT_EQ(desc->get_part_count(), 2u);
    uint32_t value = 0;
    EXPECT_TRUE(desc->get_part_value("visible", value, 1, 0));
    // Back at 0 after three kinds of lookup: whatever each took while reading was given back
    // before it returned.
    EXPECT_EQ(item->reference_count(), 0u);
    EXPECT_EQ(item->fix_count, 0);

    ASSERT_TRUE(desc->ensure_geometry());
    // The geometry can be asked for its item because ensure_geometry has just bound it.
    c_item_t* geom_item = desc->get_geometry()->get_item();
    EXPECT_EQ(item->fix_count, 1);
    EXPECT_EQ(geom_item->fix_count, 1);
    // This one reference is the descriptor's hold on its geometry. It is separate from the data
    // lock counted by fix_count, which release_geometry_locks brings back to 0.
    EXPECT_EQ(geom_item->reference_count(), 1u);
    desc->release_geometry_locks();
    EXPECT_EQ(item->fix_count, 0);
    EXPECT_EQ(geom_item->fix_count, 0);

    // Unheld, the descriptor goes with a flush and lets its geometry go.
    world_.manager().flush(nullptr);
    // Flushed a second time because the geometry is still referenced by the descriptor when the
    // first flush begins; once the descriptor has gone, that reference no longer keeps it. The
    // pointers desc, item and geom_item must not be used from here on.
    world_.manager().flush(nullptr);
    EXPECT_EQ(world_.manager().find_item("/model/test/looks.zmd"), nullptr);
    EXPECT_EQ(world_.manager().find_item("/model/test/looks.zmg"), nullptr);
}

TEST_F(model_files, looks_variants_attributes_and_material_paths)
{
    model_desc_u* desc = load_model_desc("/model/test/looks.zmd");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->get_look_count(), 2u);
    EXPECT_EQ(desc->get_variant_count(), 2u);
    EXPECT_EQ(desc->get_material_count(), 2u);
    // Tokens are compared through their value, which makes the stored name and the parsed text
    // equal when they encode the same characters.
    EXPECT_EQ(desc->get_look_name(1).value, tok("night").value);
    EXPECT_EQ(desc->get_variant_name(0).value, tok("full").value);

    // One row for each lookup by name, part and variant. The same attribute can differ by variant:
    // part 1 is visible in variant 0 and not in variant 1. The model has two parts and two
    // variants, so index 2 is one past the end for either and must be answered with false.
    const struct {
        const char* name;
        uint32_t part;
        uint32_t variant;
        bool found;
        uint32_t value;
    } values[] = {
        {"visible", 0, 0, true, 1}, {"visible", 1, 0, true, 1},  {"visible", 1, 1, true, 0},
        {"mass", 0, 1, true, 800},  {"mass", 1, 0, false, 0},     {"label", 1, 0, false, 0},
        {"visible", 2, 0, false, 0}, {"visible", 0, 2, false, 0}, {"no such name!", 0, 0, false, 0},
    };
    for (const auto& c : values) {
        // Preset to a number that no row expects, so a lookup that claims success without writing
        // the value fails the comparison below.
        uint32_t value = 12345;
        EXPECT_EQ(desc->get_part_value(c.name, value, c.part, c.variant), c.found) << c.name << c.part << c.variant;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.name << c.part << c.variant;
        }
    }
    std::string text;
    EXPECT_TRUE(desc->get_part_string(text, "label", 0, 1));
    EXPECT_EQ(text, "roof rack");
    // The attribute exists but holds a number; asking for it as text is refused and not converted.
    EXPECT_FALSE(desc->get_part_string(text, "visible", 0, 1));
    // Gives the attribute's index, or -1 when the part does not have it, which agrees with the two
    // "mass" rows of the table above.
    EXPECT_EQ(desc->find_part_attribute("mass", 0), 1);
    EXPECT_EQ(desc->find_part_attribute("mass", 1), -1);

    ASSERT_TRUE(desc->ensure_geometry());
    // Each look has its own path for each material. A stored path that starts with a slash is used
    // as it stands; one without is taken from the descriptor's directory, so "body.mat" becomes
    // "/model/test/body.mat".
    const struct {
        uint32_t look;
        uint32_t material;
        const char* stored;
        const char* resolved;
    } paths[] = {
        {0, 0, "body.mat", "/model/test/body.mat"},
        {0, 1, "/material/test/glass.mat", "/material/test/glass.mat"},
        {1, 0, "body_night.mat", "/model/test/body_night.mat"},
        {1, 1, "/material/test/glass_night.mat", "/material/test/glass_night.mat"},
    };
    for (const auto& c : paths) {
        std::string stored, resolved;
        ASSERT_TRUE(desc->get_material_path(stored, c.look, c.material));
        ASSERT_TRUE(desc->get_resolved_material_path(resolved, c.look, c.material));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(resolved, c.resolved);
    }
    model_geom_u* geom = desc->get_geometry();
    // Both pieces carry tangents and second colours, because a geometry whose pieces disagree on
    // these streams is refused at load. Piece 0 uses material 0 and piece 1 material 1. The colour
    // 4278190335 is 0xFF0000FF.
    for (uint32_t piece = 0; piece < 2; ++piece) {
        EXPECT_NE(geom->get_piece_tangents(piece), nullptr) << piece;
        EXPECT_EQ(geom->get_piece_second_colors(piece)[0], 4278190335u) << piece;
        EXPECT_EQ(geom->get_piece_material_index(piece), piece);
    }
    EXPECT_EQ(geom->get_locator_hookup(0), "looks_light");
    desc->release_geometry_locks();
}

// The descriptor's records are read by copy: its tables may start on any
// byte, as its values do.
TEST_F(model_files, descriptor_tables_need_no_alignment)
{
    std::vector<uint8_t> bytes = world_.read("/model/test/looks.zmd");
    // The header word at byte 52 holds the offset of the attribute definitions, the table this
    // test moves.
    const uint32_t definitions = test::read_u32(bytes, 52);
    // Four records of 16 bytes, 64 in all. They go into a vector of their own because a vector's
    // own range may not be inserted into itself, and push_back below may move its storage.
    const std::vector<uint8_t> copy(bytes.begin() + definitions, bytes.begin() + definitions + 4 * 16);
    // One padding byte shifts the new table: in a file of 400 bytes it would start at 401 and not
    // on a multiple of four.
    bytes.push_back(0);
    // Must be patched after the padding and before the insert, since the size at this moment is
    // exactly where the copy will start.
    test::patch_u32(bytes, 52, uint32_t(bytes.size()));
    bytes.insert(bytes.end(), copy.begin(), copy.end());
    // No geometry is put beside this file. The attribute lookups below are answered from the
    // descriptor alone, so ensure_geometry is not called.
    world_.put("/odd/looks.zmd", bytes);
    model_desc_u* desc = load_model_desc("/odd/looks.zmd");
    ASSERT_NE(desc, nullptr);
    uint32_t value = 0;
    EXPECT_TRUE(desc->get_part_value("mass", value, 0, 1));
    // The same number and text as from the untouched fixture, which shows that the moved records
    // were followed.
    EXPECT_EQ(value, 800u);
    std::string text;
    EXPECT_TRUE(desc->get_part_string(text, "label", 0, 1));
    EXPECT_EQ(text, "roof rack");
}

// Looks and variants by name: an unknown one is logged; a text that is no
// name (13 characters, a character without a code) is not.
TEST_F(model_files, name_lookups_log_only_unknown_names)
{
    model_desc_u* desc = load_model_desc("/model/test/looks.zmd");
    ASSERT_NE(desc, nullptr);
    // A null message means that nothing at all may be logged. In the last two rows the text has 13
    // letters or contains a hyphen, so it fails to become a token before any look is searched for.
    const struct {
        const char* look;
        int32_t index;
        const char* message;
    } cases[] = {
        {"night", 1, nullptr},
        {"dusk", -1, "[model] Unknown look name 'dusk' on model '/model/test/looks.zmd'"},
        {"abcdefghijklm", -1, nullptr},
        {"day-time", -1, nullptr},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a message from the "dusk" row can't reach the rows that
        // expect silence.
        test::recording_handler_t log;
        EXPECT_EQ(desc->find_look_by_name(c.look), c.index) << c.look;
        if (c.message) {
            EXPECT_TRUE(log.has(c.message, error_level)) << c.look;
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.look;
        }
    }
    test::recording_handler_t log;
    // The token form logs an unknown name as well, so the message does not depend on entering
    // through text.
    EXPECT_EQ(desc->find_variant(tok("half")), -1);
    EXPECT_TRUE(log.has("[model] Unknown variant name 'half' on model '/model/test/looks.zmd'", error_level));
}

// Stands for the model classes: records the indices the name forms hand on.
class recording_desc_u : public model_desc_u {
    ZL_UNIT_CLASS(recording_desc_u, model_desc_u)

    using model_desc_u::create_inst;
    using model_desc_u::create_object;
    using model_desc_u::create_template;
    // Null is enough as a result because the tests look at what was recorded and ignore what the
    // name forms return.
    model_inst_u* create_inst(int32_t look, int32_t variant, bool) override
    {
        made.push_back({look, variant});
        return nullptr;
    }
    // Takes a packet map as well, which is not recorded; the tests compare just the look and the
    // variant.
    model_object_u* create_object(int32_t look, int32_t variant, const model_packet_map_t&, bool) override
    {
        made.push_back({look, variant});
        return nullptr;
    }
    model_template_u* create_template(int32_t look, int32_t variant, bool) override
    {
        made.push_back({look, variant});
        return nullptr;
    }

    // Look first, then variant, one pair for each call that got through. The list grows until a
    // test clears it.
    std::vector<std::pair<int32_t, int32_t>> made;
};

}  // namespace

// Stands at zarel scope, between two stretches of the unnamed namespace, as the one for
// model_refs_u does further down. It names the class and lists no attributes.
ZL_UNIT_ATTRIBUTES(recording_desc_u, "recording_desc")

namespace {

// Every name form resolves the variant first, then the look, and hands the
// indices on only when both are known.
TEST_F(model_files, creation_forms_resolve_the_variant_then_the_look)
{
    // The file is requested with the recording class's descriptor, so the object made for it is a
    // recording_desc_u and the cast is valid. A failed load stays null through the cast and is
    // caught on the next line.
    auto* desc = static_cast<recording_desc_u*>(get_model_resource("/model/test/looks.zmd", &recording_desc_u::descriptor));
    ASSERT_NE(desc, nullptr);
    const std::string variant_message = "[model] Unknown variant name 'none' on model '/model/test/looks.zmd'";
    const std::string look_message = "[model] Unknown look name 'dusk' on model '/model/test/looks.zmd'";
    // The row with both names unknown settles the order: it may produce the variant message alone,
    // so the look must not be tried after the variant has failed. A text that is no name, such as
    // "no variant!" with its space and exclamation mark, makes nothing and logs nothing.
    const struct {
        const char* look;
        const char* variant;
        bool made;
        const char* message;
    } cases[] = {
        {"night", "bare", true, nullptr},
        {"day", "full", true, nullptr},
        {"dusk", "none", false, variant_message.c_str()},
        {"night", "none", false, variant_message.c_str()},
        {"dusk", "full", false, look_message.c_str()},
        {"night", "no variant!", false, nullptr},
        {"abcdefghijklm", "full", false, nullptr},
    };
    // Captured by reference in the forms below, as desc is, so it has to outlive the loop that
    // calls them.
    const model_packet_map_t packets;
    using form_t = std::function<void(const char*, const char*)>;
    // Three forms take text and two take tokens. The position in this array is the number printed
    // in failure texts. The bool arguments vary, but the recorder does not keep them.
    const form_t forms[] = {
        [&](const char* l, const char* v) { desc->create_inst(l, v, true); },
        [&](const char* l, const char* v) { desc->create_object(l, v, packets, false); },
        [&](const char* l, const char* v) { desc->create_template(l, v, true); },
        [&](const char* l, const char* v) {
            // The token forms can't be given a text that is no name, so the conversion is done
            // here and the call skipped if it fails. That gives the same outcome the table expects
            // of the text forms: nothing made and nothing logged.
            token_t look, variant;
            if (token_t::from_string(l, look) && token_t::from_string(v, variant))
                desc->create_inst(look, variant, false);
        },
        [&](const char* l, const char* v) {
            token_t look, variant;
            if (token_t::from_string(l, look) && token_t::from_string(v, variant))
                desc->create_object(look, variant, packets, true);
        },
    };
    // Runs all 35 pairings of five forms with seven rows, so each form has to obey the same order
    // and log the same messages.
    for (size_t f = 0; f < std::size(forms); ++f)
        for (const auto& c : cases) {
            // The descriptor is shared by all runs, so pairs left from the previous one have to go
            // first.
            desc->made.clear();
            test::recording_handler_t log;
            forms[f](c.look, c.variant);
            const std::string what = std::to_string(f) + " " + c.look + "/" + c.variant;
            if (c.made) {
                ASSERT_EQ(desc->made.size(), 1u) << what;
                // These lookups run while the recorder is still listening. The names are known in
                // the rows that get here, so they add no message to the count checked below.
                EXPECT_EQ(desc->made[0].first, desc->find_look(tok(c.look))) << what;
                EXPECT_EQ(desc->made[0].second, desc->find_variant(tok(c.variant))) << what;
            } else {
                EXPECT_TRUE(desc->made.empty()) << what;
            }
            // Counting the messages, besides finding the expected one, shows that a failed variant
            // is not followed by a second complaint about the look.
            EXPECT_EQ(log.messages.size(), c.message ? 1u : 0u) << what;
            if (c.message) {
                EXPECT_TRUE(log.has(c.message, error_level)) << what;
            }
        }
}

// With no looks or no variants every lookup is unknown: the name forms make
// nothing.
TEST_F(model_files, a_descriptor_without_looks_or_variants_makes_nothing)
{
    // The first round writes a descriptor with a variant and no looks, the second one with a look
    // and no variants. The file is named after what it does have.
    for (bool has_looks : {false, true}) {
        model_desc_source_t source;
        source.material_count = 1;
        if (has_looks) {
            source.looks = {"day"};
            // One row for the single look, holding one path for the single material, in step with
            // material_count.
            source.material_paths = {{"a.mat"}};
        } else {
            source.variants = {"full"};
        }
        source.parts = {{}};
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_model_desc(source, bytes, error)) << error;
        const std::string name = has_looks ? "/empty/looks.zmd" : "/empty/variants.zmd";
        world_.put(name, bytes);
        auto* desc = static_cast<recording_desc_u*>(get_model_resource(name.c_str(), &recording_desc_u::descriptor));
        ASSERT_NE(desc, nullptr);
        test::recording_handler_t log;
        // Exactly one of the two lookups succeeds in each round, so the recorder must hold one
        // message after both.
        EXPECT_EQ(desc->find_look(tok("day")), has_looks ? 0 : -1);
        EXPECT_EQ(desc->find_variant(tok("full")), has_looks ? -1 : 0);
        EXPECT_EQ(log.messages.size(), 1u);
        // Both names are valid texts and one of them is unknown in either round, so no indices may
        // reach the recording overrides.
        desc->create_inst("day", "full", true);
        desc->create_template("day", "full", true);
        EXPECT_TRUE(desc->made.empty());
    }
}

TEST_F(model_files, the_skinned_model_and_its_animations)
{
    model_desc_u* desc = load_model_desc("/model/test/skinned.zmd");
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(desc->ensure_geometry());
    model_geom_u* geom = desc->get_geometry();
    ASSERT_EQ(geom->get_bone_count(), 2u);
    const zmg_bone_t* bones = geom->get_bones();
    // A root bone is marked by a special parent value and not by an index. The other bone names
    // bone 0, which stands before it, as the loader requires.
    EXPECT_EQ(bones[0].parent, zmg_root_parent);
    EXPECT_EQ(bones[1].parent, 0);
    EXPECT_EQ(model_token_bits(bones[1].name), tok("arm").value);
    // The opposite of the arm's translation of 1.0 that the animations below are checked for.
    EXPECT_FLOAT_EQ(bones[1].inverse_bind[7], -1.0f);
    EXPECT_EQ(geom->find_bone(tok("arm")), 1);
    EXPECT_EQ(geom->get_piece(0)->influences, 2u);
    const uint16_t* sets = geom->get_piece_weight_sets(0);
    ASSERT_NE(sets, nullptr);
    // With two influences, entries 2 and 3 of the bone and weight arrays form the second pair; the
    // next two checks read one entry from each of those arrays.
    EXPECT_EQ(sets[5], 2u);
    EXPECT_EQ(geom->get_piece_bone_indices(0)[3], 1u);
    EXPECT_EQ(geom->get_piece_weights(0)[2], 128u);
    desc->release_geometry_locks();

    // The last angle is in degrees and belongs to channel 1 in the final frame. Just the walk has
    // root translations.
    const struct {
        const char* file;
        const char* name;
        uint32_t frames;
        bool root_translations;
        float last_angle;
    } animations[] = {
        {"/model/test/skinned_idle.zma", "idle", 1, false, 0},
        {"/model/test/skinned_wave.zma", "wave", 2, false, 90},
        {"/model/test/skinned_walk.zma", "walk", 4, true, -30},
    };
    for (const auto& c : animations) {
        model_anim_u* anim = load_model_anim(c.file);
        ASSERT_NE(anim, nullptr) << c.file;
        EXPECT_EQ(anim->get_frame_count(), c.frames) << c.file;
        EXPECT_EQ(anim->get_channel_count(), 2u) << c.file;
        // Every frame lasts 0.5, so the length is half the frame count: 2.0 for the four frames of
        // the walk.
        EXPECT_FLOAT_EQ(anim->get_length(), 0.5f * float(c.frames)) << c.file;
        EXPECT_FLOAT_EQ(anim->get_frame_durations()[c.frames - 1], 0.5f) << c.file;
        EXPECT_EQ(anim->get_channel_bones()[1], 1u) << c.file;
        EXPECT_EQ(anim->get_token().value, tok(c.name).value) << c.file;
        // Keys are stored frame by frame with two channels in each, so this picks channel 1 of the
        // last frame. For the walk it is (4 - 1) * 2 + 1 = 7, the final key.
        const zma_key_t& last = anim->get_keys()[(c.frames - 1) * 2 + 1];
        // A rotation quaternion holds the sine of half the angle. Dividing by 360 and not 180 does
        // the halving together with the change to radians: 90 degrees gives sin 45 = 0.7071, and
        // -30 gives sin -15 = -0.2588.
        EXPECT_NEAR(last.rotation[3], std::sin(c.last_angle * 3.14159265f / 360.0f), 1e-6) << c.file;
        EXPECT_FLOAT_EQ(last.translation[1], 1.0f) << c.file;
        EXPECT_EQ(anim->get_root_translations() != nullptr, c.root_translations) << c.file;
        // The flag and the pointer must agree: the array is present exactly when the flag is set.
        EXPECT_EQ(anim->get_flags(), c.root_translations ? uint32_t(zma_root_translations) : 0u) << c.file;
        EXPECT_EQ(anim->get_root_rotations(), nullptr) << c.file;
    }
    // Four floats are stored per frame, so index 14 is the third float of the walk's last frame.
    EXPECT_FLOAT_EQ(load_model_anim("/model/test/skinned_walk.zma")->get_root_translations()[3 * 4 + 2], 0.5f);
}

// One call to the builder, flattened so that different kinds can be compared in the same way. The
// tag is null for meshes, whose operation is given none.
struct built_shape_t {
    std::string kind;
    const void* tag;
    uint32_t material;
    float value;
    // The layout depends on the kind. A box has position, orientation as w, x, y, z, then size,
    // ten in all; a capsule has position and its two measures; a sphere has centre and radius; a
    // plane has its four numbers; a mesh has three for each vertex.
    std::vector<float> numbers;
    std::vector<uint16_t> indices;
};

// Keeps what it is asked to build; refuses the kinds it is told to.
class recording_builder_t final : public collision_shape_builder_t {
public:
    // The box is recorded before the answer is formed, so a refused one still shows up in the
    // list. This is the one operation that consults refuse.
    bool box(const void* tag, uint32_t material, float value, const vec3_t& position, const quat_t& orientation,
             const vec3_t& size) override
    {
        shapes.push_back({"box", tag, material, value,
                          {position.x, position.y, position.z, orientation.w, orientation.x, orientation.y,
                           orientation.z, size.x, size.y, size.z},
                          {}});
        return refuse != "box";
    }
    // The orientation is left unnamed and is not recorded, so no test here can check it.
    bool capsule(const void* tag, uint32_t material, float value, const vec3_t& position, const quat_t&, float first,
                 float second) override
    {
        shapes.push_back({"capsule", tag, material, value, {position.x, position.y, position.z, first, second}, {}});
        return true;
    }
    bool sphere(const void* tag, uint32_t material, float value, const vec3_t& centre, float radius) override
    {
        shapes.push_back({"sphere", tag, material, value, {centre.x, centre.y, centre.z, radius}, {}});
        return true;
    }
    bool plane(const void* tag, uint32_t material, float value, const float* plane) override
    {
        shapes.push_back({"plane", tag, material, value, {plane[0], plane[1], plane[2], plane[3]}, {}});
        return true;
    }
    // Copies both arrays, three floats per vertex, so the record does not depend on the caller's
    // memory after the call returns.
    bool triangle_mesh(uint32_t material, float value, uint32_t vertex_count, uint32_t index_count,
                       const float* vertices, const uint16_t* indices) override
    {
        shapes.push_back({"mesh", nullptr, material, value, std::vector<float>(vertices, vertices + 3 * vertex_count),
                          std::vector<uint16_t>(indices, indices + index_count)});
        return true;
    }

    std::vector<built_shape_t> shapes;
    // Name of the kind to turn down, compared with "box" alone; setting it to another kind changes
    // nothing.
    std::string refuse;
};

TEST_F(model_files, collision_items_reach_the_builder_with_the_looks_materials)
{
    model_coll_u* coll = load_model_coll("/model/test/crate.zmc");
    ASSERT_NE(coll, nullptr);
    EXPECT_EQ(coll->get_look_count(), 2u);
    EXPECT_EQ(coll->get_material_count(), 2u);
    // Arguments are the look and then the material index. Look 1 maps index 0 to 3, where look 0
    // maps it to 1, as the box shows below.
    EXPECT_EQ(coll->get_material(1, 0), 3u);
    EXPECT_EQ(coll->find_look(tok("wet")), 1);
    EXPECT_EQ(coll->find_variant(tok("empty")), 1);
    for (int32_t look : {0, 1}) {
        recording_builder_t builder;
        // The items are the same for both looks; they name a material by index and the look
        // decides which number the builder sees. The box uses index 0 and the mesh index 1, so
        // they get 1 and 2 in look 0, and 3 and 4 in look 1.
        EXPECT_TRUE(coll->build_shapes(builder, look, 0));
        ASSERT_EQ(builder.shapes.size(), 2u);
        const built_shape_t& box = builder.shapes[0];
        EXPECT_EQ(box.kind, "box");
        EXPECT_EQ(box.material, look ? 3u : 1u);
        EXPECT_FLOAT_EQ(box.value, 1.5f);
        // In order: position 0, 0.5, 0, the identity orientation 1, 0, 0, 0, and size 1, 1, 1.
        EXPECT_EQ(box.numbers, (std::vector<float>{0, 0.5f, 0, 1, 0, 0, 0, 1, 1, 1}));
        // The tag is an address inside the loaded file, 16 bytes past the start of the variant's
        // first item, so it identifies the item without a copy.
        EXPECT_EQ(box.tag, reinterpret_cast<const uint8_t*>(coll->get_variant_items(0)) + 16);
        const built_shape_t& mesh = builder.shapes[1];
        EXPECT_EQ(mesh.kind, "mesh");
        EXPECT_EQ(mesh.material, look ? 4u : 2u);
        EXPECT_FLOAT_EQ(mesh.value, 2.5f);
        // Twelve floats are four vertices, joined into two triangles by the six indices.
        EXPECT_EQ(mesh.numbers.size(), 12u);
        EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    }
    // A stream that starts with its end builds nothing and succeeds.
    recording_builder_t empty;
    EXPECT_TRUE(coll->build_shapes(empty, 1, 1));
    EXPECT_TRUE(empty.shapes.empty());
    // One refusal makes the answer false; the other items are still built.
    recording_builder_t refusing;
    refusing.refuse = "box";
    EXPECT_FALSE(coll->build_shapes(refusing, 0, 0));
    // Two shapes although the box was refused: the walk goes on to the mesh and reports the
    // refusal at the end.
    EXPECT_EQ(refusing.shapes.size(), 2u);

    test::recording_handler_t log;
    EXPECT_EQ(coll->find_look(tok("damp")), -1);
    EXPECT_EQ(coll->find_variant(tok("half")), -1);
    EXPECT_TRUE(log.has("[model] Unknown look named 'damp' in model '/model/test/crate.zmc'.", error_level));
    EXPECT_TRUE(log.has("[model] Unknown variant named 'half' in model '/model/test/crate.zmc'.", error_level));
    recording_builder_t none;
    // Look -1 is what a failed find_look returns, so it can be passed straight on. Variant 2 is
    // one past the last. Both are turned down before the builder is called.
    EXPECT_FALSE(coll->build_shapes(none, -1, 0));
    EXPECT_FALSE(coll->build_shapes(none, 0, 2));
    EXPECT_TRUE(none.shapes.empty());
}

// Every kind the builder knows, and one it does not, which is stepped over.
TEST_F(model_files, every_item_kind_calls_its_builder_operation)
{
    // Built with the writer and not patched from a fixture, since the crate holds only a box and a
    // mesh.
    model_coll_source_t source;
    source.looks = {"default"};
    source.variants = {"all"};
    source.material_count = 1;
    // One look with one material, so material index 0 must reach the builder as 7.
    source.materials = {{7}};
    model_coll_source_t::item_t sphere, capsule, plane, unknown;
    sphere.kind = zmc_sphere;
    sphere.position[1] = 2;
    sphere.radius = 0.25f;
    capsule.kind = zmc_capsule;
    capsule.extent[0] = 0.5f;
    capsule.extent[1] = 3;
    plane.kind = zmc_plane;
    plane.plane[1] = 1;
    plane.plane[3] = -4;
    // Not among the kinds the builder has an operation for. It is placed second, so the reader has
    // to step over it correctly to find the capsule and the plane behind it.
    unknown.kind = 9;
    source.variant_items = {{sphere, unknown, capsule, plane}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_coll(source, bytes, error)) << error;
    world_.put("/kinds.zmc", bytes);
    model_coll_u* coll = load_model_coll("/kinds.zmc");
    ASSERT_NE(coll, nullptr);
    recording_builder_t builder;
    EXPECT_TRUE(coll->build_shapes(builder, 0, 0));
    // Three shapes out of four items, and the result is still true: an unknown kind is not counted
    // as a refusal.
    ASSERT_EQ(builder.shapes.size(), 3u);
    EXPECT_EQ(builder.shapes[0].kind, "sphere");
    EXPECT_EQ(builder.shapes[0].numbers, (std::vector<float>{0, 2, 0, 0.25f}));
    EXPECT_EQ(builder.shapes[1].kind, "capsule");
    EXPECT_EQ(builder.shapes[1].numbers, (std::vector<float>{0, 0, 0, 0.5f, 3}));
    EXPECT_EQ(builder.shapes[2].kind, "plane");
    EXPECT_EQ(builder.shapes[2].numbers, (std::vector<float>{0, 1, 0, -4}));
    for (const built_shape_t& shape : builder.shapes)
        EXPECT_EQ(shape.material, 7u);
}

// The version and magic checks, each with its message; the shortest good
// geometry (a bare header) loads.
TEST_F(model_files, versions_and_magic_are_checked_with_their_messages)
{
    // Takes the bytes by value, so the fixture read once below stays unchanged for the other rows.
    // The word at offset 0 is the version, or the magic in a geometry.
    auto with_word = [](std::vector<uint8_t> bytes, uint32_t word) {
        test::patch_u32(bytes, 0, word);
        return bytes;
    };
    const std::vector<uint8_t> desc = world_.read("/model/test/cube.zmd");
    const std::vector<uint8_t> geom = world_.read("/model/test/cube.zmg");
    const std::vector<uint8_t> anim = world_.read("/model/test/skinned_wave.zma");
    const std::vector<uint8_t> coll = world_.read("/model/test/crate.zmc");
    // The cut descriptor of 59 bytes ends inside the header word at offset 56, which needs bytes
    // 56 to 59. The three-byte one can't even hold the version word, so it is reported as cut
    // short and not as a wrong version. The changed magic differs from the expected one by 1.
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const unit_descriptor_t* resource_class;
        const char* message;
    } cases[] = {
        {"/bad/v.zmd", with_word(desc, 3), &model_desc_u::descriptor,
         "[model] Model descriptor '/bad/v.zmd' has incorrect file version 3 - expected version 4"},
        {"/bad/short.zmd", {4, 0, 0}, &model_desc_u::descriptor,
         "[model] Model descriptor '/bad/short.zmd' is malformed: the header is cut short."},
        {"/bad/cut.zmd", std::vector<uint8_t>(desc.begin(), desc.begin() + 59), &model_desc_u::descriptor,
         "[model] Model descriptor '/bad/cut.zmd' is malformed: the header is cut short."},
        {"/bad/short.zmg", std::vector<uint8_t>(geom.begin(), geom.begin() + 115), &model_geom_u::descriptor,
         "[model] Model geometry '/bad/short.zmg' is malformed."},
        {"/bad/magic.zmg", with_word(geom, 0x5A6D6712), &model_geom_u::descriptor,
         "[model] Model geometry '/bad/magic.zmg' has incorrect file magic/version 5a6d6712 - expected "
         "magic/version 5a6d6711"},
        {"/bad/v.zma", with_word(anim, 2), &model_anim_u::descriptor,
         "[model] Model animation '/bad/v.zma' has incorrect file version 2 - expected version 3"},
        {"/bad/v.zmc", with_word(coll, 4), &model_coll_u::descriptor,
         "[model] Model collision '/bad/v.zmc' has incorrect file version 4 - expected version 5"},
        {"/bad/missing.zmd", {}, &model_desc_u::descriptor, "[ld] failed to open /bad/missing.zmd"},
    };
    for (const auto& c : cases) {
        // Empty bytes mean that the file is not put into the world at all; that row tests the
        // message for a file that can't be opened.
        if (!c.bytes.empty())
            world_.put(c.file, c.bytes);
        test::recording_handler_t log;
        EXPECT_EQ(get_model_resource(c.file, c.resource_class), nullptr) << c.file;
        EXPECT_TRUE(log.has(c.message, error_level)) << c.file << ": "
                                                      << (log.messages.empty() ? "" : log.messages[0].first);
    }

    // All counts are zero in a zeroed header, so there are no tables to follow and the magic is
    // the one word that has to be filled in.
    std::vector<uint8_t> bare(zmg_header_size, 0);
    test::patch_u32(bare, 0, zmg_magic);
    world_.put("/bare.zmg", bare);
    model_geom_u* geometry = load_model_geom("/bare.zmg");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->get_piece_count(), 0u);
    // A search in an empty locator table ends in -1 like any other miss.
    EXPECT_EQ(geometry->find_locator(tok("top")), -1);
}

// Offsets of the fixtures' tables, read from their headers.
uint32_t field(const std::vector<uint8_t>& bytes, size_t at) { return test::read_u32(bytes, at); }

// Each file breaks one table the engine follows; it is refused with what is
// wrong, and the untouched fixture loads.
TEST_F(model_files, files_whose_tables_leave_the_file_are_refused)
{
    using bytes_t = std::vector<uint8_t>;
    using patch_t = std::function<void(bytes_t&)>;
    // Position of a field in a piece record: the header word at 72 gives the table's start and a
    // record takes 96 bytes. Field 76 of piece 1 is thus at the table's start plus 172.
    const auto piece = [](const bytes_t& g, uint32_t p, uint32_t offset) {
        return field(g, 72) + 96 * p + offset;
    };
    // Position of an attribute definition: the table starts where the word at 52 says, in records
    // of 16 bytes. The rows below patch the word at +12, the place of its value.
    const auto definition = [](const bytes_t& d, uint32_t index) { return field(d, 52) + 16 * index; };
    // One row for one damaged table. The patches look up positions through the header, so they
    // keep working if a fixture's tables move, but they do rely on the record sizes and field
    // offsets.
    const struct {
        const char* fixture;
        // Serves twice: it selects the resource class from the list below and is a word in the
        // expected message.
        const char* kind;
        // Changes the copy in place. Some values sit right at a limit: a value offset of the row
        // size minus 3 leaves three of the four bytes needed, and a bone index of 2 is one past
        // the two bones. The count 0x10000000 times 96 bytes is a multiple of 2 to the 32nd, so a
        // size worked out in 32 bits would wrap to 0 and seem to fit. In the bone row, bone 1 of
        // 200 bytes each is made its own parent.
        patch_t patch;
        // The end of the message without its full stop, which is added where the message is put
        // together.
        const char* fault;
    } cases[] = {
        {"looks.zmd", "descriptor", [](bytes_t& d) { test::patch_u32(d, 36, uint32_t(d.size())); },
         "the look names lie outside the file"},
        {"looks.zmd", "descriptor", [](bytes_t& d) { test::patch_u32(d, field(d, 44) + 12, 1000); },
         "the attribute definitions lie outside the file"},
        {"looks.zmd", "descriptor", [](bytes_t& d) { test::patch_u32(d, field(d, 44) + 8, 5); },
         "an attribute range ends before it starts"},
        {"looks.zmd", "descriptor", [&](bytes_t& d) { test::patch_u32(d, definition(d, 1) + 12, field(d, 28) - 3); },
         "an attribute value lies outside its row"},
        {"looks.zmd", "descriptor", [&](bytes_t& d) { test::patch_u32(d, definition(d, 3) + 12, uint32_t(d.size())); },
         "an attribute text lies outside the file"},
        {"looks.zmd", "descriptor", [](bytes_t& d) { test::patch_u32(d, field(d, 56) + 4, uint32_t(d.size())); },
         "a material path lies outside the file"},
        {"looks.zmg", "geometry", [](bytes_t& g) { test::patch_u32(g, 4, 0x10000000); },
         "the pieces lie outside the file"},
        {"looks.zmg", "geometry", [&](bytes_t& g) { test::patch_u32(g, piece(g, 0, 56), field(g, piece(g, 0, 56)) + 2); },
         "a piece's vertex arrays lie outside the vertex block"},
        {"looks.zmg", "geometry", [&](bytes_t& g) { test::patch_u32(g, piece(g, 1, 4), 1000); },
         "a piece's vertex arrays lie outside the vertex block"},
        {"looks.zmg", "geometry", [&](bytes_t& g) { g[field(g, piece(g, 1, 80)) + 4] = 4; },
         "a piece's index names a vertex it does not have"},
        {"looks.zmg", "geometry", [&](bytes_t& g) { test::patch_u32(g, piece(g, 1, 0), 1000); },
         "a piece's indices lie outside the index block"},
        {"looks.zmg", "geometry", [&](bytes_t& g) { test::patch_u32(g, piece(g, 1, 76), model_no_offset); },
         "the pieces disagree on second colours or tangents"},
        {"looks.zmg", "geometry", [](bytes_t& g) { test::patch_u32(g, field(g, 64) + 24 + 12, 2); },
         "a part names pieces or locators the model does not have"},
        {"looks.zmg", "geometry", [](bytes_t& g) { test::patch_u32(g, field(g, 68) + 40, 10000); },
         "a locator's hookup name lies outside the string pool"},
        {"skinned.zmg", "geometry", [](bytes_t& g) { g[field(g, 60) + 200 + 196] = 1; },
         "a bone comes before its parent"},
        {"skinned.zmg", "geometry", [&](bytes_t& g) { g[field(g, piece(g, 0, 88)) + 3] = 2; },
         "a piece names a bone the model does not have"},
        {"skinned.zmg", "geometry", [&](bytes_t& g) { g[field(g, piece(g, 0, 84)) + 10] = g[field(g, piece(g, 0, 84)) + 11] = 0xFF; },
         "a piece's bone weights lie outside the file"},
        {"skinned_walk.zma", "animation", [](bytes_t& a) { a[12] = 0xFF, a[13] = 0xFF; },
         "the frame durations lie outside the file"},
        {"skinned_walk.zma", "animation", [](bytes_t& a) { test::patch_u32(a, 16, 1000); },
         "the channel bones lie outside the file"},
        {"skinned_walk.zma", "animation", [](bytes_t& a) { test::patch_u32(a, 36, uint32_t(a.size()) - 12); },
         "the root translations lie outside the file"},
        {"crate.zmc", "collision", [](bytes_t& c) { test::patch_u32(c, field(c, 36), uint32_t(c.size())); },
         "a collision stream runs outside the file"},
        {"crate.zmc", "collision", [](bytes_t& c) { test::patch_u32(c, field(c, field(c, 36)) + 4, 16); },
         "a collision item is too short for its kind"},
        {"crate.zmc", "collision", [](bytes_t& c) { test::patch_u32(c, field(c, field(c, 36)) + 8, 2); },
         "a collision item names a material the file does not have"},
        {"crate.zmc", "collision", [](bytes_t& c) { test::patch_u32(c, field(c, field(c, 36)) + 64 + 16, 1000); },
         "a collision item names a mesh the file does not have"},
        {"crate.zmc", "collision", [](bytes_t& c) { c[field(c, field(c, 32) + 12) + 2] = 4; },
         "a collision mesh's index names a vertex it does not have"},
        {"crate.zmc", "collision", [](bytes_t& c) { test::patch_u32(c, field(c, 32) + 4, 1000); },
         "a collision mesh lies outside the file"},
    };
    // Maps the kind word of a row to the class the file is requested with. A row whose kind is
    // missing here would leave resource_class null.
    const std::vector<std::pair<std::string, const unit_descriptor_t*>> classes = {
        {"descriptor", &model_desc_u::descriptor},
        {"geometry", &model_geom_u::descriptor},
        {"animation", &model_anim_u::descriptor},
        {"collision", &model_coll_u::descriptor},
    };
    // Gives every row its own pair of paths, so a row can't be answered with a resource loaded for
    // an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        // Read again for each row, so that damage does not add up from one row to the next.
        bytes_t bytes = world_.read(std::string("/model/test/") + c.fixture);
        const std::string extension = std::string(c.fixture).substr(std::string(c.fixture).rfind('.'));
        const std::string good = "/good/" + std::to_string(n) + extension;
        // The increment stands here, after the good path has been built, so both paths of a row
        // carry the same number.
        const std::string bad = "/bad/" + std::to_string(n++) + extension;
        const unit_descriptor_t* resource_class = nullptr;
        for (const auto& [kind, descriptor] : classes)
            if (kind == c.kind)
                resource_class = descriptor;
        // The good copy has to be put and loaded before the patch, which works on the same buffer.
        // Its success shows that the refusal below is due to the patch and not to the fixture or
        // the class.
        world_.put(good, bytes);
        EXPECT_NE(get_model_resource(good.c_str(), resource_class), nullptr) << bad;
        c.patch(bytes);
        world_.put(bad, bytes);
        // Starts after the good load, so it holds just what the damaged file caused.
        test::recording_handler_t log;
        EXPECT_EQ(get_model_resource(bad.c_str(), resource_class), nullptr) << bad;
        const std::string message =
            std::string("[model] Model ") + c.kind + " '" + bad + "' is malformed: " + c.fault + ".";
        EXPECT_TRUE(log.has(message, error_level)) << message << "\n got: "
                                                   << (log.messages.empty() ? "" : log.messages[0].first);
    }
}

// A descriptor and the geometry beside it must agree on their parts and
// materials before a model is made of them.
TEST_F(model_files, a_geometry_that_does_not_fit_its_descriptor_is_not_bound)
{
    std::vector<uint8_t> looks = world_.read("/model/test/looks.zmg");
    // Start of the second piece record: the table's offset from header word 72 plus one record of
    // 96 bytes.
    const uint32_t piece1 = test::read_u32(looks, 72) + 96;
    // Sets the piece's material index to 2, while the looks descriptor has materials 0 and 1. The
    // geometry alone can't show this, so the fault appears when the two files are paired.
    test::patch_u32(looks, piece1 + 12, 2);
    const struct {
        const char* name;
        std::vector<uint8_t> geometry;
        const char* fault;
    } cases[] = {
        {"parts", world_.read("/model/test/skinned.zmg"), "the descriptor and the geometry differ in their part count"},
        {"materials", looks, "a piece names a material the descriptor does not have"},
    };
    for (const auto& c : cases) {
        const std::string base = std::string("/pair/") + c.name;
        // Both files share a base path, because the descriptor finds its geometry by that name.
        world_.put(base + ".zmd", world_.read("/model/test/looks.zmd"));
        world_.put(base + ".zmg", c.geometry);
        model_desc_u* desc = load_model_desc((base + ".zmd").c_str());
        // The descriptor loads in spite of the mismatch; the comparison is left to
        // ensure_geometry.
        ASSERT_NE(desc, nullptr) << c.name;
        test::recording_handler_t log;
        EXPECT_FALSE(desc->ensure_geometry()) << c.name;
        const std::string message = "[model] Model descriptor '" + base + ".zmd' does not fit its geometry '" + base +
                                    ".zmg': " + c.fault + ".";
        EXPECT_TRUE(log.has(message, error_level)) << message;
        // A refused pairing must leave no data lock behind on either file, so the caller has
        // nothing to release. The geometry can still be reached through the descriptor at this
        // point.
        EXPECT_EQ(desc->get_item()->fix_count, 0) << c.name;
        EXPECT_EQ(desc->get_geometry()->get_item()->fix_count, 0) << c.name;
    }
    // No geometry beside the descriptor: nothing to bind.
    world_.put("/alone/a.zmd", world_.read("/model/test/cube.zmd"));
    model_desc_u* alone = load_model_desc("/alone/a.zmd");
    ASSERT_NE(alone, nullptr);
    test::recording_handler_t log;
    // The missing file shows as false and a message from the loader, in the same way for the
    // caller as a geometry that does not fit.
    EXPECT_FALSE(alone->ensure_geometry());
    EXPECT_TRUE(log.has("[ld] failed to open /alone/a.zmg", error_level));
}

// A unit class that ties the four model resources, as definitions do.
class model_refs_u : public unit_t {
    ZL_UNIT_CLASS(model_refs_u, unit_t)

    resource_tie_t<model_desc_u> model_desc;
    resource_tie_t<model_geom_u> model_geom;
    resource_tie_t<model_anim_u> model_anim;
    resource_tie_t<model_coll_u> model_coll;
};

}  // namespace

// The order of the attributes matters: the test below matches table entry i with its own row i.
ZL_UNIT_ATTRIBUTES(model_refs_u, "model_refs", ZL_ATTR(model_desc), ZL_ATTR(model_geom), ZL_ATTR(model_anim),
                   ZL_ATTR(model_coll))

namespace {

// The tie attributes obtain their resources by full name and class, the
// collision description too, which has no extension record.
TEST_F(model_files, resource_ties_obtain_the_model_files_by_name)
{
    // Rows follow the attribute order of model_refs_u: descriptor, geometry, animation, collision.
    const struct {
        const char* file;
        const unit_descriptor_t* resource_class;
    } cases[] = {
        {"/model/test/cube.zmd", &model_desc_u::descriptor},
        {"/model/test/cube.zmg", &model_geom_u::descriptor},
        {"/model/test/skinned_idle.zma", &model_anim_u::descriptor},
        {"/model/test/crate.zmc", &model_coll_u::descriptor},
    };
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const unit_attribute_t& attribute = model_refs_u::attribute_table[i];
        // Checked before the cast below, because extra is read as a reference constraint on the
        // strength of this type.
        ASSERT_EQ(attribute.type, uat_resource_tie);
        const auto* constraint = static_cast<const unit_ref_constraint_t*>(attribute.extra);
        ASSERT_NE(constraint->obtain, nullptr) << attribute.name;
        // Loads through the function stored in the attribute, given nothing but the path; the
        // class comes from the tie's own type.
        unit_base_t* unit = constraint->obtain(cases[i].file);
        ASSERT_NE(unit, nullptr) << cases[i].file;
        EXPECT_EQ(unit->get_descriptor(), cases[i].resource_class) << cases[i].file;
        // A file of another class is not handed out for this tie.
        test::recording_handler_t log;
        // Asks for the next row's file, wrapping from the last row to the first: 3 + 1 modulo 4 is
        // 0. In the next round that same file must load through its proper tie, so a request with
        // the wrong class must not spoil it.
        EXPECT_EQ(constraint->obtain(cases[(i + 1) % std::size(cases)].file), nullptr) << attribute.name;
    }
}

}  // namespace
}  // namespace zarel
