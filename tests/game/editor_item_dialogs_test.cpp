// The item property dialogs in the program as `trovik -edit` starts it: the
// templates come from base.vkp, and the dialogs open over items of the
// sample map, on the scripted back end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "platform/scripted_dialog_backend.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {
namespace {

class editor_item_dialogs : public testing::Test {
protected:
    void SetUp() override { previous_ = set_dialog_backend(&backend_); }
    void TearDown() override
    {
        program_.stop();
        set_dialog_backend(previous_);
    }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    test::game_program_t program_;
};

TEST_F(editor_item_dialogs, open_over_the_sample_map_from_the_shipped_templates)
{
    game_proc_t* game = program_.start({"-edit"});
    ASSERT_NE(game, nullptr);
    edit_ctrl_u* controller = nullptr;
    ASSERT_TRUE(test::step_until(
        [&] {
            core_ctrl_u* active = game->active_controller.get();
            controller = active ? dynamic_cast<edit_ctrl_u*>(active) : nullptr;
            return controller != nullptr;
        },
        10));
    core_editor_u* editor = controller->get_editor();
    ASSERT_NE(editor, nullptr);
    for (int32_t id : {105, 110, 112, 113, 114, 117, 119, 126, 127, 129, 131, 132})
        EXPECT_NE(editor_dialog_template(id), nullptr) << id;

    std::unique_ptr<file_t> map = fs_open_read("/map/sample.mbd");
    ASSERT_TRUE(map && controller->load_map(map.get(), nullptr));
    const struct {
        uint32_t kind;
        int32_t dialog;
        int list;  // a list that shows the item's definition, or 0
    } cases[] = {{KIT_buildings, 110, 1020}, {KIT_model, 105, 1020}, {KIT_mover, 112, 1020}, {KIT_city, 117, 0}};
    for (const auto& c : cases) {
        kdop_item_u* item = nullptr;
        for (uint32_t i = 0; i < controller->items.count() && !item; ++i)
            if (uint32_t(controller->items.at(i)->get_type()) == c.kind)
                item = controller->items.at(i);
        ASSERT_NE(item, nullptr) << c.dialog;
        editor->clear_selection();
        editor->select_node(item->get_node(0));
        item->edit_properties(false);
        editor_dialog_t* dialog = editor->dialog();
        ASSERT_NE(dialog, nullptr) << c.dialog;
        EXPECT_EQ(dialog->resource_id(), c.dialog);
        ASSERT_NE(dialog->window(), 0u) << c.dialog;
        EXPECT_EQ(dialog->edited_items.size(), 1u) << c.dialog;
        if (c.list)
            EXPECT_GE(backend_.selection(dialog->window(), c.list), 0) << c.dialog;
        // Without a location the editor's server holds no city (they come
        // with a location's storages): the list shows what it holds.
        if (c.kind == KIT_city)
            EXPECT_EQ(uint32_t(backend_.entry_count(dialog->window(), 1020)),
                      controller->resource_server->cities.count());
        EXPECT_TRUE(backend_.click(dialog->window(), 2)) << c.dialog;
        EXPECT_EQ(editor->dialog(), nullptr) << c.dialog;
    }

    // A shadow area lists the shadow maps the game loaded with its hookup
    // units; the one named for areas gives the area its template.
    owner_ptr_ret_t<shadow_map_item_u> made = create_default_unit<shadow_map_item_u>();
    shadow_map_item_u* shade = controller->append_item(made);
    const int32_t at[3] = {0, 0, 0};
    shade->attach_nodes(controller->append_node(at), nullptr);
    editor->clear_selection();
    editor->select_node(shade->get_node(0));
    shade->edit_properties(false);
    ASSERT_NE(editor->dialog(), nullptr);
    const dialog_handle_t window = editor->dialog()->window();
    const int carport = backend_.find_prefix(window, 1020, "carport", -1);
    ASSERT_GE(carport, 0);
    EXPECT_GE(backend_.find_prefix(window, 1020, "underpass", -1), 0);
    backend_.pick(window, 1020, carport);
    backend_.click(window, 1);
    EXPECT_NE(shade->find_template(true), nullptr);
}

}  // namespace
}  // namespace zarel
