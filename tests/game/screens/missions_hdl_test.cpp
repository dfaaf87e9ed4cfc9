// The job offers page: the condition icons' rules by their edges, the
// offer rows' columns, and the page from the sample scripts inside its jobs
// window: the lists and detail it fills, an offer with missing data left
// out, the tooltips' places, accept, back without a pause menu, and cancel.
#include "game/screens/missions_hdl.h"

#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/rank_hdl.h"
#include "game/screens/statistics_hdl.h"
#include "game/screens/travel_hdl.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ui/list.h"
#include "ui/ui_event.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

TEST(missions_icons, time_of_day_with_daylight_from_six_to_twenty)
{
    // M = 360 + 840 / 2 = 780; the evening from 780 + 420 / 2 = 990; the
    // sunset from 1200 - 60; noon from 720; morning from 420.
    const struct {
        uint32_t start;
        const char* material;
    } cases[] = {
        {1140, "time_sunset.mat"}, {1139, "time_evening.mat"}, {1000, "time_evening.mat"}, {990, "time_evening.mat"},
        {989, "time_noon.mat"},    {800, "time_noon.mat"},     {720, "time_noon.mat"},     {719, "time_morning.mat"},
        {500, "time_morning.mat"}, {420, "time_morning.mat"},  {400, "time_sunrise.mat"},  {240, "time_sunrise.mat"},
        // Before 04:00 the start counts as the next day's: 200 + 1440.
        {200, "time_sunset.mat"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(missions_hdl_u::time_of_day_icon(360, 1200, c.start).material, c.material) << c.start;
    EXPECT_STREQ(missions_hdl_u::time_of_day_icon(360, 1200, 1140).tooltip, "@@ui_itooltip_time_sunset@@");
}

TEST(missions_icons, visibility_distance_and_weather_at_their_edges)
{
    const struct {
        float fog;
        const char* material;
    } fogs[] = {{0.0f, "visibility_clear.mat"},
                {0.002f, "visibility_clear.mat"},
                {0.01f, "visibility_mist.mat"},
                {0.0100001f, "visibility_fog.mat"}};
    for (const auto& c : fogs)
        EXPECT_STREQ(missions_hdl_u::visibility_icon(c.fog).material, c.material) << c.fog;

    // L = 1000 miles: exactly 0.9 L is long, exactly 0.65 L middle.
    const struct {
        uint32_t distance;
        const char* material;
    } distances[] = {{900, "distance_long.mat"},
                     {899, "distance_middle.mat"},
                     {650, "distance_middle.mat"},
                     {649, "distance_short.mat"},
                     {0, "distance_short.mat"}};
    for (const auto& c : distances)
        EXPECT_STREQ(missions_hdl_u::distance_icon(c.distance, 1000.0f).material, c.material) << c.distance;

    const char* const weathers[] = {"weather_clear.mat", "weather_cloudy.mat", "weather_overcast.mat",
                                    "weather_rain.mat",  "weather_snow.mat",   "weather_thunder.mat"};
    for (int32_t type = 0; type < 6; ++type)
        EXPECT_STREQ(missions_hdl_u::weather_icon(type).material, weathers[type]);
    EXPECT_STREQ(missions_hdl_u::weather_icon(3).tooltip, "@@ui_itooltip_weather_rain@@");
    // Other types leave the icon as it was.
    EXPECT_STREQ(missions_hdl_u::weather_icon(6).material, "");
    EXPECT_STREQ(missions_hdl_u::weather_icon(-1).material, "");
}

TEST(missions_text, trim_whitespace_and_the_cargo_name_scale)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" a", "a"},     {"\ta", "a"},    {"\na", "a"},     {"\ra", "a"},   {"\fa", "a"},       {"a ", "a"},
        {"a\t", "a"},    {"a\n", "a"},    {"a\r", "a"},     {"a\f", "a"},   {" \t\n\r\f", ""},  {"", ""},
        {"a b", "a b"},  {"\va\v", "\va\v"}, {" \f x y \r\n", "x y"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        trim_whitespace(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
    }
    EXPECT_EQ(missions_hdl_u::name_scale_for_width(230.0f), 1.0f);
    EXPECT_EQ(missions_hdl_u::name_scale_for_width(230.5f), 0.8f);
    EXPECT_EQ(missions_hdl_u::name_scale_for_width(231.0f), 0.8f);
}

constexpr uint32_t shown_offer_count = 2;

class missions_page_test : public test::menu_screens_fixture {
protected:
    missions_page_test() : menu_screens_fixture(types()) {}

    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        if (HasFatalFailure())
            return;
        game_->job_manager.move_assign(create_default_unit<job_manager_u>());
        make_data();
    }
    void TearDown() override
    {
        frame_.reset();
        data_.clear();
        menu_screens_fixture::TearDown();
    }

    // The career's types besides the fixture's, and the jobs window's.
    static std::vector<const unit_descriptor_t*> types()
    {
        std::vector<const unit_descriptor_t*> list(career_unit_types().begin(), career_unit_types().end());
        for (const unit_descriptor_t* type :
             {&base_menu_hdl_u::descriptor, &missions_hdl_u::descriptor, &jobs_menu_hdl_u::descriptor,
              &travel_hdl_u::descriptor, &statistics_hdl_u::descriptor, &rank_hdl_u::descriptor,
              &ui_gauge_u::descriptor, &ui_vehicle_u::descriptor, &game_ctrl_u::descriptor,
              &game_state_u::descriptor, &job_manager_u::descriptor})
            list.push_back(type);
        return list;
    }

    template <typename T>
    T* named(const char* name)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* unit = made.get();
        EXPECT_TRUE(register_unit_name(false, name, unit->name_node)) << name;
        data_.emplace_back();
        data_.back().move_assign(std::move(made));
        return unit;
    }

    // Two depots (one in a city, with a name ending in a full stop), a
    // cargo, and three offers: a to b, b to a, and one whose cargo is gone.
    void make_data()
    {
        // A career whose location is unlocked, with nothing left to unlock:
        // the jobs window opens on its offers.
        game_->job_manager->get_location_progress("location.test")->unlocked = true;
        mission_point_data_u* a = named<mission_point_data_u>("mission.dp_a");
        a->city_name.assign_cstr(" Velden\t");
        a->depot_name.assign_cstr("Sawmill.");
        mission_point_data_u* b = named<mission_point_data_u>("dp_b");
        b->depot_name.assign_cstr("Yard..");
        named<cargo_data_u>("cargo.planks")->name.assign_cstr("Planks");
        const struct {
            const char* start;
            const char* end;
            const char* cargo;
        } offers[] = {{"dp_a", "dp_b", "cargo.planks"}, {"dp_b", "dp_a", "cargo.planks"}, {"dp_a", "dp_b", "cargo.gone"}};
        for (const auto& o : offers) {
            owner_ptr_ret_t<job_data_u> offer = create_default_unit<job_data_u>();
            offer.get()->start_name.assign_cstr(o.start);
            offer.get()->end_name.assign_cstr(o.end);
            offer.get()->cargo_name.assign_cstr(o.cargo);
            offer.get()->reward = 1250;
            offer.get()->start_time = 605;
            offer.get()->distance = 42;
            owner_array_t<job_data_u>& list = game_->job_manager->job_list;
            const uint32_t at = list.count();
            list.set_count(at + 1);
            list[at].adopt(offer);
        }
    }

    // The jobs window loads the page as it attaches; opening it shows both.
    missions_hdl_u* open_jobs_window()
    {
        frame_.move_assign(load_ui_script("menu", "jobs", 0, "/ui/jobs.kul"));
        EXPECT_TRUE(frame_);
        if (!frame_)
            return nullptr;
        manager_->adopt_hidden(frame_.get());
        auto* jobs = dynamic_cast<jobs_menu_hdl_u*>(frame_->handler());
        EXPECT_TRUE(jobs && jobs->pages[jobs_menu_hdl_u::offers_page]);
        if (!jobs || !jobs->pages[jobs_menu_hdl_u::offers_page])
            return nullptr;
        page_ = jobs->pages[jobs_menu_hdl_u::offers_page].get();
        for (const owner_ptr_t<ui::window_u>& page : jobs->pages)
            if (page)
                manager_->adopt_hidden(page.get());
        jobs->open();
        EXPECT_TRUE(ui::window_shown(page_));
        return dynamic_cast<missions_hdl_u*>(page_->handler());
    }

    ui::view_u* view(uint32_t id) const { return page_->find_view_by_id(id, false); }
    std::vector<std::string> rows(uint32_t list_id) const
    {
        std::vector<std::string> texts;
        auto* list = dynamic_cast<ui::list_u*>(view(list_id));
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        for (int32_t i = 0; list && i < list->row_count(); ++i)
            if (list->get_item(i, item))
                texts.push_back(item.row.text);
        return texts;
    }
    bool logged_error_with(const std::string& part) const
    {
        for (const auto& [text, level] : log_.messages)
            if (level == LOG_ERROR && text.find(part) != std::string::npos)
                return true;
        return false;
    }

    owner_ptr_t<ui::window_u> frame_;
    ui::window_u* page_ = nullptr;
    std::vector<owner_ptr_t<unit_t>> data_;
};

