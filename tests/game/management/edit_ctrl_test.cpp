#include "game/management/edit_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "controller_fixture.h"
#include "game/management/game_editor.h"
#include "game/management/hinge_item.h"
#include "game/management/animated_model_item.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/node_item.h"
#include "render/render_view.h"
#include "zlcore/math/quat.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/sound_item.h"
#include "system/log.h"

namespace zarel {

// A map item whose geometry the test makes ready: its prepare counts and,
// once told, readies the segment it was given.
class pending_probe_u : public cut_plane_item_u {
    ZL_UNIT_CLASS(pending_probe_u, cut_plane_item_u)

    segment_t* get_segment() const override { return probe_segment; }
    void prepare(bool) override
    {
        ++prepares;
        if (probe_segment && ready_on_prepare)
            probe_segment->flags |= SEGF_ready;
    }

    segment_t* probe_segment = nullptr;
    bool ready_on_prepare = false;
    uint32_t prepares = 0;
};

ZL_UNIT_ATTRIBUTES(pending_probe_u, "test_pending_probe")

namespace {

class edit_ctrl_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        clear_editor_dialog_events();
    }
};

TEST_F(edit_ctrl_test, the_editor_keeps_eight_thousand_segments_and_frees_them_in_one_batch)
{
    EXPECT_EQ(controller_->segment_release_batch, 8192u);
    EXPECT_EQ(controller_->prepare_budget_ms, 20.0f);
    EXPECT_EQ(controller_->get_detail_vegetation(), 2);
    for (uint32_t i = 0; i < 8192; ++i)
        ASSERT_NE(controller_->alloc_segment(), nullptr) << i;
    EXPECT_EQ(controller_->alloc_segment(), nullptr);
    EXPECT_TRUE(log_.has("Segment pool exhausted!", LOG_ERROR));
}

// The editor keeps one dialog: a new one takes the old one's place, and
// what each did is on the record.
TEST_F(edit_ctrl_test, the_editor_answers_for_its_one_open_dialog)
{
    core_editor_u* editor = controller_->get_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->dialog(), nullptr);
    editor->open_dialog(std::make_unique<editor_dialog_t>(102));
    ASSERT_EQ(editor->dialog()->resource_id(), 102);
    editor->dialog()->refresh();
    editor->dialog()->bring_to_front();
    editor->open_dialog(std::make_unique<editor_dialog_t>(105));
    controller_.reset();
    const std::vector<editor_dialog_event_t> expected = {
        {102, EDA_opened},           {102, EDA_shown},  {102, EDA_refreshed},  {102, EDA_shown},
        {102, EDA_brought_to_front}, {105, EDA_opened}, {102, EDA_destroyed}, {105, EDA_shown},
        {105, EDA_destroyed},
    };
    EXPECT_EQ(editor_dialog_events(), expected);
}

// A cut plane has no defaults dialog; its properties dialog takes the open
// one's place, the old one going first, and is refreshed while it is open.
TEST_F(edit_ctrl_test, a_cut_plane_opens_its_properties_dialog)
{
    owner_ptr_ret_t<cut_plane_item_u> made = create_default_unit<cut_plane_item_u>();
    cut_plane_item_u* plane = controller_->append_item(made);
    core_editor_u* editor = controller_->get_editor();
    editor->open_dialog(std::make_unique<editor_dialog_t>(102));
    clear_editor_dialog_events();
    EXPECT_EQ(plane->edit_properties(true), -1);
    EXPECT_TRUE(editor_dialog_events().empty());
    EXPECT_EQ(plane->edit_properties(false), 0);
    EXPECT_EQ(plane->edit_properties(false), 0);
    EXPECT_EQ(editor->dialog()->resource_id(), 129);
    const std::vector<editor_dialog_event_t> expected = {
        {102, EDA_destroyed}, {129, EDA_opened}, {129, EDA_shown}, {129, EDA_refreshed}, {129, EDA_shown},
    };
    EXPECT_EQ(editor_dialog_events(), expected);
}

