// The developer camera's overlay, from a small script with the overlay's
// panels in a temporary root: the "del" and "ins" keys' repeat, the panels'
// corners, and the traffic page's texts for no vehicle and for one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/actors/debug_camera_trv.h"
#include "gamesup/traffic/core_traffic_vehicle.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

// The scripts below name ui::window, ui::group and ui::text units, so their descriptors are handed
// to the base fixture along with the camera's own. The camera starts without an overlay; a test
// that looks at panels loads the script itself first.
class debug_camera_overlay : public test::unit_file_fixture {
protected:
    debug_camera_overlay()
        : unit_file_fixture({&debug_camera_trv_u::descriptor, &ui::view_u::descriptor, &ui::group_u::descriptor,
                             &ui::window_u::descriptor, &ui::text_u::descriptor})
    {
    }
    void SetUp() override
    {
        // The base goes first, since put_units below needs what it sets up. The window manager is
        // made before any script with windows is loaded.
        unit_file_fixture::SetUp();
        input_init();
        manager_ = std::make_unique<ui::window_manager_t>();
        // The panels in the top-left corner of the 1024 x 768 screen, as the
        // game's script lays them out: 200 x 72, 200 x 284 and 200 x 56.
        put_units(debug_camera_trv_u::overlay_script,
                  "ui::window : .w {\n coords_l: 0\n coords_r: 1024\n coords_t: 768\n coords_b: 0\n"
                  " my_children[]: .p10\n my_children[]: .p20\n my_children[]: .p30\n}\n"
                  "ui::group : .p10 {\n id: 10\n coords_l: 8\n coords_r: 208\n coords_t: 760\n coords_b: 688\n"
                  " my_children[]: .t200\n my_children[]: .t203\n}\n"
                  "ui::text : .t200 {\n id: 200\n coords_l: 12\n coords_r: 204\n coords_t: 756\n coords_b: 740\n}\n"
                  "ui::text : .t203 {\n id: 203\n coords_l: 12\n coords_r: 204\n coords_t: 708\n coords_b: 692\n}\n"
                  "ui::group : .p20 {\n id: 20\n coords_l: 8\n coords_r: 208\n coords_t: 680\n coords_b: 396\n}\n"
                  "ui::group : .p30 {\n id: 30\n coords_l: 216\n coords_r: 416\n coords_t: 760\n coords_b: 704\n}\n");
        // The assertion stops a test here rather than at its first use of a null camera.
        camera_.move_assign(create_default_unit<debug_camera_trv_u>());
        ASSERT_TRUE(camera_);
    }
    void TearDown() override
    {
        // The camera owns the overlay, so releasing it lets the windows go too. Deferred
        // destruction runs next, while the window manager still exists, and the manager follows.
        camera_.reset();
        run_deferred_unit_destruction();
        manager_.reset();
        input_init();
        unit_file_fixture::TearDown();
    }

    // Sets the key's state directly on the trigger found by name. It stays down over any number of
    // updates until it is set again, so a test ends with a call that passes false. The assertion
    // leaves this helper only, not the test that called it.
    static void hold(const char* key, bool down)
    {
        input_trigger_t* trigger = input_find_trigger_by_name(key);
        ASSERT_NE(trigger, nullptr) << key;
        trigger->down = down;
    }
    // Needs a loaded overlay, as it goes straight through the pointer. The callers use the result
    // unchecked, so the id must be one of the script's.
    ui::view_u* panel(uint32_t id) const { return camera_->overlay->find_view_by_id(id, false); }

    // Declared before the camera, so that it is destroyed after it, in the same order as TearDown
    // keeps.
    std::unique_ptr<ui::window_manager_t> manager_;
    owner_ptr_t<debug_camera_trv_u> camera_;
};

// Held for a second at 100 frames a second, "del" toggles at 0, 0.4 and
// 0.8 s and not between.
TEST_F(debug_camera_overlay, del_held_toggles_once_per_four_tenths)
{
    // The same call and script as in the corner test; without it there is no window whose
    // visibility could change.
    camera_->overlay.move_assign(load_ui_script("debug_camera_hud", "debug", 0, debug_camera_trv_u::overlay_script));
    ASSERT_TRUE(camera_->overlay);
    hold("del", true);
    std::vector<int> toggles;
    bool shown = ui::window_shown(camera_->overlay.get());
    for (int frame = 0; frame < 100; ++frame) {
        // The first update passes no time, so frame n stands at n * 0.01 s: the press acts in
        // frame 0 and the repeats come in frames 40 and 80.
        camera_->update(frame == 0 ? 0.0f : 0.01f);
        const bool now = ui::window_shown(camera_->overlay.get());
        // A toggle is seen as a change of the window's visibility from one frame to the next, so
        // the list holds frame numbers and not key states.
        if (now != shown)
            toggles.push_back(frame);
        shown = now;
    }
    hold("del", false);
    ASSERT_EQ(toggles.size(), 3u);
    EXPECT_EQ(toggles[0], 0);
    EXPECT_EQ(toggles[1], 40);
    EXPECT_EQ(toggles[2], 80);
    // Three toggles are an odd number, so a window that ends shown began hidden.
    EXPECT_TRUE(shown);
}

