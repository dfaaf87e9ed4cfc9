/*
 * Carries a drive's state between the live actor and its saved form, fills that form for a new job
 * and runs its clock. Both capture and apply find the actor through running_actor and do nothing
 * without one. The job setup looks up units by name and keeps one list of placements, with the
 * truck in slot 0 and the trailers behind it. The clock methods share two helpers, one turning
 * seconds into whole minutes and one folding minutes into a day.
 */
#include "game/management/game_state.h"

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/management/game_ctrl.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_state_u, "game_state",
    ZL_ATTR(game_time),
    ZL_ATTR(game_time_secs),
    ZL_ATTR(game_duration),
    ZL_ATTR(real_time_duration),
    ZL_ATTR(real_time_secs),
    ZL_ATTR(time_compression_normal),
    ZL_ATTR(time_compression_city),
    ZL_ATTR(fake_slow_down),
    ZL_ATTR(time_compression_coef),
    ZL_ATTR(game_type),
    ZL_ATTR(cargo),
    ZL_ATTR(truck),
    ZL_ATTR(trailers),
    ZL_ATTR(vehicle_positions),
    ZL_ATTR(trailer_connected),
    ZL_ATTR(actor_wipers_active),
    ZL_ATTR(actor_beacon_active),
    ZL_ATTR(actor_lights_on),
    ZL_ATTR(actor_lights_high_beam),
    ZL_ATTR(actor_lblinker),
    ZL_ATTR(actor_rblinker),
    ZL_ATTR(actor_parking_brake),
    ZL_ATTR(actor_engine_electrics),
    ZL_ATTR(target_pos))

