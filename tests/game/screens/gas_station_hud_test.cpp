// The refuelling display over a HUD stand-in that keeps the views and the
// sounds it is given: the steps of a fill by hand (1 litre for ten steps,
// then 17), the tank-full state by the 0.98 rule and by a cut step, the key
// released part way, the engine running, and the digits; and the screens'
// text helpers as one table.
#include "game/screens/gas_station_hud.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/management/scene_light.h"
#include "game/screens/text_helpers.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "input/input_triggers.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "support/owned_unit.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

struct recording_host_t final : gas_station_host_t {
    void show_view(int32_t id, bool shown) override { shown_views[id] = shown; }
    void set_view_value(int32_t id, const char* text) override { values[id] = text; }
    bool engine_running() const override { return engine; }
    core_vehicle_u* fuel_truck() override { return truck; }
    float tank_size() const override { return tank; }
    void play_sound(const char* name) override { sounds.emplace_back(name); }

    std::string digits() const
    {
        std::string out;
        for (int32_t id = 2014; id >= 2010; --id)
            out += values.at(id);
        return out;
    }

    std::map<int32_t, bool> shown_views;
    std::map<int32_t, std::string> values;
    std::vector<std::string> sounds;
    bool engine = false;
    core_vehicle_u* truck = nullptr;
    float tank = 600.0f;
};

class gas_station : public ::testing::Test {
protected:
    void SetUp() override
    {
        sound_add_default_unit_classes();
        ASSERT_TRUE(acquire_default_unit_system());
        truck_ = test::make_owned<core_vehicle_u>();
        host_.truck = truck_.get();
        hud_ = test::make_owned<gas_station_hud_u>();
        hud_->set_host(&host_);
        hold(false);
    }
    void TearDown() override
    {
        hold(false);
        hud_.reset();
        truck_.reset();
        release_default_unit_system();
    }
    static void hold(bool down)
    {
        input_impulse(gas_station_hud_u::activate_impulse).value = down ? 1.0f : 0.0f;
    }
    float litres() const { return truck_->fuel_relative * host_.tank; }
    // One update a step: the step timer runs out in every frame of 0.3 s.
    void pump(int frames)
    {
        hold(true);
        for (int i = 0; i < frames; ++i)
            hud_->update(0.3f);
    }

    recording_host_t host_;
    owner_ptr_t<core_vehicle_u> truck_;
    owner_ptr_t<gas_station_hud_u> hud_;
};

// 600 l at half: ten 1-litre steps to 310 l in 3 s, seventeen 17-litre steps
// to 599 l (0.9983), and the step after finds the tank full by the 0.98 rule
// without pumping; from a quarter the 36th step (at 585 l, 0.975) is cut to
// the 15 litres that fit.
TEST_F(gas_station, a_fill_steps_one_litre_then_seventeen_until_the_tank_is_full)
{
    struct case_t {
        float start_fuel;
        int steps_to_full;
        float litres_at_full;
        const char* digits;
    };
    const case_t cases[] = {{0.5f, 28, 599.0f, "00299"}, {0.25f, 36, 600.0f, "00450"}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.start_fuel);
        host_.sounds.clear();
        truck_->fuel_relative = c.start_fuel;
        hud_->start(1.0f);
        EXPECT_TRUE(hud_->active());
        EXPECT_TRUE(host_.shown_views.at(2000));
        pump(10);
        EXPECT_NEAR(litres(), c.start_fuel * 600.0f + 10.0f, 1e-3f);
        EXPECT_EQ(host_.digits(), "00010");
        EXPECT_TRUE(hud_->flowing());
        EXPECT_EQ(host_.values.at(2003), "@@ui_tank_full_short@@|B0B0B0|faded");
        pump(1);
        EXPECT_NEAR(litres(), c.start_fuel * 600.0f + 27.0f, 1e-3f);
        pump(c.steps_to_full - 12);
        EXPECT_TRUE(hud_->flowing());
        pump(1);
        EXPECT_NEAR(litres(), c.litres_at_full, 2e-3f);
        EXPECT_FALSE(hud_->flowing());
        EXPECT_EQ(host_.digits(), c.digits);
        EXPECT_EQ(host_.values.at(2003), "@@ui_tank_full_short@@|E7E7E7|active");
        EXPECT_NE(host_.values.at(2001).find("@@ui_gas_station_hint_done@@"), std::string::npos);
        const std::vector<std::string> sounds = {"/sound/ui/message.ogg", "/sound/ui/gas_start.ogg",
                                                 "/sound/ui/gas_stop.ogg", "/sound/ui/message.ogg"};
        EXPECT_EQ(host_.sounds, sounds);
        // Held on, a full tank takes nothing and makes no sound.
        pump(5);
        EXPECT_NEAR(litres(), c.litres_at_full, 2e-3f);
        EXPECT_EQ(host_.sounds.size(), 4u);
        hud_->stop();
        EXPECT_FALSE(hud_->active());
        EXPECT_FALSE(host_.shown_views.at(2000));
        EXPECT_EQ(hud_->amount(), 0.0f);
    }
}

