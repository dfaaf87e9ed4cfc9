// Owned vehicles equipped from their defaults, their wear and repair, the
// storages that load definitions by class, and the approach helpers.
#include "gamesup/vehicle/owned_vehicle.h"

#include <gtest/gtest.h>

#include <string>

#include "gamesup/management/map_test_support.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Tests here write vehicle, accessory and defaults units as text, load them through the fixture,
// look them up by name and check what set-up, wear, repair and storage loading make of them.
// Vehicles under test come from create_default_unit or from the text itself. A test has to load
// its units before it looks one up, since unit_named finds only what has been loaded. The approach
// checks at the end use none of this and run as a plain table.
class owned_vehicle : public test::world_fixture {
protected:
    // The defaults, the accessory templates and the definitions, all named.
    void load_units(const std::string& definitions)
    {
        // The list names acc.none, which no unit here defines, to exercise a dangling accessory
        // name. The three wears differ (0.4, 0.2, 0.9), so a checked value shows which template a
        // clone came from.
        const std::string units =
            "vehicle_defaults : defaults.truck_a {\n accessories[]: \"acc.engine\"\n accessories[]: \"acc.none\"\n"
            " accessories[]: \"acc.horn\"\n accessories[]: \"acc.brakes\"\n}\n"
            "vehicle_engine_accessory : acc.engine { wear: 0.4 }\n"
            "vehicle_brakes_accessory : acc.brakes { wear: 0.2 }\n"
            "vehicle_addon_accessory : acc.horn { wear: 0.9 }\n" +
            definitions;
        // A failed ASSERT leaves only this helper, not the calling test, so callers still need
        // their own null checks on the units they look up.
        ASSERT_TRUE(load_list("/def/units.kul", units, units_));
    }

    // T has to be the class the unit was written with, because the cast is not checked at run
    // time. An unknown name gives null, which a test below relies on for a unit that was filtered
    // out.
    template <typename T>
    T* unit_named(const char* name) const
    {
        return static_cast<T*>(find_unit_by_name(name));
    }

    // Filled by load_units. As a fixture member it outlives the locals of a test body, so a
    // vehicle that points at a loaded definition is destroyed before this array is.
    owner_array_t<unit_t> units_;
};

TEST_F(owned_vehicle, a_truck_is_equipped_from_the_defaults_of_its_name)
{
    // Both values are in file units: the consumption of 38 is expected as 0.38 on the vehicle, and
    // colour components run to 255. Of the two colours, the first is the one the vehicle should
    // take.
    load_units("driveable_vehicle_data : trucks.truck_a {\n avg_consumption: 38\n"
               " default_colors[]: (255, 128, 0, 255)\n default_colors[]: (0, 0, 0, 255)\n}\n");
    auto* definition = unit_named<driveable_vehicle_data_u>("trucks.truck_a");
    ASSERT_NE(definition, nullptr);
    // The part after the dot is kept and the part before it is replaced, so trucks.truck_a looks
    // for its equipment in defaults.truck_a.
    string_dyn_t name;
    defaults_unit_name(*definition, name);
    EXPECT_STREQ(name.c_str(), "defaults.truck_a");

    owner_ptr_t<core_vehicle_u> vehicle(create_default_unit<core_vehicle_u>());
    setup_vehicle_from_defaults(*vehicle.get(), definition);
    // The unknown name is skipped; the others are clones, in order.
    ASSERT_EQ(vehicle->accessories.count(), 3u);
    // The address of the descriptor identifies the class of a unit, so this checks the type
    // without a cast.
    EXPECT_EQ(vehicle->accessories.at(0)->get_descriptor(), &vehicle_engine_accessory_u::descriptor);
    // A different address from the template shows that the vehicle holds a unit of its own; the
    // repair further down depends on that.
    EXPECT_NE(vehicle->accessories.at(0), unit_named<unit_t>("acc.engine"));
    // The horn was third in the list and lands at index 1, so the skipped name leaves no empty
    // slot.
    EXPECT_EQ(vehicle->accessories.at(1)->get_descriptor(), &vehicle_addon_accessory_u::descriptor);
    EXPECT_EQ(vehicle->accessories.at(2)->wear, 0.2f);
    EXPECT_EQ(vehicle->permanent_vehicle_data.get(), definition);
    EXPECT_EQ(test::model_token_text(vehicle->look), "default");
    EXPECT_EQ(test::model_token_text(vehicle->variant), "default");
    EXPECT_EQ(vehicle->fuel_relative, 1.0f);
    // 38 / 100 = 0.38, compared with a tolerance because the division may round.
    EXPECT_FLOAT_EQ(vehicle->consumption, 0.38f);
    // From the high byte down this is alpha FF, blue 00, green 80, red FF, from (255, 128, 0,
    // 255). The second colour, opaque black, would have given 0xFF000000.
    EXPECT_EQ(vehicle->color, 0xFF0080FFu);

    // Wear: add-ons do not count; repair leaves them alone.
    vehicle->trailer_wear = 0.3f;
    // The body's wear is added to the mean sum, not averaged in as an item of its own: (0.3 + 0.4
    // + 0.2) / 2 = 0.45. The divisor is 2, for engine and brakes, although the vehicle has three
    // accessories.
    EXPECT_FLOAT_EQ(get_wear(*vehicle.get()), (0.3f + 0.4f + 0.2f) / 2.0f);
    // With 0.5 the wear of the engine goes from 0.4 to 0.2 and that of the brakes from 0.2 to 0.1,
    // while the horn stays at 0.9.
    repair(*vehicle.get(), 0.5f);
    EXPECT_FLOAT_EQ(vehicle->accessories.at(0)->wear, 0.2f);
    EXPECT_FLOAT_EQ(vehicle->accessories.at(1)->wear, 0.9f);
    EXPECT_FLOAT_EQ(vehicle->accessories.at(2)->wear, 0.1f);
    // The templates keep their wear.
    EXPECT_FLOAT_EQ(unit_named<vehicle_accessory_u>("acc.engine")->wear, 0.4f);

    // Null is a valid argument and clears the link.
    set_permanent_vehicle_data(*vehicle.get(), nullptr);
    EXPECT_EQ(vehicle->permanent_vehicle_data.get(), nullptr);
}

