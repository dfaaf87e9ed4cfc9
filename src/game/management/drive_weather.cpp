#include "game/management/drive_weather.h"

#include <cmath>

#include "game/management/drive_career.h"
#include "game/profile_manager.h"
#include "game/weather.h"
#include "game/world/location.h"
#include "system/log.h"

namespace zarel {

namespace {

// A saved weather goes on where it stood; one without its flow or weather
// cannot be stepped and waits as it was read.
void resume_weather(weather_u& weather)
{
    if (!weather.flow || !weather.state_current)
        return;
    weather_apply_state(weather);
    // The step of no time puts the sun, the moon and the blend where the
    // saved timers say; it acts only once the weather is no longer waiting.
    weather.initialising = false;
    weather_update(weather, 0.0f, 1.0f);
}

}  // namespace

void load_drive_weather(owner_ptr_t<weather_u>& weather, const profile_manager_t* profiles, location_u& location,
                        float game_time, const drive_job_t& job, bool resume_saved)
{
    if (resume_saved) {
        owner_ptr_ret_t<weather_u> saved = load_profile_unit_tree<weather_u>(profiles);
        weather.adopt(saved);
        if (weather) {
            resume_weather(*weather.get());
            return;
        }
        log_error("[weather] The saved drive has no weather that could be read; the location's flow starts anew.");
    }
    owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
    weather.adopt(made);
    if (!weather || !weather_load_flow(*weather.get(), location, location.weather_flow.c_str()))
        return;
    const float minute = std::isfinite(game_time) && game_time >= 0.0f ? std::trunc(game_time) : 0.0f;
    weather_set_time(*weather.get(), job.weather_profile.c_str(), uint32_t(minute), 1.0f, job.uglier_constraint);
}

}  // namespace zarel
