// The weather a drive starts with: the one the player left, or a new one of
// the location's flow that follows the job.
#pragma once

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class location_u;
class profile_manager_t;
class weather_u;
struct drive_job_t;

// A resumed drive (a saved truck) goes on in the profile's saved weather; a
// saved weather holding its flow and current weather is applied again and
// stepped once without time, any other is used as read. A new job, a
// preview, or a saved weather that cannot be read (logged) start the
// location's flow at the minute of the game clock, in the job's weather
// profile and no uglier than the job allows.
void load_drive_weather(owner_ptr_t<weather_u>& weather, const profile_manager_t* profiles, location_u& location,
                        float game_time, const drive_job_t& job, bool resume_saved);

}  // namespace zarel
