/*
 * Runs the fuel pump display: start opens it, update runs every frame, stop closes and clears it.
 * Update turns a held activate key into timed steps, fill_step puts the fuel into the truck and
 * adds to the counter, and redraw writes digits and hint through the host. The counter holds
 * litres times the price factor, so shown_litres divides by that same factor. The flow sound
 * doubles as state: finish_full acts while it is flowing, which keeps the tank-full sound from
 * repeating under a held key.
 */
#include "game/screens/gas_station_hud.h"

#include <cmath>
#include <cstdio>

#include "game/screens/text_helpers.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "input/input_triggers.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(gas_station_hud_u, "gas_station_hud")

namespace {

// Used by redraw as a snprintf format, like the next text, so both must keep exactly one %s for
// the key's name or a message.
constexpr const char* engine_running_text =
    "<align hstyle=center><font face=/font/@@encoding@@/small.font>@@ui_stop_engine@@</font><br offset=8>"
    "<color value=FF35B0FF>%s<color value=FFFFFFFF></align>";
constexpr const char* engine_off_text =
    "<align hstyle=center><font face=/font/@@encoding@@/small.font>@@ui_gas_station_hint@@</font><br offset=8>"
    "<color value=FF35B0FF>%s<color value=FFFFFFFF></align>";
constexpr const char* tank_full_text =
    "<align hstyle=center><font face=/font/@@encoding@@/small.font>@@ui_gas_station_hint_done@@</font></align>";
constexpr const char* key_colour = "<color value=FF35B0FF>";
constexpr const char* text_colour = "<color value=FFFFFFFF>";

// From 98 percent on the tank counts as full, so a truck at 0.985 gets nothing more. No truck
// counts as not full; fill_step tests for that itself.
bool tank_counts_full(const core_vehicle_u* truck)
{
    return truck && truck->fuel_relative >= gas_station_hud_u::full_fraction;
}

}  // namespace

void gas_station_host_t::play_sound(const char* name)
{
    sound_play_owned(name, 0, gas_station_hud_u::sound_group);
}

gas_station_hud_u::gas_station_hud_u()
{
    flow_sound_.assign(sound_create(flow_sound_name, SOUND_LOOPED, sound_group));
}

