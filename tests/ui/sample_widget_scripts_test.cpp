// The shipped scripts' button row, portal and video view, read from the data
// staged for base.vkp two levels above the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/screens/main_menu_hdl.h"
#include "media/video_texture.h"
#include "render/dynamic_texture.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/button_row.h"
#include "ui/faded_text.h"
#include "zlcore/units/unit_system.h"
#include "ui/portal.h"
#include "ui/template_manager.h"
#include "ui/ui_test_tree.h"
#include "ui/video_view.h"

namespace zarel::test {
namespace sample_widget_scripts_suite {

using namespace ui;

// Each test starts on a freshly mounted data folder with the look templates loaded, and reaches a
// script's widget through first(), which leaves the window in loaded_.
class ui_sample_widget_scripts : public ui_tree_test {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the types registered and the units created below need
        // the unit system it brings up.
        ui_tree_test::SetUp();
        // The main menu's script names its screen's handler, and its status
        // line is a faded text of the support library.
        module_register_unit_types({1}, &main_menu_hdl_u::descriptor);
        module_register_unit_types({1}, &ui_faded_text_u::descriptor);
        const std::string staged = (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string();
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), staged);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(1u << 20);
        // The scripts link the shipped looks by name, as the game loads them first.
        templates_.move_assign(create_default_unit<template_manager_u>());
        templates_->load_ui_templates();
    }
    void TearDown() override
    {
        // Things go in the reverse order of SetUp: the window before the templates its widgets
        // link, both before the file system their data came from, and the types last, when no unit
        // of them is left.
        loaded_.reset();
        templates_.reset();
        dynamic_texture_list().clear();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        module_register_unit_types({2}, &ui_faded_text_u::descriptor);
        module_register_unit_types({2}, &main_menu_hdl_u::descriptor);
        ui_tree_test::TearDown();
    }
    template <typename T>
    T* first(const char* path)
    {
        // The window of an earlier call is dropped before the next script loads, so a pointer from
        // that call is dead from here on.
        loaded_.assign(nullptr);
        owner_ptr_ret_t<window_u> made = load_ui_script("sample", "sample", 0, path);
        // Ownership passes through take() into a holder of the base type, which is what
        // move_assign is given here.
        loaded_.move_assign(owner_ptr_ret_t<unit_base_t>(made.take()));
        // A script that fails to load and a window without a T both give null, so the callers
        // assert on the result before they use it.
        if (!loaded_.get())
            return nullptr;
        std::vector<view_u*> views;
        // With several views of the type, the first in the order of this list is returned; it
        // stays owned by loaded_.
        ui_collect_subtree(loaded_.get(), views);
        for (view_u* view : views)
            if (auto* found = dynamic_cast<T*>(view))
                return found;
        return nullptr;
    }

    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    owner_ptr_t<template_manager_u> templates_;
    owner_ptr_t<window_u> loaded_;
};

// The web pages' row follows the five entries in the tab order.
TEST_F(ui_sample_widget_scripts, the_main_menu_links_are_a_row_with_ids_2000_to_2002)
{
    button_row_u* row = first<button_row_u>("/ui/main_menu.kul");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->buttons().size(), 3u);
    const char* const captions[] = {"@@ui_link_developer@@", "@@ui_link_publisher@@", "@@ui_link_game@@"};
    constexpr size_t entries = 5;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(row->buttons()[i].get()->id, 2000 + i);
        EXPECT_STREQ(row->buttons()[i].get()->value.c_str(), captions[i]);
        // The tab list holds the five entries at 0 to 4, so button i stands at 5 + i, the last one
        // at 7.
        EXPECT_EQ(loaded_->tab_list().at(entries + i), row->buttons()[i].get());
    }
}

TEST_F(ui_sample_widget_scripts, the_test_portal_embeds_its_taller_script)
{
    portal_u* portal = first<portal_u>("/ui/test/portal_outer.kul");
    ASSERT_NE(portal, nullptr);
    ASSERT_NE(portal->child(), nullptr);
    // Height is top less bottom, as y grows upward; the embedded window must be the taller for the
    // portal to have something to scroll.
    EXPECT_GT(portal->child()->coords_t - portal->child()->coords_b, portal->coords_t - portal->coords_b);
    EXPECT_NE(portal->child()->find_view_by_id(5, false), nullptr);
}

TEST_F(ui_sample_widget_scripts, the_loading_screen_plays_its_clip_over_the_mask)
{
    video_u* video = first<video_u>("/ui/loading.kul");
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->video_stream.c_str(), "/video/loading.ogv");
    EXPECT_NE(video->video(), nullptr);
    // The mask is checked as a file under the staged root, so a script that names a picture the
    // data lacks fails here.
    EXPECT_TRUE(fs_file_exists(video->mask.c_str()));
    EXPECT_EQ(video->keep_aspect, UI_VIDEO_ASPECT_CENTER);
}

}  // namespace sample_widget_scripts_suite
}  // namespace zarel::test
