/*
 * Applies one operation to a whole sound set: creating the instances, stopping them, or listing
 * the keys that are absent. Single sounds are walked through single_sounds() and the arrays one by
 * one, with empty keys skipped. Creating a set ends with set_up_engine_bands(), which derives each
 * band's fades from the speed ranges of its direct neighbours.
 */
#include "gamesup/vehicle/sound_group_data.h"

#include "sound/sound_unit.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sound_group_data_u, "sound_group_data", ZL_ATTR(start), ZL_ATTR(start_no_fuel), ZL_ATTR(stop),
                   ZL_ATTR(idle), ZL_ATTR(low_freq), ZL_ATTR(mid_freq), ZL_ATTR(high_freq), ZL_ATTR(air_brake),
                   ZL_ATTR(motor_brake), ZL_ATTR(horn), ZL_ATTR(reverse), ZL_ATTR(beacon), ZL_ATTR(change_gear),
                   ZL_ATTR(crash_metal), ZL_ATTR(crash_soft), ZL_ATTR(crash_scratch), ZL_ATTR(blinker_on),
                   ZL_ATTR(blinker_off), ZL_ATTR(wipers_up), ZL_ATTR(wipers_down))

namespace {

void create(sound_data_u* unit, int32_t group)
{
    if (unit)
        unit->create_instance(group);
}

void create_all(const owner_array_t<sound_data_u>& units, int32_t group)
{
    for (uint32_t i = 0; i < units.count(); ++i)
        create(units.at(i), group);
}

// A unit whose instance is absent or no longer live is passed over.
void stop(sound_data_u* unit)
{
    if (!unit)
        return;
    if (sound_u* sound = unit->live_instance())
        sound->stop();
}

void stop_all(const owner_array_t<sound_data_u>& units)
{
    for (uint32_t i = 0; i < units.count(); ++i)
        stop(units.at(i));
}

// The separator goes in only before a second or later key, so the result reads like "idle, horn".
void note_missing(std::string& list, bool present, const char* key)
{
    if (present)
        return;
    if (!list.empty())
        list += ", ";
    list += key;
}

}  // namespace

// A new single sound needs an entry here and a higher single_sound_count; with the count raised
// alone, the last entry would be null.
std::array<sound_data_u*, sound_group_data_u::single_sound_count> sound_group_data_u::single_sounds() const
{
    return {start.get(),     start_no_fuel.get(), stop.get(),        idle.get(),       low_freq.get(),
            mid_freq.get(),  high_freq.get(),     motor_brake.get(), horn.get(),       reverse.get(),
            beacon.get(),    blinker_on.get(),    blinker_off.get(), wipers_up.get(),  wipers_down.get()};
}

// change_gear is not among the singles, so it gets no instance here.
void create_set_instances(sound_group_data_u& set)
{
    // The singles first, crash arrays in their own volume group after.
    for (sound_data_u* unit : set.single_sounds())
        create(unit, -1);
    create_all(set.air_brake, -1);
    create_all(set.crash_metal, crash_volume_group);
    create_all(set.crash_soft, crash_volume_group);
    create_all(set.crash_scratch, crash_volume_group);
    set_up_engine_bands(set);
}

void set_up_engine_bands(sound_group_data_u& set)
{
    sound_engine_data_u* const bands[] = {set.idle.get(), set.low_freq.get(), set.mid_freq.get(), set.high_freq.get()};
    // Without low_freq the idle band keeps what it had.
    const int first = bands[1] ? 0 : 1;
    for (int i = first; i < 4; ++i) {
        sound_engine_data_u* band = bands[i];
        if (!band)
            continue;
        // Clears the limits of an earlier call, so the set can be prepared again after its ranges
        // change.
        band->reset_fades();
        // With idle 500 to 1000, low_freq 800 to 1600 and mid_freq 1400 to 2200, low_freq fades in
        // until 1000 and out from 1400. Only direct neighbours count: without mid_freq, low_freq
        // and high_freq do not fade into each other.
        if (i > 0 && bands[i - 1])
            band->set_band_overlap(bands[i - 1]->min_rpm, bands[i - 1]->max_rpm);
        if (i < 3 && bands[i + 1])
            band->set_band_overlap(bands[i + 1]->min_rpm, bands[i + 1]->max_rpm);
    }
}

void stop_set(sound_group_data_u& set)
{
    for (sound_data_u* unit : set.single_sounds())
        stop(unit);
    // Stopped separately because single_sounds() leaves it out.
    stop(set.change_gear.get());
    stop_all(set.air_brake);
    stop_all(set.crash_metal);
    stop_all(set.crash_soft);
    stop_all(set.crash_scratch);
}

std::string missing_player_sounds(const sound_group_data_u& set)
{
    std::string list;
    note_missing(list, set.idle.get(), "idle");
    note_missing(list, set.low_freq.get(), "low_freq");
    note_missing(list, set.mid_freq.get(), "mid_freq");
    note_missing(list, set.high_freq.get(), "high_freq");
    note_missing(list, set.motor_brake.get(), "motor_brake");
    note_missing(list, set.horn.get(), "horn");
    note_missing(list, set.reverse.get(), "reverse");
    // This key holds an array, so one entry is enough to count as present.
    note_missing(list, set.crash_scratch.count() > 0, "crash_scratch");
    return list;
}

}  // namespace zarel