// A sound item and a road open their defaults dialog or their properties
// dialog in the open one's place; asked again while their properties dialog
// is open, a sound item brings that one to the front and a road shows it
// again, filled for the current selection.
TEST_F(edit_ctrl_test, sound_items_and_roads_open_their_two_dialogs)
{
    owner_ptr_ret_t<sound_item_u> sound = create_default_unit<sound_item_u>();
    owner_ptr_ret_t<core_road_item_u> road = create_default_unit<core_road_item_u>();
    const struct {
        kdop_item_u* item;
        int32_t properties;
        int32_t defaults;
        editor_dialog_action_t again;
    } cases[] = {
        {controller_->append_item(sound), 131, 132, EDA_brought_to_front},
        {controller_->append_item(road), 100, 115, EDA_shown},
    };
    core_editor_u* editor = controller_->get_editor();
    for (const auto& c : cases) {
        clear_editor_dialog_events();
        EXPECT_EQ(c.item->edit_properties(true), 0);
        EXPECT_EQ(editor->dialog()->resource_id(), c.defaults);
        EXPECT_EQ(c.item->edit_properties(false), 0);
        EXPECT_EQ(c.item->edit_properties(false), 0);
        EXPECT_EQ(editor->dialog()->resource_id(), c.properties);
        const std::vector<editor_dialog_event_t> expected = {
            {c.defaults, EDA_opened},   {c.defaults, EDA_shown}, {c.defaults, EDA_destroyed},
            {c.properties, EDA_opened}, {c.properties, EDA_shown}, {c.properties, c.again},
        };
        EXPECT_EQ(std::vector<editor_dialog_event_t>(editor_dialog_events().end() - 6, editor_dialog_events().end()),
                  expected);
        editor->close_dialog();
    }
}

TEST_F(edit_ctrl_test, prefabs_open_their_two_dialogs)
{
    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    kdop_item_u* prefab = controller_->append_item(made);
    core_editor_u* editor = controller_->get_editor();
    EXPECT_EQ(prefab->edit_properties(true), 0);
    EXPECT_EQ(editor->dialog()->resource_id(), 103);
    EXPECT_EQ(prefab->edit_properties(false), 0);
    EXPECT_EQ(prefab->edit_properties(false), 0);
    const std::vector<editor_dialog_event_t> expected = {
        {103, EDA_opened}, {103, EDA_shown}, {103, EDA_destroyed},
        {101, EDA_opened}, {101, EDA_shown}, {101, EDA_brought_to_front},
    };
    EXPECT_EQ(editor_dialog_events(), expected);
}

// The city, no-weather and shadow areas have no defaults dialog; asked
// again, their dialog comes to the front. The map overlay runs its dialog
// modally with the cursor shown, whatever the flag, and leaves the open
// dialog alone.
TEST_F(edit_ctrl_test, area_items_open_their_dialogs)
{
    owner_ptr_ret_t<city_item_u> city = create_default_unit<city_item_u>();
    owner_ptr_ret_t<no_weather_item_u> dry = create_default_unit<no_weather_item_u>();
    owner_ptr_ret_t<shadow_map_item_u> shade = create_default_unit<shadow_map_item_u>();
    const struct {
        kdop_item_u* item;
        int32_t dialog;
    } cases[] = {
        {controller_->append_item(city), 117},
        {controller_->append_item(dry), 119},
        {controller_->append_item(shade), 126},
    };
    core_editor_u* editor = controller_->get_editor();
    for (const auto& c : cases) {
        clear_editor_dialog_events();
        EXPECT_EQ(c.item->edit_properties(true), 0);
        EXPECT_EQ(editor->dialog(), nullptr);
        c.item->edit_properties(false);
        c.item->edit_properties(false);
        EXPECT_EQ(editor->dialog()->resource_id(), c.dialog);
        const std::vector<editor_dialog_event_t> expected = {
            {c.dialog, EDA_opened}, {c.dialog, EDA_shown}, {c.dialog, EDA_brought_to_front}};
        EXPECT_EQ(editor_dialog_events(), expected);
        editor->close_dialog();
    }

    owner_ptr_ret_t<map_overlay_item_u> made = create_default_unit<map_overlay_item_u>();
    kdop_item_u* label = controller_->append_item(made);
    editor->open_dialog(std::make_unique<editor_dialog_t>(102));
    for (bool defaults : {true, false}) {
        clear_editor_dialog_events();
        EXPECT_EQ(label->edit_properties(defaults), 0);
        const std::vector<editor_dialog_event_t> expected = {
            {127, EDA_opened}, {127, EDA_cursor_shown}, {127, EDA_ran_modal}, {127, EDA_destroyed}};
        EXPECT_EQ(editor_dialog_events(), expected);
        EXPECT_EQ(editor->dialog()->resource_id(), 102);
    }
}

