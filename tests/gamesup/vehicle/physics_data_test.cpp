// The physics definitions and accessories read from unit files: what a file
// gives, and every default of what it leaves out.
#include "gamesup/vehicle/physics_data.h"

#include <gtest/gtest.h>

#include <string>

#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/world/world_fixture.h"

namespace zarel {
namespace {

// Each test writes unit source as text, loads it through the fixture and compares the members of
// the resulting units with expected values. Keys given in the text sit beside keys left out, so
// one pass checks both the reading and the defaults. The first test walks tables of pointers to
// float members. The second loads a list of units and reaches them by their position in the text,
// so that text and the indices below it have to change together. The class adds nothing to its
// base and only gives the tests their group name.
class physics_definitions : public test::world_fixture {};

// One row of a table of expected values for a unit class T. Pointers to members let a single loop
// check dozens of fields that have nothing in common but their type.
template <typename T>
struct float_key_t {
    // Used only to label a failed check. It plays no part in finding the value, so it has to be
    // kept in step with the member by hand.
    const char* key;
    float T::*member;
    float expected;
};

// One file gives a few keys of each; the rest keep their defaults.
TEST_F(physics_definitions, partial_files_keep_every_default)
{
    // The three keys given lie far apart in the class, and 0.6 goes to grass_friction_static_y
    // alone: its neighbour grass_friction_static_x is still expected at its default of 0.5.
    auto* physics = load_tree<physics_data_u>("/def/vehicle/physics.kul", "physics_data : .physics {\n"
                                                                          " steering_speed: 0.5\n"
                                                                          " ice_crr: 0.04\n"
                                                                          " grass_friction_static_y: 0.6\n}\n");
    // Fatal, because the loop below reads through this pointer.
    ASSERT_NE(physics, nullptr);
    // Three rows hold values from the text (steering_speed, grass_friction_static_y, ice_crr) and
    // the others hold defaults. A changed default in the class has to be changed here too.
    const float_key_t<physics_data_u> physics_keys[] = {
        {"steering_speed", &physics_data_u::steering_speed, 0.5f},
        {"steering_back_factor", &physics_data_u::steering_back_factor, 0.32f},
        {"steering_speed_decrement", &physics_data_u::steering_speed_decrement, 0.5f},
        {"steering_speed_opposite", &physics_data_u::steering_speed_opposite, 0.72f},
        {"road_friction_dynamic_x", &physics_data_u::road_friction_dynamic_x, 0.75f},
        {"road_friction_dynamic_y", &physics_data_u::road_friction_dynamic_y, 0.79f},
        {"road_friction_static_x", &physics_data_u::road_friction_static_x, 1.24f},
        {"road_friction_static_y", &physics_data_u::road_friction_static_y, 1.18f},
        {"dirt_friction_dynamic_x", &physics_data_u::dirt_friction_dynamic_x, 0.4f},
        {"dirt_friction_dynamic_y", &physics_data_u::dirt_friction_dynamic_y, 0.4f},
        {"dirt_friction_static_x", &physics_data_u::dirt_friction_static_x, 0.5f},
        {"dirt_friction_static_y", &physics_data_u::dirt_friction_static_y, 0.5f},
        {"grass_friction_dynamic_x", &physics_data_u::grass_friction_dynamic_x, 0.4f},
        {"grass_friction_dynamic_y", &physics_data_u::grass_friction_dynamic_y, 0.4f},
        {"grass_friction_static_x", &physics_data_u::grass_friction_static_x, 0.5f},
        {"grass_friction_static_y", &physics_data_u::grass_friction_static_y, 0.6f},
        {"roaddirt_friction_dynamic_x", &physics_data_u::roaddirt_friction_dynamic_x, 0.4f},
        {"roaddirt_friction_dynamic_y", &physics_data_u::roaddirt_friction_dynamic_y, 0.4f},
        {"roaddirt_friction_static_x", &physics_data_u::roaddirt_friction_static_x, 0.5f},
        {"roaddirt_friction_static_y", &physics_data_u::roaddirt_friction_static_y, 0.5f},
        {"roadsnow_friction_dynamic_x", &physics_data_u::roadsnow_friction_dynamic_x, 0.2f},
        {"roadsnow_friction_dynamic_y", &physics_data_u::roadsnow_friction_dynamic_y, 0.2f},
        {"roadsnow_friction_static_x", &physics_data_u::roadsnow_friction_static_x, 0.3f},
        {"roadsnow_friction_static_y", &physics_data_u::roadsnow_friction_static_y, 0.3f},
        {"snow_friction_dynamic_x", &physics_data_u::snow_friction_dynamic_x, 0.1f},
        {"snow_friction_dynamic_y", &physics_data_u::snow_friction_dynamic_y, 0.1f},
        {"snow_friction_static_x", &physics_data_u::snow_friction_static_x, 0.2f},
        {"snow_friction_static_y", &physics_data_u::snow_friction_static_y, 0.2f},
        {"ice_friction_dynamic_x", &physics_data_u::ice_friction_dynamic_x, 0.1f},
        {"ice_friction_dynamic_y", &physics_data_u::ice_friction_dynamic_y, 0.1f},
        {"ice_friction_static_x", &physics_data_u::ice_friction_static_x, 0.2f},
        {"ice_friction_static_y", &physics_data_u::ice_friction_static_y, 0.2f},
        {"road_crr", &physics_data_u::road_crr, 0.02f},
        {"dirt_crr", &physics_data_u::dirt_crr, 0.05f},
        {"grass_crr", &physics_data_u::grass_crr, 0.1f},
        {"roaddirt_crr", &physics_data_u::roaddirt_crr, 0.03f},
        {"roadsnow_crr", &physics_data_u::roadsnow_crr, 0.08f},
        {"snow_crr", &physics_data_u::snow_crr, 0.31f},
        {"ice_crr", &physics_data_u::ice_crr, 0.04f},
    };
    // The dot binds tighter than the arrow-star, so this reads the member that the row points to.
    // The comparison is exact, so a number read from the text has to become the same float as the
    // literal in the table.
    for (const auto& k : physics_keys)
        EXPECT_EQ(physics->*k.member, k.expected) << k.key;

    // The same scheme for the chassis, with a value in the text for three of its twelve keys.
    auto* chassis = load_tree<chasis_data_u>("/def/vehicle/chasis/truck.kul", "chasis_data : chasis.truck {\n"
                                                                              " cdrag: 0.7\n"
                                                                              " cabin_mass: 300\n"
                                                                              " rear_uplift: 2\n}\n");
    ASSERT_NE(chassis, nullptr);
    // The defaults are not uniform: the cfm, erp and uplift values start at zero, while the
    // cabin's stiffness and damping start at large values. A chassis that names only some keys
    // still has a sprung cabin.
    const float_key_t<chasis_data_u> chassis_keys[] = {
        {"cdrag", &chasis_data_u::cdrag, 0.7f},
        {"front_cfm", &chasis_data_u::front_cfm, 0.0f},
        {"front_erp", &chasis_data_u::front_erp, 0.0f},
        {"front_uplift", &chasis_data_u::front_uplift, 0.0f},
        {"rear_cfm", &chasis_data_u::rear_cfm, 0.0f},
        {"rear_erp", &chasis_data_u::rear_erp, 0.0f},
        {"rear_uplift", &chasis_data_u::rear_uplift, 2.0f},
        {"cabin_pitch_stiffness", &chasis_data_u::cabin_pitch_stiffness, 1000.0f},
        {"cabin_pitch_damping", &chasis_data_u::cabin_pitch_damping, 2500.0f},
        {"cabin_roll_stiffness", &chasis_data_u::cabin_roll_stiffness, 800.0f},
        {"cabin_roll_damping", &chasis_data_u::cabin_roll_damping, 2000.0f},
        {"cabin_mass", &chasis_data_u::cabin_mass, 300.0f},
    };
    for (const auto& k : chassis_keys)
        EXPECT_EQ(chassis->*k.member, k.expected) << k.key;
}

// The accessories with the keys they inherit; the head lights start
// straight, the add-ons and hookups with the default look and variant, and
// the links resolve to their units.
TEST_F(physics_definitions, accessories_keep_their_defaults_and_links)
{
    // Holds the loaded units for the whole test; the typed pointers below only borrow from it.
    owner_array_t<unit_t> units;
    // Ten units in a fixed order, which the indices below repeat. Most give one key or none, so
    // nearly everything that is checked on them is a default.
    ASSERT_TRUE(load_list("/def/vehicle/accessories.kul",
                          "transmission_names : names.six { ratios[]: \"R\" ratios[]: \"1\" }\n"
                          "vehicle_transmission_accessory : acc.gears { transmission_names: names.six price: 900 }\n"
                          "vehicle_brakes_accessory : acc.brakes { torque: 30000 }\n"
                          "vehicle_head_lights_accessory : acc.lights { }\n"
                          "vehicle_addon_accessory : acc.horn { slot_name[]: left }\n"
                          "vehicle_hookup_accessory : acc.flag { }\n"
                          "vehicle_engine_accessory : acc.engine { wear: 0.25 }\n"
                          "vehicle_tire_accessory : acc.tyres { }\n"
                          "vehicle_hood_accessory : acc.hood { }\n"
                          "pacejka_data : pacejka.dry { a[]: 1.5 a[]: 2 }\n",
                          units));
    // Has to hold before any index is used. The casts below are unchecked and trust the position,
    // so a unit inserted in the middle of the text shifts every later index.
    ASSERT_EQ(units.count(), 10u);
    auto* names = static_cast<transmission_names_u*>(units.at(0));
    auto* gears = static_cast<vehicle_transmission_accessory_u*>(units.at(1));
    // Compared by address: the link leads to the very unit loaded at index 0, not to a copy of it.
    EXPECT_EQ(gears->transmission_names.get(), names);
    EXPECT_EQ(gears->price, 900u);
    EXPECT_STREQ(gears->name.c_str(), "unknown");
    EXPECT_EQ(gears->differential_ratio, 1.0f);
    EXPECT_EQ(gears->rpm_limit, 2000.0f);
    // The accessory has a ratios array of its own, which stays empty here. The two entries in the
    // text belong to the linked names unit and are checked on the next line.
    EXPECT_EQ(gears->ratios.count(), 0u);
    EXPECT_EQ(names->ratios.count(), 2u);
    auto* brakes = static_cast<vehicle_brakes_accessory_u*>(units.at(2));
    EXPECT_EQ(brakes->torque, 30000.0f);
    // Torque came from the text, balance did not, so half is the default.
    EXPECT_EQ(brakes->balance, 0.5f);
    auto* lights = static_cast<vehicle_head_lights_accessory_u*>(units.at(3));
    EXPECT_EQ(lights->reflectors_distance, 0.9f);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the value into several macro arguments.
    EXPECT_EQ(lights->left_rot, (vec3_t{0, 0, 0}));
    EXPECT_EQ(lights->right_rot, (vec3_t{0, 0, 0}));
    EXPECT_EQ(lights->hi_beam_color, (vec3_t{6, 6, 6}));
    EXPECT_EQ(lights->low_beam_color, (vec3_t{3, 3, 3}));
    auto* horn = static_cast<vehicle_addon_accessory_u*>(units.at(4));
    // Look and variant are held as tokens, so they are turned into text before they are compared.
    EXPECT_EQ(test::model_token_text(horn->look), "default");
    EXPECT_EQ(test::model_token_text(horn->variant), "default");
    // A key with brackets appends one element each time it appears, so a single slot_name line
    // gives a count of one.
    EXPECT_EQ(horn->slot_name.count(), 1u);
    auto* flag = static_cast<vehicle_hookup_accessory_u*>(units.at(5));
    EXPECT_EQ(test::model_token_text(flag->variant), "default");
    auto* engine = static_cast<vehicle_engine_accessory_u*>(units.at(6));
    EXPECT_EQ(engine->wear, 0.25f);
    // The wear of 0.25 is the only key given for the engine, so this flag shows its default.
    EXPECT_FALSE(engine->front_wheel_engine);
    // The list does contain a pacejka_data unit, but the tyres do not name it. A link that is left
    // out stays null and is not filled with a unit that happens to fit.
    EXPECT_EQ(static_cast<vehicle_tire_accessory_u*>(units.at(7))->pacejka_lateral.get(), nullptr);
    // Index 9 skips the hood at 8, which is loaded and counted but not examined. The two a[] lines
    // give two elements.
    EXPECT_EQ(static_cast<pacejka_data_u*>(units.at(9))->a.count(), 2u);
}

}  // namespace
}  // namespace zarel