TEST_F(missions_page_test, lists_the_offers_and_shows_the_first_in_detail)
{
    missions_hdl_u* page = open_jobs_window();
    ASSERT_NE(page, nullptr);
    // The offer without its cargo is left out, with a line naming the unit.
    const std::vector<std::string> offers = rows(missions_hdl_u::offer_text_list);
    ASSERT_EQ(offers.size(), shown_offer_count);
    EXPECT_EQ(offers[0], "1|1250|Planks|Velden|Yard..|10:05|Sawmill");
    EXPECT_EQ(offers[1], "1|1250|Planks|Yard..|Velden|10:05|Yard.");
    EXPECT_TRUE(logged_error_with("cargo.gone"));
    EXPECT_EQ(rows(missions_hdl_u::offer_row_list), std::vector<std::string>(shown_offer_count, ""));
    // Row 0 chosen (no last offer): a city gives the origin two rows, a
    // depot alone one.
    auto* choices = dynamic_cast<ui::list_u*>(view(missions_hdl_u::offer_row_list));
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->selected_row, 0);
    const std::vector<std::string> detail = {"@@ui_cargo@@|Planks", "@@ui_origin@@| Velden\t,",
                                             " |<offset vshift=-7>Sawmill.", "@@ui_destination@@|Yard..",
                                             "@@ui_distance@@|42 mi"};
    EXPECT_EQ(rows(missions_hdl_u::detail_list), detail);
    // Choosing the second row of the texts chooses it in the rows too.
    auto* texts = dynamic_cast<ui::list_u*>(view(missions_hdl_u::offer_text_list));
    ASSERT_TRUE(texts->select_item(1, true));
    EXPECT_EQ(choices->selected_row, 1);
    EXPECT_EQ(rows(missions_hdl_u::detail_list)[1], "@@ui_origin@@|Yard..");
    // Without a link on the map the pins and their labels hide, each with a
    // line naming the link.
    for (uint32_t id : {missions_hdl_u::start_pin, missions_hdl_u::start_label, missions_hdl_u::end_pin,
                        missions_hdl_u::end_label})
        EXPECT_FALSE(view(id)->visible) << id;
    EXPECT_TRUE(logged_error_with("kdop_link.dp_a"));
    EXPECT_TRUE(logged_error_with("kdop_link.dp_b"));
    EXPECT_EQ(view(missions_hdl_u::tooltip_panel)->visible, false);
    // No drive, no truck to mark on the picture.
    EXPECT_FALSE(view(missions_hdl_u::truck_marker)->visible);
}