// A hinge runs its dialog modally and leaves the open one alone; a mover has
// no defaults dialog, and refreshes its dialog when it is open.
TEST_F(edit_ctrl_test, hinges_and_movers_open_their_dialogs)
{
    owner_ptr_ret_t<hinge_item_u> hinge_made = create_default_unit<hinge_item_u>();
    owner_ptr_ret_t<mover_item_u> mover_made = create_default_unit<mover_item_u>();
    kdop_item_u* hinge = controller_->append_item(hinge_made);
    kdop_item_u* mover = controller_->append_item(mover_made);
    core_editor_u* editor = controller_->get_editor();
    editor->open_dialog(std::make_unique<editor_dialog_t>(102));
    clear_editor_dialog_events();
    EXPECT_EQ(hinge->edit_properties(false), 0);
    EXPECT_EQ(editor->dialog()->resource_id(), 102);
    EXPECT_EQ(mover->edit_properties(true), -1);
    EXPECT_EQ(mover->edit_properties(false), 0);
    EXPECT_EQ(mover->edit_properties(false), 0);
    const std::vector<editor_dialog_event_t> expected = {
        {125, EDA_opened}, {125, EDA_cursor_shown}, {125, EDA_ran_modal}, {125, EDA_destroyed},
        {102, EDA_destroyed}, {112, EDA_opened}, {112, EDA_shown}, {112, EDA_refreshed}, {112, EDA_shown}};
    EXPECT_EQ(editor_dialog_events(), expected);
}

// An edit of a road that has a segment puts it once on the editor's list of
// changed items, which the map build rebuilds.
TEST_F(edit_ctrl_test, an_edited_road_joins_the_changed_items_once)
{
    owner_ptr_ret_t<core_road_item_u> made[2] = {create_default_unit<core_road_item_u>(),
                                                 create_default_unit<core_road_item_u>()};
    core_road_item_u* road = controller_->append_item(made[0]);
    core_road_item_u* other = controller_->append_item(made[1]);
    road->update_bounds(true);
    core_editor_u* editor = controller_->get_editor();
    EXPECT_TRUE(editor->changed_items.empty());
    for (core_road_item_u* item : {road, other}) {
        item->segment = controller_->alloc_segment();
        item->segment->owner.assign(item);
    }
    road->update_bounds(true);
    other->update_bounds(false);
    road->update_bounds(false);
    ASSERT_EQ(editor->changed_items.size(), 2u);
    EXPECT_EQ(editor->changed_items[0].get(), road);
    EXPECT_EQ(editor->changed_items[1].get(), other);
}

