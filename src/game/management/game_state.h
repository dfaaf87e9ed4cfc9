// The saved state of a drive: the truck, its cargo and trailers, where they
// stand, the game clock and its compression, and the cab's switches. Each
// profile keeps one; a preview drive reads its own from the sample data. A
// save captures the running drive into it first.
#pragma once

#include "game/actors/vehicle.h"
#include "game/world/cargo_data.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class job_data_u;
class location_u;

class game_state_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(game_state_u, unit_t)

    static constexpr const char* preview_path = "/def/initial_save/preview/game_state.kul";
    static constexpr float default_game_time = 660.0f;

    // The cargo and the vehicles go before the generic clean-up.
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The running drive's placements and switches, so that every save
    // stores them.
    bool prepare_save() override;

    // Only under a running drive whose state this is, and only while the
    // state has a truck.
    void capture();
    // The camera, the HUD's mirrors and visibility and the cab switches to
    // the running drive's actor.
    void apply();
    // A new job's truck, cargo, trailers, start placements, clock and
    // compression. False after "Kdop link '...' not found!" when the job's
    // start or end is not on the map.
    bool setup_for_job(const job_data_u& job, const location_u& location);
    // Scaled seconds become game minutes, real seconds real minutes; the
    // clock stays below a day.
    void advance_time(float dt);
    // Returns the whole minutes the reduction below a day took off.
    uint32_t add_minutes(uint32_t minutes);
    // A clock read from a file: not a finite number takes 11:00, any other
    // is brought into the day.
    void check_loaded_time();

    // Minutes of the day.
    float game_time = default_game_time;
    float game_time_secs = 0.0f;
    uint32_t game_duration = 0;
    uint32_t real_time_duration = 0;
    float real_time_secs = 0.0f;
    float time_compression_normal = 1.0f;
    float time_compression_city = 1.0f;
    // Game minutes per 60 scaled seconds.
    float fake_slow_down = 1.0f;
    float time_compression_coef = 1.0f;
    // Stored and read back; nothing of the drive uses it.
    int32_t game_type = 2;
    // The cargo of the job; none in a preview.
    link_ptr_t<cargo_data_u> cargo;
    owner_ptr_t<vehicle_u> truck;
    owner_array_t<vehicle_u> trailers;
    // The truck first, then one per trailer.
    array_dyn_t<placement_t> vehicle_positions;
    bool trailer_connected = false;
    bool actor_wipers_active = false;
    bool actor_beacon_active = false;
    bool actor_lights_on = false;
    bool actor_lights_high_beam = false;
    bool actor_lblinker = false;
    bool actor_rblinker = false;
    bool actor_parking_brake = false;
    // Stored and read back; nothing of the drive uses it.
    bool actor_engine_electrics = false;
    // Metres: the job's destination.
    vec3_t target_pos{0.0f, 0.0f, 0.0f};
};

// A node's position of 1/256 m units in metres, facing along no turn.
placement_t placement_from_node_position(const int32_t position[3]);

}  // namespace zarel
