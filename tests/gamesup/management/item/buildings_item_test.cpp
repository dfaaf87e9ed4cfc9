/*
 * Checks how a building row fills the curve between two nodes from a scheme, and how its map
 * record reads back in the current and older forms. The fixture stores two models and loads the
 * building models and schemes that use them. add_row then puts an item on two new nodes, and
 * attaching them already generates the row. A test that changes the length, seed or scheme
 * afterwards must call generate again to see the effect. Loading restores the stored row as it is.
 */
#include "gamesup/management/item/buildings_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "model/model_file_writer.h"
#include "roadside_fixture.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// A building model of width 10 over a model of three looks and its scheme,
// and an alternate scheme of a row model whose "start" part is 4 m long and
// whose "center" part 6 m.
class buildings_items : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("house", {"a", "b", "c"}, {"default"}, 1, {});
        put_row_model();
        // Models are loaded before the schemes, which refer to them by name. Tests pick schemes by
        // index: 0 is the street of house models, 1 the terrace of the alternate row model.
        load_units("/def/world/building_model.kul",
                   "building_model : bld_model.house {\n model_desc: \"/model/house.zmd\"\n width: 10\n}\n"
                   "building_model : bld_model.row {\n model_desc: \"/model/row.zmd\"\n"
                   " alternate_model: true\n}\n",
                   server().building_models);
        load_units("/def/world/building_scheme.kul",
                   "building_scheme : bld_scheme.street {\n models[]: bld_model.house\n}\n"
                   "building_scheme : bld_scheme.terrace {\n models[]: bld_model.row\n}\n",
                   server().building_schemes);
        ASSERT_EQ(server().building_schemes.count(), 2u);
        log.messages.clear();
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    // Returns nothing because ASSERT_TRUE needs a void function. The model is one flat strip, 2 m
    // wide along x, whose two parts follow each other along z: start from 0 to 4 and center from 4
    // to 10. Their lengths, 4 and 6, are the ones the alternate row counts with.
    void put_row_model() const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.material_paths = {{"/model/test/cube.mat"}};
        desc.parts.resize(2);
        model_geom_source_t geom;
        geom.radius = 10;
        const struct {
            const char* name;
            float from;
            float to;
        } parts[] = {{"start", 0.0f, 4.0f}, {"center", 4.0f, 10.0f}};
        for (uint32_t p = 0; p < 2; ++p) {
            geom.parts.push_back({parts[p].name, p, 1, 0, 0});
            model_geom_source_t::piece_t piece = test::quad_piece(0);
            piece.positions = {-1, 0, parts[p].from, 1, 0, parts[p].from, 1, 0, parts[p].to, -1, 0, parts[p].to};
            geom.pieces.push_back(piece);
        }
        ASSERT_TRUE(scene_.put_model("row", desc, geom));
    }

    // Both ends of a row point along +x and lie on the x axis, so the curve between them is
    // straight and its length is the distance between the nodes.
    node_item_u* node_at(float x) const
    {
        const int32_t fixed[3] = {metres_to_fixed(x), 0, 0};
        node_item_u* node = controller->append_node(fixed);
        node->direction = {1, 0, 0};
        return node;
    }
    // The scheme and flags must be set before attach_nodes, because attaching generates the row
    // from them. Nodes are made anew for each call, so rows added this way never touch and are no
    // neighbours.
    buildings_item_u* add_row(float from, float to, uint32_t flags = 0, uint32_t scheme = 0)
    {
        owner_ptr_ret_t<buildings_item_u> made = create_default_unit<buildings_item_u>();
        buildings_item_u* item = controller->append_item(made);
        item->scheme.assign(server().building_schemes.at(scheme));
        item->item_flags = flags;
        item->attach_nodes(node_at(from), node_at(to));
        return item;
    }
    // The node and item counts are taken at the call, so whatever a record refers to must have
    // been added before.
    map_read_context_t read_context(uint32_t version)
    {
        return map_read_context_t(*controller, version, 0, controller->nodes.count(), 0, controller->items.count(),
                                  1u << 20);
    }
};

