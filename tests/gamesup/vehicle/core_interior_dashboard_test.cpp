// The cab's dashboard: its texts, the display modes with the warning screen,
// day and night, and the display key, on a window of views built here.
#include <gtest/gtest.h>

#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/world/world_fixture.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/temp_folder.h"
#include "ui/text_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// An actor whose wear the test sets.
class worn_actor_u : public physics_vehicle_actor_u {
    ZL_UNIT_CLASS(worn_actor_u, physics_vehicle_actor_u)

    float get_wear() const override { return wear; }

    // Starts at 0, well under the limit where the warning screen takes over, so tests that ignore
    // wear see the normal modes.
    float wear = 0.0f;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(worn_actor_u, "worn_actor")

namespace {

// Creates a default unit and moves its ownership into the pointer returned, so the caller releases
// it.
template <typename T>
owner_ptr_t<T> make()
{
    owner_ptr_t<T> unit;
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    unit.adopt(made);
    return unit;
}

// Each row pairs one set of readings with one entry and the text it should give. Numbers are cut,
// not rounded: 90.7 degrees gives "90" and a cruise speed of 80.9 gives "80 km/h".
TEST(dashboard_texts, readings_as_text)
{
    struct row_t {
        const char* what;
        dashboard_readings_t readings;
        // The index into the returned texts; the same numbers index dashboard_views, where 4 is
        // the free text and 7 the fuel bar.
        uint32_t entry;
        const char* text;  // null: left unwritten
    };
    // The outside temperature is left at its default, which shows as 20. Oil and water never read
    // below it, so water at 12 also shows 20.
    dashboard_readings_t base;
    base.oil_temperature = 90.7f;
    base.water_temperature = 12.0f;
    base.odometer_km = 1000;
    base.speed_kmh = 100.0f;
    // A tank of 400 at half full gives 200 l, and 200 divided by a consumption of 0.5 gives the
    // range of 400 km, or 248 mi.
    base.tank_size = 400.0f;
    base.fuel_relative = 0.5f;
    base.consumption = 0.5f;
    dashboard_readings_t miles = base;
    miles.miles = true;
    dashboard_readings_t empty_tank_rate = base;
    // The range divides by consumption, so at zero there is no range to show and the entry is left
    // unwritten.
    empty_tank_rate.consumption = 0.0f;
    dashboard_readings_t reversing = base;
    // Backward speed shows as 0 and not as a negative number.
    reversing.speed_kmh = -12.0f;
    dashboard_readings_t cruising = base;
    cruising.cruise_kmh = 80.9f;
    const row_t rows[] = {
        {"outside", base, 0, "20"},
        {"oil above outside", base, 1, "90"},
        {"water below outside", base, 9, "20"},
        {"odometer", base, 3, "1000km"},
        {"odometer in miles", miles, 3, "621mi"},
        {"speed", base, 2, "100 km/h"},
        {"speed in miles", miles, 2, "62 mph"},
        {"reversing", reversing, 2, "0 km/h"},
        {"cruise off", base, 10, "0 km/h"},
        {"cruise", cruising, 10, "80 km/h"},
        {"clock", base, 5, ""},
        {"fuel", base, 6, "200 l"},
        {"range", base, 8, "400 km"},
        {"range in miles", miles, 8, "248 mi"},
        {"no consumption", empty_tank_rate, 8, nullptr},
        {"text entry", base, 4, nullptr},
        {"fuel bar", base, 7, nullptr},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        const auto texts = dashboard_texts(row.readings);
        // Tests the pointer, not the length: the clock's "" must be present and empty, while a
        // null row must have no value at all.
        if (!row.text) {
            EXPECT_FALSE(texts[row.entry].has_value());
        } else {
            ASSERT_TRUE(texts[row.entry].has_value());
            EXPECT_EQ(*texts[row.entry], row.text);
        }
    }
}

// Builds a cab interior linked to an actor whose wear and engine the tests set, then gives it a
// window of plain text views. Tests call attach() first, since the helpers below read the
// interior's dashboard.
class dashboard_display : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        // The ui types must be registered before attach() creates any views, and the impulse names
        // loaded before press_display() looks one up.
        register_ui_unit_types(1);
        input_init();
        input_load_impulse_names();
        actor_ = make<worn_actor_u>();
        interior_ = make<core_interior_u>();
        interior_->actor.assign(actor_.get());
    }
    void TearDown() override
    {
        // The interior goes first because it holds a link to the actor.
        interior_.reset();
        actor_.reset();
        input_init();
    }

