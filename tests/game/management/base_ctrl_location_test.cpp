#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/management/base_ctrl.h"
#include "game/management/game_data.h"
#include "game/world/cargo_data.h"
#include "game/world/career_types.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "render/resource_unit_tie.h"

namespace zarel {
namespace {

// A controller over the engine's types and the career's, in a folder that
// writes down what it is asked to read.
class base_ctrl_location : public test::unit_file_fixture {
protected:
    base_ctrl_location() : unit_file_fixture({&base_ctrl_u::descriptor, &loading_count_data_u::descriptor}) {}
    void SetUp() override
    {
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            register_unit_type(get_default_unit_system()->bank(), descriptor);
        owner_ptr_ret_t<base_ctrl_u> made = create_default_unit<base_ctrl_u>();
        controller_.adopt(made);
        owner_ptr_ret_t<location_u> place = create_default_unit<location_u>();
        location_.adopt(place);
        // The controller's start reads its cameras.
        root_->opened.clear();
    }
    void TearDown() override
    {
        controller_.reset();
        location_.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    // Every storage name of the location set to a file of its own.
    void name_every_file()
    {
        location_u& l = *location_.get();
        l.interiors_storage = string_dyn_t("/l/interiors.kul");
        l.trucks_storage = string_dyn_t("/l/trucks.kul");
        l.trailers_storage = string_dyn_t("/l/trailers.kul");
        l.traffic_trucks_storage = string_dyn_t("/l/traffic_trucks.kul");
        l.traffic_trailers_storage = string_dyn_t("/l/traffic_trailers.kul");
        l.traffic_cars_storage = string_dyn_t("/l/traffic_cars.kul");
        l.cargo_storage = string_dyn_t("/l/cargo.kul");
        l.special_cargo_storage = string_dyn_t("/l/special.kul");
        l.prefab_alteration_storage = string_dyn_t("/l/alterations.kul");
    }

    owner_ptr_t<base_ctrl_u> controller_;
    owner_ptr_t<location_u> location_;
};

// The loading screen's steps come from the location's own file, named by
// the unit name after its first "."; an empty name reads nothing.
TEST_F(base_ctrl_location, the_loading_count_is_read_by_the_location_name)
{
    put_units("/def/loading_default.kul", "loading_count_data : .steps {\n load_count: 12\n}\n");
    put_units("/def/loading_b.c.kul", "loading_count_data : .steps {\n load_count: 7\n}\n");
    const struct {
        const char* name;
        uint32_t steps;
        const char* file;
    } cases[] = {{"location.default", 12, "/def/loading_default.kul"},
                 {"default", 12, "/def/loading_default.kul"},
                 {"a.b.c", 7, "/def/loading_b.c.kul"},
                 {"abc", 46, "/def/loading_abc.kul"},
                 {"", 46, nullptr},
                 {nullptr, 46, nullptr}};
    for (const auto& c : cases) {
        root_->opened.clear();
        EXPECT_EQ(base_ctrl_u::read_loading_count(c.name), c.steps) << (c.name ? c.name : "null");
        EXPECT_EQ(root_->opened, c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{})
            << (c.name ? c.name : "null");
    }
    EXPECT_TRUE(log_.has("load_unit_tree() - Failed to open file (/def/loading_abc.kul)", LOG_ERROR));
}

// The definitions and the storages are read in their order, the location's
// files among the shared ones; an empty special cargo or alteration name
// reads no file, and without a location the fixed files are read.
TEST_F(base_ctrl_location, definitions_and_storages_read_their_files_in_order)
{
    name_every_file();
    controller_->load_vehicle_definitions(location_.get());
    controller_->load_location_storages(location_.get());
    const std::vector<std::string> every = {
        "list /def/vehicle/chasis",     "list /def/vehicle/sound",          "/def/vehicle/pacejka/pacejka.kul",
        "/l/interiors.kul",             "/def/vehicle/transmission_names.kul", "/def/vehicle/accessories.kul",
        "/def/vehicle/upgrade.kul",     "/def/vehicle/upgrade_addon.kul",   "/l/alterations.kul",
        "/def/vehicle/vehicle_defaults.kul", "/l/trucks.kul",               "/l/trailers.kul",
        "/l/cargo.kul",                 "/l/special.kul",                   "/l/traffic_trailers.kul",
        "/l/traffic_cars.kul",          "/l/traffic_trucks.kul"};
    EXPECT_EQ(root_->opened, every);

    location_->special_cargo_storage = string_dyn_t("");
    location_->prefab_alteration_storage = string_dyn_t("");
    location_->trucks_storage = string_dyn_t("");
    root_->opened.clear();
    controller_->load_vehicle_definitions(location_.get());
    controller_->load_location_storages(location_.get());
    for (const char* skipped : {"/l/special.kul", "/l/alterations.kul", "/l/trucks.kul"})
        EXPECT_EQ(std::count(root_->opened.begin(), root_->opened.end(), skipped), 0) << skipped;
    EXPECT_EQ(root_->opened.size(), every.size() - 3);
    // A storage without a file is there, empty.
    ASSERT_NE(controller_->truck_storage.get(), nullptr);
    EXPECT_EQ(controller_->truck_storage->vehicles.count(), 0u);

    root_->opened.clear();
    controller_->load_location_storages(nullptr);
    EXPECT_EQ(root_->opened.front(), "/vehicle/trailer_eu/trailer_storage.kul");
}

// Each list starts empty at every load: a second location's files replace
// the first's, and a list the second names no file for ends empty.
TEST_F(base_ctrl_location, a_second_load_replaces_the_lists_of_the_first)
{
    name_every_file();
    put_units("/l/cargo.kul", "cargo_data : cargo.one {\n}\ncargo_data : cargo.two {\n}\n");
    put_units("/l/special.kul",
              "cargo_data : cargo.three {\n special_cargo_params: .job\n}\n"
              "cargo_special_params : .job {\n truck_name: \"t\"\n start_point: \"a\"\n end_point: \"b\"\n"
              " weather_profile_name: \"w\"\n}\n");
    put_units("/l/alterations.kul", "prefab_alteration_data : .group {\n alteration[]: crossroads\n"
                                    " alteration[]: crossroads_b\n}\n");
    put_units("/l/interiors.kul", "interior_data : interior.one {\n}\n");
    controller_->load_vehicle_definitions(location_.get());
    controller_->load_location_storages(location_.get());
    EXPECT_EQ(controller_->cargo.count(), 2u);
    ASSERT_EQ(controller_->special_cargo.count(), 1u);
    EXPECT_NE(controller_->special_cargo.at(0)->special_cargo_params.get(), nullptr);
    ASSERT_EQ(controller_->prefab_alterations.count(), 1u);
    EXPECT_EQ(controller_->prefab_alterations.at(0)->alteration.count(), 2u);
    EXPECT_EQ(controller_->interiors.count(), 1u);

    put_units("/l/cargo2.kul", "cargo_data : cargo.four {\n}\n");
    location_->cargo_storage = string_dyn_t("/l/cargo2.kul");
    location_->special_cargo_storage = string_dyn_t("");
    location_->prefab_alteration_storage = string_dyn_t("");
    controller_->load_vehicle_definitions(location_.get());
    controller_->load_location_storages(location_.get());
    EXPECT_EQ(controller_->cargo.count(), 1u);
    EXPECT_EQ(controller_->special_cargo.count(), 0u);
    EXPECT_EQ(controller_->prefab_alterations.count(), 0u);
    EXPECT_EQ(controller_->interiors.count(), 1u);
}

// The controller's resource load makes the game's server.
TEST_F(base_ctrl_location, the_resource_load_makes_the_game_server)
{
    put_units(resource_server_u::location_path, "location : location.default {\n}\n");
    controller_->load_resources(false);
    resource_server_u* server = game_resource_server(*controller_.get());
    ASSERT_NE(server, nullptr);
    EXPECT_NE(server->find_location("location.default"), nullptr);
}

}  // namespace
}  // namespace zarel
