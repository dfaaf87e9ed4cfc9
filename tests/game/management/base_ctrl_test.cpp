#include "game/management/base_ctrl.h"

#include <gtest/gtest.h>

#include <string>

#include <filesystem>
#include <memory>

#include "controller_fixture.h"
#include "game/management/map_path.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/physics_data.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using base_ctrl_test = test::controller_fixture<base_ctrl_u>;

TEST_F(base_ctrl_test, the_game_identity_of_map_files)
{
    EXPECT_EQ(controller_->get_game_id(), 1581043u);
    EXPECT_EQ(controller_->get_game_id() >> 32, 0u);
    EXPECT_EQ(controller_->get_game_map_version(), 0u);
    EXPECT_TRUE(controller_->accept_game_map_version(0));
    EXPECT_FALSE(controller_->accept_game_map_version(1));
    EXPECT_EQ(core_ctrl_u::current(), controller_.get());
    EXPECT_EQ(controller_->current_map_version, 609u);
    EXPECT_EQ(controller_->preload_resources, 0);
}

// A kind whose class has not arrived is refused the way the unused codes
// are.
TEST_F(base_ctrl_test, the_factory_refuses_what_it_cannot_make)
{
    for (uint32_t kind : {0u, 1u, 2u, 3u, 5u, 15u, 16u, 18u, 20u, 21u, 0xFFFFFFFFu}) {
        log_.messages.clear();
        EXPECT_EQ(controller_->new_item(kind).get(), nullptr) << kind;
        EXPECT_TRUE(log_.has("Unsupported item type !", LOG_ERROR)) << kind;
    }
    for (uint32_t kind : {5u, 15u, 16u, 18u, 21u})
        EXPECT_EQ(game_item_descriptor(kind), nullptr) << kind;
}

TEST_F(base_ctrl_test, the_factory_makes_cut_planes)
{
    owner_ptr_t<kdop_item_u> item(controller_->new_item(KIT_cut_plane));
    ASSERT_NE(item.get(), nullptr);
    EXPECT_EQ(item->get_descriptor(), &cut_plane_item_u::descriptor);
    EXPECT_EQ(item->get_type(), KIT_cut_plane);
    EXPECT_STREQ(item->get_descriptor()->type_name(), "cut_plane_item");
}

// The build stages data/base two levels above the program.
std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

TEST(base_ctrl_sample_data, a_controller_starts_on_our_data_without_errors)
{
    test::recording_handler_t log;
    fs_startup();
    auto root = std::make_unique<native_device_t>(fs_io_system(), staged_data());
    fs_set_root_device(root.get());
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    register_gamesup_unit_types(1);
    {
        owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
        controller->start();
        EXPECT_NE(controller->physics_data.get(), nullptr);
        EXPECT_NE(controller->physics_scene.get(), nullptr);
        EXPECT_EQ(controller->camera_storage.count(), 0u);
    }
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
    run_deferred_unit_destruction();
    delete system;
    fs_set_root_device(nullptr);
    root.reset();
    fs_shutdown();
}

TEST(game_map_path, rooted_names_get_the_extension_bare_names_the_map_folder)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"europe", "/map/europe.mbd"},
        {"/home/maps/test", "/home/maps/test.mbd"},
        {"sub/area", "/map/sub/area.mbd"},
        {"", "/map/.mbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game_map_path(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace zarel