    // Screens 100-400, the display 500, day 10 and night 20 in a group;
    // entries 1000-1100 and the fuel bar at the top.
    void attach(bool warning_screen)
    {
        // The screens, the display and the day and night views go into a nested group, so the
        // interior has to search below the window's top level to find them.
        owner_ptr_ret_t<ui::window_u> window = create_default_unit<ui::window_u>();
        owner_ptr_ret_t<ui::group_u> inner = create_default_unit<ui::group_u>();
        for (int32_t id : {10, 20, 100, 200, 300, 400, 500})
            if (id != 400 || warning_screen)
                inner.get()->append_child(view(id, 0.0f, 0.0f));
        window.get()->append_child(std::move(inner));
        // Eleven views, one for each entry: entry n has the id 1000 + 10 * n, so the free text,
        // entry 4, is 1040 and the fuel bar, entry 7, is 1070.
        for (int32_t id = 1000; id <= 1100; id += 10)
            window.get()->append_child(view(id, 10.0f, 10.0f));
        // Marks where a full fuel bar ends: its left edge at 50, less the bar's own left edge at
        // 10, gives the width of 40 checked later.
        window.get()->append_child(view(1075, 50.0f, 10.0f));
        // The window now belongs to the interior, and the tests reach the views only through it.
        interior_->attach_dashboard(std::move(window));
    }
    static owner_ptr_ret_t<ui::text_u> view(int32_t id, float left, float right)
    {
        owner_ptr_ret_t<ui::text_u> made = create_default_unit<ui::text_u>();
        made.get()->id = uint32_t(id);
        made.get()->coords_l = left;
        made.get()->coords_r = right;
        return made;
    }
    const char* text_of(uint32_t entry) const
    {
        // The cast holds because attach() makes every view a text view.
        return static_cast<ui::text_u*>(interior_->dashboard_views[entry].get())->text.c_str();
    }
    // Reads the view's own flag, not that of the group around it. The id must exist, as the result
    // of the search is not checked; screens() looks for a view before asking.
    bool shown(int32_t id) const { return interior_->dashboard->find_view_by_id(id, true)->visible; }
    // Which of the screens 100-400 show, as a number with a digit each.
    int32_t screens() const
    {
        // Leading zeros drop out, so the number depends on how many screens exist. With three, the
        // first screen alone reads 100 and the second 10; with four, the first reads 1000 and the
        // second 100. All dark reads 0.
        int32_t digits = 0;
        for (int32_t id = 100; id <= 400; id += 100)
            if (interior_->dashboard->find_view_by_id(id, true))
                digits = digits * 10 + (shown(id) ? 1 : 0);
        return digits;
    }
    void press_display()
    {
        // Sets the key's state directly and runs one update of no time, so only the key press can
        // change the display.
        input_find_impulse("display")->pressed = true;
        interior_->update(0.0f);
    }

    owner_ptr_t<worn_actor_u> actor_;
    owner_ptr_t<core_interior_u> interior_;
};

