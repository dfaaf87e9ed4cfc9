// The jobs window over its sample scripts with the sample locations: the
// first page it picks and its tabs, layouts and back keys; the travel page's
// two modes, its pulse, a journey and an unlock; the statistics page's level
// bars and counters; the rank page's ladder, cargo list, preview and the
// one-time level-up report. Broken data (short level-name lists, a hauled
// cargo without its fixed job, a page that is missing) takes its fallback.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/management/game_data.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/missions_hdl.h"
#include "game/screens/rank_hdl.h"
#include "game/screens/statistics_hdl.h"
#include "game/screens/travel_hdl.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/resource_server.h"
#include "render/resource_unit_tie.h"
#include "support/menu_screens_fixture.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/text_common.h"
#include "ui/text_view.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {
namespace {

// The fixture's constructor takes this list of unit types: the career types are copied first, then
// the game data, the five handlers these tests load and the two widgets are appended. A handler or
// widget newly used by the sample scripts belongs here too.
std::vector<const unit_descriptor_t*> jobs_window_types()
{
    std::vector<const unit_descriptor_t*> types(career_unit_types().begin(), career_unit_types().end());
    for (const unit_descriptor_t* type :
         {&game_data_u::descriptor, &jobs_menu_hdl_u::descriptor, &missions_hdl_u::descriptor,
          &travel_hdl_u::descriptor, &statistics_hdl_u::descriptor, &rank_hdl_u::descriptor,
          &ui_gauge_u::descriptor, &ui_vehicle_u::descriptor})
        types.push_back(type);
    return types;
}

// The views' values as the pages set them.
std::string jobs_value(ui::window_u* window, uint32_t id)
{
    // A null window is treated like a missing view, so the lookups below need no check of their
    // own. The casts are tried in order and the first type that matches supplies the value.
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    if (auto* text = dynamic_cast<ui::text_common_u*>(view))
        return text->value.c_str();
    if (auto* button = dynamic_cast<ui::button_common_u*>(view))
        return button->value.c_str();
    if (auto* text = dynamic_cast<ui::text_u*>(view))
        return text->text.c_str();
    // The two markers keep a failed comparison readable: one says that the id was not found, the
    // other that the view exists but is none of the three types above.
    return view ? "(no value)" : "(no view)";
}

bool jobs_visible(ui::window_u* window, uint32_t id)
{
    // A null window or an unknown id reads as not visible, so a false result does not tell a
    // hidden view from an absent one. Where that matters, look up the view itself, as the
    // statistics test does with its fills.
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    return view && view->visible;
}

bool jobs_enabled(ui::window_u* window, uint32_t id)
{
    // As with visibility, an absent view counts as disabled.
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    return view && view->is_enabled();
}

// One location's progress as career() writes it; fields not listed here, such as job counters and
// cargo history, are set by the tests themselves on the progress entry.
struct career_record_t {
    const char* location;
    uint32_t exp_points;
    bool unlocked;
};

class jobs_pages_test : public test::menu_screens_fixture {
protected:
    jobs_pages_test() : menu_screens_fixture(jobs_window_types()) {}

    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        // The locations hold a resource tie (their road cracks).
        install_render_resource_ties();
        // The game owns the job manager from here on; jobs_ is a borrowed pointer that stays
        // usable until TearDown resets the owner.
        game_->job_manager.move_assign(create_default_unit<job_manager_u>());
        jobs_ = game_->job_manager.get();
        // The sample locations on a drive's controller: the pages read the
        // active controller's server, cargo catalogue and game data.
        game_->active_controller.move_assign(create_default_unit<game_ctrl_u>());
        controller_ = static_cast<game_ctrl_u*>(game_->active_controller.get());
        owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
        // The raw pointer is taken before adopt hands the server over to the controller, which
        // owns it afterwards.
        server_ = server.get();
        controller_->resource_server.adopt(server);
        server_->reload_game_data();
        // The tests depend on the sample definitions, so a failed load stops here and prints the
        // log's messages instead of surfacing later as wrong page contents.
        ASSERT_NE(server_->find_location("location.cloud_pass"), nullptr) << testing::PrintToString(log_.above_info());
        // unlock_limits() writes into this unit, so it has to exist before a test body runs.
        controller_->game_data.move_assign(create_default_unit<game_data_u>());
    }
    void TearDown() override
    {
        // The controller owns the resource server and with it the locations. It goes first, and
        // the deferred destruction runs before the ties are uninstalled, because the locations
        // still hold a tie until they are really destroyed.
        game_->active_controller.reset();
        game_->job_manager.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        menu_screens_fixture::TearDown();
    }

