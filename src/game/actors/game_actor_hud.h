// The in-game HUD of the player's truck. Until the game's screens load its
// windows it keeps what the actor asks of it: which views are shown, the
// job's failure reason, the messages and the coupling hint, the dashboard
// values, the activation the map's items ask for and the delivery prompt.
// The screens will draw from the same state, so the actor's rules are the
// same with or without windows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "game/screens/gas_station_hud.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class game_actor_u;
class kdop_item_u;

// Job failure reasons as the HUD keeps them; none is 9.
enum fail_reason_t : int32_t {
    FAIL_no_fuel = 0,
    FAIL_totalled = 1,
    FAIL_over_cliff = 2,
    FAIL_got_stuck = 3,
    FAIL_ice_break = 4,
    FAIL_cargo_lost = 5,
    FAIL_slave_trailer_lost = 6,
    FAIL_overturn = 7,
    FAIL_got_stuck_snow = 8,
    FAIL_none = 9,
};

// The key the HUD shows for a reason; "" for none or a code outside the list.
const char* fail_reason_key(int32_t code);

class game_actor_hud_u : public gas_station_host_t {
public:
    static constexpr uint32_t message_slots = 4;
    // The slot the coupling hint uses.
    static constexpr uint32_t attach_hint_slot = 2;
    static constexpr float kmh_to_mph = 0.6213712f;
    static constexpr float view_610_reset = 666666.66f;
    // The activation kinds the map's items start; none runs at no_activation.
    static constexpr uint32_t services_activation = 0;
    static constexpr uint32_t parking_activation = 3;
    static constexpr uint32_t no_activation = 0xFFFFFFFFu;
    // The services window, and the indicator view it covers.
    static constexpr int32_t activation_window_view = 2000;
    static constexpr int32_t covered_indicator_view = 402;
    static constexpr const char* delivery_prompt_key = "@@ui_deliver@@";
    static constexpr const char* delivery_sound = "/sound/ui/message.ogg";

    struct message_t {
        std::string text;
        float seconds_left = 0.0f;
    };

    ~game_actor_hud_u();
    // The windows come with the game's screens; nothing is loaded yet. The
    // refuelling display is made here.
    void load_windows(game_actor_u* actor, int32_t variant);
    // The messages' time runs out.
    void update(float dt);

    // A view never set counts as shown, as a loaded window's views are.
    void set_view_visible(int32_t id, bool visible) { views_[id] = visible; }
    bool is_view_visible(int32_t id) const;

    void set_views_140_150(bool lights_on, bool low_beam);
    void set_view_130(bool on) { set_view_visible(130, on); }
    void set_view_100(bool on) { set_view_visible(100, on); }
    void set_view_110(bool on) { set_view_visible(110, on); }
    void show_views_401_402();
    void reset_view_610();

    // Only the first reason of a job is kept until the reason is reset to 9.
    void set_fail_reason(int32_t code);
    void reset_fail_reason() { fail_reason = FAIL_none; }

    // A slot below message_slots, or -1 for the first free one (the oldest
    // slot when all are taken). The slot used, or -1 for no text.
    int32_t show_message(int32_t slot, const char* text, float seconds);
    void show_attach_hint(bool shown);
    bool attach_hint_shown() const { return attach_hint_shown_; }
    // The shown text of a message slot; empty when none.
    const std::string& message(uint32_t slot) const { return messages_[slot % message_slots].text; }

    // Elements 6 (engine value while it runs, else 0), 7 (mph) and 10 (fuel).
    void update_dashboard(float engine_value, bool engine_running, float speed_kmh, float fuel_relative);
    void set_mouse_steering_value(float value) { mouse_steering_value = value; }

    // A gas station the truck stopped at: its services activation, the
    // indicator view under the window hidden until the window closes.
    void request_activation(kdop_item_u* item);
    // The services window goes; the item stays pending until dropped.
    void close_activation_window();
    void drop_pending_activation();
    // A parking activation has no window: it is only recorded.
    void start_activation();
    void end_activation();
    // The delivery prompt names the key bound to "activate"; showing it
    // plays the message sound once, clearing it is silent.
    void show_delivery_prompt(bool shown);
    const std::string& delivery_prompt() const { return delivery_prompt_; }
    // The value a view was last given; empty when none.
    const std::string& view_value(int32_t id) const;

    // What the refuelling display reads and drives.
    void show_view(int32_t id, bool shown) override { set_view_visible(id, shown); }
    void set_view_value(int32_t id, const char* text) override { view_values_[id] = text ? text : ""; }
    bool engine_running() const override;
    core_vehicle_u* fuel_truck() override;
    float tank_size() const override;
    // HUD state 4: the pending activation is finished. A delivery the
    // prompt offered is booked for the active job, except in a preview,
    // which books nothing.
    void complete_activation();

    int32_t fail_reason = FAIL_none;
    // The screen the HUD is to act on at its next step, as the screens ask:
    // 1 leaves the pause (its background goes). Recorded until the HUD's
    // windows act on it.
    int32_t pending_screen = 0;
    int32_t pending_activation_id = -1;
    int32_t activation_state = 0;
    uint32_t activation_kind = no_activation;
    link_ptr_t<kdop_item_u> pending_item;
    uint32_t parking_activations = 0;
    uint32_t booked_deliveries = 0;
    uint32_t completed_activations = 0;
    float engine_value = 0.0f;
    float speed_mph = 0.0f;
    float fuel_value = 0.0f;
    float mouse_steering_value = 0.0f;
    std::array<float, 3> view_610_values{};
    uint32_t view_610_resets = 0;
    game_actor_u* owner = nullptr;
    owner_ptr_t<gas_station_hud_u> gas_station;

private:
    std::map<int32_t, std::string> view_values_;
    std::map<int32_t, bool> views_;
    std::array<message_t, message_slots> messages_{};
    bool attach_hint_shown_ = false;
    std::string delivery_prompt_;
};

}  // namespace zarel