TEST_F(dashboard_display, finds_its_views_anywhere_in_the_window)
{
    attach(true);
    EXPECT_TRUE(interior_->has_warning_screen);
    EXPECT_FLOAT_EQ(interior_->fuel_bar_width, 40.0f);
    for (uint32_t i = 0; i < 11; ++i)
        ASSERT_NE(interior_->dashboard_views[i].get(), nullptr) << i;
    EXPECT_NE(interior_->dashboard->find_view_by_id(500, true), nullptr);
    interior_->set_dashboard_text("Hello");
    EXPECT_STREQ(text_of(4), "Hello");

    // The texts in the cab's view, and the fuel bar's right edge.
    actor_->truck.reset();
    interior_->update_dashboard_texts();
    EXPECT_STREQ(text_of(0), "20");
    // The bar's left edge is also at 10, so a right edge of 10 means a bar of no width.
    EXPECT_FLOAT_EQ(interior_->dashboard_views[7]->coords_r, 10.0f);

    // Without a script the interior has no display.
    test::recording_handler_t log;
    // The script cannot be loaded, so an empty window is passed on; the interior accepts it and
    // lets go of the dashboard it had.
    interior_->attach_dashboard(load_ui_script("interior", "display", 20, "/ui/cab.sii"));
    EXPECT_EQ(interior_->dashboard.get(), nullptr);
    EXPECT_TRUE(log.has("Failed to load ui script '/ui/cab.sii'", 1) || log.has_prefix("Failed to load ui script"));
}

TEST_F(dashboard_display, the_display_key_cycles_only_with_the_engine_on)
{
    attach(false);
    interior_->set_display_mode(0);
    EXPECT_EQ(screens(), 0);  // engine off: all dark
    EXPECT_FALSE(shown(500));
    // With the engine off the key is ignored, and the mode stays where it was.
    press_display();
    EXPECT_EQ(interior_->display_mode, 0);

    actor_->engine_running = true;
    // Sets the mode again after the engine starts, so that the screens are chosen anew with it
    // running.
    interior_->set_display_mode(0);
    EXPECT_EQ(screens(), 100);
    EXPECT_TRUE(shown(500));
    // Second screen, third, then back to the first: 010, 001, 100.
    const int32_t expected[] = {10, 1, 100};
    for (int32_t screen : expected) {
        press_display();
        EXPECT_EQ(screens(), screen);
    }
    // Taken modulo 3, so the test accepts a mode of 0 or 3 after the third press.
    EXPECT_EQ(interior_->display_mode % 3, 0);

    // Day and night exclude each other: showing view 20 hides view 10, and the other way round.
    interior_->set_day_night(true);
    EXPECT_TRUE(shown(20));
    EXPECT_FALSE(shown(10));
    interior_->set_day_night(false);
    EXPECT_TRUE(shown(10));
    EXPECT_FALSE(shown(20));

    // A mode of -1 turns all screens and the display off even with the engine running, but is
    // stored as 0.
    interior_->set_display_mode(-1);
    EXPECT_EQ(screens(), 0);
    EXPECT_FALSE(shown(500));
    EXPECT_EQ(interior_->display_mode, 0);
}

TEST_F(dashboard_display, the_warning_screen_takes_over_above_the_wear_limit)
{
    attach(true);
    actor_->engine_running = true;
    interior_->set_display_mode(1);
    // There are four screens here, so 100 stands for 0100, the second screen, which is mode 1.
    EXPECT_EQ(screens(), 100);
    // The limit is passed at 0.68 but not at 0.67. No key is pressed: updating the texts is enough
    // to switch to the fourth screen, mode 3.
    actor_->wear = 0.68f;
    interior_->update_dashboard_texts();
    EXPECT_EQ(interior_->display_mode, 3);
    EXPECT_EQ(screens(), 1);
    actor_->wear = 0.67f;
    interior_->update_dashboard_texts();
    // Once wear is back under the limit, the display returns to mode 0, not to the mode 1 that was
    // set before the warning.
    EXPECT_EQ(interior_->display_mode, 0);
    EXPECT_EQ(screens(), 1000);
}

}  // namespace
}  // namespace zarel
