// The player's truck actor of the game: the engine's vehicle actor with the
// truck and its trailer or road train built from the owned vehicles of a
// saved drive, the in-game HUD, the game's impulses (beacons, coupling,
// motor and parking brake, activation, the developer's teleport), the
// checks that end a job (empty tank, totalled, overturned, broken ice, a
// lost trailer), the city areas and the choice of camera.
#pragma once

#include <cstdint>
#include <memory>

#include "game/actors/game_actor_hud.h"
#include "game/actors/road_scene_light.h"
#include "game/actors/game_vehicles.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

class core_ctrl_u;
class core_game_proc_t;
class core_traffic_u;
class location_u;
class road_look_u;
class physics_shape_t;
class vehicle_u;
class weather_u;

class game_actor_u : public physics_vehicle_actor_u {
    ZL_UNIT_CLASS_CUSTOM(game_actor_u, physics_vehicle_actor_u)

    // The collision built around a new truck before its wheels settle.
    static constexpr vec3_t settle_extents{5.0f, 5.0f, 5.0f};
    static constexpr float no_fuel_seconds = 3.0f;
    static constexpr float no_fuel_max_kmh = 2.0f;
    static constexpr float motor_brake_min_kmh = 10.0f;
    static constexpr float attach_max_kmh = 5.0f;
    static constexpr float overturn_seconds = 2.5f;
    static constexpr float overturn_degrees = 40.0f;
    static constexpr float ice_wait_seconds = 5.0f;
    static constexpr float ice_stop_kmh = 0.5f;
    static constexpr float ice_range = 30.0f;
    static constexpr float ice_wear = 0.4f;
    static constexpr float message_seconds = 5.0f;
    static constexpr float totalled_wear = 0.8f;
    static constexpr float totalled_part_wear = 0.97f;
    // Litres per km as a share of the definition's average consumption.
    static constexpr float solo_fuel_rate = 0.01f;
    static constexpr float coupled_fuel_rate = 0.016f;
    static constexpr uint32_t city_flag = 0x1000000;
    static constexpr uint32_t special_area_flag = 0x2000000;
    static constexpr uint32_t city_loop_count = 3;
    // Where the head lights shine from, in the truck's frame, and their turn
    // (heading, pitch, roll in degrees).
    static constexpr vec3_t head_light_offset{0.0f, 1.0f, -2.0f};
    static constexpr vec3_t head_light_turn{0.0f, -2.0f, 0.0f};

    // The HUD, its windows loaded, with view 400 hidden: the drive has no
    // use for it.
    game_actor_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Sets the actor up for a drive on the controller's map: the truck at
    // placement 0, the first trailer at placement 1 (further trailers of a
    // road train at 1 + i), coupled at once when asked, and the drive
    // torque raised by a quarter for each further trailer. False, with a
    // logged line, when the saved drive has no truck or too few placements,
    // or the truck cannot be built: a broken save file is refused rather
    // than ending the program.
    bool init(core_ctrl_u& map, vehicle_u* vehicle, const owner_array_t<vehicle_u>& trailers,
              const array_dyn_t<placement_t>& placements, bool may_uncouple_trailers, bool couple_now);
    // Builds the truck in the map's physics world and places it; a coupled
    // trailer moves over to the new truck.
    bool set_vehicle(vehicle_u* vehicle, const placement_t& placement);
    // One trailer, or a road train of two or more.
    bool create_trailers(const owner_array_t<vehicle_u>& trailers, const array_dyn_t<placement_t>& placements,
                         bool couple_now);
    // False without a trailer or, when asked, with the trailer out of range.
    bool couple_trailer(bool check_range);
    void uncouple_trailer();
    // The HUD's dashboard and indicator views as the truck stands.
    void refresh_hud();

    // The game's step around the base one (see game_actor_step.cpp).
    void update(float dt) override;
    void apply_control_settings() override;
    void update_light_parts(float dt) override;
    // The base's lamps, then the HUD's light views and the head lights.
    void update_lights() override;
    // Views 140 and 150 and the global truck light: the stored beam's colours
    // while the lights and the ignition are on, dark otherwise.
    void apply_lights();
    // The base's driver, then its packets.
    void load_driver() override;
    // The driver is lit as the truck is: its scene light and the head lights.
    void setup_driver_packets();
    // The truck model's beacons blink while the beacon flag is set.
    void apply_beacons();
    // The game's impulses, each read once.
    void handle_impulses();