// Only add-ons: the body's wear alone. A definition with no defaults unit
// still gets the rest of the set-up.
TEST_F(owned_vehicle, add_ons_alone_leave_the_body_wear)
{
    // The name has no dot, and the only defaults unit loaded is defaults.truck_a, so nothing
    // matches this definition.
    load_units("driveable_vehicle_data : lorry { default_colors[]: (0, 0, 255, 255) }\n");
    owner_ptr_t<core_vehicle_u> vehicle(create_default_unit<core_vehicle_u>());
    auto* lorry = unit_named<driveable_vehicle_data_u>("lorry");
    ASSERT_NE(lorry, nullptr);
    setup_vehicle_from_defaults(*vehicle.get(), lorry);
    EXPECT_EQ(vehicle->accessories.count(), 0u);
    // Blue sits in the second highest byte: (0, 0, 255, 255) packs to FF, FF, 00, 00.
    EXPECT_EQ(vehicle->color, 0xFFFF0000u);
    EXPECT_EQ(vehicle->fuel_relative, 1.0f);

    owner_ptr_t<unit_base_t> horn(unit_named<unit_t>("acc.horn")->clone());
    // The array is empty after the set-up, so the slot has to exist before the clone is moved into
    // it.
    vehicle->accessories.set_count(1);
    vehicle->accessories[0] = std::move(horn);
    vehicle->trailer_wear = 0.25f;
    // No accessory counts here, so a plain division by their number would divide by zero. The
    // body's 0.25 has to come back unchanged, hence the exact comparison.
    EXPECT_EQ(get_wear(*vehicle.get()), 0.25f);
}

