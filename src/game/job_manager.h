// The player's career: for every location the progress (experience points,
// level, statistics), the job offers of the current location and the
// accepted job. It makes new offers from the location's cargo and mission
// points, books a delivered or failed job, and lives in the profile's
// "job_manager.kul", written back after every change.
//
// What it reads of the running game comes in as a job_world_t: the caller
// (the game process) knows the active controller, the live weather and the
// profile list.
#pragma once

#include <cstdint>
#include <memory>

#include "game/job_routes.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class cargo_data_u;
class core_ctrl_u;
class game_data_u;
class job_data_u;
class job_manager_data_u;
class location_progress_u;
class location_u;
class mission_point_data_u;
class profile_manager_t;
class resource_server_u;
class weather_flow_u;

// The game the career works on. Any part may be missing: without a server
// there is no location, without cargo lists no offer, without a weather
// flow offers take no weather, without routes every length is 0 and
// without profiles nothing is saved.
struct job_world_t {
    const resource_server_u* server = nullptr;
    const owner_array_t<cargo_data_u>* cargo = nullptr;
    const owner_array_t<cargo_data_u>* special_cargo = nullptr;
    const game_data_u* game_data = nullptr;
    const weather_flow_u* weather_flow = nullptr;
    job_routes_t* routes = nullptr;
    const profile_manager_t* profiles = nullptr;
    // The game state's real-time minutes of the drive.
    uint32_t real_time_duration = 0;
    // The player's truck's odometer now.
    uint32_t truck_odometer = 0;
    // The command that starts the accepted job's drive; the tests leave it
    // empty.
    const char* accept_command = "game";
};

class job_manager_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(job_manager_u, unit_t)

    static constexpr uint32_t no_job = 0xFFFFFFFFu;
    static constexpr uint32_t max_offer_count = 5;
    static constexpr uint32_t offer_attempts = 5;
    // Generations without special offers after a level's pool is used up.
    static constexpr int32_t special_recycle_delay = 3;
    static constexpr float mile_factor = 0.6213712f;
    static constexpr uint32_t odometer_low = 34756;
    static constexpr uint32_t odometer_high = 173906;

    // Seeded from the clock: offers differ from run to run.
    job_manager_u();
    ~job_manager_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The tests' offers are reproducible.
    void seed(uint32_t value) { mt_random_t::seed(*random_, value); }

    // Replaces the offers of the current location; with the flag, as many
    // as a location may offer. Saved unless the location has no mission
    // point.
    void generate_jobs(const job_world_t& world, bool max_offers);
    // Offer index becomes the active job, with a new seed; saved, with a
    // fresh game state, and the drive's command posted. An index outside
    // the offers is a broken contract.
    void accept_job(const job_world_t& world, uint32_t index);
    // Books the active job as delivered: damage 0 to 1, time_taken in game
    // minutes. Nothing without an active job.
    void complete_active_job(const job_world_t& world, float damage, uint32_t time_taken);
    void fail_active_job(const job_world_t& world);

    uint32_t compute_job_points(float damage, uint32_t time_taken) const;
    uint32_t damage_penalty(float damage) const;
    uint32_t delay_penalty(uint32_t time_taken) const;

    // The location's level; a location that is not loaded gives level 0
    // and both outputs 0. The progress entry is made when missing.
    uint32_t get_location_level(const job_world_t& world, const char* location_name, uint32_t& exp_points,
                                uint32_t& next_threshold);
    bool all_locations_at_max_level(const job_world_t& world) const;
    // The location's entry, made and appended when there is none.
    location_progress_u* get_location_progress(const char* location_name);
    bool find_unlockable_location(const job_world_t& world) const;
    bool is_location_unlocked(const char* location_name) const;
    // Sets "cheat level": the location's points at the threshold that
    // begins the level. False (logged) for a location without thresholds.
    bool set_location_level(const job_world_t& world, uint32_t level);

    // The mission point item linked by "kdop_link." + name becomes the
    // target of the drive.
    static void mark_job_target(const char* mission_point_name);
    // Node 0 of the active job's destination item, 1/256 m; zeros without
    // an active job or link.
    void get_destination_position(int32_t position[3]) const;

    // The mission points of the current location, in load order.
    void collect_mission_points(const job_world_t& world, array_dyn_t<mission_point_data_u*>& out) const;
    // An offer already carries the cargo.
    bool is_duplicate_offer(const job_data_u& offer) const;
    float route_length(const job_world_t& world, const char* start, const char* end) const;
    uint32_t job_distance(const job_world_t& world, float route_metres) const;
    uint32_t job_time_limit(const job_world_t& world, uint32_t distance) const;
    float custom_reward_coef(const job_world_t& world, const char* start, const char* end) const;
    job_data_u* offer_at(uint32_t index) const;

    // Writes "job_manager.kul" of the active profile; nothing without one.
    bool save(const job_world_t& world);

    string_dyn_t location;
    owner_array_t<location_progress_u> progress;
    owner_array_t<job_data_u> job_list;
    link_ptr_t<job_data_u> active_job;
    uint32_t rnd_seed = 0;
    uint32_t last_job_idx = no_job;
    string_dyn_t last_cargo;
    bool level_up = false;

private:
    owner_ptr_ret_t<job_data_u> make_special_job(const job_world_t& world, array_dyn_t<cargo_data_u*>& special,
                                                 uint32_t level);
    owner_ptr_ret_t<job_data_u> make_regular_job(const job_world_t& world,
                                                 const array_dyn_t<cargo_data_u*>& regular,
                                                 const array_dyn_t<mission_point_data_u*>& points, uint32_t level);
    const location_u* current_location(const job_world_t& world) const;
    const job_manager_data_u* current_job_data(const job_world_t& world) const;
    uint32_t random_index(uint32_t n);
    float random_fraction();
    uint32_t new_odometer();
    void save_fresh_game_state(const job_world_t& world) const;

    std::unique_ptr<mt_random_t> random_;
};

// A location's level: the first threshold its points are below, or the
// number of thresholds (its top level).
uint32_t location_level(const job_manager_data_u* data, uint32_t exp_points);

}  // namespace zarel
