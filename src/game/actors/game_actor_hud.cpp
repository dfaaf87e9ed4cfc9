#include "game/actors/game_actor_hud.h"

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "input/input_triggers.h"
#include "sound/sound_system.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The label of the first key bound to the impulse; "" when none is.
std::string bound_key_label(const char* impulse_name)
{
    const input_impulse_t* impulse = input_find_impulse(impulse_name);
    const input_trigger_t* trigger = impulse ? input_find_trigger(nullptr, impulse) : nullptr;
    if (!trigger)
        return {};
    return trigger->label[0] ? trigger->label : trigger->name;
}

// The debriefing screen comes with the game's screens; until then the
// delivery is booked at once, with the truck's wear as the cargo's damage
// and the drive's game minutes as the time taken. A preview has no job to
// book, and without an accepted job there is nothing to book either.
bool book_delivery(const game_actor_u* actor)
{
    game_proc_t* game = game_process();
    if (!game || game->game_mode == GAME_MODE_preview || !game->job_manager || !game->job_manager->active_job)
        return false;
    auto* drive = dynamic_cast<game_ctrl_u*>(game->active_controller.get());
    const float damage = actor ? actor->get_total_wear() : 0.0f;
    const uint32_t minutes = drive && drive->game_state ? drive->game_state->game_duration : 0;
    game->job_manager->complete_active_job(game->job_world(drive ? &drive->job_routes() : nullptr), damage,
                                           minutes);
    return true;
}

}  // namespace

const char* fail_reason_key(int32_t code)
{
    static constexpr const char* keys[] = {"no_fuel",    "totalled",           "over_cliff", "got_stuck", "ice_break",
                                           "cargo_lost", "slave_trailer_lost", "overturn",   "got_stuck"};
    return code >= 0 && code < int32_t(std::size(keys)) ? keys[code] : "";
}

game_actor_hud_u::~game_actor_hud_u()
{
    if (gas_station)
        gas_station->set_host(nullptr);
}

void game_actor_hud_u::load_windows(game_actor_u* actor, int32_t variant)
{
    (void)variant;
    owner = actor;
    if (!gas_station) {
        owner_ptr_ret_t<gas_station_hud_u> made = create_default_unit<gas_station_hud_u>();
        gas_station.adopt(made);
    }
    if (gas_station)
        gas_station->set_host(this);
}

const std::string& game_actor_hud_u::view_value(int32_t id) const
{
    static const std::string none;
    const auto found = view_values_.find(id);
    return found == view_values_.end() ? none : found->second;
}

bool game_actor_hud_u::engine_running() const { return owner && owner->engine_running; }

core_vehicle_u* game_actor_hud_u::fuel_truck()
{
    physics_vehicle_u* truck = owner ? owner->truck.get() : nullptr;
    return truck ? truck->owned_vehicle.get() : nullptr;
}

float game_actor_hud_u::tank_size() const
{
    const physics_vehicle_u* truck = owner ? owner->truck.get() : nullptr;
    const core_vehicle_data_u* data = truck ? truck->vehicle_definition.get() : nullptr;
    return data ? float(data->tank_size) : 0.0f;
}

void game_actor_hud_u::update(float dt)
{
    if (gas_station)
        gas_station->update(dt);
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

void game_actor_hud_u::request_activation(kdop_item_u* item)
{
    pending_item.assign(item);
    pending_activation_id = item ? int32_t(item->item_index()) : -1;
    activation_kind = services_activation;
    set_view_visible(covered_indicator_view, false);
    if (gas_station)
        gas_station->start(1.0f);
}

void game_actor_hud_u::close_activation_window()
{
    set_view_visible(activation_window_view, false);
    if (gas_station)
        gas_station->stop();
    activation_state = 0;
}

void game_actor_hud_u::drop_pending_activation()
{
    pending_item.reset();
    pending_activation_id = -1;
}

void game_actor_hud_u::start_activation()
{
    activation_kind = parking_activation;
    ++parking_activations;
}

void game_actor_hud_u::end_activation()
{
    activation_kind = no_activation;
    activation_state = 0;
    drop_pending_activation();
}

void game_actor_hud_u::show_delivery_prompt(bool shown)
{
    if (!shown) {
        delivery_prompt_.clear();
        return;
    }
    const std::string key = bound_key_label("activate");
    delivery_prompt_ = key.empty() ? std::string(delivery_prompt_key) : std::string(delivery_prompt_key) + " " + key;
    sound_play_owned(delivery_sound, 0, -1);
}

void game_actor_hud_u::complete_activation()
{
    activation_state = 4;
    ++completed_activations;
    // The prompt was the offer of this delivery: taken, it goes.
    if (delivery_prompt_.empty())
        return;
    delivery_prompt_.clear();
    if (book_delivery(owner))
        ++booked_deliveries;
}

}  // namespace zarel