// The autosave's clock: nothing with interval 0; with 2 minutes and frames
// of 1/60 s the save falls in the frame that reaches 120 s, and the timer
// keeps what that frame took past it.
TEST(edit_ctrl_autosave, saves_once_the_interval_is_full_and_keeps_the_rest)
{
    const struct {
        uint32_t interval;
        int frames;
        int first_save_frame;  // 0: none
    } cases[] = {{0, 60 * 60 * 10, 0}, {2, 60 * 150, 7200}, {1, 60 * 90, 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        float timer = 0.0f;
        int first = 0, saves = 0;
        for (int frame = 1; frame <= c.frames; ++frame) {
            if (autosave_due(timer, c.interval, 1.0f / 60.0f)) {
                ++saves;
                if (!first) {
                    first = frame;
                    // A fraction of a frame is left, never a whole one.
                    EXPECT_GE(timer, 0.0f);
                    EXPECT_LT(timer, 1.0f / 60.0f);
                }
            }
        }
        if (c.first_save_frame == 0) {
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(timer, 0.0f);
        } else {
            // Sums of 1/60 in floats reach the minute a frame late at most.
            EXPECT_GE(first, c.first_save_frame);
            EXPECT_LE(first, c.first_save_frame + 1);
            EXPECT_EQ(saves, 1);
        }
    }
    // A frame longer than the interval saves once and keeps the rest.
    float timer = 0.0f;
    EXPECT_TRUE(autosave_due(timer, 1, 150.0f));
    EXPECT_FLOAT_EQ(timer, 90.0f);
}

TEST(edit_ctrl_top_view, the_depth_is_at_least_600_metres)
{
    const struct {
        float height;
        float depth;
    } cases[] = {{100.0f, 600.0f}, {0.0f, 600.0f}, {-50.0f, 600.0f}, {500.0f, 600.0f}, {1000.0f, 1200.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 600.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(top_view_depth(c.height), c.depth) << c.height;
}

// The box straight down from (10, 100, 20) with a 90 degree view on a 4:3
// screen: the far corners at 600 m below the eye (100 m up gives 120 m, less
// than the least depth), 600 m aside in x and 450 m in z, and the eye on top.
TEST(edit_ctrl_top_view, the_box_holds_the_eye_and_the_four_far_corners)
{
    const placement_t eye{{10.0f, 100.0f, 20.0f},
                          quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -std::numbers::pi_v<float> / 2.0f)};
    const kdop_bounds_t box = top_view_box(eye, 90.0f, 0.75f);
    const float minima[5] = {-590.0f, -500.0f, -430.0f, -510.0f, -530.0f};
    const float maxima[5] = {610.0f, 100.0f, 470.0f, 540.0f, 520.0f};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_NEAR(box.minima[axis], minima[axis], 0.01f) << axis;
        EXPECT_NEAR(box.maxima[axis], maxima[axis], 0.01f) << axis;
    }
}

// With the top camera every view class gets the box, exact, 2 m wider and
// 20 m wider; with the free camera the base's pyramid comes back.
TEST_F(edit_ctrl_test, the_top_camera_culls_by_its_box)
{
    owner_ptr_t<top_camera_u> top;
    top.move_assign(create_default_unit<top_camera_u>());
    owner_ptr_t<free_camera_u> free;
    free.move_assign(create_default_unit<free_camera_u>());
    top->camera_fov = 90.0f;
    controller_->set_active_camera(top.get());
    frustum_draw_context_t view;
    view.camera = placement_t{{0.0f, 100.0f, 0.0f},
                              quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -std::numbers::pi_v<float> / 2.0f)};
    view.fov_h_degrees = 90.0f;
    view.fov_v_degrees = 70.0f;
    controller_->compute_view_boxes(view);
    // No screen here: the view counts as square.
    const kdop_bounds_t exact = top_view_box(view.camera, 90.0f, 1.0f);
    for (uint32_t k = 0; k < core_ctrl_u::view_class_count; ++k)
        for (int axis = 0; axis < 5; ++axis) {
            EXPECT_EQ(controller_->visibility_boxes[k].minima[axis], exact.minima[axis]);
            EXPECT_EQ(controller_->visibility_boxes[k].maxima[axis], exact.maxima[axis]);
            EXPECT_FLOAT_EQ(controller_->keep_boxes[k].minima[axis], exact.minima[axis] - 2.0f);
            EXPECT_FLOAT_EQ(controller_->keep_boxes[k].maxima[axis], exact.maxima[axis] + 2.0f);
            EXPECT_FLOAT_EQ(controller_->segment_keep_boxes[k].minima[axis], exact.minima[axis] - 20.0f);
            EXPECT_FLOAT_EQ(controller_->segment_keep_boxes[k].maxima[axis], exact.maxima[axis] + 20.0f);
        }
    EXPECT_FLOAT_EQ(exact.minima[1], -500.0f);
    // A piece 550 m to the side, seen at the edge of the top view, which
    // the view's own pyramid (120 m deep at 100 m up) would miss.
    const kdop_bounds_t edge = kdop_bounds_t::of_box({550.0f, -1.0f, 0.0f}, {560.0f, 1.0f, 10.0f});
    EXPECT_FALSE(controller_->node_outside_view(edge, 1));

    controller_->set_active_camera(free.get());
    controller_->compute_view_boxes(view);
    EXPECT_GT(controller_->visibility_boxes[0].minima[1], -500.0f);
    EXPECT_TRUE(controller_->node_outside_view(edge, 0));
}