    // Sets the current location and writes the listed records. Other records stay as they are, and
    // calling it again for the same location overwrites its points and lock state, which the
    // level-up test uses in its second pass. An entry is used without a check, so
    // get_location_progress has to return one even for a location met for the first time.
    void career(const char* location, std::initializer_list<career_record_t> records)
    {
        jobs_->location.assign_cstr(location);
        for (const career_record_t& r : records) {
            location_progress_u* entry = jobs_->get_location_progress(r.location);
            entry->exp_points = r.exp_points;
            entry->unlocked = r.unlocked;
        }
    }
    // Replaces the whole list of limits. With one unlocked location at 150 points, {0, 100} leaves
    // a second location to unlock and the jobs window opens on the travel page, while {0} leaves
    // none and it opens on the offers.
    void unlock_limits(std::initializer_list<uint32_t> limits)
    {
        array_dyn_t<uint32_t>& list = controller_->game_data->unlock_limit;
        ASSERT_TRUE(list.set_count(uint32_t(limits.size())));
        uint32_t i = 0;
        for (uint32_t limit : limits)
            list[i++] = limit;
    }
    // Appends a cargo to the special or the ordinary catalogue. Call order matters, since the rank
    // page keeps catalogue order within a level. A null truck leaves the cargo without its special
    // parameters, which is how the tests make a special cargo that lacks its fixed job. The
    // returned pointer is borrowed from the list.
    cargo_data_u* add_cargo(const char* name, uint32_t level, bool special, const char* truck = "truck.sample")
    {
        owner_array_t<cargo_data_u>& list = special ? controller_->special_cargo : controller_->cargo;
        // The old count is the index of the new last slot: with three cargoes present, the list
        // grows to four and slot 3 is filled.
        const uint32_t at = list.count();
        EXPECT_TRUE(list.set_count(at + 1));
        list[at].move_assign(create_default_unit<cargo_data_u>());
        cargo_data_u* cargo = list.at(at);
        // The name is registered on the cargo's own name node, so two cargoes in one test need
        // different names.
        EXPECT_TRUE(register_unit_name(false, name, cargo->name_node)) << name;
        cargo->level = level;
        if (truck) {
            cargo->special_cargo_params.move_assign(create_default_unit<cargo_special_params_u>());
            cargo->special_cargo_params->truck_name.assign_cstr(truck);
        }
        return cargo;
    }

    // The jobs window loaded (its pages with it) and opened.
    jobs_menu_hdl_u* open_jobs()
    {
        // A window that does not load gives null, so callers assert on the result before they use
        // the frame or screen_. Tests that must change the frame before it opens load it
        // themselves instead of calling this.
        jobs_menu_hdl_u* frame = load_screen<jobs_menu_hdl_u>("/ui/jobs.kul", "menu", "jobs", 0);
        if (!frame)
            return nullptr;
        frame->open();
        return frame;
    }
    // The index is not checked and must be below page_count; the result is null for a page that
    // was reset or did not load.
    ui::window_u* page(jobs_menu_hdl_u& frame, uint32_t index) const { return frame.pages[index].get(); }
    template <typename T>
    T* page_handler(jobs_menu_hdl_u& frame, uint32_t index) const
    {
        // Null comes back both for a missing page and for a page whose handler is of another type,
        // so one assertion covers both.
        ui::window_u* window = page(frame, index);
        return window ? dynamic_cast<T*>(window->handler()) : nullptr;
    }
    // A box that is still queued counts as shown. This lets a test check for it right after the
    // click or the opening, before frames() has run.
    bool box_shown() const { return game_->message_box_queued || ui::window_shown(game_->message_box_window.get()); }

    // Borrowed pointers into units owned by game_ and its controller, set in SetUp and not to be
    // used once TearDown has begun.
    job_manager_u* jobs_ = nullptr;
    game_ctrl_u* controller_ = nullptr;
    resource_server_u* server_ = nullptr;
};

// ---- the jobs window ----

TEST_F(jobs_pages_test, the_first_page_is_rank_after_a_level_up_travel_to_unlock_else_the_offers)
{
    const struct {
        // The first case sets both flags, which proves the order: a level-up wins over a location
        // waiting to be unlocked.
        bool level_up;
        bool unlockable;
        uint32_t page;
        // The current page's tab is the disabled one. The offers have no tab among the three
        // checked, so 0 stands for none.
        uint32_t disabled_tab;
    } cases[] = {
        {true, true, jobs_menu_hdl_u::rank_page, jobs_menu_hdl_u::rank_tab},
        {false, true, jobs_menu_hdl_u::travel_page, jobs_menu_hdl_u::travel_tab},
        {false, false, jobs_menu_hdl_u::offers_page, 0},
    };
    career("location.cloud_pass", {{"location.cloud_pass", 150, true}});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ui::window_u* window = screen_.get();
    for (const auto& c : cases) {
        // The first page is picked when the window is shown, so each case hides it, changes the
        // career and shows it again; changes made while it stayed open would not be tested.
        ui::hide_window(window);
        jobs_->level_up = c.level_up;
        unlock_limits(c.unlockable ? std::initializer_list<uint32_t>{0, 100} : std::initializer_list<uint32_t>{0});
        ui::show_window(window, 0);
        EXPECT_EQ(frame->current_page.get(), page(*frame, c.page)) << c.page;
        EXPECT_TRUE(ui::window_shown(page(*frame, c.page))) << c.page;
        for (uint32_t tab : {jobs_menu_hdl_u::travel_tab, jobs_menu_hdl_u::statistics_tab, jobs_menu_hdl_u::rank_tab})
            EXPECT_EQ(jobs_enabled(window, tab), tab != c.disabled_tab) << c.page << " " << tab;
        // The flag gives the two-role button its meaning: set, it leads to the offers; clear, as
        // on the offers themselves, it leads out to the main menu. The label below has to change
        // with it.
        EXPECT_EQ(frame->assignments_button, c.page != jobs_menu_hdl_u::offers_page) << c.page;
        EXPECT_EQ(jobs_value(window, jobs_menu_hdl_u::assignments_view),
                  c.page == jobs_menu_hdl_u::offers_page ? "@@ui_back_to_main@@|A0A0A0"
                                                         : "@@ui_assignments_button@@|A0A0A0");
        // Only a location waiting to be unlocked hides the ways out.
        const bool unlocking = c.page == jobs_menu_hdl_u::travel_page;
        EXPECT_EQ(jobs_visible(window, jobs_menu_hdl_u::normal_views), !unlocking) << c.page;
        EXPECT_EQ(jobs_visible(window, jobs_menu_hdl_u::assignments_view), !unlocking) << c.page;
        EXPECT_EQ(jobs_visible(window, jobs_menu_hdl_u::unlock_views), unlocking) << c.page;
        // The rank page reported the level-up: the next show does not.
        if (c.level_up) {
            EXPECT_FALSE(jobs_->level_up);
            EXPECT_TRUE(box_shown());
            // A short run of frames brings the queued box up so that it can be answered; the
            // longer one after the answer lets it close before the next case begins.
            frames(*frame, 0.05f);
            answer_box(msgbox_hdl_u::second_button);
            frames(*frame, 0.4f);
        }
    }
}

