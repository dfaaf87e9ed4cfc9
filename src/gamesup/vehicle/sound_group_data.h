// A vehicle's sound set: a truck has one heard from inside the cab and one
// from outside (sdata_int and sdata_ext of its definition). Each key holds
// the sound of one event; the four engine bands cross-fade by engine speed.
#pragma once

#include <array>
#include <string>

#include "gamesup/vehicle/sound_data.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class sound_group_data_u : public unit_t {
    ZL_UNIT_CLASS(sound_group_data_u, unit_t)

public:
    static constexpr size_t single_sound_count = 15;
    // Every single sound but change_gear, engine bands included; null for
    // a key left empty.
    std::array<sound_data_u*, single_sound_count> single_sounds() const;

    owner_ptr_t<sound_data_u> start;
    owner_ptr_t<sound_data_u> start_no_fuel;
    owner_ptr_t<sound_data_u> stop;
    owner_ptr_t<sound_engine_data_u> idle;
    owner_ptr_t<sound_engine_data_u> low_freq;
    owner_ptr_t<sound_engine_data_u> mid_freq;
    owner_ptr_t<sound_engine_data_u> high_freq;
    owner_array_t<sound_data_u> air_brake;
    owner_ptr_t<sound_engine_data_u> motor_brake;
    owner_ptr_t<sound_data_u> horn;
    owner_ptr_t<sound_data_u> reverse;
    owner_ptr_t<sound_data_u> beacon;
    // Loaded with the set; nothing plays it.
    owner_ptr_t<sound_data_u> change_gear;
    owner_array_t<sound_data_u> crash_metal;
    owner_array_t<sound_data_u> crash_soft;
    owner_array_t<sound_data_u> crash_scratch;
    owner_ptr_t<sound_data_u> blinker_on;
    owner_ptr_t<sound_data_u> blinker_off;
    owner_ptr_t<sound_data_u> wipers_up;
    owner_ptr_t<sound_data_u> wipers_down;
};

// The instances of every sound of the set (the crash arrays in the crash
// volume group), then the engine bands' fades.
void create_set_instances(sound_group_data_u& set);
// The bands idle, low_freq, mid_freq, high_freq in order, each faded into
// the bands next to it; idle only when low_freq exists.
void set_up_engine_bands(sound_group_data_u& set);
// Every live instance of the set stops being asked to play.
void stop_set(sound_group_data_u& set);
// The keys the player's actor needs that the set lacks, comma separated;
// empty when it has them all (and at least one crash_scratch sound).
std::string missing_player_sounds(const sound_group_data_u& set);

}  // namespace zarel