namespace {

constexpr float minutes_per_day = 1440.0f;

// Whole minutes out of a seconds counter by division, not one minute a
// pass: a long frame or a large compression must not loop for ever.
uint32_t take_minutes(float& seconds)
{
    // The negated test also turns away a NaN, which would pass a plain "less than 60" check.
    if (!(seconds >= 60.0f))
        return 0;
    const float minutes = std::floor(seconds / 60.0f);
    // The remainder stays in the counter, so no time is lost between calls: 135 s gives 2 minutes
    // and leaves 15 s.
    seconds -= minutes * 60.0f;
    // Converting a float beyond the range of uint32_t is undefined, so the limit is tested before
    // the cast.
    return minutes >= 4294967295.0f ? UINT32_MAX : uint32_t(minutes);
}

// The room left above a is compared first, because the sum itself would wrap round.
uint32_t saturated_add(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// The whole days taken off, in minutes; a negative time moves forward by
// whole days.
float reduce_to_a_day(float& time)
{
    // Rounding down, not towards zero, is what lifts a negative time: -30 gives -1 day, so the
    // time becomes 1410 and the result is -1440.
    const float days = std::floor(time / minutes_per_day);
    // An infinite or NaN time is left as it was and reported as nothing removed.
    if (!std::isfinite(days))
        return 0.0f;
    time -= days * minutes_per_day;
    // Rounding can leave a day's worth exactly.
    if (time >= minutes_per_day || time < 0.0f)
        time = 0.0f;
    return days * minutes_per_day;
}

// The drive whose actor a state captures into and applies to; null outside
// a drive or without its actor.
game_actor_u* running_actor()
{
    // The cast gives null both when no controller is current and when the current one is not a
    // drive.
    auto* drive = dynamic_cast<game_ctrl_u*>(core_ctrl_u::current());
    return drive && drive->actor && drive->actor->is_live() ? drive->actor.get() : nullptr;
}

bool cvar_on(const char* name, bool fallback)
{
    // The fallback counts only when no such variable is registered; one that is set to 0 still
    // means off.
    const cvar_t* variable = find_cvar(name);
    return variable ? cvar_get_int(variable) != 0 : fallback;
}

void set_position(array_dyn_t<placement_t>& positions, uint32_t index, const placement_t& placement)
{
    // An index past the end grows the list to reach it; if that fails, the placement is dropped
    // and the list is not written.
    if (index >= positions.count() && !positions.set_count(index + 1))
        return;
    positions[index] = placement;
}

template <typename T>
T* find_named(const char* name)
{
    // A null or empty name skips the lookup, and a unit of another type under that name counts as
    // not found.
    auto* found = name && *name ? dynamic_cast<T*>(find_unit_by_name(name)) : nullptr;
    return found && found->is_live() ? found : nullptr;
}

const node_item_u* linked_node(const char* name)
{
    const auto* link = find_named<kdop_link_u>(kdop_link_u::link_name(name).c_str());
    const kdop_item_u* item = link ? link->item.get() : nullptr;
    // Node 0 is read below, so an item without nodes is treated like a missing link.
    if (!item || item->get_node_count() == 0) {
        log_error("Kdop link '%s' not found!", name);
        return nullptr;
    }
    return item->get_node(0);
}

}  // namespace

void game_state_u::destroy_attributes()
{
    cargo.reset();
    truck.reset();
    trailers.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* game_state_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool game_state_u::prepare_save()
{
    // The capture has to come before the base class prepares the save, so that the fields already
    // hold the drive's present values.
    capture();
    return unit_t::prepare_save();
}

void game_state_u::capture()
{
    game_actor_u* actor = running_actor();
    if (!actor || !truck || !truck->is_live())
        return;
    if (actor->truck)
        set_position(vehicle_positions, 0, actor->truck->get_placement());
    if (game_trailer_actor_u* trailer = actor->trailer.get()) {
        set_position(vehicle_positions, 1, trailer->get_placement());
        trailer_connected = trailer->is_attached();
        // Only a train has further trailers. The first trailer holds slot 1, so further trailer 0
        // goes to slot 2, trailer 1 to slot 3.
        if (auto* train = dynamic_cast<trailer_train_actor_u*>(trailer))
            for (uint32_t i = 0; i < train->further.count(); ++i)
                if (const game_trailer_actor_u* further = train->further.at(i))
                    set_position(vehicle_positions, i + 2, further->get_placement());
    }
    actor_wipers_active = actor->wipers_on;
    actor_beacon_active = actor->beacon;
    actor_lights_on = actor->lights_on;
    // The actor keeps the opposite sense, dipped instead of high beam; apply inverts it back, and
    // the two must stay in step.
    actor_lights_high_beam = !actor->dipped_beam;
    actor_lblinker = actor->left_signal;
    actor_rblinker = actor->right_signal;
    actor_parking_brake = actor->parking_brake;
}

void game_state_u::apply()
{
    game_actor_u* actor = running_actor();
    if (!actor)
        return;
    actor->set_camera_mode(actor_camera_setting());
    // The HUD is optional; the cab switches below are applied without it too.
    if (actor->hud) {
        actor->hud->mirrors_shown = cvar_on("g_ui_mirrors", true);
        actor->hud->set_view_visible(400, actor->hud->mirrors_shown);
        actor->hud->set_hud_visible(cvar_on("g_hud_visible", true));
    }
    actor->wipers_on = actor_wipers_active;
    actor->beacon = actor_beacon_active;
    actor->lights_on = actor_lights_on;
    actor->left_signal = actor_lblinker;
    actor->right_signal = actor_rblinker;
    actor->parking_brake = actor_parking_brake;
    actor->dipped_beam = !actor_lights_high_beam;
}

bool game_state_u::setup_for_job(const job_data_u& job, const location_u& location)
{
    // A false return does not roll back: the truck made here, and whatever was filled before the
    // failure, stays in the state.
    owner_ptr_ret_t<vehicle_u> made = create_default_unit<vehicle_u>();
    truck.adopt(made);
    if (!truck)
        return false;
    setup_vehicle_from_defaults(*truck.get(), find_named<core_vehicle_data_u>(job.truck_name.c_str()));
    truck->odometer = job.odometer;
    truck->fuel_relative = job.fuel_relative;

    trailers.clear();
    vehicle_positions.clear();
    const node_item_u* start = linked_node(job.start_name.c_str());
    if (!start)
        return false;
    // The node's position comes with a neutral orientation, which its direction then replaces.
    const placement_t start_placement = [&] {
        placement_t placement = placement_from_node_position(start->position);
        placement.orientation = quat_from_euler_degrees(direction_to_euler_degrees(start->direction));
        return placement;
    }();
    set_position(vehicle_positions, 0, start_placement);

    cargo.assign(find_named<cargo_data_u>(job.cargo_name.c_str()));
    const cargo_data_u* load = cargo.get();
    // Without a load, or without a live truck cargo in it, the truck's cargo link is cleared.
    truck->cargo.assign(load && load->truck_cargo && load->truck_cargo->is_live() ? load->truck_cargo.get() : nullptr);
    for (uint32_t i = 0; load && i < load->items.count(); ++i) {
        cargo_trailer_item_u* item = load->items.at(i);
        if (!item)
            continue;
        owner_ptr_t<vehicle_u> trailer;
        owner_ptr_ret_t<vehicle_u> made_trailer = create_default_unit<vehicle_u>();
        trailer.adopt(made_trailer);
        if (!trailer)
            return false;
        trailer->look = item->trailer_look;
        trailer->variant = item->trailer_variant;
        trailer->permanent_vehicle_data.assign(item->trailer.get());
        trailer->cargo.assign(item);
        owner_ptr_t<unit_base_t> held = std::move(trailer);
        if (!trailers.append_move(trailers.count() - 1, std::move(held)))
            return false;
        // Appending at the current count keeps the list free of gaps when an empty item is
        // skipped. Every trailer begins at the truck's own start placement.
        set_position(vehicle_positions, vehicle_positions.count(), start_placement);
    }

    trailer_connected = true;
    // The start time may run past one day: 1500 becomes 60, an hour after midnight.
    game_time = float(job.start_time % 1440u);
    game_time_secs = 0.0f;
    time_compression_normal = location.time_compression_coef;
    time_compression_city = location.city_time_compression_coef;
    fake_slow_down = location.fake_slow_down;

    const node_item_u* end = linked_node(job.end_name.c_str());
    if (!end)
        return false;
    target_pos = placement_from_node_position(end->position).position;
    return true;
}

void game_state_u::advance_time(float dt)
{
    real_time_secs += dt;
    // Only time_compression_coef scales the seconds here; the normal and city values are not read.
    game_time_secs += dt * time_compression_coef;
    real_time_duration = saturated_add(real_time_duration, take_minutes(real_time_secs));
    const uint32_t minutes = take_minutes(game_time_secs);
    game_duration = saturated_add(game_duration, minutes);
    // The factor moves the clock but not the duration: with 2.0, 3 elapsed minutes add 6 to
    // game_time and 3 to game_duration.
    game_time += fake_slow_down * float(minutes);
    reduce_to_a_day(game_time);
}

uint32_t game_state_u::add_minutes(uint32_t minutes)
{
    game_duration = saturated_add(game_duration, minutes);
    // Minutes added here bypass fake_slow_down. From 1400, adding 100 leaves the clock at 60 and
    // returns 1440.
    game_time += float(minutes);
    const float removed = reduce_to_a_day(game_time);
    return removed > 0.0f ? uint32_t(removed) : 0;
}

void game_state_u::check_loaded_time()
{
    // This must be tested first, since reduce_to_a_day leaves a value that is not finite
    // unchanged.
    if (!std::isfinite(game_time)) {
        log_error("[game_state] The game time is not a number; it starts at %.1f.", double(default_game_time));
        game_time = default_game_time;
        return;
    }
    reduce_to_a_day(game_time);
}

placement_t placement_from_node_position(const int32_t position[3])
{
    placement_t placement;
    // Each coordinate is converted to float before the division, which keeps the fraction: 640
    // becomes 2.5 m.
    placement.position = {float(position[0]) / 256.0f, float(position[1]) / 256.0f, float(position[2]) / 256.0f};
    placement.orientation = quat_t();
    return placement;
}

}  // namespace zarel