TEST_F(jobs_pages_test, the_two_role_button_leads_to_the_offers_or_out_and_tabs_switch_pages)
{
    career("location.cloud_pass", {{"location.cloud_pass", 150, true}});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ui::window_u* window = screen_.get();
    ASSERT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::offers_page));
    // Leaving the offers turns the two-role button into the way back to them, so the same view is
    // clicked twice below with different results: the first click returns to the offers, the
    // second starts leaving.
    EXPECT_TRUE(click(window, jobs_menu_hdl_u::statistics_tab));
    EXPECT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::statistics_page));
    // One "jobs_page" at a time.
    EXPECT_FALSE(ui::window_shown(page(*frame, jobs_menu_hdl_u::offers_page)));
    EXPECT_FALSE(jobs_enabled(window, jobs_menu_hdl_u::statistics_tab));
    EXPECT_TRUE(frame->assignments_button);
    EXPECT_TRUE(click(window, jobs_menu_hdl_u::assignments_view));
    EXPECT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::offers_page));
    EXPECT_FALSE(frame->assignments_button);
    EXPECT_FALSE(frame->return_to_main);
    EXPECT_TRUE(click(window, jobs_menu_hdl_u::assignments_view));
    EXPECT_TRUE(frame->return_to_main);
    // return_to_main is set at once, but the window is still closing. Half a second of frames has
    // to pass before it can be expected to be gone.
    frames(*frame, 0.5f);
    EXPECT_FALSE(ui::window_shown(window));
}

// Escape reaches the frame from the frame itself or from a page that holds
// the keys after its slide.
TEST_F(jobs_pages_test, escape_twice_within_half_a_second_presses_back_once)
{
    career("location.cloud_pass", {{"location.cloud_pass", 150, true}});
    // page_count is no page index here; it marks the pass in which the frame itself receives the
    // key. It must therefore not reach page(), which is why the receiver is resolved by a
    // condition below.
    for (const uint32_t receiver : {jobs_menu_hdl_u::page_count, jobs_menu_hdl_u::statistics_page}) {
        jobs_menu_hdl_u* frame = open_jobs();
        ASSERT_NE(frame, nullptr);
        frames(*frame, 0.4f);
        ui::window_u* window = screen_.get();
        if (receiver != jobs_menu_hdl_u::page_count)
            ASSERT_TRUE(click(window, jobs_menu_hdl_u::statistics_tab));
        ui::window_u* keys = receiver == jobs_menu_hdl_u::page_count ? window : page(*frame, receiver);
        EXPECT_TRUE(key(keys, 1)) << receiver;
        // The key does not leave directly. It presses the back button visibly, and press_view_id
        // records which view is to be released later.
        EXPECT_EQ(frame->press_view_id, jobs_menu_hdl_u::back_button) << receiver;
        EXPECT_TRUE(checked(window, jobs_menu_hdl_u::back_button)) << receiver;
        // The second key falls 0.1 seconds after the first, while the button is still held down.
        frames(*frame, 0.1f);
        // Taken, but the back button is not pressed again (which would
        // uncheck it and leave at once).
        EXPECT_TRUE(key(keys, 1)) << receiver;
        EXPECT_TRUE(checked(window, jobs_menu_hdl_u::back_button)) << receiver;
        EXPECT_FALSE(frame->return_to_main) << receiver;
        // The press ends by clicking back once more: the window leaves.
        frames(*frame, 0.15f);
        // By now 0.1 + 0.15 = 0.25 seconds have passed since the first key. The press has ended
        // and set return_to_main, and the second key has not prolonged it.
        EXPECT_TRUE(frame->return_to_main) << receiver;
        frames(*frame, 0.5f);
        EXPECT_FALSE(ui::window_shown(window)) << receiver;
        // The next pass loads a new window. The old one is released and really destroyed first, so
        // frame and keys must not be used past this point.
        screen_.reset();
        run_deferred_unit_destruction();
    }
}

TEST_F(jobs_pages_test, a_page_that_did_not_load_is_skipped_with_its_tab)
{
    // A location waits to be unlocked, but the travel page is missing: the
    // frame falls back to the offers, and the travel tab stays off.
    career("location.cloud_pass", {{"location.cloud_pass", 150, true}});
    unlock_limits({0, 100});
    jobs_menu_hdl_u* frame = load_screen<jobs_menu_hdl_u>("/ui/jobs.kul", "menu", "jobs", 0);
    ASSERT_NE(frame, nullptr);
    // The page is removed between loading and opening, because opening is what picks the first
    // page and sets the tabs.
    frame->pages[jobs_menu_hdl_u::travel_page].reset();
    frame->open();
    EXPECT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::offers_page));
    EXPECT_FALSE(jobs_enabled(screen_.get(), jobs_menu_hdl_u::travel_tab));
    // The click is still taken although the tab is disabled, but the current page must not change.
    EXPECT_TRUE(click(screen_.get(), jobs_menu_hdl_u::travel_tab));
    EXPECT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::offers_page));
    // Without any page the frame shows alone.
    frame->close();
    // The closing has to run to its end before the pages are taken away and the frame is opened
    // anew.
    frames(*frame, 0.5f);
    for (owner_ptr_t<ui::window_u>& each : frame->pages)
        each.reset();
    frame->open();
    EXPECT_EQ(frame->current_page.get(), nullptr);
    EXPECT_TRUE(ui::window_shown(screen_.get()));
}

