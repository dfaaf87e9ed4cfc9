/*
 * Checks how far an item's surroundings reach beyond it, and that a neighbourhood's bounds are the
 * item's bounds widened by that reach. The fixture creates vegetation, sign and model definitions
 * and owns them until teardown, so the tests pass plain pointers around. The first test pins the
 * reach of single definitions, the next two combine them into roads and prefabs, and the last
 * follows a reach into the bounds of segment_neighbourhood_t. Expected values are worked out by
 * hand from small shadow and decal sizes.
 */
#include "gamesup/segment/segment_neighbourhood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "render/resource_unit_tie.h"

namespace zarel::test {
namespace {

class segment_reach : public map_fixture {
protected:
    void SetUp() override
    {
        map_fixture::SetUp();
        // These are the four definition types that the tests create through make.
        for (const unit_descriptor_t* d : {&vegetation_model_u::descriptor, &vegetation_data_u::descriptor,
                                           &sign_model_u::descriptor, &model_def_u::descriptor})
            register_unit_type(bank, d);
        // The definitions' resource ties need a handler to go.
        installer_ = std::make_unique<resource_tie_installer_t>();
    }
    void TearDown() override
    {
        // The order matters: clearing the owners lets the units go, the deferred run then destroys
        // them while the tie handler is still installed, and only after that are the handler and
        // the base fixture taken down.
        units_.clear();
        run_deferred_unit_destruction();
        installer_.reset();
        map_fixture::TearDown();
    }