// Components scaled by 255 and rounded; 255 and above, and negative ones,
// pack to 255. A definition without colours paints white and says so.
TEST_F(owned_vehicle, colours_pack_from_the_high_byte_down)
{
    // The last row traces every byte: alpha 0.5 * 255 = 127.5 rounds to 0x80, blue 0.1 gives 25.5
    // and 0x1A, green 0.998 gives 254.49 and 0xFE, red 2.0 is limited to 0xFF.
    const struct {
        vec4_t colour;
        uint32_t packed;
    } cases[] = {{{1.0f, 0.5f, 0.0f, 1.0f}, 0xFF0080FFu},
                 {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
                 {{-0.1f, 0.0f, 0.0f, 1.0f}, 0xFF0000FFu},
                 {{2.0f, 0.998f, 0.1f, 0.5f}, 0x801AFEFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(pack_vehicle_color(c.colour), c.packed) << c.colour.x;

    load_units("driveable_vehicle_data : plain.truck { }\n");
    owner_ptr_t<core_vehicle_u> vehicle(create_default_unit<core_vehicle_u>());
    setup_vehicle_from_defaults(*vehicle.get(), unit_named<driveable_vehicle_data_u>("plain.truck"));
    EXPECT_EQ(vehicle->color, 0xFFFFFFFFu);
    EXPECT_TRUE(log_.has_prefix("Vehicle definition plain.truck has no default colour"));
}

// A mixed storage loaded with the trailer class keeps only the trailers,
// in file order.
TEST_F(owned_vehicle, a_storage_keeps_the_units_of_its_class)
{
    // A cargo item stands between the two trailers, so the kept units have to close up as well as
    // keep their order.
    put_units("/vehicle/mixed.kul", "driveable_vehicle_data : mix.truck { }\n"
                                    "trailer_vehicle_data : mix.box { }\n"
                                    "cargo_item : mix.cargo { }\n"
                                    "trailer_vehicle_data : mix.tank { }\n");
    owner_ptr_t<vehicle_storage_u> storage(create_default_unit<vehicle_storage_u>());
    ASSERT_TRUE(storage->load_file("/vehicle/mixed.kul", &trailer_vehicle_data_u::descriptor));
    ASSERT_EQ(storage->vehicles.count(), 2u);
    EXPECT_EQ(storage->vehicles.at(0), unit_named<unit_t>("mix.box"));
    EXPECT_EQ(storage->vehicles.at(1), unit_named<unit_t>("mix.tank"));
    // A unit of another class is not merely left out of the array; it can no longer be found by
    // name either.
    EXPECT_EQ(unit_named<unit_t>("mix.truck"), nullptr);
    // Each was validated: without models they say so.
    EXPECT_TRUE(log_.has_prefix("No base model found"));

    // A missing file makes the call fail with an error in the log, and the two vehicles already
    // loaded stay in the storage.
    EXPECT_FALSE(storage->load_file("/vehicle/none.kul", &trailer_vehicle_data_u::descriptor));
    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to open file (/vehicle/none.kul)", LOG_ERROR));
    EXPECT_EQ(storage->vehicles.count(), 2u);
}

// Owned vehicles read and write through their keys; nil paint survives.
TEST_F(owned_vehicle, an_owned_vehicle_reads_its_keys)
{
    // The truck refers to .acc0 before that unit appears in the text, so links have to resolve
    // across the whole file and not only backwards. No consumption is given, which leaves its
    // default to be checked.
    load_units("driveable_vehicle_data : trucks.truck_a { }\n"
               "cargo_item : cargo.logs { }\n"
               "core_vehicle : my.truck {\n accessories[]: .acc0\n odometer: 1200\n color: nil\n"
               " fuel_relative: 0.5\n look: night\n odometer_float_part: 0.25\n trailer_wear: 0.1\n"
               " cargo: cargo.logs\n user_mirror_rot[]: (1; 0, 0, 0)\n permanent_vehicle_data: trucks.truck_a\n}\n"
               "vehicle_tire_accessory : .acc0 { wear: 0.5 }\n");
    auto* vehicle = unit_named<core_vehicle_u>("my.truck");
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->odometer, 1200u);
    // Nil is stored as all bits set, the same value that white paint packs to.
    EXPECT_EQ(vehicle->color, 0xFFFFFFFFu);
    EXPECT_EQ(vehicle->fuel_relative, 0.5f);
    EXPECT_EQ(vehicle->consumption, 1.0f);
    EXPECT_EQ(test::model_token_text(vehicle->look), "night");
    EXPECT_EQ(vehicle->cargo.get(), unit_named<cargo_item_u>("cargo.logs"));
    ASSERT_EQ(vehicle->user_mirror_rot.count(), 1u);
    // The number before the semicolon is w, the other three are x, y and z.
    EXPECT_EQ(vehicle->user_mirror_rot[0].w, 1.0f);
    EXPECT_EQ(vehicle->permanent_vehicle_data.get(), unit_named<core_vehicle_data_u>("trucks.truck_a"));
    ASSERT_EQ(vehicle->accessories.count(), 1u);
    // One tyre accessory counts, so (0.1 + 0.5) / 1 = 0.6.
    EXPECT_FLOAT_EQ(get_wear(*vehicle), 0.6f);
}

// The map controller loads each storage with its class and keeps only the
// defaults units of its defaults file.
TEST_F(owned_vehicle, the_controller_loads_storages_by_class)
{
    // Each file holds one unit of the wanted class beside units of other classes, so a count of
    // one shows that the filter ran with the right class for that file.
    put_units("/vehicle/truck/truck_storage.kul", "driveable_vehicle_data : trucks.a { }\n"
                                                  "trailer_vehicle_data : trucks.b { }\n"
                                                  "traffic_vehicle_data : trucks.c { }\n");
    put_units("/vehicle/ai/traffic_storage.kul", "traffic_vehicle_data : cars.a { }\n"
                                                 "driveable_vehicle_data : cars.b { }\n");
    put_units("/vehicle/trailer_eu/trailer_storage.kul", "trailer_vehicle_data : trailers.a { }\n"
                                                         "traffic_vehicle_data : trailers.b { }\n");
    put_units("/def/vehicle/vehicle_defaults.kul", "vehicle_defaults : defaults.a { }\n"
                                                   "vehicle_engine_accessory : defaults.engine { }\n");
    owner_ptr_t<test::test_ctrl_u> controller(create_default_unit<test::test_ctrl_u>());
    ASSERT_TRUE(controller);
    controller->load_vehicle_storages(false);
    controller->load_vehicle_definitions();
    const struct {
        // A reference, so the table reads the controller's own pointer and takes no ownership from
        // it.
        const owner_ptr_t<vehicle_storage_u>& storage;
        const char* kept;
    } cases[] = {{controller->truck_storage, "trucks.a"},
                 {controller->traffic_car_storage, "cars.a"},
                 {controller->trailer_storage, "trailers.a"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.storage);
        ASSERT_EQ(c.storage->vehicles.count(), 1u) << c.kept;
        EXPECT_EQ(c.storage->vehicles.at(0), unit_named<unit_t>(c.kept));
    }
    ASSERT_EQ(controller->vehicle_defaults.count(), 1u);
    EXPECT_EQ(controller->vehicle_defaults.at(0), unit_named<unit_t>("defaults.a"));
    controller->free_vehicle_data();
}

TEST(approach, moves_without_passing_and_clamps)
{
    // The step is rate * dt, cut off at the target and then limited to low and high. From 0.9 a
    // step of 2 * 0.1 would reach 1.1 and stops at 1.0. With opposite signs, 2 moves by 10 * 0.1
    // to 1.0; with the same sign it moves by 1 * 0.1 to 1.9.
    const struct {
        float value, target, low, high, rate, return_rate, dt, result;
    } cases[] = {
        {0.0f, 1.0f, -10.0f, 10.0f, 2.0f, 2.0f, 0.1f, 0.2f},   // toward
        {0.9f, 1.0f, -10.0f, 10.0f, 2.0f, 2.0f, 0.1f, 1.0f},   // not past
        {5.0f, -1.0f, -10.0f, 10.0f, 2.0f, 2.0f, 0.5f, 4.0f},  // down
        {0.0f, 8.0f, -10.0f, 0.5f, 2.0f, 2.0f, 1.0f, 0.5f},    // clamped
        {2.0f, -1.0f, -10.0f, 10.0f, 1.0f, 10.0f, 0.1f, 1.0f}, // opposite signs: return rate
        {-2.0f, 1.0f, -10.0f, 10.0f, 1.0f, 10.0f, 0.1f, -1.0f},
        {2.0f, 1.0f, -10.0f, 10.0f, 1.0f, 10.0f, 0.1f, 1.9f},  // same sign
        {0.0f, 1.0f, -10.0f, 10.0f, 1.0f, 10.0f, 0.1f, 0.1f},  // zero has no sign
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(approach_two_rates(c.value, c.target, c.low, c.high, c.rate, c.return_rate, c.dt), c.result)
            << c.value << " -> " << c.target;
        // With equal rates the choice between them makes no difference, so the single-rate
        // function has to give the same result. The first four rows qualify.
        if (c.rate == c.return_rate)
            EXPECT_FLOAT_EQ(approach(c.value, c.target, c.low, c.high, c.rate, c.dt), c.result);
    }
}

}  // namespace
}  // namespace zarel