// ---- the travel page ----

TEST_F(jobs_pages_test, travel_mode_checks_the_current_location_and_pulses_the_other_unlocked_ones)
{
    // Covers each state a button can have: cloud pass is current, frost lake and high plains are
    // unlocked, red desert has a locked record, and river delta has no record at all, which counts
    // as locked too.
    career("location.cloud_pass", {{"location.cloud_pass", 150, true},
                                   {"location.frost_lake", 0, true},
                                   {"location.high_plains", 0, true},
                                   {"location.red_desert", 0, false}});
    unlock_limits({0});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::travel_tab));
    ui::window_u* travel = page(*frame, jobs_menu_hdl_u::travel_page);
    auto* handler = page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(jobs_value(travel, travel_hdl_u::title_view), "@@ui_travel@@");
    EXPECT_FALSE(box_shown());
    const struct {
        // The buttons stand for fixed locations: 100 is frost lake, 200 cloud pass, 300 red
        // desert, 400 river delta and 500 high plains. The other travel tests use the same ids.
        uint32_t button;
        bool checked;
        bool enabled;
    } rows[] = {{100, false, true}, {200, true, true}, {300, false, false}, {400, false, false}, {500, false, true}};
    // The phase is set to zero because opening the page may have moved it. One third of a second
    // then lands exactly on the peak, which reads 7f.
    handler->pulse_phase = 0.0f;
    handler->pulse_step(1.0f / 3.0f);
    for (const auto& r : rows) {
        EXPECT_EQ(checked(travel, r.button), r.checked) << r.button;
        EXPECT_EQ(jobs_enabled(travel, r.button), r.enabled) << r.button;
        // The view two ids above a button marks the current location, so in travel mode it shows
        // for 200 alone.
        EXPECT_EQ(jobs_visible(travel, r.button + 2), r.button == 200) << r.button;
        // The choosable ones pulse; the current one and the locked ones
        // keep the refresh's "0".
        EXPECT_EQ(jobs_value(travel, r.button), r.enabled && !r.checked ? "7f" : "0") << r.button;
    }
    EXPECT_EQ(handler->current_location_button.get(), travel->find_view_by_id(200, false));
    // The current location asks nothing.
    EXPECT_TRUE(click(travel, 200) == false);
    frames(*frame, 0.05f);
    EXPECT_FALSE(box_shown());
}

// The pointer reaches a location button of the page through the jobs
// window shown as the menu shows it, over its backing and frame, and
// through the location's name in the middle of the button.
TEST_F(jobs_pages_test, a_pointer_click_on_a_location_reaches_the_travel_page)
{
    // A career without records opens on the travel page by itself, so no tab has to be clicked
    // first.
    career("location.default", {});
    jobs_menu_hdl_u* frame = load_screen<jobs_menu_hdl_u>("/ui/jobs.kul", "menu", "jobs", 80);
    ASSERT_NE(frame, nullptr);
    frame->open();
    frames(*frame, 0.5f);
    ui::window_u* travel = page(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_EQ(frame->current_page.get(), travel);
    // The page's handler is added to what frames() steps, as passing the frame alone names just
    // the jobs window's own handler.
    also_stepped.push_back(page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page));
    frames(*frame, 0.5f);
    // The absolute rectangle is needed because the event goes through the manager in screen
    // coordinates, not through a window with a view id as click() does.
    const ui::ui_rect_t at = travel->find_view_by_id(100, false)->absolute_rect();
    const float x = (at.left + at.right) / 2;
    const float y = (at.top + at.bottom) / 2;
    // A full click as a pointer makes it: first a move with no button, then button 1 going down,
    // then the release. Each event is dispatched before the next is pushed, so the button has seen
    // the pointer arrive before the press.
    for (const auto& [buttons, pressed] : {std::pair{0u, false}, std::pair{1u, true}, std::pair{1u, false}}) {
        ui::ui_event_t event;
        event.type = ui::UI_EVENT_POINTER;
        event.pointer.x = x;
        event.pointer.y = y;
        event.pointer.buttons = buttons;
        event.pointer.pressed = pressed;
        manager_->push_event(event);
        manager_->dispatch_input();
    }
    EXPECT_TRUE(box_shown());
}

TEST_F(jobs_pages_test, the_pulse_runs_up_to_7f_and_back_over_two_thirds_of_a_second)
{
    const struct {
        // The rise takes a third of a second to 127, so 0.1 seconds gives 0.3 * 127 = 38.1, hex
        // 26, and 0.2 gives 76.2, hex 4c. The third step completes the rise at 7f. A further 0.1
        // leaves 0.7 * 127 = 88.9, rounded to 89, hex 59, and the last 7/30 brings it back to
        // zero. The steps add up to two thirds of a second.
        float seconds;
        const char* text;
    } steps[] = {{0.1f, "26"}, {0.1f, "4c"}, {2.0f / 15.0f, "7f"}, {0.1f, "59"}, {7.0f / 30.0f, "00"}};
    // Frost lake is unlocked but not current, so its button, 100, is one that pulses.
    career("location.cloud_pass", {{"location.cloud_pass", 0, true}, {"location.frost_lake", 0, true}});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::travel_tab));
    auto* handler = page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_NE(handler, nullptr);
    handler->pulse_phase = 0.0f;
    for (const auto& s : steps) {
        handler->pulse_step(s.seconds);
        EXPECT_EQ(jobs_value(page(*frame, jobs_menu_hdl_u::travel_page), 100), s.text) << handler->pulse_phase;
    }
}

