#include "game/management/base_ctrl.h"

#include <gtest/gtest.h>

#include <string>

#include "game/management/map_path.h"
#include "gamesup/management/item/kdop_item.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class base_ctrl_test : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &base_ctrl_u::descriptor);
        owner_ptr_ret_t<base_ctrl_u> made = create_default_unit<base_ctrl_u>();
        controller_.adopt(made);
    }
    void TearDown() override
    {
        controller_.reset();
        run_deferred_unit_destruction();
        delete system_;
    }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    owner_ptr_t<base_ctrl_u> controller_;
    test::recording_handler_t log_;
};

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

// Until the item classes arrive every kind is refused the way the unused
// codes are.
TEST_F(base_ctrl_test, the_factory_refuses_what_it_cannot_make)
{
    for (uint32_t kind : {0u, 1u, 2u, 3u, 5u, 7u, 15u, 16u, 18u, 20u, 21u, 0xFFFFFFFFu}) {
        log_.messages.clear();
        EXPECT_EQ(controller_->new_item(kind).get(), nullptr) << kind;
        EXPECT_TRUE(log_.has("Unsupported item type !", LOG_ERROR)) << kind;
    }
    for (uint32_t kind : {5u, 15u, 16u, 18u, 21u})
        EXPECT_EQ(game_item_descriptor(kind), nullptr) << kind;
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
