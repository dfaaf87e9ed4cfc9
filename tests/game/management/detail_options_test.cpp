// The profile's detail options as the map's controllers and segment
// builders read them, and the drive's frame budget.
#include <gtest/gtest.h>

#include <cstring>

#include "controller_fixture.h"
#include "game/game_variables.h"
#include "game/management/game_ctrl.h"
#include "gamesup/segment/segment_builders.h"
#include "system/cvar.h"

namespace zarel {
namespace {

class detail_options_test : public test::controller_fixture<game_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        register_core_game_cvars(1);
    }
    void TearDown() override
    {
        register_core_game_cvars(2);
        controller_fixture::TearDown();
    }
};

TEST_F(detail_options_test, both_are_archived_profile_settings_with_their_defaults)
{
    for (const auto& [name, value] : {std::pair{"g_detail_veg", "2"}, std::pair{"g_reflection", "1"}}) {
        SCOPED_TRACE(name);
        const cvar_t* variable = find_cvar(name);
        ASSERT_NE(variable, nullptr);
        EXPECT_STREQ(cvar_value_string(variable), value);
        EXPECT_EQ(variable->archive, 1);
        EXPECT_EQ(variable->save_group, 1);
    }
}

// The detail level is the variable read as an integer; water reflects the
// map while its lowest bit is set.
TEST_F(detail_options_test, the_controller_and_the_builders_read_them)
{
    const struct {
        const char* value;
        int32_t detail;
        bool reflection;
    } cases[] = {{"2", 2, false}, {"1", 1, true}, {"0", 0, false}, {"3", 3, true}, {"0x5", 5, true}};
    EXPECT_EQ(controller_->get_detail_vegetation(), 2);
    EXPECT_TRUE(water_reflection_enabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(cvar_set_value(find_cvar("g_detail_veg"), c.value));
        ASSERT_TRUE(cvar_set_value(find_cvar("g_reflection"), c.value));
        EXPECT_EQ(controller_->get_detail_vegetation(), c.detail);
        EXPECT_EQ(water_reflection_enabled(), c.reflection);
    }
}

TEST_F(detail_options_test, a_drive_prepares_segments_ten_milliseconds_a_frame)
{
    EXPECT_EQ(controller_->prepare_budget_ms, 10.0f);
    controller_->prepare_spent_ms = 12.5f;
    controller_->pre_update();
    EXPECT_EQ(controller_->prepare_spent_ms, 0.0f);
}

}  // namespace
}  // namespace zarel