TEST_F(jobs_pages_test, unlocking_the_last_allowed_location_restores_the_jobs_window)
{
    career("location.cloud_pass", {{"location.cloud_pass", 150, true}, {"location.frost_lake", 0, false}});
    // With 150 points the limit of 100 is passed, so exactly one more location may be unlocked;
    // after frost lake the page has to fall back to travel mode.
    unlock_limits({0, 100});
    add_active_profile(1, "Anna");
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ui::window_u* travel = page(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_EQ(frame->current_page.get(), travel);
    auto* handler = page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page);
    also_stepped.push_back(handler);
    EXPECT_EQ(jobs_value(travel, travel_hdl_u::title_view), "@@ui_unlock_loc_title@@");
    // The page says why it opened.
    ASSERT_TRUE(box_shown());
    EXPECT_EQ(jobs_value(game_->message_box_window.get(), 110), "@@ui_event_loc_unlock@@");
    frames(*frame, 0.05f);
    answer_box(msgbox_hdl_u::second_button);
    frames(*frame, 0.4f);
    // In unlock mode locked locations must be clickable, so all five buttons are enabled, unlike
    // in travel mode. The current one stays checked, but its marker two ids above is hidden.
    for (uint32_t button : {100u, 200u, 300u, 400u, 500u}) {
        EXPECT_TRUE(jobs_enabled(travel, button)) << button;
        EXPECT_EQ(checked(travel, button), button == 200) << button;
        EXPECT_FALSE(jobs_visible(travel, button + 2)) << button;
    }
    // An unlocked location asks nothing; a locked one asks to unlock it.
    click(travel, 200);
    frames(*frame, 0.05f);
    EXPECT_FALSE(box_shown());
    click(travel, 100);
    frames(*frame, 0.05f);
    ASSERT_TRUE(box_shown());
    // Answer 10 accepts the question. The unlock is carried out in the frames that follow, not
    // inside this call.
    answer_box(10);
    frames(*frame, 0.4f);
    EXPECT_TRUE(jobs_->is_location_unlocked("location.frost_lake"));
    // Unlocking is no journey: the career stays where it was and no command is posted, in contrast
    // to the travel test below.
    EXPECT_STREQ(jobs_->location.c_str(), "location.cloud_pass");
    EXPECT_TRUE(posted().empty());
    ui::window_u* window = screen_.get();
    EXPECT_TRUE(jobs_visible(window, jobs_menu_hdl_u::normal_views));
    EXPECT_TRUE(jobs_visible(window, jobs_menu_hdl_u::assignments_view));
    EXPECT_FALSE(jobs_visible(window, jobs_menu_hdl_u::unlock_views));
    EXPECT_EQ(jobs_value(travel, travel_hdl_u::title_view), "@@ui_travel@@");
    EXPECT_TRUE(jobs_enabled(travel, 100));
    // Red desert could be clicked while unlocking. It is locked again here, which shows that the
    // buttons were refreshed for travel mode and not just the title.
    EXPECT_FALSE(jobs_enabled(travel, 300));
}

TEST_F(jobs_pages_test, a_career_without_progress_records_travels)
{
    // The job manager calls a record-less career unlockable: its first
    // choice is still a journey.
    career("location.default", {});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ui::window_u* travel = page(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_EQ(frame->current_page.get(), travel);
    also_stepped.push_back(page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page));
    EXPECT_FALSE(box_shown());
    owner_array_t<job_data_u>& offers = jobs_->job_list;
    // An offer is put in by hand so that the journey has something to clear; with an empty list
    // the count checked at the end would prove nothing.
    ASSERT_TRUE(offers.set_count(1));
    offers[0].move_assign(create_default_unit<job_data_u>());
    click(travel, 300);
    frames(*frame, 0.05f);
    answer_box(10);
    // The answer comes once the box has zoomed away.
    frames(*frame, 0.4f);
    EXPECT_STREQ(jobs_->location.c_str(), "location.red_desert");
    EXPECT_EQ(jobs_->job_list.count(), 0u);
    EXPECT_EQ(game_->game_mode, GAME_MODE_job_screens);
    // The whole queue is compared, so a second command posted by the journey would fail the test
    // as well.
    EXPECT_EQ(posted(), std::deque<std::string>{"exit"});
}

TEST_F(jobs_pages_test, a_location_missing_from_the_definitions_is_reported_and_asks_nothing)
{
    career("location.cloud_pass", {{"location.cloud_pass", 0, true}, {"location.river_delta", 0, true}});
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::travel_tab));
    auto* handler = page_handler<travel_hdl_u>(*frame, jobs_menu_hdl_u::travel_page);
    ASSERT_NE(handler, nullptr);
    // The definitions go away after the page has been set up, while the career still has its river
    // delta record. The later lookup by name is then the step that fails.
    server_->locations.clear();
    run_deferred_unit_destruction();
    // The handler is called directly, so the question is tested without depending on the button's
    // state or on stepping the page.
    handler->ask_location(400);
    EXPECT_TRUE(log_.has("Cannot find given location: location.river_delta", LOG_ERROR));
    EXPECT_FALSE(box_shown());
    // An id outside the table is no location at all.
    handler->ask_location(999);
    EXPECT_FALSE(box_shown());
}

