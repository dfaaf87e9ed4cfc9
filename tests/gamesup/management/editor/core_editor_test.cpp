// The editor core's set-up, its camera switch and its selection, over the
// map tests' controller.
#include "gamesup/management/editor/core_editor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../map_test_support.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "render/resource_unit_tie.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

class core_editor_test : public test::map_fixture {
protected:
    void SetUp() override
    {
        for (const unit_descriptor_t* d : {&camera_manager_u::descriptor, &core_editor_u::descriptor,
                                           &editor_data_u::descriptor, &edit_camera_u::descriptor,
                                           &top_camera_u::descriptor, &free_camera_u::descriptor})
            register_unit_type(bank, d);
        map_fixture::SetUp();
        // The editor data's start position model is a resource tie.
        install_render_resource_ties();
        owner_ptr_ret_t<core_editor_u> made = create_default_unit<core_editor_u>();
        editor.adopt(made);
    }
    void TearDown() override
    {
        editor.reset();
        map_fixture::TearDown();
        uninstall_render_resource_ties();
    }

    owner_ptr_t<core_editor_u> editor;
};

void expect_near(const vec3_t& got, const vec3_t& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// A new editor is in mode 0 with no creation kind; the set-up reads the
// editor data (the free camera takes its uplift), makes both cameras and looks down from the top one at the
// height of zoom 0.05 (0.05 x 10250 - 250 = 262.5 m), in mode 0 and ready
// to make roads.
TEST_F(core_editor_test, the_set_up_makes_both_cameras_and_looks_down_from_the_top_one)
{
    EXPECT_EQ(editor->mode, 0u);
    EXPECT_EQ(editor->creation_kind, 0u);
    EXPECT_EQ(editor->index_mode, 3u);
    EXPECT_EQ(editor->bug_notes_path, "/home/bugs.txt");

    // The folder is the root of the file system for the set-up's read.
    test::temp_folder_t folder;
    folder.put("def/editor_data.kul", "KulNunit {\neditor_data : .e {\n free_camera_uplift: 2.5\n}\n}\n");
    fs_startup();
    native_device_t device(fs_io_system(), folder.path());
    fs_set_root_device(&device);
    editor->setup(controller);
    EXPECT_EQ(editor->map_ctrl.get(), controller);
    ASSERT_NE(editor->editor_data.get(), nullptr);
    ASSERT_NE(editor->top_camera.get(), nullptr);
    ASSERT_NE(editor->free_camera.get(), nullptr);
    EXPECT_EQ(editor->top_camera->camera_kind, 1u);
    EXPECT_EQ(editor->free_camera->camera_kind, 2u);
    fs_set_root_device(nullptr);
    fs_shutdown();
    EXPECT_EQ(editor->editor_data->free_camera_uplift, 2.5f);
    EXPECT_EQ(editor->free_camera->uplift, 2.5f);
    EXPECT_EQ(controller->get_active_camera(), editor->top_camera.get());
    EXPECT_EQ(editor->mode, 0u);
    EXPECT_EQ(editor->creation_kind, uint32_t(KIT_road));
    EXPECT_FLOAT_EQ(editor->top_camera->grid_step, 0.1f);
    EXPECT_FLOAT_EQ(editor->top_camera->get_zoom(), 0.05f);
    EXPECT_EQ(editor->free_camera->get_zoom(), 0.0f);
    expect_near(editor->top_camera->world_position, {0.0f, 262.5f, 0.0f});
    expect_near(quat_rotate_vector(editor->top_camera->orientation, {0.0f, 0.0f, -1.0f}), {0.0f, -1.0f, 0.0f});
    // The top camera sees down to the ground and a little below.
    EXPECT_FLOAT_EQ(editor->top_camera->far_plane, 600.0f);
    EXPECT_FLOAT_EQ(editor->top_camera->near_plane, 0.94f);
    EXPECT_EQ(editor->marker_corners[6], (vec3_t{1.0f, 2.0f, -1.0f}));
}

// The free camera goes over the top camera's ground point at its own
// height, and the top camera back over the free camera's at its zoom
// height; other kinds change nothing.
TEST_F(core_editor_test, a_camera_switch_keeps_the_place_in_view)
{
    editor->setup(controller);
    top_camera_u* top = editor->top_camera.get();
    free_camera_u* free = editor->free_camera.get();
    free->set_position({0.0f, 30.0f, 0.0f});
    top->set_position({100.0f, 5.0f, -50.0f});
    expect_near(top->world_position, {100.0f, 262.5f, -50.0f});

    editor->switch_camera(2);
    EXPECT_EQ(controller->get_active_camera(), free);
    expect_near(free->world_position, {100.0f, 30.0f, -50.0f});

    free->set_position({-20.0f, 12.0f, 40.0f});
    editor->switch_camera(1);
    EXPECT_EQ(controller->get_active_camera(), top);
    expect_near(top->world_position, {-20.0f, 262.5f, 40.0f});

    editor->switch_camera(3);
    EXPECT_EQ(controller->get_active_camera(), top);
    expect_near(free->world_position, {-20.0f, 12.0f, 40.0f});
}

// A map without nodes is never saved, not even as an autosave.
TEST_F(core_editor_test, an_empty_map_is_not_saved)
{
    editor->map_ctrl.assign(controller);
    for (bool autosave : {false, true}) {
        log.messages.clear();
        EXPECT_FALSE(editor->save_map("/map/empty.mbd", autosave, false));
        EXPECT_TRUE(log.has_prefix("Saving empty map is not allowed!"));
    }
}

// A node is selected once, in selection order; a node whose item a prefab
// spawned is never selected; deselecting keeps the others' order and
// clearing also closes the open dialog.
TEST_F(core_editor_test, the_selection_holds_each_node_once_in_order)
{
    node_item_u* a = add_node({0.0f, 0.0f, 0.0f});
    node_item_u* b = add_node({10.0f, 0.0f, 0.0f});
    node_item_u* c = add_node({20.0f, 0.0f, 0.0f});
    node_item_u* spawned = add_node({30.0f, 0.0f, 0.0f});
    test::test_item_u* item = add_item({30.0f, 0.0f, 0.0f}, {31.0f, 1.0f, 1.0f});
    item->item_flags = 0x80000000u;
    spawned->forward_item.assign(item);

    for (node_item_u* node : {a, b, a, c, spawned, static_cast<node_item_u*>(nullptr)})
        editor->select_node(node);
    ASSERT_EQ(editor->selection.size(), 3u);
    EXPECT_EQ(editor->selection[0].node.get(), a);
    EXPECT_EQ(editor->selection[1].node.get(), b);
    EXPECT_EQ(editor->selection[2].node.get(), c);
    EXPECT_TRUE(editor->selection[2].pending);
    EXPECT_FALSE(editor->is_selected(spawned));

    editor->deselect_node(b);
    editor->deselect_node(spawned);
    ASSERT_EQ(editor->selection.size(), 2u);
    EXPECT_EQ(editor->selection[1].node.get(), c);

    editor->open_dialog(std::make_unique<editor_dialog_t>(100));
    editor->clear_selection();
    EXPECT_TRUE(editor->selection.empty());
    EXPECT_EQ(editor->dialog(), nullptr);
}

}  // namespace
}  // namespace zarel