    // The camera manager switches to the mode at once, following the truck
    // and the trailer; "g_actor_cam" keeps the mode it reached, unless the
    // switch is no choice of the player's. The views, sounds and rain follow
    // the new mode.
    void set_camera_mode(uint32_t mode, bool keep_choice = true);
    void select_camera(uint32_t mode) override { set_camera_mode(mode); }
    void on_camera_changed(uint32_t mode);
    // The trailer, the truck, and the driver, by camera mode: the cab and
    // cabin cameras see only an uncoupled trailer, the bumper camera the
    // truck's body and an uncoupled trailer.
    void draw(r_draw_context_t& view);
    // The trailer's shadow, then the truck's unless the camera sits in or on
    // the truck (the cab, cabin and bumper cameras), where the shadow would
    // lie over the view. The covered items age by the game time passed
    // since the last shadow drawn.
    void draw_shadow(r_draw_context_t& view, const projection_frame_t& frame);
    // A segment about to be freed leaves the truck's and the trailer's
    // shadows.
    void remove_item(segment_t* segment);
    // The drive's clock speed ("g_time warp"); 1 outside a drive.
    float game_time_factor() const;
    // The mirrors show the trailer, coupled or not, and the truck's body.
    void draw_in_mirror(r_draw_context_t& view) override;
    // The game's cab: a visual_interior_u, which draws with packets.
    owner_ptr_ret_t<core_interior_u> make_interior() override;

    // The truck reached broken ice at the position.
    void crack_ice(const vec3_t& position);
    // The truck's and the trailer's wear, 0..1.
    float get_total_wear() const;
    float get_wear() const override { return get_total_wear(); }
    // A contact with a failure shape: material 2 is stuck, 3 over a cliff.
    void report_collision_failure(const physics_shape_t& shape);
    // The city and special-area flags of the road under the truck: entering
    // or leaving a city switches the traffic's distances and the city's
    // ambient sound.
    void update_area_flags(uint32_t flags);
    // The look of the road the truck stands on; none off the roads.
    const road_look_u* current_road_look() const;
    // The extra scene light the look names, or -1 for the sun's. A number
    // past the scene's extra lights counts as none, logged once per look.
    int32_t road_scene_light(const road_look_u* look);
    // The truck's scene light blends towards the light of the road's look,
    // or back to the sun's at the ambient the map gives the truck's place; a
    // running blend advances by the game time passed.
    void update_truck_scene_light(float dt, const road_look_u* look);
    // Below city_loop_count, from the actor's own generator.
    uint32_t next_city_loop();
    static const char* city_loop_name(uint32_t index);

    std::unique_ptr<game_actor_hud_u> hud;
    owner_ptr_t<game_trailer_actor_u> trailer;
    owner_ptr_t<projected_texture_u> shadow;
    bool in_city = false;
    bool in_special_area = false;
    bool may_uncouple = true;
    bool trailer_lost_shown = false;
    bool activation_pending = false;
    float ice_timer = 0.0f;
    int32_t ice_state = 0;
    vec3_t ice_position{0.0f, 0.0f, 0.0f};
    bool overturn_armed = false;
    float overturn_timer = 0.0f;
    bool no_fuel_armed = false;
    float no_fuel_timer = 0.0f;
    // The map the actor drives on; set by init.
    core_ctrl_u* map = nullptr;
    // The drive's weather and the process with its faded sound, when the
    // drive has them.
    weather_u* weather = nullptr;
    core_game_proc_t* process = nullptr;
    // The drive's location, with the traffic's spawn distances.
    link_ptr_t<location_u> location;
    mt_random_t random{};

private:
    game_physics_vehicle_u* game_truck() const { return static_cast<game_physics_vehicle_u*>(truck.get()); }
    void set_fuel_rate(bool coupled);
    void set_precipitation_from_weather();
    void run_no_fuel_check(float dt);
    void run_motor_brake_check();
    void run_failure_checks(float dt);
    void run_trailer_checks(float dt);
    void run_truck_checks();
    void set_motor_brake(bool on);
    void set_interior_lamp(uint32_t lamp, bool on);
    bool motor_brake_shown_ = false;
    // Frame time gathered by the steps since the shadows last aged.
    float shadow_age_ = 0.0f;
    // The last look whose scene light number was refused, so a road is
    // reported once rather than every frame.
    road_scene_light_rule_t road_light_rule_{"[Actor]"};
};

// The mode "g_actor_cam" names (C notation), 2 without the variable.
uint32_t actor_camera_setting();

// The traffic's view distance of detailed vehicles and its two least spawn
// distances (squared), for a truck in a city or on the open road, from the
// location's settings (the traffic's own are kept without one).
void set_traffic_area_distances(core_traffic_u& traffic, const location_u* location, bool city);
// Squared: 250 m in a city, 600 m on the open road.
inline constexpr float city_detail_far_sq = 62500.0f;
inline constexpr float open_road_detail_far_sq = 360000.0f;

}  // namespace zarel