// ---- the statistics page ----

// River delta's thresholds are 600, 1800, 3600 and 7000, high plains' 800,
// 2400, 4800 and 9000, frost lake's 300, 900, 2000 and 4000; every segment
// frame of the sample script is 46 units wide.
TEST_F(jobs_pages_test, statistics_show_levels_bars_counters_and_totals)
{
    // Each record hits another case of the level calculation: a value exactly on a threshold, one
    // half-way between two, one beyond the last, and a locked location. Cloud pass gets its entry
    // through the counters below and stays locked.
    career("location.river_delta", {{"location.river_delta", 600, true},
                                    {"location.high_plains", 1600, true},
                                    {"location.frost_lake", 5000, true},
                                    {"location.red_desert", 0, false}});
    const struct {
        const char* location;
        // Time is kept in minutes and distance in kilometres; the page converts both when it shows
        // them.
        uint32_t total, finished, failed, minutes, kilometres;
    } counters[] = {{"location.river_delta", 4, 3, 1, 75, 100},
                    {"location.red_desert", 2, 1, 1, 30, 1000},
                    {"location.cloud_pass", 0, 0, 0, 0, 0}};
    for (const auto& c : counters) {
        location_progress_u* entry = jobs_->get_location_progress(c.location);
        entry->total_job_count = c.total;
        entry->finished_job_count = c.finished;
        entry->failed_job_count = c.failed;
        entry->time_spent = c.minutes;
        entry->odometer = c.kilometres;
    }
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::statistics_tab));
    ui::window_u* stats = page(*frame, jobs_menu_hdl_u::statistics_page);
    const struct {
        // The row is the base of a block of ids: the name is at +1, the level number at +2, the
        // lock at +3, the counters from +10 to +14 and the fills from +52. The totals use the same
        // counter offsets from 800.
        uint32_t row;
        const char* name;
        const char* number;
        bool locked;
        // The fills' widths, -1 hidden.
        float fills[4];
    } rows[] = {
        // Exactly at a threshold: level 1 with an empty fill in segment 1.
        {300, "@@level_hauler@@", "1|current", false, {46, 0, -1, -1}},
        // Half-way from 800 to 2400.
        {400, "@@level_hauler@@", "1|current", false, {46, 23, -1, -1}},
        // The top level: every segment full, none cut.
        {500, "@@level_road_king@@", "4|current", false, {46, 46, 46, 46}},
        {600, "", "0|faded", true, {0, -1, -1, -1}},
        {700, "", "0|faded", true, {0, -1, -1, -1}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(jobs_value(stats, r.row + 1), r.name) << r.row;
        EXPECT_EQ(jobs_value(stats, r.row + 2), r.number) << r.row;
        EXPECT_EQ(jobs_visible(stats, r.row + 3), r.locked) << r.row;
        for (uint32_t i = 0; i < 4; ++i) {
            // The fills lie two ids apart: row 300 has 352, 354, 356 and 358.
            ui::view_u* fill = stats->find_view_by_id(r.row + 52 + 2 * i, false);
            ASSERT_NE(fill, nullptr);
            if (r.fills[i] < 0.0f) {
                EXPECT_FALSE(fill->visible) << r.row << " " << i;
                continue;
            }
            EXPECT_TRUE(fill->visible) << r.row << " " << i;
            EXPECT_FLOAT_EQ(fill->coords().right - fill->coords().left, r.fills[i]) << r.row << " " << i;
        }
    }
    // 100 km is 62 mi; a locked location still counts in the totals.
    const struct {
        // The block from 810 holds the totals: 4 + 2 jobs give 6, 3 + 1 finished give 4, and 75 +
        // 30 minutes give 105, shown as 1 hour 45. The 1100 kilometres are about 683.5 miles and
        // show as 683, not 684. With no time spent the hours are left out and just the minutes
        // appear.
        uint32_t id;
        const char* text;
    } texts[] = {{310, "4"},         {311, "3"},    {312, "1"},   {313, " 1 @@ui_hours_short@@ 15 @@ui_minutes_short@@"},
                 {314, "62 mi"},     {614, "621 mi"}, {713, " 0 @@ui_minutes_short@@"}, {810, "6"}, {811, "4"},
                 {812, "2"},         {813, " 1 @@ui_hours_short@@ 45 @@ui_minutes_short@@"}, {814, "683 mi"}};
    for (const auto& t : texts)
        EXPECT_EQ(jobs_value(stats, t.id), t.text) << t.id;
}

TEST_F(jobs_pages_test, short_level_name_lists_show_empty_names)
{
    career("location.frost_lake", {{"location.frost_lake", 5000, true}, {"location.river_delta", 700, true}});
    // Cutting the lists to one entry keeps the name of level 0 alone. Frost lake at level 4 and
    // river delta at level 1 then both ask for a name past the end, which has to give an empty
    // text.
    for (const char* name : {"location.frost_lake", "location.river_delta"})
        ASSERT_TRUE(server_->find_location(name)->progress_data->level_name.set_count(1));
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::statistics_tab));
    ui::window_u* stats = page(*frame, jobs_menu_hdl_u::statistics_page);
    EXPECT_EQ(jobs_value(stats, 501), "");
    EXPECT_EQ(jobs_value(stats, 301), "");
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::rank_tab));
    ui::window_u* rank = page(*frame, jobs_menu_hdl_u::rank_page);
    // Level 0 still has its name. The top rung below lost its own but keeps the colour of the
    // current level, so the text starts right at the separator.
    EXPECT_EQ(jobs_value(rank, 543), "@@level_rookie@@|B0B0B0");
    EXPECT_EQ(jobs_value(rank, 503), "|61b6e7");
}

