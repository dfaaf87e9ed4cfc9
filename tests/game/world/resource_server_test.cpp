/*
 * Runs the resource server on small unit files and checks its lists, its look-ups and its log
 * afterwards. A test first puts its files in place and then calls either the reload, which here
 * brings in locations, or the full load, which also brings in mission points and asks for effects.
 * Look-ups go by unit name and answer with an index or a pointer, so -1 and null both mean not
 * found. The fixture gives each test a fresh server of its own.
 */
#include "game/world/resource_server.h"

#include <gtest/gtest.h>

#include <string>

#include "../unit_file_fixture.h"
#include "game/world/career_types.h"
#include "render/effect_manager.h"
#include "render/resource_unit_tie.h"

namespace zarel {
namespace {

class resource_server_files : public test::unit_file_fixture {
protected:
    resource_server_files()
        : unit_file_fixture({&location_params_u::descriptor, &location_u::descriptor,
                             &job_manager_data_u::descriptor, &job_custom_data_u::descriptor,
                             &mission_point_data_u::descriptor, &job_data_u::descriptor})
    {
    }
    void SetUp() override
    {
        // The base and the render ties are in place before the server is made; TearDown undoes the
        // three steps in reverse.
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        owner_ptr_ret_t<resource_server_u> made = create_default_unit<resource_server_u>();
        server_.adopt(made);
    }
    void TearDown() override
    {
        // The owner is dropped before the deferred destruction runs, so that whatever the server
        // leaves queued is destroyed while the render ties are still installed.
        server_.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    // Uses the location without a null check, so index must name a live entry. The caller asserts
    // the count first.
    std::string location_name(int32_t index) const
    {
        string_dyn_t name;
        server_->location_at(uint32_t(index))->get_name(name);
        return name.c_str();
    }

    owner_ptr_t<resource_server_u> server_;
};

// The order here fixes the indices: default is 0, north 1 and south 2. Only default has a
// map_path.
constexpr const char* three_locations = "location : location.default {\n map_path: \"/map/sample\"\n}\n"
                                        "location : location.north {\n}\n"
                                        "location : location.south {\n}\n";

// Look-ups compare the whole unit name exactly, letter case included.
TEST_F(resource_server_files, locations_load_in_file_order_and_are_found_by_their_exact_name)
{
    put_units(resource_server_u::location_path, three_locations);
    server_->reload_game_data();
    EXPECT_TRUE(log_.has("Loading locations ....", LOG_INFO));
    ASSERT_EQ(server_->locations.count(), 3u);
    EXPECT_EQ(location_name(0), "location.default");
    EXPECT_EQ(location_name(2), "location.south");
    // An index of -1 marks a name that must not be found. A bare "north" and a bare "location."
    // show that neither half of a name is enough, and empty and null names must be answered like
    // any other miss.
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"location.north", 1}, {"location.default", 0}, {"location.North", -1}, {"LOCATION.DEFAULT", -1},
                 {"north", -1},         {"location.", -1},        {"", -1},               {nullptr, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(server_->find_location_index(c.name), c.index) << (c.name ? c.name : "null");
        // Both look-ups must agree: a miss is null, and a hit is the very object that location_at
        // gives for the expected index.
        EXPECT_EQ(server_->find_location(c.name), c.index < 0 ? nullptr : server_->location_at(uint32_t(c.index)))
            << (c.name ? c.name : "null");
    }
    EXPECT_STREQ(server_->find_location("location.default")->map_path.c_str(), "/map/sample");
}

// A name is taken by one live unit at a time: the same name appears twice
// only when the first has died, and the look-up answers the live one.
TEST_F(resource_server_files, a_location_that_died_gives_way_to_a_later_one_of_its_name)
{
    put_units(resource_server_u::location_path, three_locations);
    server_->reload_game_data();
    ASSERT_EQ(server_->locations.count(), 3u);
    // The dead unit leaves its slot behind. Slot 1 reads as null, but the list does not close up,
    // so south stays at index 2.
    server_->locations.at(1)->destroy_attributes();
    EXPECT_EQ(server_->find_location("location.north"), nullptr);
    EXPECT_EQ(server_->location_at(1), nullptr);

    // A reload adds to the list and does not replace it: three old slots and one new make 4, and
    // the new north lands at 3 although slot 1 holds nothing live.
    put_units(resource_server_u::location_path, "location : location.north {\n map_path: \"/map/north\"\n}\n");
    server_->reload_game_data();
    ASSERT_EQ(server_->locations.count(), 4u);
    EXPECT_EQ(server_->find_location_index("location.north"), 3);
    EXPECT_STREQ(server_->find_location("location.north")->map_path.c_str(), "/map/north");
    EXPECT_EQ(server_->find_location_index("location.south"), 2);
}

// The full load: the world definitions (absent here), the locations, then
// the mission points, which take only their own class from a file holding
// others; the manager refuses the effects it has no file for, and the
// server keeps none of them.
TEST_F(resource_server_files, the_full_load_keeps_the_mission_points_of_a_mixed_file_and_no_refused_effect)
{
    put_units(resource_server_u::location_path, three_locations);
    // The two mission points stand first and last, with a job and a location between them. They
    // must end up side by side at indices 0 and 1.
    put_units(resource_server_u::mission_point_path,
              "mission_point_data : depot_a {\n location: \"default\"\n produced_cargo[]: \"cargo.crates\"\n}\n"
              "job_data : .offer {\n}\n"
              "location : location.stray {\n}\n"
              "mission_point_data : depot_b {\n location: \"default\"\n accepted_cargo[]: \"cargo.crates\"\n}\n");
    // The effect manager runs only around the load, which asks it for the tagged effects. The
    // checks come after its shutdown and read just the server and the log.
    effect_manager_init();
    server_->load_all();
    effect_manager_shutdown();

    ASSERT_EQ(server_->mission_points.count(), 2u);
    string_dyn_t name;
    server_->mission_point_at(1)->get_name(name);
    EXPECT_STREQ(name.c_str(), "depot_b");
    EXPECT_STREQ(server_->mission_point_at(0)->produced_cargo[0].c_str(), "cargo.crates");
    EXPECT_EQ(server_->locations.count(), 3u);
    EXPECT_EQ(server_->find_location("location.stray"), nullptr);
    EXPECT_TRUE(log_.has("Loading mission data ....", LOG_INFO));
    // The error line proves that the effect was asked for, and the null answer proves that the
    // refusal left nothing under its tag.
    for (const auto& effect : resource_server_u::tagged_effects) {
        EXPECT_TRUE(log_.has(std::string("[r_effect_man] Failed to create effect '") + effect.name + "'", LOG_ERROR))
            << effect.name;
        EXPECT_EQ(server_->tagged_effect(effect.tag), nullptr) << effect.name;
    }
    for (const link_ptr_t<effect_u>& effect : server_->effects)
        EXPECT_EQ(effect.stored(), nullptr);
}

// Without the catalogue files the server has no locations and no mission
// points, and says which file it could not open.
TEST_F(resource_server_files, missing_catalogue_files_leave_the_lists_empty_with_their_lines)
{
    // No file is put in place and no effect manager is started. Both error lines are expected, so
    // a failure on the locations must not stop the load before the mission points.
    server_->load_all();
    EXPECT_TRUE(log_.has(std::string("load_filtered_unit_array() - Failed to open file (") +
                             resource_server_u::location_path + ")",
                         LOG_ERROR));
    EXPECT_TRUE(log_.has(std::string("load_filtered_unit_array() - Failed to open file (") +
                             resource_server_u::mission_point_path + ")",
                         LOG_ERROR));
    EXPECT_EQ(server_->locations.count(), 0u);
    EXPECT_EQ(server_->mission_points.count(), 0u);
    EXPECT_EQ(server_->find_location_index("location.default"), -1);
}

}  // namespace
}  // namespace zarel