TEST_F(missions_page_test, tooltips_go_above_the_condition_icons_and_below_the_others)
{
    missions_hdl_u* page = open_jobs_window();
    ASSERT_NE(page, nullptr);
    page->tooltips[0] = "weather";
    for (uint32_t i : {1u, 5u}) {
        page->on_event(view(700 + i), ui::UI_MSG_SELECTED, nullptr);
        const ui::ui_rect_t icon = view(700 + i)->coords();
        const ui::ui_rect_t panel = view(missions_hdl_u::tooltip_panel)->coords();
        EXPECT_TRUE(view(missions_hdl_u::tooltip_panel)->visible) << i;
        EXPECT_FLOAT_EQ(panel.left + panel.right, icon.left + icon.right) << i;
        if (i <= 4)
            EXPECT_FLOAT_EQ(panel.bottom, icon.top + 4.0f);
        else
            EXPECT_FLOAT_EQ(panel.top, icon.bottom - 4.0f);
        EXPECT_EQ(view(missions_hdl_u::tooltip_pointer_above)->visible, i <= 4) << i;
        EXPECT_EQ(view(missions_hdl_u::tooltip_pointer_below)->visible, i > 4) << i;
        page->on_event(view(700 + i), ui::UI_MSG_DESELECTED, nullptr);
        EXPECT_FALSE(view(missions_hdl_u::tooltip_panel)->visible) << i;
    }
    EXPECT_EQ(page->tooltips[4], "");
}