// ---- the rank page ----

TEST_F(jobs_pages_test, rank_ladder_cargo_rows_and_their_preview)
{
    // River delta at 700 points: level 1 of 4, the professional level 3.
    career("location.river_delta", {{"location.river_delta", 700, true}});
    // The history names the cargoes already hauled: glass, which has its special parameters, and
    // bare, which does not. Those two must show as hauled in the list below.
    jobs_->get_location_progress("location.river_delta")->cargo_history.set_count(2);
    jobs_->get_location_progress("location.river_delta")->cargo_history[0].assign_cstr("cargo.glass");
    jobs_->get_location_progress("location.river_delta")->cargo_history[1].assign_cstr("cargo.bare");
    add_cargo("cargo.plain", 0, false, nullptr);
    add_cargo("cargo.crates", 1, false, nullptr);
    add_cargo("cargo.steel", 2, false, nullptr);
    // Tower needs level 3, the professional level, so it must not appear among the rows; it is
    // there to prove the cut.
    add_cargo("cargo.tower", 3, false, nullptr);
    add_cargo("cargo.glass", 1, true);
    // Hauled, but without its fixed job.
    add_cargo("cargo.bare", 0, true, nullptr);
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::rank_tab));
    ui::window_u* rank = page(*frame, jobs_menu_hdl_u::rank_page);
    auto* handler = page_handler<rank_hdl_u>(*frame, jobs_menu_hdl_u::rank_page);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(jobs_value(rank, rank_hdl_u::location_name_view), "@@loc_river_delta@@");
    const struct {
        // Rungs go down by ten as the level rises: 540 is level 0 and 500 is level 4. The marker
        // two ids above a rung shows on levels not yet reached, and the name of the current level
        // alone has the highlight colour.
        uint32_t rung;
        const char* number;
        bool marker;
        const char* name;
    } ladder[] = {{540, "0|current", false, "@@level_rookie@@|B0B0B0"},
                  {530, "1|current", false, "@@level_hauler@@|61b6e7"},
                  {520, "2|faded", true, "@@level_trucker@@|B0B0B0"},
                  {500, "4|faded", true, "@@level_road_king@@|B0B0B0"}};
    for (const auto& l : ladder) {
        EXPECT_EQ(jobs_value(rank, l.rung + 1), l.number) << l.rung;
        EXPECT_EQ(jobs_visible(rank, l.rung + 2), l.marker) << l.rung;
        EXPECT_EQ(jobs_value(rank, l.rung + 3), l.name) << l.rung;
    }
    // Level by level below the professional level, catalogue order within
    // one; five rows need no scrolling.
    const char* values[] = {"river_delta/plain|C0|00", "river_delta/bare|00|00", "river_delta/crates|C0|00",
                            "river_delta/glass|00|00", "river_delta/steel|C0|FF"};
    // Bare was added last but comes second, because rows are ordered by level first and special
    // cargoes follow the ordinary ones within a level. Steel needs level 2 at a career level of 1,
    // hence its locked value.
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(jobs_value(rank, 201 + k), values[k]) << k;
    EXPECT_EQ(handler->top_row, 0u);
    EXPECT_FALSE(jobs_enabled(rank, rank_hdl_u::scroll_up_button));
    EXPECT_FALSE(jobs_enabled(rank, rank_hdl_u::scroll_down_button));
    // Level 1 scrolls to level 0's first row and selects it.
    EXPECT_EQ(handler->selected_row, 0);
    EXPECT_TRUE(checked(rank, 201));
    EXPECT_EQ(jobs_value(rank, rank_hdl_u::notice_view), "@@ui_cargo_preview_disabled@@");
    EXPECT_TRUE(jobs_visible(rank, rank_hdl_u::notice_view));
    const struct {
        // The picks cover three outcomes: steel is locked and explains itself with a notice, bare
        // is hauled but has no parameters and logs an error, and glass has them and does neither.
        uint32_t button;
        const char* notice;
        bool error;
    } picks[] = {{205, "@@ui_cargo_preview_locked@@", false},
                 {202, nullptr, true},
                 {204, nullptr, false}};
    auto* preview = dynamic_cast<ui_vehicle_u*>(rank->find_view_by_id(rank_hdl_u::preview_view, false));
    ASSERT_NE(preview, nullptr);
    for (const auto& p : picks) {
        // Cleared before each pick; otherwise the error logged for bare would still be found when
        // glass is checked.
        log_.messages.clear();
        click(rank, p.button);
        EXPECT_EQ(handler->selected_row, int32_t(p.button - 201)) << p.button;
        EXPECT_EQ(jobs_visible(rank, rank_hdl_u::notice_view), p.notice != nullptr) << p.button;
        if (p.notice)
            EXPECT_EQ(jobs_value(rank, rank_hdl_u::notice_view), p.notice) << p.button;
        // Compared for equality, so the error must be present for bare and absent for the other
        // two.
        EXPECT_EQ(log_.has_prefix("[jobs] The hauled cargo 'cargo.bare'"), p.error) << p.button;
    }
    EXPECT_EQ(preview->scene(), nullptr);
}