// The nozzle sound on letting go, the flow stopped, and the next press
// starts again with 1-litre steps.
TEST_F(gas_station, releasing_the_key_starts_the_next_press_with_small_steps)
{
    truck_->fuel_relative = 0.1f;
    hud_->start(1.0f);
    pump(4);
    EXPECT_EQ(hud_->step_count(), 4);
    EXPECT_TRUE(hud_->flowing());
    hold(false);
    hud_->update(0.3f);
    EXPECT_FALSE(hud_->flowing());
    EXPECT_EQ(hud_->step_count(), 0);
    EXPECT_EQ(host_.sounds.back(), "/sound/ui/gas_start.ogg");
    pump(12);
    // Ten 1-litre steps of the second press, then two of 17.
    EXPECT_NEAR(litres(), 60.0f + 4.0f + 10.0f + 34.0f, 1e-3f);
    EXPECT_EQ(host_.digits(), "00048");
}

// The engine running: nothing is pumped, the hint asks to stop it, and the
// message sound plays once a press rather than every frame.
TEST_F(gas_station, the_engine_running_pumps_nothing)
{
    truck_->fuel_relative = 0.5f;
    host_.engine = true;
    hud_->start(1.0f);
    host_.sounds.clear();
    pump(6);
    EXPECT_FLOAT_EQ(truck_->fuel_relative, 0.5f);
    EXPECT_FALSE(hud_->flowing());
    EXPECT_EQ(host_.values.at(2002), "off");
    const std::string& hint = host_.values.at(2001);
    EXPECT_NE(hint.find("@@ui_stop_engine@@"), std::string::npos);
    EXPECT_NE(hint.find("<color value=FF35B0FF>@@ui_stop_engine_short@@<color value=FFFFFFFF>"), std::string::npos);
    EXPECT_EQ(host_.sounds, std::vector<std::string>{"/sound/ui/message.ogg"});
    host_.engine = false;
    pump(1);
    EXPECT_EQ(host_.values.at(2002), "on");
    EXPECT_NEAR(litres(), 301.0f, 1e-3f);
}

TEST_F(gas_station, without_a_host_or_a_tank_nothing_breaks)
{
    hud_->set_host(nullptr);
    hud_->start(1.0f);
    EXPECT_FALSE(hud_->active());
    hud_->set_host(&host_);
    host_.tank = 0.0f;
    truck_->fuel_relative = 0.5f;
    hud_->start(0.0f);
    EXPECT_EQ(hud_->price_factor(), 1.0f);
    pump(3);
    EXPECT_FLOAT_EQ(truck_->fuel_relative, 0.5f);
    EXPECT_FALSE(hud_->flowing());
    host_.truck = nullptr;
    pump(3);
    EXPECT_FALSE(hud_->flowing());
}

