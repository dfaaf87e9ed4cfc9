#include "game/management/edit_ctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controller_fixture.h"
#include "game/management/hinge_item.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/sound_item.h"
#include "system/log.h"

namespace zarel {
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
// is open, they bring that one to the front.
TEST_F(edit_ctrl_test, sound_items_and_roads_open_their_two_dialogs)
{
    owner_ptr_ret_t<sound_item_u> sound = create_default_unit<sound_item_u>();
    owner_ptr_ret_t<core_road_item_u> road = create_default_unit<core_road_item_u>();
    const struct {
        kdop_item_u* item;
        int32_t properties;
        int32_t defaults;
    } cases[] = {
        {controller_->append_item(sound), 131, 132},
        {controller_->append_item(road), 100, 115},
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
            {c.properties, EDA_opened}, {c.properties, EDA_shown}, {c.properties, EDA_brought_to_front},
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

}  // namespace
}  // namespace zarel
