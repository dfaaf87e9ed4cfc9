// Cargo items and their animation parameters as read from unit files.
#include "gamesup/vehicle/cargo_item.h"

#include <gtest/gtest.h>

#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {
namespace {

using cargo_item = test::world_fixture;

// Out-of-range values are corrected after loading, without a word.
TEST_F(cargo_item, animation_parameters_are_corrected_after_loading)
{
    // The order of the [] lines fixes the indices read below: 0 is .idle, 1 is .high, 2 is .low
    // and 3 is .plain. The values given lie on both sides of their ranges, with one valid delay
    // among them.
    auto* cargo = load_tree<cargo_item_u>(
        "/def/cargo.kul",
        "cargo_item : cargo.cows {\n cargo_animations[]: .idle\n cargo_animations[]: .high\n"
        " cargo_animations[]: .low\n cargo_animations[]: .plain\n}\n"
        "anim_idle : .idle { time_offset: -3 }\n"
        "anim_random : .high { probability: 1.7\n repeat_min_delay: -3\n interrupt_anim_ref[]: \"idle\" }\n"
        "anim_random : .low { probability: -0.2\n repeat_min_delay: 2.5 }\n"
        "base_anim_param : .plain { }\n");
    ASSERT_NE(cargo, nullptr);
    ASSERT_EQ(cargo->cargo_animations.count(), 4u);
    // The casts are unchecked, so they hold only while the text above keeps this order of types;
    // the kind checks on idle and high confirm two of them.
    const auto* idle = static_cast<anim_idle_u*>(cargo->cargo_animations.at(0));
    const auto* high = static_cast<anim_random_u*>(cargo->cargo_animations.at(1));
    const auto* low = static_cast<anim_random_u*>(cargo->cargo_animations.at(2));
    EXPECT_EQ(idle->kind, base_anim_param_u::kind_idle);
    // A negative offset is raised to zero: -3 in the text reads back as 0.
    EXPECT_EQ(idle->time_offset, 0.0f);
    EXPECT_EQ(high->kind, base_anim_param_u::kind_random);
    // Probability is held to 0..1 from both ends: 1.7 comes back as 1 here, and -0.2 as 0 for
    // .low.
    EXPECT_EQ(high->probability, 1.0f);
    EXPECT_EQ(high->repeat_min_delay, 0.0f);
    ASSERT_EQ(high->interrupt_anim_ref.count(), 1u);
    EXPECT_STREQ(high->interrupt_anim_ref[0].c_str(), "idle");
    EXPECT_EQ(low->probability, 0.0f);
    // A delay already in range keeps its value, so the correction limits values and does not reset
    // them to a default.
    EXPECT_EQ(low->repeat_min_delay, 2.5f);
    EXPECT_EQ(cargo->cargo_animations.at(3)->kind, base_anim_param_u::kind_base);
    // The text names no collision, and the link then stays null.
    EXPECT_EQ(cargo->cargo_collision.get(), nullptr);
    // Messages of other kinds are accepted; the check fails only if something was logged and a
    // "[unit]" message is among it.
    EXPECT_TRUE(log_.messages.empty() || !log_.has_prefix("[unit]"));
}

// A clone copies the parameters (new units, same values), as the cargo
// animation controller needs for each model; the run-time indices are the
// controller's and start empty.
TEST_F(cargo_item, a_clone_copies_its_parameters)
{
    auto* cargo = load_tree<cargo_item_u>(
        "/def/cargo.kul",
        "cargo_item : cargo.pigs {\n cargo_animations[]: .a\n cargo_animations[]: .b\n}\n"
        "anim_idle : .a { time_offset: 1.5 }\n"
        "anim_random : .b { probability: 0.25\n interrupt_anim_ref[]: \"a\" }\n");
    ASSERT_NE(cargo, nullptr);
    // Gives the source one run-time index by hand. Without it, the count of 0 expected from the
    // clone at the end would prove nothing, as the source's array would be empty too.
    static_cast<anim_random_u*>(cargo->cargo_animations.at(1))->interrupt_indices.append_copy(0xFFFFFFFFu, 0u);
    // The test owns the clone through its base type, and the owner pointer releases it when the
    // test ends.
    owner_ptr_t<unit_base_t> copy(cargo->clone());
    const auto* cloned = static_cast<cargo_item_u*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    ASSERT_EQ(cloned->cargo_animations.count(), 2u);
    // Compares addresses, not values: a clone that shared its parameters with the source would
    // pass the value checks below, yet a write through one cargo would show in the other.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_NE(cloned->cargo_animations.at(i), cargo->cargo_animations.at(i));
    EXPECT_EQ(static_cast<anim_idle_u*>(cloned->cargo_animations.at(0))->time_offset, 1.5f);
    const auto* random = static_cast<anim_random_u*>(cloned->cargo_animations.at(1));
    EXPECT_EQ(random->kind, base_anim_param_u::kind_random);
    EXPECT_EQ(random->probability, 0.25f);
    // The names to interrupt come from the unit file and are copied, unlike the indices checked
    // next.
    ASSERT_EQ(random->interrupt_anim_ref.count(), 1u);
    EXPECT_EQ(random->interrupt_indices.count(), 0u);
}

// A cargo trailer item without a trailer is only a cargo item; with one it
// links the definition.
TEST_F(cargo_item, a_cargo_trailer_links_its_trailer)
{
    // Holds the loaded units for the whole test; the pointers looked up by name below are plain
    // ones and own nothing.
    owner_array_t<unit_t> units;
    ASSERT_TRUE(load_list("/def/cargo.kul",
                          "trailer_vehicle_data : trailer.box { }\n"
                          "cargo_trailer_item : cargo.boxed {\n trailer: trailer.box\n trailer_look: night\n}\n"
                          "cargo_trailer_item : cargo.bare { cargo_model_look: dirty }\n",
                          units));
    const auto* boxed = static_cast<cargo_trailer_item_u*>(find_unit_by_name("cargo.boxed"));
    const auto* bare = static_cast<cargo_trailer_item_u*>(find_unit_by_name("cargo.bare"));
    ASSERT_NE(boxed, nullptr);
    ASSERT_NE(bare, nullptr);
    // The link must lead to the very unit that the name finds, not to an equal copy of it.
    EXPECT_EQ(boxed->trailer.get(), find_unit_by_name("trailer.box"));
    EXPECT_EQ(test::model_token_text(boxed->trailer_look), "night");
    EXPECT_EQ(bare->trailer.get(), nullptr);
    EXPECT_EQ(test::model_token_text(bare->cargo_model_look), "dirty");
    // The check goes by the unit system's own descriptors, so it covers the registered base class
    // as well as the C++ one that the casts rely on.
    EXPECT_TRUE(unit_is_kind_of(bare, &cargo_item_u::descriptor));
}

}  // namespace
}  // namespace zarel