TEST(gas_station_digits, litres_round_half_up_at_the_price_factor)
{
    const struct {
        float amount, factor;
        uint32_t litres;
    } cases[] = {{1234.6f, 1.0f, 1235}, {1234.4f, 1.0f, 1234}, {0.4f, 1.0f, 0}, {100.0f, 2.0f, 50}, {-3.0f, 1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gas_station_hud_u::shown_litres(c.amount, c.factor), c.litres) << c.amount;
}

// Bindings made for the test and taken back.
class screen_texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            kept_[i] = input_trigger(i).impulse;
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            input_trigger(i).impulse = kept_[i];
    }
    static void bind(uint32_t trigger, uint32_t impulse) { input_trigger(trigger).impulse = &input_impulse(impulse); }
    std::array<input_impulse_t*, input_trigger_count> kept_{};
};

TEST_F(screen_texts, key_texts_durations_and_clock_times)
{
    for (uint32_t i = 0; i < input_trigger_count; ++i)
        if (input_trigger(i).impulse == &input_impulse(200) || input_trigger(i).impulse == &input_impulse(201) ||
            input_trigger(i).impulse == &input_impulse(202))
            input_trigger(i).impulse = nullptr;
    bind(48, 200);
    bind(30, 200);
    bind(31, 202);
    const std::string first = input_trigger(30).label;
    const std::string second = input_trigger(48).label;
    ASSERT_FALSE(first.empty());
    std::string text;
    impulse_key_text(200, text, "<B>", "<A>");
    EXPECT_EQ(text, first + " <A>@@ui_or@@<B> " + second);
    impulse_key_text(202, text, "<B>", "<A>");
    EXPECT_EQ(text, input_trigger(31).label);
    impulse_key_text(201, text, "<B>", "<A>");
    EXPECT_EQ(text, "@@ui_na@@");
    impulse_key_text(255, text, "<B>", "<A>");
    EXPECT_EQ(text, "@@ui_na@@");

    const struct {
        uint32_t minutes;
        const char* duration;
        const char* clock;
    } cases[] = {
        {59, "59 @@ui_minutes_short@@", "00:59"},
        {61, " 1 @@ui_hours_short@@  1 @@ui_minutes_short@@", "01:01"},
        {1500, "25 @@ui_hours_short@@  0 @@ui_minutes_short@@", "01:00"},
        {0, " 0 @@ui_minutes_short@@", "00:00"},
    };
    for (const auto& c : cases) {
        format_duration(c.minutes, text);
        EXPECT_EQ(text, c.duration) << c.minutes;
        text = "left over";
        append_clock_time(c.minutes, text);
        EXPECT_EQ(text, c.clock) << c.minutes;
    }
}

TEST(item_light, is_its_own_light_with_half_the_colour_as_ambient)
{
    ASSERT_TRUE(acquire_default_unit_system());
    owner_ptr_t<pp_scene_light_u> master = test::make_owned<pp_scene_light_u>();
    owner_ptr_t<pp_scene_light_u> light = test::make_owned<pp_scene_light_u>();
    pp_scene_light_u::set_master(light.get(), master.get());
    set_item_light(light.get(), 0x00FF8040u);
    EXPECT_NE(light->master.stored(), master.get());
    EXPECT_FLOAT_EQ(light->ambient.x, 0x40 / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(light->ambient.y, 0x80 / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(light->ambient.z, 0.5f);
    EXPECT_FLOAT_EQ(light->ambient.w, 0.0f);
    EXPECT_EQ(light->diffuse.x + light->diffuse.y + light->diffuse.z + light->diffuse.w, 0.0f);
    EXPECT_FLOAT_EQ(light->specular.x, 0.5f);
    EXPECT_FLOAT_EQ(light->specular.w, 1.0f);
    EXPECT_FLOAT_EQ(light->environment.y, 1.0f);
    set_item_light(nullptr, 0u);
    light.reset();
    master.reset();
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
