/*
 * Gets a drive's saved state and vehicles ready, either for a preview or for the player's career.
 * One function picks the location's name, another reads the profile's state, and
 * prepare_drive_vehicles then works on the state the drive already holds. That state and the
 * drive's start_placement must be set before it is called. A state without a live truck is set up
 * from the active job, and what the job and cargo decide goes back to the caller in drive_job_t.
 */
#include "game/management/drive_career.h"

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

namespace {

constexpr const char* preview_location = "location.default";

// A job without a fuel level draws one between the game data's limits; the
// player is told once the drive begins.
void draw_start_fuel(game_ctrl_u& drive, job_data_u& job)
{
    // Exactly 0 stands for no level given; a job with any other level keeps it and raises no
    // message.
    if (job.fuel_relative != 0.0f)
        return;
    const float low = drive.game_data ? drive.game_data->start_fuel_min : 1.0f;
    const float high = drive.game_data ? drive.game_data->start_fuel_max : 1.0f;
    // With limits 0.4 and 0.8, a draw of 0.5 gives 0.6. Without game data both limits are 1, so
    // the result is 1 whatever is drawn.
    job.fuel_relative = low + rand_unit_float() * (high - low);
    drive.refuel_message_pending = true;
}

}  // namespace

void complete_saved_placements(game_state_u& state, const placement_t& start)
{
    array_dyn_t<placement_t>& positions = state.vehicle_positions;
    // One placement for the truck and one for each trailer. With two trailers and one saved
    // placement, 3 are wanted and indices 1 and 2 get the start. Surplus placements are left
    // alone.
    const uint32_t wanted = 1 + state.trailers.count();
    if (positions.count() >= wanted)
        return;
    log_error("[game_state] The saved drive places %u of its %u vehicles; the others start at the map's start.",
              positions.count(), wanted);
    // Taken before set_count changes the count, because the loop must begin at the first placement
    // that was not saved.
    const uint32_t had = positions.count();
    if (!positions.set_count(wanted))
        return;
    for (uint32_t i = had; i < wanted; ++i)
        positions[i] = start;
}

std::string drive_location_name(const game_proc_t& game, bool preview)
{
    if (preview)
        return preview_location;
    // Returned as a std::string, so the caller holds its own copy; without a job manager the name
    // is empty.
    return game.job_manager ? game.job_manager->location.c_str() : "";
}

owner_ptr_ret_t<game_state_u> load_profile_game_state(const profile_manager_t& profiles)
{
    string_dyn_t path;
    profile_manager_t::profile_file_path<game_state_u>(&profiles, path);
    // An empty path is how a missing profile shows itself here; the caller then gets an empty
    // pointer.
    if (!path.c_str()[0]) {
        log_error("[game_state] There is no active profile whose drive could be read.");
        return owner_ptr_ret_t<game_state_u>();
    }
    owner_ptr_ret_t<game_state_u> state = load_unit_tree<game_state_u>(path.c_str());
    // The load can come back empty, so the time check runs only on a state that was read. get()
    // leaves the ownership with the returned pointer.
    if (game_state_u* read = state.get())
        read->check_loaded_time();
    return state;
}

bool prepare_drive_vehicles(game_ctrl_u& drive, game_proc_t& game, const location_u& location, bool preview,
                            drive_job_t& job)
{
    game_state_u& state = *drive.game_state.get();
    // A preview drops the saved placements and puts each vehicle at the start. It returns before
    // the career is looked at, so the job's fields stay as the caller set them.
    if (preview) {
        array_dyn_t<placement_t>& positions = state.vehicle_positions;
        positions.clear();
        if (positions.set_count(1 + state.trailers.count()))
            for (uint32_t i = 0; i < positions.count(); ++i)
                positions[i] = drive.start_placement;
        return true;
    }
    job_manager_u* career = game.job_manager.get();
    job_data_u* active = career ? career->active_job.get() : nullptr;
    const bool saved_truck = state.truck && state.truck->is_live();
    if (!saved_truck) {
        // An active job is required only when there is no live saved truck; a saved truck can be
        // driven without one.
        if (!active) {
            log_error("[game_state] The profile has neither a saved truck nor an active job to drive.");
            return false;
        }
        // Drawn before setup_for_job, so that the job it receives already has its fuel level.
        draw_start_fuel(drive, *active);
        if (!state.setup_for_job(*active, location))
            return false;
        job.new_job = true;
    }
    // Done for a resumed truck as well as a new one, so a continued job also gets its target
    // marked and its weather.
    if (active) {
        job_manager_u::mark_job_target(active->end_name.c_str());
        job.weather_profile = active->weather_profile_name.c_str();
        job.uglier_constraint = active->weather_uglier_constraint;
    }
    // Without live cargo, may_uncouple keeps the value the caller gave it.
    if (const cargo_data_u* load = state.cargo.get(); load && load->is_live())
        job.may_uncouple = load->detachable;
    // Left until after setup_for_job, as it counts the state's trailers.
    complete_saved_placements(state, drive.start_placement);
    return true;
}

}  // namespace zarel
