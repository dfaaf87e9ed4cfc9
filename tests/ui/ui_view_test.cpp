// Views, groups and windows: scripts read into the four classes with their
// keys, broken scripts refused, the sample scripts of base.vkp, and finding
// a view by id.
#include "ui/ui_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/built_archive.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "ui/button_common.h"
#include "ui/text_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Brings up the unit system and the view types for each test, with a native root, a scratch folder
// for scripts and a log recorder. The types are registered after the unit system is acquired and
// unregistered before it is released.
class ui_views : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
    }
    void TearDown() override
    {
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    // Sets nothing but the id, so the view keeps its default rectangle, layer and tab; that is
    // enough for searching.
    template <typename T>
    static owner_ptr_ret_t<T> view(uint32_t id)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        made.get()->id = id;
        return made;
    }
    // Writes the text into the test's folder and returns the full path, which is also the path
    // that appears in the expected error line.
    std::string script(const std::string& name, const std::string& text) const
    {
        test::write_text_file(folder_ / name, text);
        return folder_ / name;
    }

    test::native_root_t root_;
    test::temp_folder_t folder_;
    test::recording_handler_t log_;
};

TEST_F(ui_views, find_by_id_searches_depth_first_and_the_group_itself_first)
{
    // The tree is window 1 with group 5 and a view 3; group 5 holds view 7 and group 6, which
    // holds views 8 and another 3. Depth first, the ids come as 1, 5, 7, 6, 8, 3, 3.
    owner_ptr_ret_t<ui::window_u> window = view<ui::window_u>(1);
    owner_ptr_ret_t<ui::group_u> inner = view<ui::group_u>(6);
    inner.get()->append_child(view<ui::view_u>(8));
    inner.get()->append_child(view<ui::view_u>(3));
    owner_ptr_ret_t<ui::group_u> group = view<ui::group_u>(5);
    group.get()->append_child(view<ui::view_u>(7));
    group.get()->append_child(std::move(inner));
    window.get()->append_child(std::move(group));
    window.get()->append_child(view<ui::view_u>(3));
    ui::window_u& root = *window.get();
    // Index 1 is the window's second child, the view 3 that sits beside the group. It is nearer to
    // the root but later in the search order.
    const ui::view_u* later_three = root.my_children.at(1);
    struct case_t {
        uint32_t id;
        bool found;
    };
    // The window finds its own id 1 as well, and 9, which no view has, gives null.
    for (const case_t& c : {case_t{1, true}, {5, true}, {7, true}, {8, true}, {9, false}}) {
        const ui::view_u* found = root.find_view_by_id(c.id, true);
        EXPECT_EQ(found != nullptr, c.found) << c.id;
        if (found) {
            EXPECT_EQ(found->id, c.id);
        }
    }
    // Two views share id 3: the one inside the first group comes first.
    EXPECT_NE(root.find_view_by_id(3, false), later_three);
    // The view is three levels down and init_after_load was never called, so append_child alone
    // has to set up the links that get_window() follows.
    EXPECT_EQ(root.find_view_by_id(3, false)->get_window(), &root);
}