// A tree node is outside when one of the five axes separates it from the
// view's box; touching faces are inside.
TEST_F(edit_ctrl_test, a_tree_node_is_outside_when_one_axis_separates_it)
{
    const kdop_bounds_t view = kdop_bounds_t::of_box({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f});
    for (uint32_t k = 0; k < core_ctrl_u::view_class_count; ++k)
        controller_->visibility_boxes[k] = view;
    kdop_bounds_t corner = kdop_bounds_t::of_box({9.0f, 9.0f, -1.0f}, {12.0f, 12.0f, 1.0f});
    // Beside the box on the diagonal (x - z) / 2 alone, which the view
    // holds up to 5.
    kdop_bounds_t diagonal = corner;
    diagonal.minima[4] = 6.0f;
    const struct {
        kdop_bounds_t node;
        bool outside;
    } cases[] = {
        {kdop_bounds_t::of_box({2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}), false},
        {kdop_bounds_t::of_box({10.0f, 0.0f, 0.0f}, {11.0f, 1.0f, 1.0f}), false},
        {kdop_bounds_t::of_box({10.5f, 0.0f, 0.0f}, {11.0f, 1.0f, 1.0f}), true},
        {kdop_bounds_t::of_box({0.0f, -3.0f, 0.0f}, {1.0f, -0.5f, 1.0f}), true},
        {kdop_bounds_t::of_box({0.0f, 0.0f, 11.0f}, {1.0f, 1.0f, 12.0f}), true},
        {corner, false},
        {diagonal, true},
    };
    for (const auto& c : cases)
        for (uint32_t k = 0; k < core_ctrl_u::view_class_count; ++k)
            EXPECT_EQ(controller_->node_outside_view(c.node, k), c.outside)
                << c.node.minima[0] << " " << c.node.minima[1] << " " << c.node.minima[2] << " class " << k;
}