TEST_F(jobs_pages_test, rank_list_scrolls_with_the_selection_kept_in_view)
{
    career("location.river_delta", {{"location.river_delta", 700, true}});
    // Seven rows of one level against five visible buttons allow a top row from 0 to 2, so both
    // ends of the scrolling can be reached in two steps.
    for (const char* name : {"cargo.r0", "cargo.r1", "cargo.r2", "cargo.r3", "cargo.r4", "cargo.r5", "cargo.r6"})
        add_cargo(name, 0, false, nullptr);
    jobs_menu_hdl_u* frame = open_jobs();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(click(screen_.get(), jobs_menu_hdl_u::rank_tab));
    ui::window_u* rank = page(*frame, jobs_menu_hdl_u::rank_page);
    auto* handler = page_handler<rank_hdl_u>(*frame, jobs_menu_hdl_u::rank_page);
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(handler->cargo_rows.size(), 7u);
    EXPECT_FALSE(jobs_enabled(rank, rank_hdl_u::scroll_up_button));
    EXPECT_TRUE(jobs_enabled(rank, rank_hdl_u::scroll_down_button));
    // The first visible row is selected: scrolling down selects the new one.
    const struct {
        // From top 0 with row 0 selected, the first step moves the top to 1; row 0 is out of view
        // and the selection follows to 1. The second does the same at 2, the third finds the end
        // and changes nothing. Scrolling up brings the top to 1, where row 2 is still visible, so
        // it stays selected.
        uint32_t button;
        uint32_t top;
        int32_t selected;
        bool up, down;
    } steps[] = {{251, 1, 1, true, true}, {251, 2, 2, true, false}, {251, 2, 2, true, false}, {250, 1, 2, true, true}};
    for (const auto& s : steps) {
        EXPECT_TRUE(click(rank, s.button));
        EXPECT_EQ(handler->top_row, s.top) << s.button;
        EXPECT_EQ(handler->selected_row, s.selected) << s.button;
        // The checked button depends on the position in view, not on the row itself: after the
        // last step row 2 with top 1 is button 201 + 2 - 1 = 202.
        EXPECT_TRUE(checked(rank, 201 + uint32_t(s.selected) - s.top)) << s.button;
        EXPECT_EQ(jobs_enabled(rank, rank_hdl_u::scroll_up_button), s.up) << s.button;
        EXPECT_EQ(jobs_enabled(rank, rank_hdl_u::scroll_down_button), s.down) << s.button;
    }
    EXPECT_EQ(jobs_value(rank, 201), "river_delta/r1|C0|00");
}

TEST_F(jobs_pages_test, the_level_up_report_is_shown_once)
{
    const struct {
        uint32_t points;
        // The placeholder is not compared as text; it selects the looser check below. 700 points
        // are level 1 of river delta, while 7000 is exactly its last threshold and gives the
        // separate text for the top level.
        const char* text;
    } cases[] = {{700, "$RANK_NAME$"}, {7000, "@@ui_event_master@@"}};
    add_active_profile(1, "Anna");
    for (const auto& c : cases) {
        career("location.river_delta", {{"location.river_delta", c.points, true}, {"location.frost_lake", 0, true}});
        // Set again in each pass, because showing the rank page clears it.
        jobs_->level_up = true;
        jobs_menu_hdl_u* frame = open_jobs();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::rank_page));
        ASSERT_TRUE(box_shown()) << c.points;
        const std::string text = jobs_value(game_->message_box_window.get(), 110);
        // Without language tables the report keeps its placeholder filled
        // in: the level name follows the key's text.
        if (std::string(c.text) == "$RANK_NAME$")
            EXPECT_NE(text.find("ui_event_level_up"), std::string::npos) << text;
        else
            EXPECT_EQ(text, c.text);
        EXPECT_FALSE(jobs_->level_up);
        frames(*frame, 0.05f);
        answer_box(msgbox_hdl_u::second_button);
        frames(*frame, 0.4f);
        ui::hide_window(screen_.get());
        // Showing the window a second time picks the first page anew. With the flag cleared it has
        // to be the offers, and no further report may be queued.
        ui::show_window(screen_.get(), 0);
        EXPECT_EQ(frame->current_page.get(), page(*frame, jobs_menu_hdl_u::offers_page));
        EXPECT_FALSE(game_->message_box_queued) << c.points;
        screen_.reset();
        run_deferred_unit_destruction();
    }
}

// cargo_row_value is static and needs neither window nor career, so this test runs without the
// fixture.
TEST(rank_rows, cargo_row_values_by_state)
{
    const struct {
        // Both names are cut to what follows their last dot, so a.b.c becomes c, and a name
        // without a dot is kept whole. After that, the first value is 00 for hauled cargo and C0
        // otherwise; the second is FF for locked cargo and 00 otherwise.
        const char* location;
        const char* name;
        uint32_t state;
        const char* value;
    } cases[] = {
        {"location.frost_lake", "cargo.glass", cargo_litem_t::hauled, "frost_lake/glass|00|00"},
        {"location.frost_lake", "cargo.glass", cargo_litem_t::locked, "frost_lake/glass|C0|FF"},
        {"plain", "nodots", cargo_litem_t::unhauled, "plain/nodots|C0|00"},
        {"", "a.b.c", cargo_litem_t::unhauled, "/c|C0|00"},
    };
    for (const auto& c : cases) {
        cargo_litem_t row;
        row.name = c.name;
        row.state = c.state;
        EXPECT_EQ(rank_hdl_u::cargo_row_value(c.location, row), c.value) << c.name;
    }
}

}  // namespace
}  // namespace zarel
