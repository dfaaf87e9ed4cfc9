/*
 * Holds chosen keys, ticks the current edit camera in frames of 1/64 s and checks what follows:
 * zoom and height, the editor's mode and kind, camera switches, key cooldowns and jumps. The tests
 * write to input tables that live outside the fixture, and the camera's tick turns them into
 * changes of itself, the editor or the controller. Since that input state outlives a test, it is
 * reset both before and after one. Both cameras must exist and the top one be current before the
 * first tick, which SetUp sees to.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/place_defs.h"
#include "input/input_triggers.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

// A frame step that adds up exactly, so cooldowns end on known frames.
constexpr float key_frame = 1.0f / 64.0f;

// The editor of an editor controller with both cameras, the top one
// current; keys are held by setting the impulse values and raw key rows
// the input manager would.
class editor_keys_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        for (const unit_descriptor_t* d : {&core_road_item_u::descriptor, &node_item_u::descriptor,
                                           &top_camera_u::descriptor, &free_camera_u::descriptor,
                                           &city_item_u::descriptor})
            register_unit_type(bank_, d);
        input_reset_impulses();
        input_reset_triggers();
        input_load_impulse_names();
        editor_ = controller_->get_editor();
        // A fatal failure here makes gtest skip the test body, so the tests can use editor_
        // without checking it.
        ASSERT_NE(editor_, nullptr);
        editor_->map_ctrl.assign(controller_.get());
        editor_->top_camera.move_assign(create_default_unit<top_camera_u>());
        editor_->free_camera.move_assign(create_default_unit<free_camera_u>());
        editor_->switch_camera(ECK_top);
        ASSERT_TRUE(editor_->in_top_camera());
    }
    void TearDown() override
    {
        input_reset_impulses();
        input_reset_triggers();
        controller_fixture::TearDown();
    }

    // Sets the value alone: releasing a key leaves its pressed flag as it was.
    static void hold(const char* impulse, bool held = true)
    {
        input_impulse_t* found = input_find_impulse(impulse);
        ASSERT_NE(found, nullptr) << impulse;
        found->value = held ? 1.0f : 0.0f;
    }
    // Held and newly pressed are separate: keys that act once per press need the flag on top of
    // the value.
    static void press(const char* impulse)
    {
        hold(impulse);
        input_find_impulse(impulse)->pressed = true;
    }
    static void hold_key(uint32_t row, bool held = true) { input_trigger(row).down = held; }
    edit_camera_u* camera() const { return controller_->current_camera(); }
    // Asks for the current camera anew on each tick, so after a switch the remaining frames go to
    // the new camera. With the default step, 64 frames make exactly one second.
    void frames(uint32_t n, float dt = key_frame)
    {
        for (uint32_t i = 0; i < n; ++i)
            camera()->tick(dt);
    }
    // The node starts at the origin, so its position read later is the distance it was moved.
    node_item_u* selected_node()
    {
        const int32_t at[3] = {0, 0, 0};
        node_item_u* n = controller_->append_node(at);
        editor_->select_node(n);
        return n;
    }

    core_editor_u* editor_ = nullptr;
};

TEST_F(editor_keys_test, zoom_sets_height_and_far_plane)
{
    // The heights lie on one line, -250 + zoom * 10250: zoom 0.05 gives -250 + 512.5 = 262.5. The
    // far plane is 40 m beyond the height but at least 600, so 262.5 still gives 600 while 10000
    // gives 10040.
    const struct {
        float zoom, height, far_plane;
    } cases[] = {{0.0f, -250.0f, 600.0f}, {1.0f, 10000.0f, 10040.0f}, {0.05f, 262.5f, 600.0f}};
    top_camera_u& top = *editor_->top_camera.get();
    for (const auto& c : cases) {
        top.zoom = c.zoom;
        top.update_view();
        EXPECT_NEAR(top.world_position.y, c.height, 0.01f) << c.zoom;
        EXPECT_NEAR(top.far_plane, c.far_plane, 0.01f) << c.zoom;
        EXPECT_FLOAT_EQ(top.near_plane, 0.94f);
    }
}

TEST_F(editor_keys_test, page_keys_and_wheel_zoom)
{
    top_camera_u& top = *editor_->top_camera.get();
    top.zoom = 0.5f;
    hold("down");
    // One second of the key takes 0.16 off the zoom, from 0.5 to 0.34.
    frames(64);
    EXPECT_NEAR(top.zoom, 0.34f, 1e-4f);
    EXPECT_NEAR(top.world_position.y, top_camera_u::height_at_zoom(0.34f), 0.5f);
    // Three more seconds would take off 0.48, more than the 0.34 left, so the zoom has to stop at
    // exactly 0.
    frames(64 * 3);
    EXPECT_EQ(top.zoom, 0.0f);
    hold("down", false);

    // One wheel frame: 2.05 m of height; with Alt the zoom stays.
    const float before = top.world_position.y;
    hold("mwheeldown");
    frames(1);
    EXPECT_NEAR(top.world_position.y - before, 2.05f, 0.01f);
    hold("edit_alt");
    // The wheel is still held: without Alt these three frames would add another 6.15 m.
    frames(3);
    EXPECT_NEAR(top.world_position.y - before, 2.05f, 0.01f);
}

TEST_F(editor_keys_test, mode_and_kind_keys)
{
    const struct {
        const char* impulse;
        uint32_t mode;
    } modes[] = {{"edit_new", EM_new_item},   {"edit_move", EM_move_item},   {"edit_delete", EM_delete},
                 {"edit_properties", EM_item_properties}, {"edit_node_prop", EM_node_properties},
                 {"edit_startpos", EM_place_start}, {"edit_height", EM_height}, {"edit_import", EM_import},
                 {"edit_add_sign", EM_sign_add}, {"edit_brush", EM_brush}};
    for (const auto& c : modes) {
        press(c.impulse);
        frames(1);
        hold(c.impulse, false);
        EXPECT_EQ(editor_->mode, c.mode) << c.impulse;
    }
    // The loop leaves the last row's mode, EM_brush, set, so Esc has a mode to end.
    press("edit_esc");
    frames(1);
    EXPECT_EQ(editor_->mode, uint32_t(EM_none));

    const struct {
        const char* impulse;
        uint32_t kind;
    } kinds[] = {{"edit_prefab", 3}, {"edit_buildings", 1}, {"edit_model", 4}, {"edit_company", 5},
                 {"edit_services", 6}, {"edit_cut_plane", 7}, {"edit_mover", 8}, {"edit_city", 11},
                 {"edit_parking", 13}, {"edit_road", 2}};
    for (const auto& c : kinds) {
        // The kind keys act on the held value alone, without the pressed flag the mode keys are
        // given.
        hold(c.impulse);
        frames(1);
        hold(c.impulse, false);
        EXPECT_EQ(editor_->creation_kind, c.kind) << c.impulse;
    }

    // The background key steps once per press, not per held frame.
    press("edit_background");
    frames(5);
    EXPECT_EQ(editor_->background_mode, 1u);
}

TEST_F(editor_keys_test, ctrl_keys_wait_for_the_cooldown_and_c_alone_switches)
{
    constexpr uint32_t lctrl = 29, c_key = 46;
    // Longer than one frame, so the first tick must find Ctrl+C still blocked. The edit_camera
    // impulse is held along with the C row because the same key stands for both.
    camera()->key_cooldown = 0.5f;
    hold_key(lctrl);
    hold_key(c_key);
    hold("edit_camera");
    frames(1);
    EXPECT_TRUE(editor_->in_top_camera());
    // The blocked key must not restart the cooldown: it has just lost one frame, 0.5 - 0.015625 =
    // 0.484375.
    EXPECT_NEAR(camera()->key_cooldown, 0.5f - key_frame, 1e-6f);

    // Once the cooldown ran out the copy takes the key and restarts it.
    frames(40);
    EXPECT_TRUE(editor_->in_top_camera());
    EXPECT_GT(camera()->key_cooldown, 0.0f);

    hold_key(lctrl, false);
    hold_key(c_key, false);
    hold("edit_camera", false);
    frames(1);
    hold_key(c_key);
    hold("edit_camera");
    frames(1);
    EXPECT_FALSE(editor_->in_top_camera());
}

TEST_F(editor_keys_test, held_switch_key_toggles_every_fifth_of_a_second)
{
    hold("edit_camera");
    // 0.2 s is 12.8 frames, so a switch comes each 13th frame: at 0, 13, 26, 39 and 52, five in
    // all. The bounds leave one either way for rounding.
    int switches = 0;
    bool top = true;
    for (int i = 0; i < 64; ++i) {
        camera()->tick(key_frame);
        if (editor_->in_top_camera() != top) {
            top = !top;
            ++switches;
        }
    }
    // At once, then every 0.2 s of the second.
    EXPECT_GE(switches, 4);
    EXPECT_LE(switches, 6);
}

TEST_F(editor_keys_test, held_keys_repeat_at_their_cooldown)
{
    node_item_u* n = selected_node();
    const float step = editor_->top_camera->grid_step;
    hold("right");
    frames(64);
    hold("right", false);
    // Dividing by the grid step turns the distance into a count of nudges, whatever the step is.
    // About ten in a second means a cooldown near 0.1 s.
    const float nudges = fixed_to_metres(n->position[0]) / step;
    EXPECT_GE(nudges, 9.0f);
    EXPECT_LE(nudges, 10.5f);

    // Numpad + turns the start only in Place Start mode, every 0.05 s.
    constexpr uint32_t numplus = 78;
    const quat_t start = controller_->start_placement.orientation;
    hold_key(numplus);
    // A quarter of a second is several cooldowns long, so an unchanged orientation is due to the
    // mode and not to waiting.
    frames(16);
    EXPECT_EQ(controller_->start_placement.orientation.w, start.w);
    editor_->mode = EM_place_start;
    frames(64);
    EXPECT_NE(controller_->start_placement.orientation.w, start.w);
}

TEST_F(editor_keys_test, free_camera_release_after_a_cooled_down_press_still_finishes)
{
    editor_->switch_camera(ECK_free);
    auto* free = editor_->free_camera.get();
    // The cooldown outlasts both frames, so press and release both arrive while it runs. Raising
    // must start and stop all the same, or the camera would go on climbing after the key is up.
    free->key_cooldown = 1.0f;
    hold("up");
    frames(1);
    EXPECT_TRUE(free->raise_held);
    hold("up", false);
    frames(1);
    EXPECT_FALSE(free->raise_held);
}

TEST_F(editor_keys_test, free_camera_without_ground_keeps_its_height)
{
    editor_->switch_camera(ECK_free);
    // Following the ground is on, but the map is empty: with no ground to find, the height must
    // stay as set.
    editor_->free_camera_to_ground = true;
    editor_->free_camera->set_position({10.0f, 50.0f, 20.0f});
    frames(3);
    EXPECT_NEAR(editor_->free_camera->world_position.y, 50.0f, 1e-3f);
}

TEST_F(editor_keys_test, jumps_to_items_and_cities)
{
    editor_->top_camera->set_position({0.0f, 0.0f, 0.0f});
    // The map has no item 5 yet, so the camera must not move.
    editor_->jump_to_item(5);
    EXPECT_EQ(editor_->top_camera->world_position.x, 0.0f);

    if (!controller_->resource_server)
        controller_->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    auto* server = controller_->resource_server.get();
    ASSERT_NE(server, nullptr);
    owner_ptr_ret_t<city_data_u> other = create_default_unit<city_data_u>();
    owner_ptr_ret_t<city_data_u> wanted = create_default_unit<city_data_u>();
    // The plain pointer is taken before the server adopts the object, as the city item below has
    // to refer to it.
    city_data_u* wanted_city = wanted.get();
    server->cities.set_count(2);
    server->cities[0].adopt(other);
    server->cities[1].adopt(wanted);

    const int32_t at[3] = {metres_to_fixed(120.0f), 0, metres_to_fixed(-40.0f)};
    node_item_u* node = controller_->append_node(at);
    owner_ptr_ret_t<city_item_u> made = create_default_unit<city_item_u>();
    city_item_u* city = controller_->append_item(made);
    ASSERT_NE(city, nullptr);
    city->city.assign(wanted_city);
    city->set_node(0, node);

    // City 0 is in the server's list but no item in the map refers to it, so there is nowhere to
    // jump.
    editor_->jump_to_city(0);
    EXPECT_EQ(editor_->top_camera->world_position.x, 0.0f);
    // City 1 is found through the item that refers to it, and the position is that of the item's
    // node 0. The height is the one for zoom 0.05, 262.5 m.
    editor_->jump_to_city(1);
    EXPECT_NEAR(editor_->top_camera->world_position.x, 120.0f, 1e-3f);
    EXPECT_NEAR(editor_->top_camera->world_position.z, -40.0f, 1e-3f);
    EXPECT_NEAR(editor_->top_camera->world_position.y, top_camera_u::height_at_zoom(0.05f), 0.01f);
    // An index past the two cities: the call just has to return.
    editor_->jump_to_city(7);
}

}  // namespace
}  // namespace zarel