// Indices by the editor's index mode: the stored index, the position among
// the copied items and nodes, the position in the controller's arrays, or
// none.
TEST_F(edit_ctrl_test, indices_follow_the_editors_index_mode)
{
    owner_ptr_ret_t<cut_plane_item_u> made[3] = {create_default_unit<cut_plane_item_u>(),
                                                 create_default_unit<cut_plane_item_u>(),
                                                 create_default_unit<cut_plane_item_u>()};
    kdop_item_u* items[3];
    node_item_u* nodes[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = controller_->append_item(made[i]);
        const int32_t at[3] = {i * 256, 0, 0};
        nodes[i] = controller_->append_node(at);
    }
    core_editor_u* editor = controller_->get_editor();
    EXPECT_EQ(editor->index_mode, 3u);
    editor->copied_items.emplace_back(items[2]);
    editor->copied_nodes.emplace_back(nodes[1]);
    editor->copied_nodes.emplace_back(nodes[2]);
    const uint32_t none = 0xFFFFFFFFu;
    const struct {
        uint32_t mode;
        uint32_t item_indices[3];
        uint32_t node_indices[3];
    } cases[] = {
        {3, {0, 1, 2}, {0, 1, 2}},
        {1, {none, none, 0}, {none, 0, 1}},
        {2, {none, none, none}, {none, none, none}},
        {7, {none, none, none}, {none, none, none}},
    };
    for (const auto& c : cases) {
        editor->index_mode = c.mode;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(controller_->get_item_index(items[i]), c.item_indices[i]) << "mode " << c.mode << " item " << i;
            EXPECT_EQ(controller_->get_node_index(nodes[i]), c.node_indices[i]) << "mode " << c.mode << " node " << i;
        }
        EXPECT_EQ(controller_->get_item_index(nullptr), none);
        EXPECT_EQ(controller_->get_node_index(nullptr), none);
    }
    // Once the first item is gone the second keeps its stored index 1 and
    // stands first in the array.
    controller_->items.remove(0u);
    editor->index_mode = 0;
    EXPECT_EQ(controller_->get_item_index(items[1]), 1u);
    editor->index_mode = 3;
    EXPECT_EQ(controller_->get_item_index(items[1]), 0u);
}

// A removed node leaves the selection before it goes: no record of a dead
// node stays behind.
TEST_F(edit_ctrl_test, a_removed_node_leaves_the_selection_first)
{
    const int32_t at[2][3] = {{0, 0, 0}, {512, 0, 0}};
    node_item_u* gone = controller_->append_node(at[0]);
    node_item_u* kept = controller_->append_node(at[1]);
    core_editor_u* editor = controller_->get_editor();
    editor->select_node(gone);
    editor->select_node(kept);
    controller_->remove_node(gone);
    ASSERT_EQ(editor->selection.size(), 1u);
    EXPECT_EQ(editor->selection[0].node.get(), kept);
    EXPECT_EQ(controller_->nodes.count(), 1u);
}

// The items waiting for their geometry prepare every frame; the list goes
// and the trees are built once every live one that has a segment has it
// ready. Items without a segment and dead ones do not hold it up.
TEST_F(edit_ctrl_test, pending_items_wait_until_their_segments_are_ready)
{
    owner_ptr_ret_t<pending_probe_u> made[3] = {create_default_unit<pending_probe_u>(),
                                                create_default_unit<pending_probe_u>(),
                                                create_default_unit<pending_probe_u>()};
    pending_probe_u* building = controller_->append_item(made[0]);
    pending_probe_u* bare = controller_->append_item(made[1]);
    pending_probe_u* dead = controller_->append_item(made[2]);
    building->probe_segment = controller_->alloc_segment();
    core_editor_u* editor = controller_->get_editor();
    for (kdop_item_u* item : {static_cast<kdop_item_u*>(building), static_cast<kdop_item_u*>(bare),
                              static_cast<kdop_item_u*>(dead)})
        editor->pending_items.emplace_back(item);
    controller_->items.remove(2u);
    controller_->rebuild_pending_items();
    EXPECT_EQ(editor->pending_items.size(), 3u);
    EXPECT_EQ(controller_->tree(2).root(), nullptr);
    building->ready_on_prepare = true;
    controller_->rebuild_pending_items();
    EXPECT_TRUE(editor->pending_items.empty());
    EXPECT_NE(controller_->tree(2).root(), nullptr);
    EXPECT_EQ(building->prepares, 2u);
    EXPECT_EQ(bare->prepares, 2u);
    controller_->rebuild_pending_items();
    EXPECT_EQ(building->prepares, 2u);
}