void gas_station_hud_u::destroy_attributes()
{
    if (sound_u* flow = flow_sound_.get())
        flow->stop();
    flow_sound_.reset();
    host_ = nullptr;
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* gas_station_hud_u::clone() const { return clone_unit_of_class(&descriptor, this); }

sound_u* gas_station_hud_u::flow_sound() const { return flow_sound_.get(); }

bool gas_station_hud_u::flowing() const
{
    const sound_u* flow = flow_sound_.get();
    return flow && (flow->flags & SOUND_PLAY_REQUESTED);
}

void gas_station_hud_u::start(float factor)
{
    if (!host_)
        return;
    // The factor divides the counter into litres.
    if (!(factor > 0.0f) || !std::isfinite(factor)) {
        log_error("[gas_station_hud] price factor %g is no positive number: 1 is used.", double(factor));
        factor = 1.0f;
    }
    price_factor_ = factor;
    amount_ = 0.0f;
    // Drawn before the view is shown, so the display appears with zeros and not with the digits of
    // the last visit.
    redraw(true, "");
    host_->show_view(display_view, true);
    active_ = true;
}

void gas_station_hud_u::stop()
{
    if (!host_)
        return;
    host_->show_view(display_view, false);
    if (sound_u* flow = flow_sound_.get())
        flow->stop();
    price_factor_ = 1.0f;
    active_ = false;
    step_count_ = 0;
    amount_ = 0.0f;
    step_timer_ = 0.0f;
    engine_warned_ = false;
}

void gas_station_hud_u::update(float dt)
{
    if (!active_ || !host_)
        return;
    const bool engine = host_->engine_running();
    if (engine != engine_shown_) {
        engine_shown_ = engine;
        redraw(false, "");
    }
    // Key up ends the press: the nozzle sound plays if a step had run, and the zeroed count makes
    // the next press begin with slow steps again.
    if (input_impulse(activate_impulse).value == 0.0f) {
        redraw(false, "");
        if (step_count_ != 0) {
            if (sound_u* flow = flow_sound_.get())
                flow->stop();
            host_->play_sound(nozzle_sound_name);
        }
        step_count_ = 0;
        step_timer_ = 0.0f;
        engine_warned_ = false;
        return;
    }
    if (engine) {
        // Once a press: the message sound every frame would pile up sounds.
        redraw(!engine_warned_, "@@ui_stop_engine_short@@");
        engine_warned_ = true;
        return;
    }
    engine_warned_ = false;
    // The timer is 0 at the start of a press, so the first step comes in this same frame and the
    // ten slow steps are done after about 2.7 seconds.
    if (step_count_ == 0) {
        host_->play_sound(nozzle_sound_name);
        if (sound_u* flow = flow_sound_.get())
            flow->play();
    }
    step_timer_ -= std::isfinite(dt) ? dt : 0.0f;
    if (step_timer_ > 0.0f)
        return;
    // Adding instead of setting carries the overshoot over: at -0.01 the next wait is 0.29
    // seconds. A long frame still yields one step per call.
    step_timer_ += step_seconds;
    ++step_count_;
    fill_step();
}

// One step of fuel: 1 litre for the first ten steps of a press, 17 after,
// cut to what the tank still takes.
void gas_station_hud_u::fill_step()
{
    core_vehicle_u* truck = host_->fuel_truck();
    if (!truck || tank_counts_full(truck)) {
        finish_full();
        return;
    }
    const float tank = host_->tank_size();
    if (!(tank > 0.0f) || !std::isfinite(tank)) {
        log_error("[gas_station_hud] the truck's tank size %g is no positive number: nothing is pumped.",
                  double(tank));
        finish_full();
        return;
    }
    const float litres = step_count_ <= slow_steps ? slow_litres : fast_litres;
    float fraction = litres / tank;
    bool full = false;
    // With a 400 litre tank at 0.97, a fast step is 17 / 400 = 0.0425 and would reach 1.0125; it
    // is cut to 0.03, so 12 litres are pumped and counted.
    if (truck->fuel_relative + fraction > 1.0f) {
        fraction = 1.0f - truck->fuel_relative;
        full = true;
    }
    truck->fuel_relative += fraction;
    amount_ += fraction * tank * price_factor_;
    redraw(false, "");
    if (full)
        finish_full();
}

void gas_station_hud_u::finish_full()
{
    if (!flowing())
        return;
    flow_sound_.get()->stop();
    host_->play_sound(full_sound_name);
    redraw(true, "@@ui_tank_full@@");
}

uint32_t gas_station_hud_u::shown_litres(float amount, float factor)
{
    // The counter is rounded to a whole number, then divided and rounded again: 27 litres at
    // factor 2.5 are 67.5, become 68, and 68 / 2.5 = 27.2 shows 27.
    const double litres = std::trunc(std::floor(double(amount) + 0.5) / double(factor) + 0.5);
    // NaN fails the comparisons and gives 0, as does a result too large for uint32_t, whose
    // conversion would be undefined.
    return litres > 0.0 && litres < 4294967295.0 ? uint32_t(litres) : 0u;
}

void gas_station_hud_u::redraw(bool with_sound, const char* message)
{
    uint32_t shown = shown_litres(amount_, price_factor_);
    // Lowest digit first: 347 puts 7 into view 2010, 4 into 2011, 3 into 2012 and zeros into the
    // rest. Above 99999 the higher digits are dropped.
    for (uint32_t i = 0; i < digit_views; ++i) {
        char digit[4];
        std::snprintf(digit, sizeof digit, "%u", shown % 10);
        host_->set_view_value(first_digit_view + int32_t(i), digit);
        shown /= 10;
    }
    std::string hint;
    if (tank_counts_full(host_->fuel_truck())) {
        hint = tank_full_text;
        host_->set_view_value(tank_full_view, "@@ui_tank_full_short@@|E7E7E7|active");
    } else {
        const bool engine = host_->engine_running();
        std::string shown_text = message ? message : "";
        if (shown_text.empty())
            impulse_key_text(engine ? start_engine_impulse : activate_impulse, shown_text, key_colour, text_colour);
        const char* form = engine ? engine_running_text : engine_off_text;
        // The first call measures, the second writes; size() + 1 lets snprintf put its terminator
        // on the string's own one.
        const int length = std::snprintf(nullptr, 0, form, shown_text.c_str());
        hint.resize(size_t(length > 0 ? length : 0));
        std::snprintf(hint.data(), hint.size() + 1, form, shown_text.c_str());
        host_->set_view_value(tank_full_view, "@@ui_tank_full_short@@|B0B0B0|faded");
    }
    host_->set_view_value(engine_view, host_->engine_running() ? "off" : "on");
    host_->set_view_value(hint_view, hint.c_str());
    if (with_sound)
        host_->play_sound(message_sound_name);
}

}  // namespace zarel
