#include "gamesup/management/item/buildings_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "roadside_fixture.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Building models of width 10 over a model of three looks, a scheme of one
// of them, and an alternate scheme.
class buildings_items : public test::roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("house", {"a", "b", "c"}, {"default"}, 1, {});
        load_units("/def/world/building_model.kul",
                   "building_model : bld_model.house {\n model_desc: \"/model/house.zmd\"\n width: 10\n}\n"
                   "building_model : bld_model.row {\n model_desc: \"/model/house.zmd\"\n width: 10\n"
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

    node_item_u* node_at(float x) const
    {
        const int32_t fixed[3] = {metres_to_fixed(x), 0, 0};
        node_item_u* node = controller->append_node(fixed);
        node->direction = {1, 0, 0};
        return node;
    }
    buildings_item_u* add_row(float from, float to, uint32_t flags = 0, uint32_t scheme = 0)
    {
        owner_ptr_ret_t<buildings_item_u> made = create_default_unit<buildings_item_u>();
        buildings_item_u* item = controller->append_item(made);
        item->scheme.assign(server().building_schemes.at(scheme));
        item->item_flags = flags;
        item->attach_nodes(node_at(from), node_at(to));
        return item;
    }
    map_read_context_t read_context(uint32_t version)
    {
        return map_read_context_t(*controller, version, 0, controller->nodes.count(), 0, controller->items.count(),
                                  1u << 20);
    }
};

TEST_F(buildings_items, the_row_fills_the_curve_with_the_overshoot_rule)
{
    const struct {
        float length;
        size_t count;
        float stretch;
    } cases[] = {{34.0f, 4, 0.85f}, {33.0f, 3, 1.1f}, {0.0f, 0, 1.0f}};
    for (const auto& c : cases) {
        buildings_item_u* item = add_row(0.0f, 100.0f);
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
            const uint32_t entry = item->buildings[i];
            EXPECT_EQ(entry & 0xFF, 0u);
            for (uint32_t p = 0; p < 3; ++p)
                EXPECT_LT((entry >> (8 * (p + 1))) & 0xFF, 3u);
            const uint32_t variation = item->variations[i];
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
    EXPECT_EQ(second->seed, first->seed + 1) << "the item count and one";
    buildings_item_u* again = add_row(0.0f, 60.0f);
    again->seed = first->seed;
    again->generate();
    EXPECT_EQ(again->buildings, first->buildings) << "the same seed gives the same row";
}

TEST_F(buildings_items, an_alternate_row_has_no_looks_and_continues_its_neighbour)
{
    buildings_item_u* item = add_row(0.0f, 35.0f, 0, 1);
    EXPECT_FALSE(item->buildings.empty());
    EXPECT_TRUE(item->variations.empty());
    for (uint32_t entry : item->buildings)
        EXPECT_EQ(entry, 1u);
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
    item->nodes[1].reset();
    item->curve_midpoint(point, tangent);
    EXPECT_EQ(tangent.x, 0.0f);
}

TEST_F(buildings_items, no_scheme_places_nothing_with_a_line)
{
    buildings_item_u* item = add_row(0.0f, 40.0f);
    item->scheme.reset();
    log.messages.clear();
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
    ASSERT_EQ(bytes.size(), 4u + kdop_item_u::header_size + 8 + 8 + 12 + 4 + 12 * n + 4 + 4 * n);
    test::record_bytes_t record;
    record.bytes.assign(bytes.begin() + 4, bytes.end());
    for (uint32_t version : {609u, 608u}) {
        SCOPED_TRACE(version);
        test::record_bytes_t form = record;
        if (version == 608) {
            // The 608 form: a model token without the look bytes.
            const size_t first = kdop_item_u::header_size + 8 + 8 + 12 + 4;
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
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(back->buildings[i], version == 609 ? item->buildings[i] : 0u);
    }
}

}  // namespace
}  // namespace zarel