TEST_F(buildings_items, the_row_fills_the_curve_with_the_overshoot_rule)
{
    // A house is 10 m wide, and one more is placed while it overshoots by no more than 0.65 of its
    // width. For 34 m a fourth house overshoots by 6, within 6.5, and the row is squeezed by 34 /
    // 40 = 0.85. For 33 m it would overshoot by 7, so three remain and are stretched by 33 / 30 =
    // 1.1. An empty curve keeps a stretch of 1.
    const struct {
        float length;
        size_t count;
        float stretch;
    } cases[] = {{34.0f, 4, 0.85f}, {33.0f, 3, 1.1f}, {0.0f, 0, 1.0f}};
    for (const auto& c : cases) {
        buildings_item_u* item = add_row(0.0f, 100.0f);
        // The length is overwritten after attaching, and generate works from this field without
        // measuring the 100 m between the nodes again.
        item->length = c.length;
        item->generate();
        EXPECT_EQ(item->buildings.size(), c.count) << c.length;
        EXPECT_EQ(item->variations.size(), c.count) << c.length;
        EXPECT_NEAR(item->stretch, c.stretch, 1e-5f) << c.length;
    }
    EXPECT_EQ(add_row(0, 50)->get_type(), KIT_buildings);
}

TEST_F(buildings_items, entries_carry_looks_and_variations_of_the_parts_in_use)
{
    for (uint32_t flags : {0u, buildings_item_u::no_acc_flag}) {
        buildings_item_u* item = add_row(0.0f, 60.0f, flags);
        ASSERT_FALSE(item->buildings.empty());
        for (size_t i = 0; i < item->buildings.size(); ++i) {
            // The low byte of an entry is the model's index in the scheme, 0 here as the scheme
            // has one model. The three bytes above hold the look of each part, below 3 for looks
            // a, b and c. The variations use one byte a part from the lowest up.
            const uint32_t entry = item->buildings[i];
            EXPECT_EQ(entry & 0xFF, 0u);
            for (uint32_t p = 0; p < 3; ++p)
                EXPECT_LT((entry >> (8 * (p + 1))) & 0xFF, 3u);
            const uint32_t variation = item->variations[i];
            // With no_acc_flag the third part is not used, so its look and its variation both stay
            // 0.
            if (flags) {
                EXPECT_EQ(entry >> 24, 0u) << "no third part";
                EXPECT_EQ(variation >> 16, 0u);
            }
            EXPECT_LT(variation & 0xFF, 4u);
            EXPECT_LT((variation >> 8) & 0xFF, 4u);
            EXPECT_LT((variation >> 16) & 0xFF, 5u);
        }
    }
}

TEST_F(buildings_items, rows_made_in_turn_get_their_own_seeds)
{
    buildings_item_u* first = add_row(0.0f, 60.0f);
    buildings_item_u* second = add_row(0.0f, 60.0f);
    // The seed comes from the item count when the row is made, so two rows appended in turn differ
    // by one.
    EXPECT_EQ(second->seed, first->seed + 1) << "the item count and one";
    buildings_item_u* again = add_row(0.0f, 60.0f);
    // The row depends on the seed along with the length and scheme, which are equal here, so
    // taking over the first seed must repeat the first row exactly.
    again->seed = first->seed;
    again->generate();
    EXPECT_EQ(again->buildings, first->buildings) << "the same seed gives the same row";
}

