/*
 * Writes small unit files as text, loads them through the unit reader, and checks what the career
 * data classes make of them: corrected values, refused files, defaults for keys left out, and a
 * stable text after a save and a second load. The load helpers return owning pointers that are
 * null when a file is refused, and the fixture's log tells why. Released units are destroyed in a
 * deferred step, so tests that go through many units run that step themselves between rows. The
 * log also builds up over a test, which matters wherever a check reads it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "../unit_file_fixture.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "gamesup/vehicle/cargo_item.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

// Lists the descriptors of the unit classes the test files name, including the trailer items that
// cargo only links to. A class newly used in a test's text belongs in this list too.
class career_files : public test::unit_file_fixture {
protected:
    career_files()
        : unit_file_fixture({&location_params_u::descriptor, &location_u::descriptor,
                             &job_manager_data_u::descriptor, &job_custom_data_u::descriptor,
                             &mission_point_data_u::descriptor, &cargo_data_u::descriptor,
                             &cargo_special_params_u::descriptor, &prefab_alteration_data_u::descriptor,
                             &job_data_u::descriptor, &location_progress_u::descriptor, &cargo_item_u::descriptor,
                             &cargo_trailer_item_u::descriptor})
    {
    }

    // Cargo items and locations hold resource ties.
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the ties are installed and
        // removed while it is in place.
        unit_file_fixture::SetUp();
        install_render_resource_ties();
    }
    void TearDown() override
    {
        // Units released by the test may still be waiting for destruction. They go first, while
        // the ties they hold are still installed; the other order would destroy them after the
        // ties' support is gone.
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    bool hook_failed() const
    {
        // Both the level and the wording must match, so a file refused for another reason, such as
        // a syntax error, does not count. The whole log is searched, so the caller has to clear it
        // before each load it asks about.
        for (const auto& [text, level] : log_.messages)
            if (level == LOG_ERROR && text.find("failed in its post-load hook.") != std::string::npos)
                return true;
        return false;
    }
};

// A saved file without the names the writer gives nameless units, which
// differ from unit to unit.
std::string without_nameless_names(std::string text)
{
    // The suffix may hold dots, digits and capital hex letters: "_nameless.1A.2B" becomes
    // "_nameless". Two different nameless units then read alike, so a comparison no longer shows
    // which of them a link means.
    return std::regex_replace(text, std::regex("_nameless[.0-9A-F]+"), "_nameless");
}

// Link lines for the cargo's body: 2 gives items .t0 and .t1, and 0 gives an empty text, leaving
// the key out. The names must match those of trailer_units for the same count.
std::string trailers(int count)
{
    std::string keys;
    for (int i = 0; i < count; ++i)
        keys += " items[]: .t" + std::to_string(i) + "\n";
    return keys;
}

// The empty units that the links of trailers point to, placed after the cargo's closing brace.
std::string trailer_units(int count)
{
    std::string units;
    for (int i = 0; i < count; ++i)
        units += "cargo_trailer_item : .t" + std::to_string(i) + " {\n}\n";
    return units;
}

// The rareness is clamped, and a preview offset of three +0 components
// (written so or left out) takes the camera of the cargo's number of
// trailers; a written -0 or any other component keeps what was written.
TEST_F(career_files, cargo_rareness_is_clamped_and_an_unwritten_preview_offset_follows_the_trailers)
{
    // No trailer selects the truck's camera, one the trailer's, and two or more the road train's,
    // which is why both 2 and 3 appear. Rows without rareness_ratio expect its default of 1.
    const struct {
        const char* keys;
        int items;
        float rareness;
        vec3_t offset;
    } cases[] = {
        {" rareness_ratio: 1.7\n", 0, 1.0f, cargo_data_u::preview_offset_truck},
        {" rareness_ratio: -0.3\n", 1, 0.0f, cargo_data_u::preview_offset_trailer},
        {" rareness_ratio: 0.25\n ui_preview_offset: (0, 0, 0)\n", 2, 0.25f,
         cargo_data_u::preview_offset_road_train},
        {"", 3, 1.0f, cargo_data_u::preview_offset_road_train},
        {" ui_preview_offset: (0, 0, 1)\n", 2, 1.0f, {0.0f, 0.0f, 1.0f}},
        {" ui_preview_offset: (-0, 0, 0)\n", 0, 1.0f, {-0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        put_units("/cargo.kul", "cargo_data : .cargo {\n" + std::string(c.keys) + trailers(c.items) + "}\n" +
                                    trailer_units(c.items));
        owner_ptr_t<cargo_data_u> cargo = load<cargo_data_u>("/cargo.kul");
        ASSERT_NE(cargo.get(), nullptr) << c.keys;
        EXPECT_EQ(cargo->items.count(), uint32_t(c.items)) << c.keys;
        EXPECT_EQ(cargo->rareness_ratio, c.rareness) << c.keys;
        EXPECT_EQ(cargo->ui_preview_offset, c.offset) << c.keys;
        // Negative zero compares equal to zero, so the check above cannot tell whether a written
        // -0 survived; only the sign bit shows it.
        EXPECT_EQ(std::signbit(cargo->ui_preview_offset.x), std::signbit(c.offset.x)) << c.keys;
    }
    // Clamping and filling in the offset are silent corrections, not reported errors.
    EXPECT_TRUE(log_.messages.empty());
}

// The post-load checks: what a job or a location needs to be usable, and
// numbers that are not finite (a hex-written NaN, a value past the float
// range), fail the file's load with the unit reader's line.
TEST_F(career_files, the_post_load_checks_refuse_what_cannot_be_used)
{
    // Limits separate levels, so there must be one more name than limits: three limits with three
    // names are refused, with four they load, and no limits still need one name.
    const std::string levels3 = " level_up_limit[]: 100\n level_up_limit[]: 300\n level_up_limit[]: 800\n";
    const std::string names3 = " level_name[]: \"a\"\n level_name[]: \"b\"\n level_name[]: \"c\"\n";
    // Everything a special cargo's job needs except weather_profile_name, so a row can show that
    // this one key decides the result.
    const std::string job = " truck_name: \"truck.sample\"\n start_point: \"depot_a\"\n end_point: \"depot_b\"\n";
    // The hex values are float bit patterns: 7fc00000 is a NaN, 7f800000 and ff800000 are plus and
    // minus infinity. 1e39 is past the largest float, about 3.4e38. Two rows put the bad value in
    // a linked unit, which must fail the whole file and not just that unit.
    const struct {
        std::string units;
        bool loads;
    } cases[] = {
        {"job_manager_data : .p {\n" + levels3 + names3 + "}\n", false},
        {"job_manager_data : .p {\n" + levels3 + names3 + " level_name[]: \"d\"\n}\n", true},
        {"job_manager_data : .p {\n level_name[]: \"only\"\n}\n", true},
        {"job_manager_data : .p {\n}\n", false},
        {"job_manager_data : .p {\n level_name[]: \"only\"\n reference_distance: 0\n}\n", false},
        {"job_manager_data : .p {\n level_name[]: \"only\"\n reference_distance: -5\n}\n", false},
        {"job_manager_data : .p {\n level_name[]: \"only\"\n minimal_job_distance: &7fc00000\n}\n", false},
        {"job_manager_data : .p {\n level_name[]: \"only\"\n job_custom_data[]: .c\n}\n"
         "job_custom_data : .c {\n reward_coef: 1e39\n}\n",
         false},
        {"cargo_special_params : .s {\n" + job + "}\n", false},
        {"cargo_special_params : .s {\n" + job + " weather_profile_name: \"fine.dawn\"\n}\n", true},
        {"cargo_special_params : .s {\n truck_name: \"truck.sample\"\n start_point: \"depot_a\"\n"
         " weather_profile_name: \"fine.dawn\"\n}\n",
         false},
        {"cargo_data : .c {\n rareness_ratio: &7fc00000\n}\n", false},
        {"cargo_data : .c {\n special_cargo_params: .s\n}\ncargo_special_params : .s {\n" + job + "}\n", false},
        {"location : .l {\n recommended_speed: 0\n}\n", false},
        {"location : .l {\n menu_cam_pos[]: (0, 1, 0)\n menu_cam_pos[]: (0, 2, 0)\n menu_cam_dir[]: (1, 0, 0)\n}\n",
         false},
        {"location : .l {\n menu_cam_dir[]: (1, 0, &7f800000)\n menu_cam_pos[]: (0, 1, 0)\n}\n", false},
        {"location : .l {\n sun_scale_max: -1e39\n}\n", false},
        {"location : .l {\n menu_cam_pos[]: (0, 1, 0)\n menu_cam_dir[]: (1, 0, 0)\n}\n", true},
        {"job_data : .j {\n fuel_relative: &ff800000\n}\n", false},
    };
    for (const auto& c : cases) {
        // Without this, the line from one refused row would still be found for the next row that
        // loads.
        log_.messages.clear();
        put_units("/career.kul", c.units);
        owner_ptr_t<unit_base_t> unit;
        // The rows hold different classes, so the load asks for the common base descriptor.
        owner_ptr_ret_t<unit_base_t> read = load_unit_tree_of("/career.kul", &unit_t::descriptor);
        unit.adopt(read);
        EXPECT_EQ(unit.get() != nullptr, c.loads) << c.units;
        // A null result alone could come from a mistake in the row's text; the hook's line proves
        // that the check itself refused it.
        EXPECT_EQ(hook_failed(), !c.loads) << c.units;
        // Destroys this row's units before the next row is read, so no row depends on what an
        // earlier one left.
        unit.reset();
        run_deferred_unit_destruction();
    }
}

// Files that leave keys out keep the built-in values: an offer starts at
// noon, a location leaves the traffic's own number of vehicles.
TEST_F(career_files, partial_files_keep_the_defaults)
{
    put_units("/offer.kul", "job_data : .offer {\n cargo_name: \"cargo.crates\"\n distance: 12\n}\n");
    owner_ptr_t<job_data_u> offer = load<job_data_u>("/offer.kul");
    ASSERT_NE(offer.get(), nullptr);
    // Minutes since midnight: 12 x 60 = 720.
    EXPECT_EQ(offer->start_time, 720u);
    EXPECT_EQ(offer->odometer, 93751u);
    EXPECT_EQ(offer->reward, 1u);
    EXPECT_EQ(offer->fuel_relative, 1.0f);
    EXPECT_EQ(offer->weather_uglier_constraint, 1.0f);
    EXPECT_EQ(offer->distance, 12u);

    put_units("/location.kul", "location : .place {\n map_path: \"/map/sample\"\n daylight_start: 360\n}\n");
    owner_ptr_t<location_u> location = load<location_u>("/location.kul");
    ASSERT_NE(location.get(), nullptr);
    EXPECT_EQ(location->ai_vehicle_count, location_u::traffic_default_count);
    EXPECT_EQ(location->daylight_start, 360u);
    // Writing daylight_start alone does not move daylight_stop; each key falls back by itself.
    EXPECT_EQ(location->daylight_stop, 0u);
    EXPECT_EQ(location->recommended_speed, 100u);
    EXPECT_EQ(location->ai_highway_speed_max, 150.0f);
    EXPECT_EQ(location->min_spawn_distance_vehicle, 250.0f);
    EXPECT_EQ(location->truck_reflection_sun_scale, 2.0f);
    EXPECT_EQ(location->world_to_ui_offs, (vec2_t{1.0f, 1.0f}));
    EXPECT_EQ(location->progress_data.get(), nullptr);
    EXPECT_EQ(location->special_cargo_storage.length(), 0u);

    // The four names are written because the post-load check refuses a special cargo without them;
    // the values tested below are the ones left out.
    put_units("/special.kul", "cargo_special_params : .s {\n truck_name: \"t\"\n start_point: \"a\"\n end_point: \"b\"\n"
                              " weather_profile_name: \"w\"\n}\n");
    owner_ptr_t<cargo_special_params_u> special = load<cargo_special_params_u>("/special.kul");
    ASSERT_NE(special.get(), nullptr);
    // Two defaults differ from those of job_data above, where the constraint is 1 and the start
    // time 720, so the classes cannot share one set of expectations.
    EXPECT_EQ(special->weather_uglier_constraint, -1.0f);
    EXPECT_EQ(special->reward_coef, 1.0f);
    EXPECT_EQ(special->start_time, 0u);
    EXPECT_TRUE(log_.messages.empty());
}

// Every class saved with its built-in values reads back to the same text:
// the table and the defaults agree, and "nil" stands for all bits set. The
// classes whose checks need a value get just that.
TEST_F(career_files, every_class_saved_with_its_defaults_reads_back_unchanged)
{
    // A null key means the class loads with nothing added. job_manager_data has no limits by
    // default and so needs exactly one level name.
    const struct {
        const unit_descriptor_t* descriptor;
        const char* key;
        const char* value;
    } classes[] = {
        {&location_params_u::descriptor, nullptr, nullptr},
        {&location_u::descriptor, nullptr, nullptr},
        {&job_manager_data_u::descriptor, "level_name", "only"},
        {&job_custom_data_u::descriptor, nullptr, nullptr},
        {&mission_point_data_u::descriptor, nullptr, nullptr},
        {&cargo_data_u::descriptor, nullptr, nullptr},
        {&cargo_special_params_u::descriptor, nullptr, nullptr},
        {&prefab_alteration_data_u::descriptor, nullptr, nullptr},
        {&job_data_u::descriptor, nullptr, nullptr},
        {&location_progress_u::descriptor, nullptr, nullptr},
    };
    for (const auto& c : classes) {
        owner_ptr_t<unit_base_t> made(create_unit_in_default_system(c.descriptor));
        ASSERT_NE(made.get(), nullptr) << c.descriptor->type_name();
        if (c.key) {
            // Goes through the attribute table by name, as text, so the value is converted by the
            // attribute's own type.
            ASSERT_TRUE(append_attribute_value(made.get(), find_unit_attribute(c.descriptor, c.key), c.value));
        }
        // The cast gives null for the other classes, which skips the step. The four strings are
        // set directly on the unit; left empty, they would make the load below fail in its
        // post-load check.
        if (auto* special = dynamic_cast<cargo_special_params_u*>(made.get()))
            for (string_dyn_t* text :
                 {&special->truck_name, &special->start_point, &special->end_point, &special->weather_profile_name})
                *text = string_dyn_t("x");
        // The cargo's step would fill an offset of zeros.
        if (auto* cargo = dynamic_cast<cargo_data_u*>(made.get()))
            cargo->ui_preview_offset = cargo_data_u::preview_offset_truck;
        ASSERT_TRUE(save_unit_tree("/saved.kul", made.get())) << c.descriptor->type_name();
        const std::string first = without_nameless_names(read_back("/saved.kul"));
        owner_ptr_t<unit_base_t> again;
        // This load runs the post-load step, which creating the unit did not need to pass. A step
        // that altered a default would show up as a difference in the second text.
        owner_ptr_ret_t<unit_base_t> read = load_unit_tree_of("/saved.kul", c.descriptor);
        again.adopt(read);
        ASSERT_NE(again.get(), nullptr) << first;
        ASSERT_TRUE(save_unit_tree("/again.kul", again.get()));
        // Comparing whole texts covers each attribute the writer puts out, so a new attribute is
        // tested without a line of its own here.
        EXPECT_EQ(without_nameless_names(read_back("/again.kul")), first);
        // The default vehicle count has all bits set, and the writer must put it out as "nil"
        // rather than as a large number.
        if (c.descriptor == &location_u::descriptor)
            EXPECT_NE(first.find("ai_vehicle_count: nil"), std::string::npos) << first;
        // Both copies are released before the deferred step so that it destroys them together,
        // before the next class reuses the same two files.
        made.reset();
        again.reset();
        run_deferred_unit_destruction();
    }
    EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
}  // namespace zarel
