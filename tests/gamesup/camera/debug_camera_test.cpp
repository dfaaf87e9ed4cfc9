// The developer's camera: frozen without "g_developer", flying along its
// view at "g_flyspeed" with the camera impulses.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game_variables.h"
#include "gamesup/camera/debug_camera.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class debug_camera_test : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        input_init();
        input_load_impulse_names();
        register_core_game_cvars(1);
        register_game_cvars(1);
        owner_ptr_ret_t<debug_camera_u> made = create_default_unit<debug_camera_u>();
        camera_.adopt(made);
    }
    void TearDown() override
    {
        register_core_game_cvars(2);
        register_game_cvars(2);
        input_init();
    }

    static void hold(const char* impulse, float value) { input_find_impulse(impulse)->value = value; }

    owner_ptr_t<debug_camera_u> camera_;
};

TEST_F(debug_camera_test, flies_only_for_the_developer)
{
    const float quarter_turn = 1.5707964f;
    camera_->view_angles = {quarter_turn, 0.0f, 0.0f};
    hold("cforward", 1.0f);
    hold("mleft", 3.0f);
    // "g_developer" 0: no move, the orientation from the stored angles.
    camera_->update(0.5f);
    EXPECT_EQ(camera_->anchor[0], 0);
    EXPECT_NEAR(quat_to_euler_radians(camera_->orientation).x, quarter_turn, 1e-5f);

    // At the default 100 m/s, half a second forward along the view: a
    // quarter turn left of -Z is -X.
    cvar_set_value(find_cvar("g_developer"), "1");
    hold("mleft", 0.0f);
    camera_->update(0.5f);
    EXPECT_NEAR(camera_->world_position.x, -50.0f, 1e-3f);
    EXPECT_NEAR(camera_->world_position.z, 0.0f, 1e-3f);
    EXPECT_LE(std::fabs(camera_->position_offset.x), 0.5f);

    // Mouse look turns by degrees times the sensitivity, wrapped into one
    // turn; the vertical impulses move in world axes.
    hold("cforward", 0.0f);
    hold("cup", 1.0f);
    hold("mright", 360.0f + 90.0f + 90.0f);
    camera_->update(0.1f);
    EXPECT_NEAR(camera_->view_angles.x, 6.2831855f - quarter_turn, 1e-4f);
    EXPECT_NEAR(camera_->world_position.y, 10.0f, 1e-3f);
}

}  // namespace
}  // namespace zarel
