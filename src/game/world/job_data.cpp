/*
 * Binds the job records to their unit file keys and checks three of them after loading. Those
 * on_loaded methods pass the unit to unit_floats_finite, which covers its whole class chain, and
 * the manager data also has its level lists and reference distance tested. The remaining records
 * have a key table only.
 */
#include "game/world/job_data.h"

#include "game/world/finite_keys.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(job_custom_data_u, "job_custom_data", ZL_ATTR(start), ZL_ATTR(end), ZL_ATTR(reward_coef))

ZL_UNIT_ATTRIBUTES(job_manager_data_u, "job_manager_data", ZL_ATTR(level_name), ZL_ATTR(level_up_limit),
                   ZL_ATTR(profi_level_start), ZL_ATTR(job_points_base), ZL_ATTR(reference_distance),
                   ZL_ATTR(minimal_job_distance), ZL_ATTR(job_custom_data))

ZL_UNIT_ATTRIBUTES(mission_point_data_u, "mission_point_data", ZL_ATTR(location), ZL_ATTR(city_name),
                   ZL_ATTR(depot_name), ZL_ATTR(produced_cargo), ZL_ATTR(accepted_cargo))

ZL_UNIT_ATTRIBUTES(job_data_u, "job_data", ZL_ATTR(start_name), ZL_ATTR(end_name), ZL_ATTR(cargo_name),
                   ZL_ATTR(truck_name), ZL_ATTR(cargo_special), ZL_ATTR(odometer), ZL_ATTR(fuel_relative),
                   ZL_ATTR(distance), ZL_ATTR(time_limit), ZL_ATTR(start_time), ZL_ATTR(weather_profile_name),
                   ZL_ATTR(weather_uglier_constraint), ZL_ATTR(reward))

ZL_UNIT_ATTRIBUTES(location_progress_u, "location_progress", ZL_ATTR(location), ZL_ATTR(exp_points),
                   ZL_ATTR(unlocked), ZL_ATTR(finish_status), ZL_ATTR(total_job_count), ZL_ATTR(finished_job_count),
                   ZL_ATTR(failed_job_count), ZL_ATTR(time_spent), ZL_ATTR(odometer), ZL_ATTR(oversized_loads),
                   ZL_ATTR(road_trains), ZL_ATTR(regular_loads), ZL_ATTR(profi_loads), ZL_ATTR(elite_loads),
                   ZL_ATTR(special_loads), ZL_ATTR(special_cargo_pool), ZL_ATTR(special_cargo_recycle_delay),
                   ZL_ATTR(cargo_history))

bool job_custom_data_u::on_loaded() { return unit_floats_finite(this); }

bool job_manager_data_u::on_loaded()
{
    // Three level names need exactly two thresholds, and two empty lists fail because 0 is not 0 +
    // 1, so at least one level name is required. The counts are widened to 64 bits so that adding
    // 1 cannot wrap. A NaN distance already fails the comparison with 0; an infinite one passes it
    // and is caught by the finite check.
    return uint64_t(level_name.count()) == uint64_t(level_up_limit.count()) + 1 && reference_distance > 0.0f &&
           unit_floats_finite(this);
}

bool job_data_u::on_loaded() { return unit_floats_finite(this); }

}  // namespace zarel