TEST_F(ui_views, a_script_reads_every_key_of_the_four_classes)
{
    // Nodes refer to each other by their dotted names, and a name may be used before its node
    // appears: the window lists .g, and the group lists .t and .v, ahead of their definitions.
    const std::string path = script("all.kul", R"(KulNunit
{
ui::window : .w {
	name: "root"
	coords_l: 10
	coords_r: 210
	coords_t: 110
	coords_b: 10
	clip_children: false
	keep_aspect: right
	my_children[]: .g
}
ui::group : .g {
	id: 4
	fitting: true
	my_children[]: .t
	my_children[]: .v
}
ui::text : .t {
	id: 5
	text: "@@ui_ok@@"
}
ui::view : .v {
	name: "plain"
	area_l: 1
	area_r: 2
	area_t: 3
	area_b: 4
	id: 6
	layer: 2
	tab: 3
	p2p_zml: true
	tooltip: "@@tip@@"
	pointer: 2
}
}
)");
    owner_ptr_ret_t<ui::window_u> window = load_ui_script("pause", "overlay", 12, path.c_str());
    ASSERT_NE(window.get(), nullptr) << log_.messages.size();
    const ui::window_u& w = *window.get();
    EXPECT_STREQ(w.name.c_str(), "root");
    // The name passed by the caller goes to window_name and leaves the script's own name key,
    // "root", alone. Class and flags come from the caller in the same way.
    EXPECT_STREQ(w.window_name.c_str(), "pause");
    EXPECT_STREQ(w.window_class.c_str(), "overlay");
    EXPECT_EQ(w.show_flags, 12u);
    EXPECT_EQ(w.coords_r, 210.0f);
    EXPECT_FALSE(w.clip_children);
    EXPECT_EQ(w.keep_aspect, ui::UI_KEEP_ASPECT_RIGHT);
    // Loaded hidden and disabled until shown.
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.enabled);

    // The cast checks that the node became a real group_u, not merely some view with the right id.
    const auto* group = dynamic_cast<const ui::group_u*>(w.find_view_by_id(4, true));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->fitting);
    EXPECT_EQ(group->my_children.count(), 2u);
    EXPECT_EQ(group->my_parent.get(), &w);
    // A group's input rectangle is its rectangle.
    EXPECT_FALSE(group->area().is_unset());

    const auto* text = dynamic_cast<const ui::text_u*>(w.find_view_by_id(5, true));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text.c_str(), "@@ui_ok@@");
    // Keys left out keep their defaults.
    EXPECT_EQ(text->coords_r, 128.0f);
    EXPECT_EQ(text->tab, -1);
    EXPECT_TRUE(text->area().is_unset());
    EXPECT_FALSE(text->has_area);

    const ui::view_u* plain = w.find_view_by_id(6, true);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name.c_str(), "plain");
    EXPECT_EQ(plain->area_b, 4.0f);
    EXPECT_TRUE(plain->has_area);
    EXPECT_EQ(plain->layer, 2);
    EXPECT_EQ(plain->tab, 3);
    EXPECT_TRUE(plain->p2p_zml);
    EXPECT_STREQ(plain->tooltip.c_str(), "@@tip@@");
    EXPECT_EQ(plain->pointer, 2);
    EXPECT_EQ(plain->get_window(), &w);
    // The draw list is every view below the window, ascending by layer.
    ASSERT_EQ(w.draw_list().size(), 3u);
    EXPECT_EQ(w.draw_list().back(), plain);
}

TEST_F(ui_views, broken_scripts_log_the_line_and_answer_null)
{
    // Each case fails for a different reason: no file, a key without a value, an unknown class, a
    // root that is valid but not a window, and no content at all. They must all end in null and
    // the same error line.
    const struct {
        const char* name;
        const char* text;  // null: no file
    } cases[] = {
        {"missing.kul", nullptr},
        {"garbage.kul", "KulNunit { ui::window : .w { coords_l: } }"},
        {"unknown.kul", "KulNunit { ui::nothing : .w { } }"},
        {"text_root.kul", "KulNunit { ui::text : .t { text: \"x\" } }"},
        {"empty.kul", ""},
    };
    for (const auto& c : cases) {
        // For the missing file only the path is built and nothing is written, so the load finds no
        // file there.
        const std::string path = c.text ? script(c.name, c.text) : folder_ / c.name;
        // Cleared for each case, so the error has to come from this very load.
        log_.messages.clear();
        EXPECT_EQ(load_ui_script("w", "c", 0, path.c_str()).get(), nullptr) << c.name;
        EXPECT_TRUE(log_.has("Failed to load ui script '" + path + "'", LOG_ERROR)) << c.name;
    }
    // A null path must also give null; what it logs is left open.
    EXPECT_EQ(load_ui_script("w", "c", 0, nullptr).get(), nullptr);
}