TEST_F(buildings_items, an_alternate_row_has_no_looks_and_continues_its_neighbour)
{
    buildings_item_u* item = add_row(0.0f, 35.0f, 0, 1);
    EXPECT_FALSE(item->buildings.empty());
    // The pieces of an alternate row have no variations, so the two lists differ in size, unlike
    // those of a normal row. Each piece stores the same entry, so the entry does not tell a start
    // piece from a centre one.
    EXPECT_TRUE(item->variations.empty());
    for (uint32_t entry : item->buildings)
        EXPECT_EQ(entry, 1u);

    // A row of 31 m between rows on the same nodes: alone it starts with
    // the 4 m start piece and ends with the end piece (4 + 4 x 6 + 4 = 32);
    // after a row of its own scheme it starts with a centre piece, and the
    // end piece would overshoot by 3 > 0.65 x 4 (5 x 6 = 30); before one it
    // never takes the end piece (4 + 5 x 6 = 34, 3 <= 0.65 x 6). A row of
    // another scheme is no neighbour.
    const struct {
        int before;  // scheme of the row before, -1 none
        int after;   // scheme of the row after, -1 none
        size_t count;
        float total;
    } cases[] = {{-1, -1, 6, 32.0f}, {1, -1, 5, 30.0f}, {-1, 1, 6, 34.0f}, {1, 1, 5, 30.0f}, {0, -1, 6, 32.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " after " << c.after);
        // New nodes for every case keep the rows of earlier cases from counting as neighbours. The
        // middle row runs from the second node to the third.
        node_item_u* nodes[4] = {node_at(-40.0f), node_at(0.0f), node_at(31.0f), node_at(70.0f)};
        const auto row = [&](int from, int scheme) {
            owner_ptr_ret_t<buildings_item_u> made = create_default_unit<buildings_item_u>();
            buildings_item_u* added = controller->append_item(made);
            added->scheme.assign(server().building_schemes.at(uint32_t(scheme)));
            added->attach_nodes(nodes[from], nodes[from + 1]);
            return added;
        };
        // Neighbours are found through the shared nodes, so they must be attached before the
        // middle row is generated.
        if (c.before >= 0)
            row(0, c.before);
        if (c.after >= 0)
            row(2, c.after);
        buildings_item_u* middle = row(1, 1);
        // Set outright so that the stretch below is exactly 31 over the total of the pieces, for
        // example 31 / 32 for a row standing alone.
        middle->length = 31.0f;
        middle->generate();
        EXPECT_EQ(middle->buildings.size(), c.count);
        EXPECT_NEAR(middle->stretch, 31.0f / c.total, 1e-5f);
    }
}

TEST_F(buildings_items, the_curve_midpoint_lies_halfway_along_a_straight_row)
{
    buildings_item_u* item = add_row(0.0f, 30.0f);
    vec3_t point;
    vec3_t tangent;
    item->curve_midpoint(point, tangent);
    EXPECT_NEAR(point.x, 15.0f, 1e-3f);
    EXPECT_NEAR(point.z, 0.0f, 1e-3f);
    EXPECT_NEAR(tangent.x, 1.0f, 1e-4f);
    // With one end missing there is no curve, and the tangent comes back as zero.
    item->nodes[1].reset();
    item->curve_midpoint(point, tangent);
    EXPECT_EQ(tangent.x, 0.0f);
}

TEST_F(buildings_items, no_scheme_places_nothing_with_a_line)
{
    buildings_item_u* item = add_row(0.0f, 40.0f);
    item->scheme.reset();
    log.messages.clear();
    // add_row had already filled this row, so generate must also empty the old list and put the
    // stretch back to 1. The log was cleared after the scheme was dropped, so the line found comes
    // from this call.
    item->generate();
    EXPECT_TRUE(item->buildings.empty());
    EXPECT_EQ(item->stretch, 1.0f);
    EXPECT_FALSE(log.messages.empty());
}

TEST_F(buildings_items, records_of_609_and_608_read_back)
{
    buildings_item_u* item = add_row(0.0f, 45.0f);
    ASSERT_FALSE(item->buildings.empty());
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    std::vector<uint8_t> bytes = test::file_bytes(file);
    const size_t n = item->buildings.size();
    // The parts in order: kind code, header, scheme token, two node indices, then length, seed and
    // stretch, the building count, 12 bytes a building (an 8 byte model token and 4 look bytes),
    // the variation count and 4 bytes a variation.
    ASSERT_EQ(bytes.size(), 4u + kdop_item_u::header_size + 8 + 8 + 12 + 4 + 12 * n + 4 + 4 * n);
    test::record_bytes_t record;
    // load starts after the kind code, so its 4 bytes are left out.
    record.bytes.assign(bytes.begin() + 4, bytes.end());
    for (uint32_t version : {609u, 608u}) {
        SCOPED_TRACE(version);
        test::record_bytes_t form = record;
        if (version == 608) {
            // The 608 form: a model token without the look bytes.
            const size_t first = kdop_item_u::header_size + 8 + 8 + 12 + 4;
            // Going from the last building to the first keeps the offsets of those still to be cut
            // valid. Each loses its last 4 of 12 bytes.
            for (size_t i = n; i-- > 0;)
                form.bytes.erase(form.bytes.begin() + long(first + 12 * i + 8),
                                 form.bytes.begin() + long(first + 12 * i + 12));
        }
        owner_ptr_t<buildings_item_u> back(create_default_unit<buildings_item_u>());
        auto in = form.file();
        map_read_context_t context = read_context(version);
        ASSERT_TRUE(back->load(in.get(), context));
        EXPECT_EQ(back->scheme.get(), item->scheme.get());
        EXPECT_EQ(back->nodes[0].get(), item->nodes[0].get());
        EXPECT_EQ(back->nodes[1].get(), item->nodes[1].get());
        EXPECT_EQ(back->seed, item->seed);
        EXPECT_EQ(back->stretch, item->stretch);
        EXPECT_EQ(back->variations, item->variations);
        ASSERT_EQ(back->buildings.size(), n);
        // Without look bytes every look reads as 0, and the model index is 0 as well, so a 608
        // entry is 0 as a whole. Variations are stored apart and survive in both forms.
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(back->buildings[i], version == 609 ? item->buildings[i] : 0u);
    }
}