    template <typename T>
    T* make()
    {
        // Ownership passes from the returned pointer to units_, so the plain pointer handed back
        // stays valid until TearDown and the caller must not free it.
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* unit = made.get();
        units_.emplace_back();
        units_.back().adopt(made);
        return unit;
    }
    // A scheme of plants with these shadows, loaded as from its file: the
    // size percentage becomes a factor.
    vegetation_data_u* scheme(float max_size_perc, const std::vector<vec3_t>& shadows)
    {
        // The percentage has to be set before on_loaded, which converts it: 150 then counts as 1.5
        // in the reach.
        vegetation_data_u* made = make<vegetation_data_u>();
        made->max_size_perc = max_size_perc;
        made->on_loaded();
        for (const vec3_t& shadow : shadows) {
            vegetation_model_u* plant = make<vegetation_model_u>();
            plant->shadow_size = shadow;
            // The count before growing is the index of the new last slot.
            const uint32_t n = made->models.count();
            made->models.set_count(n + 1);
            made->models[n].assign(plant);
        }
        return made;
    }
    sign_model_u* sign(const vec3_t& offset, const vec3_t& decal, const vec3_t& shadow)
    {
        sign_model_u* made = make<sign_model_u>();
        made->decal_off = offset;
        made->decal_size = decal;
        made->shadow_size = shadow;
        return made;
    }

private:
    std::vector<owner_ptr_t<unit_base_t>> units_;
    std::unique_ptr<resource_tie_installer_t> installer_;
};

// A prefab descriptor of this many nodes, with or without the traffic
// lights' word.
std::vector<uint8_t> descriptor_bytes(uint32_t nodes, uint32_t lights_word, size_t size = 32)
{
    std::vector<uint8_t> bytes(size, 0);
    for (int i = 0; i < 4; ++i) {
        // The node count goes to bytes 4 to 7 and the lights' word to bytes 16 to 19, lowest byte
        // first. Each is left out when the size cannot hold it, so a size of 12 has a node count
        // but no lights' word.
        if (size >= 8)
            bytes[4 + i] = uint8_t(nodes >> (8 * i));
        if (size >= 20)
            bytes[16 + i] = uint8_t(lights_word >> (8 * i));
    }
    return bytes;
}

TEST_F(segment_reach, schemes_signs_and_models)
{
    const float root27 = std::sqrt(27.0f);
    // sqrt(3^2 + (1.5 x 2)^2 + 4 (1.5 x 1)^2)
    vegetation_data_u* tall = scheme(150.0f, {{1, 1, 1}, {2, 3, 1}});
    // The largest plant decides: {1, 1, 1} reaches only sqrt(1 + 1.5^2 + 4 x 1.5^2) = 3.5, against
    // about 5.2 for {2, 3, 1}.
    EXPECT_FLOAT_EQ(vegetation_scheme_reach(tall), root27);
    EXPECT_EQ(vegetation_scheme_reach(scheme(100.0f, {})), 0.0f);
    EXPECT_EQ(vegetation_scheme_reach(nullptr), 0.0f);
    // 5 + sqrt(1 + 4 + 4 x 0.25) against sqrt(9 + 9 + 4 x 9).
    EXPECT_FLOAT_EQ(sign_model_reach(sign({3, 9, 4}, {1, 2, 0.5f}, {3, 3, 3})), 5.0f + std::sqrt(6.0f));
    // Here the shadow wins: sqrt(4 x 4^2) = 8 against the decal's sqrt(6). In the sign above the
    // decal wins narrowly, about 7.45 against 7.35, and the offset's 5 is sqrt(3^2 + 4^2), without
    // its height of 9.
    EXPECT_FLOAT_EQ(sign_model_reach(sign({0, 0, 0}, {1, 1, 1}, {0, 0, 4})), 8.0f);
    EXPECT_EQ(sign_model_reach(nullptr), 0.0f);

    model_def_u* model = make<model_def_u>();
    // A model's reach is the plain length of its shadow size, sqrt(9 + 16) = 5; z is not doubled
    // as it is for plants and signs, and its sign drops out.
    model->shadow_size = {3, 0, -4};
    EXPECT_FLOAT_EQ(model_reach(model), 5.0f);
    EXPECT_EQ(model_reach(nullptr), 0.0f);
}

// A road counts all three schemes of a side with quads: its third scheme's
// shadows reach as far as any other's. A side without quads has no
// vegetation; side models and sign items count either way.
TEST_F(segment_reach, roads_take_every_scheme_of_a_side_with_quads_and_their_signs)
{
    vegetation_data_u* tall = scheme(150.0f, {{2, 3, 1}});
    sign_model_u* lamp = sign({0, 0, 0}, {0, 2, 0}, {0, 0, 0});
    // The null entry comes first, so the lamp's reach of 2 is found only if a null sign is passed
    // over and the scan goes on.
    const sign_model_u* signs[] = {nullptr, lamp};
    const struct {
        const char* what;
        road_surroundings_t road;
        float reach;
    } cases[] = {
        {"nothing", {}, 0.0f},
        {"third scheme on the right", {{{4, {nullptr, nullptr, tall}, nullptr}, {}}, {}}, std::sqrt(27.0f)},
        {"third scheme on the left", {{{}, {1, {nullptr, nullptr, tall}, nullptr}}, {}}, std::sqrt(27.0f)},
        {"no quads", {{{0, {tall, tall, tall}, nullptr}, {}}, {}}, 0.0f},
        {"side model without quads", {{{}, {0, {}, lamp}}, {}}, 2.0f},
        {"sign items", {{}, signs}, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(road_reach(c.road), c.reach) << c.what;
}

TEST_F(segment_reach, prefabs_with_traffic_lights_reach_55_metres)
{
    vegetation_data_u* tall = scheme(150.0f, {{2, 3, 1}});
    const std::vector<uint8_t> lights = descriptor_bytes(1, 7);
    const std::vector<uint8_t> no_lights = descriptor_bytes(2, 0);
    const std::vector<uint8_t> short_file = descriptor_bytes(2, 7, 12);
    // Only the second node has vegetation, so the descriptor's node count decides whether it is
    // seen: a count of 1 gives 0 and a count of 2 gives sqrt(27).
    const prefab_surroundings_t::node_t nodes[] = {{{nullptr, nullptr}}, {{nullptr, tall}}};
    const struct {
        const char* what;
        std::span<const uint8_t> descriptor;
        uint32_t flags;
        // The 55 m need both the item flag and a non-zero lights' word inside the descriptor; with
        // either one absent, the reach comes from the nodes' vegetation.
        float reach;
    } cases[] = {
        {"lights", lights, 0x80000, 55.0f},
        {"lights, not flagged", lights, 0, 0.0f},
        {"flagged, no lights word", no_lights, 0x80000, std::sqrt(27.0f)},
        {"flagged, file too short for the word", short_file, 0x80000, std::sqrt(27.0f)},
        {"nodes past the descriptor's count", lights, 0, 0.0f},
    };
    for (const auto& c : cases) {
        prefab_surroundings_t prefab;
        prefab.descriptor = c.descriptor;
        prefab.nodes = nodes;
        EXPECT_FLOAT_EQ(prefab_reach(prefab, c.flags), c.reach) << c.what;
    }
    // A descriptor naming more nodes than the item has reads only the item's.
    prefab_surroundings_t many;
    // The count of 0xFFFFFFFF is held to the two nodes in the span, and the second one still gives
    // its sqrt(27).
    const std::vector<uint8_t> huge = descriptor_bytes(0xFFFFFFFF, 0);
    many.descriptor = huge;
    many.nodes = nodes;
    EXPECT_FLOAT_EQ(prefab_reach(many, 0), std::sqrt(27.0f));
}

// The kind's reach widens the item's bounds on all five axes; reach 0
// leaves exactly the item's own bounds.
TEST_F(segment_reach, the_neighbourhood_covers_the_bounds_widened_by_the_reach)
{
    test_segment_item_u* item = add_segment_item({0, 0, 0}, {10, 2, 10});
    model_def_u* model = make<model_def_u>();
    // sqrt(3^2 + 4^2) gives a reach of 5, this time with the height taking part.
    model->shadow_size = {0, 3, 4};
    const segment_neighbourhood_t plain(*item, road_surroundings_t{});
    const segment_neighbourhood_t shadowed(*item, model);
    EXPECT_EQ(plain.bounds_set, 1);
    EXPECT_EQ(plain.item, item);
    // Axes 0 to 2 are x, y and z, and 3 and 4 are the diagonals; the diagonals move by the full 5
    // as well.
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_EQ(plain.bounds.minima[axis], item->bounds.minima[axis]) << axis;
        EXPECT_EQ(plain.bounds.maxima[axis], item->bounds.maxima[axis]) << axis;
        EXPECT_FLOAT_EQ(shadowed.bounds.minima[axis], item->bounds.minima[axis] - 5.0f) << axis;
        EXPECT_FLOAT_EQ(shadowed.bounds.maxima[axis], item->bounds.maxima[axis] + 5.0f) << axis;
    }
    // The constructor reads the flag from the item, so it must be set before crossing is built.
    item->item_flags = segment_neighbourhood_t::prefab_uses_traffic_lights;
    const std::vector<uint8_t> lights = descriptor_bytes(0, 1);
    prefab_surroundings_t prefab;
    prefab.descriptor = lights;
    const segment_neighbourhood_t crossing(*item, prefab);
    // The item ends at x = 10, and the traffic lights' 55 m bring that to 65; the descriptor
    // counts no nodes, so nothing else adds to it.
    EXPECT_FLOAT_EQ(crossing.bounds.maxima[0], 65.0f);
}

}  // namespace
}  // namespace zarel::test