// Every sample script our tool writes loads from the packed archive with the
// views its screen finds by id, its layers and its tab order. The game's
// dialogs, whose handlers are the game's own classes, are checked with the
// game's screens (tests/game/screens/).
TEST(ui_sample_scripts, load_from_base_vkp)
{
    // This test has no fixture, so it does the whole setup itself and undoes it at the end.
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    fs_startup();
    const std::string archive = test::built_base_archive_path();
    std::unique_ptr<zip_device_t> base = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(base && base->valid) << archive;
    // The file system gets a plain pointer, while base goes on owning the device and must outlive
    // its use as root.
    fs_set_root_device(base.get());
    struct script_case_t {
        const char* path;
        std::vector<uint32_t> ids;      // found with the check flag
        std::vector<uint32_t> tabs;     // the tab list's ids in order
        std::vector<int32_t> layers;    // the window's layer records
        std::vector<uint32_t> buttons = {};
    };
    const script_case_t cases[] = {
        {"/system/ui/pointer/main.kul", {1}, {}, {0}},
        {"/material/editor/pointer/paste.kul", {1}, {}, {0}},
        {"/ui/pointer.kul", {1}, {}, {0}},
        {"/ui/pointer_busy.kul", {1}, {}, {0}},
    };
    for (const script_case_t& c : cases) {
        // The window lives for one round of the loop, so it is gone before the types are
        // unregistered below.
        owner_ptr_ret_t<ui::window_u> window = load_ui_script("sample", "", 0, c.path);
        ASSERT_NE(window.get(), nullptr) << c.path;
        for (uint32_t id : c.ids)
            EXPECT_NE(window.get()->find_view_by_id(id, true), nullptr) << c.path << " id " << id;
        // Ids are compared in list order, so a changed tab order fails as well as a missing stop.
        // An empty list says that the window has no tab stops.
        std::vector<uint32_t> tabs;
        for (const ui::view_u* view : window.get()->tab_list())
            tabs.push_back(view->id);
        EXPECT_EQ(tabs, c.tabs) << c.path;
        std::vector<int32_t> layers;
        // The first part of a record is its layer number.
        for (const auto& record : window.get()->layer_records())
            layers.push_back(record.first);
        EXPECT_EQ(layers, c.layers) << c.path;
        // The first view's text (a button's caption) is a key the language tables translate.
        const ui::view_u* first = window.get()->find_view_by_id(c.ids.front(), true);
        // A first view that is neither a text nor a button leaves this empty, and the check on the
        // key below then fails.
        std::string shown;
        if (const auto* text = dynamic_cast<const ui::text_u*>(first))
            shown = text->text.c_str();
        else if (const auto* button = dynamic_cast<const ui::button_common_u*>(first))
            shown = button->value.c_str();
        EXPECT_TRUE(shown.size() > 4 && shown.starts_with("@@ui_") && shown.ends_with("@@")) << c.path << shown;
        for (uint32_t id : c.buttons)
            EXPECT_NE(dynamic_cast<ui::button_common_u*>(window.get()->find_view_by_id(id, true)), nullptr)
                << c.path << " id " << id;
        // The notices and dialogs sit in the middle of the 1024 x 768 reference screen, their views inside them.
        const ui::ui_rect_t area = window.get()->coords();
        if (std::string_view(c.path).find("pointer") == std::string_view::npos) {
            EXPECT_EQ(area.left + area.right, 1024) << c.path;
            EXPECT_EQ(area.top + area.bottom, 768) << c.path;
        }
        for (uint32_t id : c.ids) {
            const ui::ui_rect_t view = window.get()->find_view_by_id(id, true)->coords();
            // With y growing upwards, inside means a bottom no lower and a top no higher than the
            // window's. Views that touch the window's edge still pass.
            EXPECT_TRUE(view.left >= area.left && view.right <= area.right && view.bottom >= area.bottom &&
                        view.top <= area.top)
                << c.path << " id " << id;
        }
    }
    // Detached before the device is destroyed, so the file system never holds a pointer to a dead
    // one; the remaining steps undo the setup in reverse order.
    fs_set_root_device(nullptr);
    base.reset();
    fs_shutdown();
    register_ui_unit_types(2);
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