// Records before 608: one packed u32 a building, kept whole; before 600
// the scheme by its index and two spare words after the length; before 507
// two more after the node indices. A scheme index past the list leaves no
// scheme with a line, and a node index above 399999 the slot as it was.
TEST_F(buildings_items, older_records_read_their_own_forms)
{
    // The first two nodes get the indices 0 and 1 that the records name. The third is not in any
    // record and only fills the slot beforehand.
    node_item_u* start = node_at(0.0f);
    node_item_u* end = node_at(33.0f);
    node_item_u* kept = node_at(90.0f);
    token_t street;
    ASSERT_TRUE(token_t::from_string("street", street));
    const struct {
        uint32_t version;
        uint32_t scheme_index;  // before 600
        uint32_t start_index;
        building_scheme_u* scheme;
        node_item_u* start;
    } cases[] = {
        {601, 0, 0, server().building_schemes.at(0), start},
        {508, 1, 0, server().building_schemes.at(1), start},
        {506, 0, 0, server().building_schemes.at(0), start},
        {508, 9, 400000, nullptr, kept},
    };
    const std::vector<uint32_t> entries = {0x00020100, 0x00000201};
    const std::vector<uint32_t> variations = {0x00030201, 0x00040000};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " scheme " << c.scheme_index);
        test::record_bytes_t record = test::item_header_bytes(1, 0);
        if (c.version < 600)
            record.u32(c.scheme_index);
        else
            record.u64(street.value);
        record.u32(c.start_index).u32(1);
        // The spare words hold a striking value, so a reader that took one for a real field would
        // fail the checks below.
        if (c.version < 507)
            record.u32(0xDEADBEEF).u32(0xDEADBEEF);
        record.f32(33.0f);
        if (c.version < 600)
            record.u32(0xDEADBEEF).u32(0xDEADBEEF);
        record.u32(77).f32(1.1f).u32(uint32_t(entries.size()));
        for (uint32_t entry : entries)
            record.u32(entry);
        record.u32(uint32_t(variations.size()));
        for (uint32_t variation : variations)
            record.u32(variation);

        log.messages.clear();
        owner_ptr_t<buildings_item_u> back(create_default_unit<buildings_item_u>());
        // Filled before loading, so the case with index 400000 can show that the slot is left
        // alone, while the valid indices replace it.
        back->nodes[0].assign(kept);
        auto in = record.file();
        map_read_context_t context = read_context(c.version);
        ASSERT_TRUE(back->load(in.get(), context));
        // Ending exactly at the end of the file shows that the spare words of each version were
        // skipped in the right number.
        EXPECT_EQ(in->get_position(), in->get_size()) << "every field consumed";
        EXPECT_EQ(back->scheme.get(), c.scheme);
        // A line is logged exactly when the scheme is missing: index 9 lies past the two loaded
        // schemes. The load still succeeds.
        EXPECT_EQ(c.scheme == nullptr, !log.messages.empty());
        EXPECT_EQ(back->nodes[0].get(), c.start);
        EXPECT_EQ(back->nodes[1].get(), end);
        EXPECT_EQ(back->length, 33.0f);
        EXPECT_EQ(back->seed, 77u);
        EXPECT_EQ(back->stretch, 1.1f);
        // The stored lists come back unchanged even in the case without a scheme, so loading does
        // not generate the row anew.
        EXPECT_EQ(back->buildings, entries);
        EXPECT_EQ(back->variations, variations);
    }
}

}  // namespace
}  // namespace zarel