TEST_F(missions_page_test, accepting_starts_the_chosen_offer_as_the_window_closes)
{
    missions_hdl_u* page = open_jobs_window();
    ASSERT_NE(page, nullptr);
    auto* texts = dynamic_cast<ui::list_u*>(view(missions_hdl_u::offer_text_list));
    ASSERT_TRUE(texts->select_item(1, true));
    EXPECT_TRUE(page->on_event(view(missions_hdl_u::accept_button), ui::UI_MSG_CLICKED, nullptr));
    EXPECT_FALSE(ui::window_shown(page_));
    // The frame slides away, then hides.
    auto* frame = dynamic_cast<base_menu_hdl_u*>(frame_->handler());
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 40; ++i)
        frame->step(0.01f);
    EXPECT_FALSE(ui::window_shown(frame_.get()));
    job_manager_u& jobs = *game_->job_manager.get();
    ASSERT_TRUE(jobs.active_job);
    EXPECT_STREQ(jobs.active_job->start_name.c_str(), "dp_b");
}

TEST_F(missions_page_test, back_without_a_pause_menu_and_cancel)
{
    missions_hdl_u* page = open_jobs_window();
    ASSERT_NE(page, nullptr);
    // Back: the press, then, let go, the page closes; no pause menu to open
    // is logged and nothing more happens.
    const bool pressed = true;
    EXPECT_TRUE(page->on_event(view(missions_hdl_u::back_button), ui::UI_MSG_CLICKED, &pressed));
    EXPECT_EQ(page->press_view_id, missions_hdl_u::back_button);
    EXPECT_TRUE(ui::window_shown(page_));
    const bool released = false;
    EXPECT_TRUE(page->on_event(view(missions_hdl_u::back_button), ui::UI_MSG_CLICKED, &released));
    EXPECT_FALSE(ui::window_shown(page_));
    EXPECT_TRUE(logged_error_with("pause menu"));
    EXPECT_FALSE(game_->job_manager->active_job);

    // Cancel, confirmed: the running job fails, game mode 2, the page closes.
    ui::show_window(page_, 0);
    game_->job_manager->accept_job({}, 0);
    ASSERT_TRUE(game_->job_manager->active_job);
    page->on_confirmed(missions_hdl_u::cancel_action);
    EXPECT_FALSE(game_->job_manager->active_job);
    EXPECT_EQ(game_->game_mode, 2);
    EXPECT_EQ(page->exit_action, missions_hdl_u::exit_cancelled);
    EXPECT_FALSE(ui::window_shown(page_));
}

TEST_F(missions_page_test, escape_presses_back_once_within_the_key_delay)
{
    missions_hdl_u* page = open_jobs_window();
    ASSERT_NE(page, nullptr);
    ui::ui_key_message_t escape;
    escape.key = ui::UI_KEY_ESCAPE;
    // The main menu's jobs window hides back: there is no pause menu.
    ASSERT_FALSE(view(missions_hdl_u::back_button)->visible);
    EXPECT_FALSE(page->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &escape));
    EXPECT_EQ(page->press_view_id, 0u);
    view(missions_hdl_u::back_button)->set_visible(true);
    EXPECT_TRUE(page->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &escape));
    EXPECT_EQ(page->press_view_id, missions_hdl_u::back_button);
    EXPECT_FLOAT_EQ(page->key_delay, base_menu_hdl_u::key_repeat_delay);
    EXPECT_FALSE(page->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &escape));
}

}  // namespace
}  // namespace zarel