// Corner offsets: layout 1 none, 0 down, 3 right, 2 both; only the corner
// panel moves down.
TEST_F(debug_camera_overlay, layout_offsets_by_corner)
{
    // With a room of 800 x 600, layouts 2 and 3 move by 800 across, and layouts 0 and 2 by -600,
    // as y grows upwards. Where vertical is false the second number falls to 0 and the first
    // stays: layout 2 gives (800, -600) with it and (800, 0) without.
    const struct {
        uint32_t layout;
        bool vertical;
        float dx, dy;
    } cases[] = {{1, true, 0, 0},    {0, true, 0, -600}, {3, true, 800, 0},
                 {2, true, 800, -600}, {0, false, 0, 0}, {2, false, 800, 0}};
    for (const auto& c : cases) {
        // Neither value is an expected one, so an output left unwritten shows up even where 0 is
        // right.
        float dx = -1.0f, dy = -1.0f;
        debug_camera_trv_u::layout_offset(c.layout, c.vertical, 800.0f, 600.0f, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.layout << c.vertical;
        EXPECT_EQ(dy, c.dy) << c.layout << c.vertical;
    }
}

// The activation forces layout 2 (bottom right); each "ins" moves on from
// where the panels are, never from the script's corner.
TEST_F(debug_camera_overlay, ins_moves_the_panels_from_the_current_corner)
{
    // Without a traffic the overlay is not loaded: load it as activation does.
    camera_->overlay.move_assign(load_ui_script("debug_camera_hud", "debug", 0, debug_camera_trv_u::overlay_script));
    ASSERT_TRUE(camera_->overlay);
    // Layout 1 is the corner in which the script places the panels, so the first step must end in
    // layout 2.
    camera_->overlay_layout = 1;
    hold("ins", true);
    // 1 -> 2 -> 3 -> 0 -> 1: (room 824 across, 696 down for panel 10).
    const struct {
        // The room is the screen less the panel: 1024 - 200 = 824 and 768 - 72 = 696. Panel 10
        // thus goes from left 8 to 832 and from bottom 688 to -8. Panel 20 has the same width and
        // moves across alike, but keeps its bottom of 396 in each layout. The last step is back at
        // the script's numbers, so an error that added up over the round would show.
        uint32_t layout;
        float left10, bottom10, left20, bottom20;
    } steps[] = {{2, 832, -8, 832, 396}, {3, 832, 688, 832, 396}, {0, 8, -8, 8, 396}, {1, 8, 688, 8, 396}};
    for (const auto& s : steps) {
        // The key stays held through the steps. Clearing the timer lets it act again in an update
        // that passes no time, instead of waiting for the repeat.
        camera_->overlay_timer = 0.0f;
        camera_->update(0.0f);
        EXPECT_EQ(camera_->overlay_layout, s.layout);
        EXPECT_FLOAT_EQ(panel(10)->coords().left, s.left10) << s.layout;
        EXPECT_FLOAT_EQ(panel(10)->coords().bottom, s.bottom10) << s.layout;
        EXPECT_FLOAT_EQ(panel(20)->coords().left, s.left20) << s.layout;
        EXPECT_FLOAT_EQ(panel(20)->coords().bottom, s.bottom20) << s.layout;
    }
    // Panel 10's text went with it.
    EXPECT_FLOAT_EQ(panel(200)->coords().left, 12.0f);
    hold("ins", false);
}

// The state is the index into the table. The loop runs one past the last named state, 7, and the
// line after it tries one below 0: both ends must fall back to "none" and not read outside the
// names.
TEST_F(debug_camera_overlay, state_names_by_drive_state)
{
    const char* const names[] = {"none", "actor_vehicle", "crash", "lights", "avatar", "yield", "stopper",
                                 "debug_force_stop", "none"};
    for (int32_t state = 0; state <= 8; ++state)
        EXPECT_STREQ(debug_camera_trv_u::state_name(state), names[state]) << state;
    EXPECT_STREQ(debug_camera_trv_u::state_name(-1), "none");
}

// Without a selected vehicle: ID -1, zero speeds, "N/A", the obstacle and
// light rows dim with none and 0. With one: its values, the rows lit.
TEST_F(debug_camera_overlay, traffic_page_texts)
{
    // Mode 1 is the traffic page. The camera page's test leaves the mode as it is and gets an
    // empty text for row 314, which has one here.
    camera_->overlay_mode = 1;
    // The texts are compared letter by letter, so the case of the colour's digits counts:
    // "FF00ffff" and "ff00ffff" are different. Dim and lit rows differ in the colour's first two
    // digits, 33 or ff.
    const struct {
        uint32_t id;
        const char* text;
    } none[] = {{314, "<color value=FF00ffff>ID: -1"},
                {301, "<color value=FF00ffff>speed: 0.00"},
                {308, "<color value=ffffffff>targ spd: 0.00"},
                {302, "<color value=FF00ffff>state: N/A"},
                {316, "<color value=FF00ffff>prev: -1"},
                {304, "<color value=33ffffff>closest object:"},
                {309, "<color value=33ffffff>type: none"},
                {306, "<color value=33ffffff>dist: 0.00"},
                {310, "<color value=33ffffff>traffic lights:"},
                {312, "<color value=33ffffff>needed: 0"},
                {351, "<color value=FFffffff>mode: select"},
                {350, "<color value=FFffffff>spawn: manual"},
                {352, "<color value=FFffffff>lights: auto"},
                {203, ""}};
    for (const auto& row : none)
        EXPECT_EQ(camera_->overlay_text(row.id), row.text) << row.id;

    // A plain local vehicle is enough, as overlay_text reads its fields and no update runs in this
    // test.
    core_traffic_vehicle_t vehicle;
    vehicle.slot_index = 7;
    vehicle.speed = 12.5f;
    // The mode gives row 302 its word, here "revive"; the state set below goes to the obstacle's
    // type in row 309 instead.
    vehicle.mode = core_traffic_vehicle_t::mode_recovering;
    vehicle.ahead = 3;
    // The value for no neighbour is printed as -1, the same as for no vehicle.
    vehicle.behind = core_traffic_vehicle_t::none;
    // The number is looked up as in state_name, where 5 is "yield".
    vehicle.state = 5;
    // The distance is kept squared, and the row shows its root: 16 gives "dist: 4.00".
    vehicle.obstacle_dist_sq = 16.0f;
    vehicle.traffic_light_index = 2;
    vehicle.t = 0.25f;
    camera_->selected_vehicle = &vehicle;
    camera_->followed_vehicle = &vehicle;
    // Edit mode 2 reads "remove" in row 351, which was "select" before.
    camera_->traffic_edit_mode = 2;
    const struct {
        uint32_t id;
        const char* text;
    } some[] = {{314, "<color value=FF00ffff>ID: 7"},
                {301, "<color value=FF00ffff>speed: 12.50"},
                {302, "<color value=FF00ffff>state: revive"},
                {303, "<color value=FF00ffff>curve pos: 0.25"},
                {316, "<color value=FF00ffff>prev: 3"},
                {317, "<color value=FF00ffff>next: -1"},
                {304, "<color value=ffffffff>closest object:"},
                {309, "<color value=ffffffff>type: yield"},
                {306, "<color value=ffffffff>dist: 4.00"},
                {310, "<color value=ffffffff>traffic lights:"},
                {311, "<color value=ffffffff>actual: 0"},
                {312, "<color value=ffffffff>needed: 2"},
                {351, "<color value=FFffffff>mode: remove"},
                {203, "<color value=ff00ffff>12.50/100.00"}};
    for (const auto& row : some)
        EXPECT_EQ(camera_->overlay_text(row.id), row.text) << row.id;
}

TEST_F(debug_camera_overlay, camera_page_texts_by_lock)
{
    // One of the three locks is set, so row 201 has the full colour, FF, and its neighbours the
    // dim 33. The text itself does not change with the lock.
    camera_->rotation_lock = true;
    EXPECT_EQ(camera_->overlay_text(200), "<color value=3300ffff>pos lock");
    EXPECT_EQ(camera_->overlay_text(201), "<color value=FF00ffff>rot lock");
    EXPECT_EQ(camera_->overlay_text(202), "<color value=3300ffff>orbit");
    EXPECT_EQ(camera_->overlay_text(314), "");
}

}  // namespace
}  // namespace zarel
