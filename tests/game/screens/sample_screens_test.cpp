// The game's sample dialogs load from the packed archive with their
// handlers, the views the handlers find by id, their layers and tab order,
// in the middle of the 1024 x 768 reference screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/loading_screen.h"
#include "game/screens/activation_hdl.h"
#include "game/screens/bug_report_hdl.h"
#include "game/screens/lang_sel_hdl.h"
#include "game/screens/low_framerate_hdl.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/credits_hdl.h"
#include "game/screens/radio_hdl.h"
#include "game/screens/widgets/ui_drum.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_map.h"
#include "game/screens/widgets/ui_pip.h"
#include "game/screens/debriefing_hdl.h"
#include "game/screens/mission_failed_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/pause_hdl.h"
#include "game/screens/pause_menu_hdl.h"
#include "support/built_archive.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "ui/button_common.h"
#include "ui/template_manager.h"
#include "ui/text_view.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A table drives this test. It brings up units, types, file system and templates, loads each
// script into a fresh window and compares that window with its row, then makes two closer checks
// on the HUD and the loading bar. Setup order matters because each stage rests on the one before,
// and the end of the test takes the stages down roughly in reverse. Inside the loop only a window
// that fails to load stops the test; other mismatches are recorded with the script's path, so one
// run can report several broken scripts.
TEST(game_sample_screens, load_from_base_vkp_with_their_handlers)
{
    ASSERT_TRUE(acquire_default_unit_system());
    // The argument is the step: 1 registers here, and the same two functions are called with 2 at
    // the end to unregister.
    register_ui_unit_types(1);
    register_support_types(1);
    const registration_step_t step{1};
    // Both the registering loop here and the unregistering loop at the end walk this array, so a
    // type added to it is covered by both. Besides the handlers it holds widget classes, among
    // them the drums and mirrors that the HUD block below casts to.
    const unit_descriptor_t* const handlers[] = {
        &msgbox_hdl_u::descriptor,       &low_framerate_hdl_u::descriptor,      &lang_sel_hdl_u::descriptor,
        &pause_hdl_u::descriptor,        &main_menu_hdl_u::descriptor,          &pause_menu_hdl_u::descriptor,
        &closing_sub_window_hdl_u::descriptor, &options_menu_hdl_u::descriptor, &credits_hdl_u::descriptor,
        &radio_hdl_u::descriptor,        &debriefing_hdl_u::descriptor,   &mission_failed_hdl_u::descriptor,
        &bug_report_hdl_u::descriptor,   &activation_hdl_u::descriptor,         &ui_gauge_u::descriptor,
        &ui_drum_u::descriptor,          &ui_pip_base_u::descriptor,            &ui_pip_u::descriptor,
        &ui_map_u::descriptor};
    for (const unit_descriptor_t* handler : handlers)
        module_register_unit_types(step, handler);
    fs_startup();
    const std::string archive = test::built_base_archive_path();
    std::unique_ptr<zip_device_t> base = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(base && base->valid) << archive;
    // The file system gets a plain pointer while `base` keeps ownership, so the device must
    // outlive its time as root.
    fs_set_root_device(base.get());
    // The scripts link the shipped looks by name, as the game loads them first.
    owner_ptr_t<ui::template_manager_u> templates(create_default_unit<ui::template_manager_u>());
    templates->load_ui_templates();
    // One row of expectations per script. A null `handler` means the window must have none, not
    // that the check is skipped. `ids` serves twice: the views must exist, and they must lie
    // inside the window.
    struct script_case_t {
        const char* path;
        const unit_descriptor_t* handler;
        std::vector<uint32_t> ids;      // found in the whole tree
        std::vector<uint32_t> tabs;     // the tab list's ids in order
        std::vector<int32_t> layers;    // the window's layer records
        std::vector<uint32_t> buttons;  // ui::button_common views
    };
    // `tabs` follows the tab order, not the numeric one: the radio goes from 620 to 650 and 660
    // before it comes back to 630. A tab stop need not be a button either, as with 640 in the
    // radio and 110 in the bug report, which are missing from `buttons`.
    const script_case_t cases[] = {
        {"/ui/message_box.kul", &msgbox_hdl_u::descriptor, {10, 20, 30, 100, 110, 120, 130, 140},
         {10, 20, 30}, {0, 1, 2}, {10, 20, 30}},
        {"/ui/low_framerate.kul", &low_framerate_hdl_u::descriptor, {201, 202, 203, 204, 300},
         {201, 202, 203, 204}, {0, 1}, {201, 202, 203, 204}},
        {"/ui/language.kul", &lang_sel_hdl_u::descriptor, {100, 101, 110, 120, 150, 200}, {110, 120, 200}, {0, 1},
         {110, 120, 200}},
        {"/ui/loading.kul", nullptr, {10, 20, 30, 40, loading_bar_view, loading_fill_view}, {}, {0, 1, 2}, {}},
        {"/ui/pause.kul", &pause_hdl_u::descriptor, {10, 20}, {}, {0}, {}},
        {"/ui/main_menu.kul", &main_menu_hdl_u::descriptor, {10, 100, 200, 300, 400, 500, 1000, 1010, 2000, 2001, 2002},
         {100, 200, 300, 400, 500, 2000, 2001, 2002}, {0, 1, 2}, {100, 200, 300, 400, 500, 2000, 2001, 2002}},
        {"/ui/pause_menu.kul", &pause_menu_hdl_u::descriptor, {10, 100, 200, 300, 400, 500},
         {100, 200, 300, 400, 500}, {0, 1}, {100, 200, 300, 400, 500}},
        {"/ui/options.kul", &options_menu_hdl_u::descriptor, {10, 80, 90, 95, 100, 110, 120, 130, 140, 200},
         {100, 110, 120, 130, 140, 200}, {0, 1}, {100, 110, 120, 130, 140, 200}},
        {"/ui/credits.kul", &credits_hdl_u::descriptor, {10, 100, 200}, {200}, {0, 1}, {200}},
        {"/ui/radio.kul", &radio_hdl_u::descriptor, {100, 110, 120, 500, 600, 610, 620, 630, 640, 650, 660},
         {600, 610, 620, 650, 660, 630, 640, 500}, {0, 1, 2}, {500, 600, 610, 620, 630, 650, 660}},
        {"/ui/debriefing.kul", &debriefing_hdl_u::descriptor,
         {10, 50, 100, 101, 200, 201, 300, 301, 302, 400, 401, 402, 403, 500, 501, 1000, 1100}, {1000, 1100}, {0, 1},
         {1000, 1100}},
        {"/ui/mission_failed.kul", &mission_failed_hdl_u::descriptor, {50, 100, 200, 300, 1000, 1001}, {1000, 1001},
         {0, 1}, {1000, 1001}},
        {"/ui/bugreport.kul", &bug_report_hdl_u::descriptor, {100, 110, 120, 130}, {110, 130, 120}, {0, 1},
         {120, 130}},
        {"/ui/ghud.kul", nullptr,
         {10, 100, 110, 120, 130, 140, 150, 200, 205, 210, 215, 240, 243, 245, 250, 400, 401, 402, 410, 420, 500, 501,
          502, 600, 610, 700, 705, 710, 715, 800, 801, 805, 806, 910, 915, 1000, 1001, 1002, 1003, 1004, 1005, 1010,
          2000},
         {}, {0, 1, 2}, {}},
        {"/ui/service.kul", &activation_hdl_u::descriptor, {10, 90, 100, 200, 1000}, {1000}, {0, 1}, {1000}},
        {"/ui/job_offer.kul", &activation_hdl_u::descriptor, {10, 90, 100, 200, 1000}, {1000}, {0, 1}, {1000}},
    };
    for (const script_case_t& c : cases) {
        owner_ptr_ret_t<ui::window_u> window = load_ui_script("sample", "", 0, c.path);
        // Fatal, because everything below goes through this window.
        ASSERT_NE(window.get(), nullptr) << c.path;
        const ui::handler_u* handler = window.get()->handler();
        // The null test comes first so that a script without its handler is reported as a failure
        // instead of being passed on to the kind check.
        if (c.handler)
            EXPECT_TRUE(handler && unit_is_kind_of(handler, c.handler)) << c.path;
        else
            EXPECT_EQ(handler, nullptr) << c.path;
        for (uint32_t id : c.ids)
            EXPECT_NE(window.get()->find_view_by_id(id, false), nullptr) << c.path << " id " << id;
        // Copying the ids into a vector lets one comparison cover membership, order and count, so
        // an extra tab stop fails as well as a missing one.
        std::vector<uint32_t> tabs;
        for (const ui::view_u* view : window.get()->tab_list())
            tabs.push_back(view->id);
        EXPECT_EQ(tabs, c.tabs) << c.path;
        // The first member of each record is the layer number. The comparison is exact, so a
        // script that gains a layer needs its row changed too.
        std::vector<int32_t> layers;
        for (const auto& record : window.get()->layer_records())
            layers.push_back(record.first);
        EXPECT_EQ(layers, c.layers) << c.path;
        // A cast of a null pointer gives null, so a missing view and a view of another class both
        // fail here.
        for (uint32_t id : c.buttons)
            EXPECT_NE(dynamic_cast<ui::button_common_u*>(window.get()->find_view_by_id(id, false)), nullptr)
                << c.path << " id " << id;
        // The sum of two opposite edges is twice the middle, so 1024 puts the middle at x = 512:
        // edges at 312 and 712 would pass, 300 and 712 would not.
        const ui::ui_rect_t area = window.get()->coords();
        // The main menu stands on the left, the credits right of it, the
        // others in the middle.
        if (c.handler != &main_menu_hdl_u::descriptor && c.handler != &credits_hdl_u::descriptor)
            EXPECT_EQ(area.left + area.right, 1024) << c.path;
        // Holds for the main menu and the credits too: they are moved sideways only, and their
        // middle stays at y = 384.
        EXPECT_EQ(area.top + area.bottom, 768) << c.path;
        for (uint32_t id : c.ids) {
            const ui::ui_rect_t view = window.get()->find_view_by_id(id, false)->coords();
            // The y axis points up, so `top` is the larger value and the vertical comparisons run
            // opposite to the horizontal ones. Touching the window's edge is allowed.
            EXPECT_TRUE(view.left >= area.left && view.right <= area.right && view.bottom >= area.bottom &&
                        view.top <= area.top)
                << c.path << " id " << id;
        }
    }
    // The HUD's mirrors: the left camera's picture on the left, the right
    // one's on the right; its odometer drums, lowest digit rightmost.
    {
        owner_ptr_ret_t<ui::window_u> hud = load_ui_script("game", "hud", 0, "/ui/ghud.kul");
        ASSERT_NE(hud.get(), nullptr);
        // The table only asks that 410 and 420 exist; the cast also proves that they are mirrors.
        auto* left = dynamic_cast<ui_pip_u*>(hud.get()->find_view_by_id(410, false));
        auto* right = dynamic_cast<ui_pip_u*>(hud.get()->find_view_by_id(420, false));
        ASSERT_TRUE(left && right);
        EXPECT_TRUE(left->left_mirror);
        EXPECT_FALSE(right->left_mirror);
        // Strictly less, so the two pictures may neither overlap nor touch.
        EXPECT_LT(left->coords().right, right->coords().left);
        // Neighbours are compared in pairs, 1000 with 1001 up to 1004 with 1005, which together
        // order all six drums from right to left. The loop ends before 1005 because `id + 1` must
        // still be a drum.
        for (uint32_t id = 1000; id < 1005; ++id) {
            auto* lower = dynamic_cast<ui_drum_u*>(hud.get()->find_view_by_id(id, false));
            auto* higher = dynamic_cast<ui_drum_u*>(hud.get()->find_view_by_id(id + 1, false));
            ASSERT_TRUE(lower && higher) << id;
            EXPECT_GT(lower->coords().left, higher->coords().left) << id;
        }
    }
    // The loading bar's fill starts empty at the bar's left edge.
    {
        // The path comes from `loading_script_path` instead of the table's literal, so this also
        // fails if that constant names no loadable window.
        owner_ptr_ret_t<ui::window_u> loading = load_ui_script("sample", "", 0, loading_script_path);
        ASSERT_NE(loading.get(), nullptr);
        const ui::ui_rect_t bar = loading.get()->find_view_by_id(loading_bar_view, false)->coords();
        const ui::ui_rect_t fill = loading.get()->find_view_by_id(loading_fill_view, false)->coords();
        EXPECT_EQ(fill.left, bar.left);
        EXPECT_EQ(fill.right, fill.left);
    }

    // The templates are let go before the deferred destruction runs, so that they are included in
    // it, and the types are unregistered only after that.
    templates.reset();
    run_deferred_unit_destruction();
    // The root is cleared before the device is destroyed, or the file system would be left with a
    // dangling pointer.
    fs_set_root_device(nullptr);
    base.reset();
    fs_shutdown();
    const registration_step_t unregister{2};
    for (const unit_descriptor_t* handler : handlers)
        module_register_unit_types(unregister, handler);
    register_support_types(2);
    register_ui_unit_types(2);
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