// The listener's velocity is the camera's move over the scaled frame time;
// a frame of no time (a paused clock, a time scale of 0) gives none, never
// an infinite or undefined one.
TEST(edit_ctrl_listener, no_time_gives_no_velocity)
{
    const vec3_t from{1.0f, 2.0f, 3.0f};
    const vec3_t to{3.0f, 2.0f, -1.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float frame_time;
        float time_scale;
        vec3_t velocity;
    } cases[] = {
        {0.5f, 1.0f, {4.0f, 0.0f, -8.0f}}, {0.25f, 2.0f, {4.0f, 0.0f, -8.0f}}, {0.5f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {0.0f, 1.0f, {0.0f, 0.0f, 0.0f}},  {nan, 1.0f, {0.0f, 0.0f, 0.0f}},    {0.5f, inf, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const vec3_t v = listener_velocity(from, to, c.frame_time, c.time_scale);
        EXPECT_EQ(v.x, c.velocity.x) << c.frame_time << " x " << c.time_scale;
        EXPECT_EQ(v.y, c.velocity.y) << c.frame_time << " x " << c.time_scale;
        EXPECT_EQ(v.z, c.velocity.z) << c.frame_time << " x " << c.time_scale;
    }
}

// The game's own items run their dialogs modally and leave the open one
// alone; only the services item opens its dialog for the defaults too. A
// node runs its dialog through the editor of its item's map; a node of no
// item has none.
TEST_F(edit_ctrl_test, game_items_and_nodes_run_their_dialogs_modally)
{
    owner_ptr_ret_t<services_item_u> services = create_default_unit<services_item_u>();
    owner_ptr_ret_t<animated_model_item_u> animated = create_default_unit<animated_model_item_u>();
    owner_ptr_ret_t<mission_point_item_u> point = create_default_unit<mission_point_item_u>();
    owner_ptr_ret_t<parking_item_u> parking = create_default_unit<parking_item_u>();
    const struct {
        kdop_item_u* item;
        int32_t dialog;
        bool for_defaults;
    } cases[] = {{controller_->append_item(services), 109, true},
                 {controller_->append_item(animated), 120, false},
                 {controller_->append_item(point), 130, false},
                 {controller_->append_item(parking), 118, false}};
    core_editor_u* editor = controller_->get_editor();
    editor->open_dialog(std::make_unique<editor_dialog_t>(102));
    for (const auto& c : cases) {
        for (bool defaults : {true, false}) {
            clear_editor_dialog_events();
            EXPECT_EQ(c.item->edit_properties(defaults), 0);
            std::vector<editor_dialog_event_t> expected;
            if (!defaults || c.for_defaults)
                expected = {{c.dialog, EDA_opened},
                            {c.dialog, EDA_cursor_shown},
                            {c.dialog, EDA_ran_modal},
                            {c.dialog, EDA_destroyed}};
            EXPECT_EQ(editor_dialog_events(), expected) << c.dialog << " " << defaults;
            EXPECT_EQ(editor->dialog()->resource_id(), 102);
        }
    }
    const int32_t at[3] = {0, 0, 0};
    node_item_u* node = controller_->append_node(at);
    clear_editor_dialog_events();
    EXPECT_EQ(node->edit_properties(0), 0);
    EXPECT_TRUE(editor_dialog_events().empty());
    node->forward_item.assign(cases[0].item);
    EXPECT_EQ(node->edit_properties(0), 0);
    const std::vector<editor_dialog_event_t> expected = {
        {102, EDA_opened}, {102, EDA_cursor_shown}, {102, EDA_ran_modal}, {102, EDA_destroyed}};
    EXPECT_EQ(editor_dialog_events(), expected);
    node->forward_item.reset();
}

}  // namespace
}  // namespace zarel
