#include "game/actors/game_actor_hud.h"

#include <cmath>

namespace zarel {

const char* fail_reason_key(int32_t code)
{
    static constexpr const char* keys[] = {"no_fuel",    "totalled",           "over_cliff", "got_stuck", "ice_break",
                                           "cargo_lost", "slave_trailer_lost", "overturn",   "got_stuck"};
    return code >= 0 && code < int32_t(std::size(keys)) ? keys[code] : "";
}

void game_actor_hud_u::load_windows(game_actor_u* actor, int32_t variant)
{
    (void)variant;
    owner = actor;
}

void game_actor_hud_u::update(float dt)
{
    for (message_t& slot : messages_) {
        if (slot.text.empty())
            continue;
        slot.seconds_left -= dt;
        if (slot.seconds_left <= 0.0f)
            slot = message_t{};
    }
}

bool game_actor_hud_u::is_view_visible(int32_t id) const
{
    const auto found = views_.find(id);
    return found == views_.end() || found->second;
}

void game_actor_hud_u::set_views_140_150(bool lights_on, bool low_beam)
{
    set_view_visible(140, lights_on);
    set_view_visible(150, lights_on && !low_beam);
}

void game_actor_hud_u::show_views_401_402()
{
    set_view_visible(401, true);
    set_view_visible(402, true);
}

void game_actor_hud_u::reset_view_610()
{
    view_610_values.fill(view_610_reset);
    ++view_610_resets;
}

void game_actor_hud_u::set_fail_reason(int32_t code)
{
    if (fail_reason == FAIL_none)
        fail_reason = code;
}

int32_t game_actor_hud_u::show_message(int32_t slot, const char* text, float seconds)
{
    if (!text || !*text)
        return -1;
    if (slot < 0 || slot >= int32_t(message_slots)) {
        // The hint's slot is kept for the hint.
        int32_t oldest = -1;
        for (uint32_t i = 0; i < message_slots; ++i) {
            if (i == attach_hint_slot)
                continue;
            if (messages_[i].text.empty()) {
                slot = int32_t(i);
                break;
            }
            if (oldest < 0 || messages_[i].seconds_left < messages_[oldest].seconds_left)
                oldest = int32_t(i);
        }
        if (slot < 0 || slot >= int32_t(message_slots))
            slot = oldest;
    }
    messages_[slot] = message_t{text, std::isfinite(seconds) ? seconds : 0.0f};
    return slot;
}

void game_actor_hud_u::show_attach_hint(bool shown)
{
    attach_hint_shown_ = shown;
    // A hint stays until it is cleared.
    messages_[attach_hint_slot] = shown ? message_t{"@@ui_attach_load@@", INFINITY} : message_t{};
}

void game_actor_hud_u::update_dashboard(float engine, bool engine_running, float speed_kmh, float fuel_relative)
{
    engine_value = engine_running ? engine : 0.0f;
    speed_mph = speed_kmh * kmh_to_mph;
    fuel_value = fuel_relative;
}

void game_actor_hud_u::complete_activation()
{
    activation_state = 4;
    ++completed_activations;
}

}  // namespace zarel
