// The driver of the player's truck. Once a frame it reads the player's
// controls (keyboard impulses, the joystick's axes or the mouse), turns them
// into the truck's steering, throttle and service brake, and works what a
// driver works in the cab: ignition and engine start, cruise control,
// lights, turn signals, hazard lights, wipers and mirror adjustment. It
// drives the joystick's force-feedback effects and owns the developer
// camera, the four mirror cameras and both gearboxes.
//
// The lights, wipers, glass, sounds, cameras, traffic-light check, driver
// model and interior placement are operations in their slots that do
// nothing yet; the game layer derives its actor from this class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gamesup/vehicle/physics_gearbox.h"
#include "input/input_device.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class camera_manager_u;
class core_interior_u;
class debug_camera_u;
class kdop_item_u;
class mirror_camera_u;
class model_object_u;
class physics_data_u;
class physics_vehicle_u;
class r_draw_context_t;
class sound_data_u;
class sound_group_data_u;
class sound_u;
struct input_joystick_data_t;

// Control modes.
enum actor_control_mode_t : int32_t {
    CONTROL_keyboard = 0,
    CONTROL_mouse = 1,
    CONTROL_joystick = 2,
};

// Force-feedback effect types of the input device.
enum actor_effect_type_t : int32_t {
    EFFECT_sine = 66,
    EFFECT_triangle = 67,
    EFFECT_spring = 70,
    EFFECT_friction = 73,
};

// The joystick's axis number that stands for none in the settings.
inline constexpr int32_t actor_no_axis = 7;
// The camera modes the camera keys switch between: behind, interior,
// side, cabin, bumper, TV.
inline constexpr size_t actor_camera_list_size = 6;
// The engine runs this long after the key is turned.
inline constexpr float actor_engine_start_delay = 1.25f;

// The time of the driver's steering animation that shows the steering
// value (+1 full left, -1 full right): 0.5 s straight ahead.
float driver_pose_seconds(float steering);

class physics_vehicle_actor_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(physics_vehicle_actor_u, unit_t)

    static constexpr uint32_t mirror_count = 4;

    // Creates the developer and mirror cameras and both gearboxes, and
    // applies the control settings. The camera manager comes later, with
    // attach_camera_manager.
    physics_vehicle_actor_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The frame step.
    virtual void update(float dt);
    virtual void update_interior_placement();
    virtual void render_mirrors();
    // What of the player's vehicles a mirror shows: the truck's body here.
    virtual void draw_in_mirror(r_draw_context_t& view);
    virtual void render_interior(r_draw_context_t& view);
    virtual void on_contact(const vec3_t& point);
    virtual void on_red_light() {}
    virtual void apply_control_settings();
    virtual void select_camera(uint32_t mode) { (void)mode; }
    virtual bool is_camera_available(uint32_t mode) const
    {
        (void)mode;
        return true;
    }
    virtual float get_wear() const { return 0.0f; }
    virtual vec3_t get_position() const;
    virtual float get_engine_speed() const { return smoothed_engine_rpm; }
    virtual float get_throttle() const { return smoothed_throttle; }
    virtual void update_lights();
    virtual void update_sounds(float dt);
    virtual void read_controls(float dt);
    virtual void handle_camera_keys();
    virtual void handle_switches(float dt);
    virtual void check_traffic_lights();
    virtual void update_steering(float dt);
    virtual void update_cruise_control();
    virtual void read_keyboard_steering();
    virtual void read_joystick();
    virtual void read_mouse_steering();
    virtual void update_pedals(float dt);
    virtual void update_warning_lamps();
    virtual void update_interior(float dt);
    virtual void update_light_parts(float dt);
    virtual void update_exhaust_flag();
    virtual void advance_wiper_animation(float dt);
    virtual void update_gauges();
    virtual void update_glass(float dt);
    virtual void update_wipers(float dt);
    virtual void update_scratch_sound();
    virtual void update_horn_sound();
    virtual void update_reverse_sound();
    virtual void update_beacon_sound();
    virtual void update_air_brake_sound(float dt);
    virtual void update_engine_fade(float dt);
    virtual void load_driver();
    virtual void draw_driver(r_draw_context_t& view);
    virtual void load_wiper_animation();
    virtual void init_force_feedback();
    // False when a start or stop is still pending and this request is not
    // immediate; an immediate request cancels the pending one.
    virtual bool set_engine(bool start, bool immediate);
    // A new, empty interior of the class this actor draws (the game layer's
    // actor makes its own kind).
    virtual owner_ptr_ret_t<core_interior_u> make_interior();

    // Installs the developer camera as camera mode 0 and hands the manager
    // the control set-up; the actor keeps the manager for the current camera.
    void attach_camera_manager(camera_manager_u* manager);
    void setup_cameras();
    // Replaces the cab interior with one built from the truck definition's
    // interior_data (set up with the truck, before the cameras); without a
    // truck, a definition or interior data the actor has none. False when
    // none was made.
    bool create_interior();
    vec3_t get_truck_position() const { return get_position(); }
    vec3_t get_point_ahead() const;
    vec3_t get_focus_world_position() const;
    vec3_t get_hook_world_position() const;
    void set_precipitation(float intensity);
    void use_manual_gearbox();
    void use_automatic_gearbox();
    // What a change of "g_atrans" during a drive calls.
    void choose_gearbox(bool automatic);
    void sync_wipers(bool immediate);

    // Sounds. The instances of both sets of the truck's definition (a set
    // lacking a sound the players need is named in an error line), then the
    // exterior set is current.
    void create_sound_instances();
    // 0 the interior set, 1 the exterior one; any other value leaves the
    // current set stopped.
    void select_sound_set(int32_t which);
    void start_engine_sounds(sound_group_data_u& set);
    void swap_motor_brake_sound(bool on);
    void play_random(const owner_array_t<sound_data_u>& sounds, const vec3_t& position);
    void place_sound(const vec3_t& position, sound_u* sound);
    // (r x count) >> 15 with r the next 15-bit draw.
    int32_t random_index(uint32_t count) const;
    // The start (or start without fuel) or stop sound of a key turn.
    void play_engine_switch_sound(bool start, bool immediate);
    // The crash sound of a contact at the truck's speed, when one is due.
    void play_crash_sound(const vec3_t& point);
    // A sound of the set played once at the truck.
    void play_event_sound(const sound_data_u* unit);

    // The truck-light mask texture takes the image of the first head-light
    // accessory's beam mask (main or dipped); nothing without either.
    void update_light_mask();
    // The driver posed for the truck's steering.
    void pose_driver();
    // The truck's model while the exterior wiper animation has a slot.
    model_object_u* exterior_wiper_model() const;

    // The camera manager's current mode; no mode without a manager.
    uint32_t camera_mode() const;
    bool in_interior_view() const;
    static const std::array<uint32_t, actor_camera_list_size> camera_list;
    void toggle_ignition();
    void set_throttle(float x);
    void update_force_feedback(float dt);
    void release_force_feedback();

    // The sound group a contact at that speed plays from now: none within
    // 0.25 s of the last contact (and in the first 0.3 s) or at 15 km/h and
    // below.
    const char* collision_sound(float kmh) const;
    // The truck's speed in km/h; 0 without a truck.
    float speed_kmh() const;
    // The truck's physics definition: its map's, else the class defaults.
    const physics_data_u* physics_definition() const;

    owner_ptr_t<physics_vehicle_u> truck;
    owner_ptr_t<debug_camera_u> developer_camera;
    std::array<owner_ptr_t<mirror_camera_u>, mirror_count> mirrors;
    bool engine_running = false;
    bool pending_engine_state = false;
    bool engine_change_pending = false;
    bool ignition = false;
    bool parking_brake = false;
    bool engine_brake = false;
    bool hold_still = false;
    bool cruise_control = false;
    float cruise_speed = 0.0f;
    float cruise_switch_time = 0.0f;
    bool left_signal = false;
    bool right_signal = false;
    bool signal_cancel_armed = false;
    float signal_arming_threshold = 0.0f;
    float wiper_angle = 0.0f;
    float wiper_direction = 1.0f;
    bool wipers_on = false;
    int32_t exterior_wiper_slot = -1;
    // The roof test's answer for the windscreen at the last step.
    bool glass_covered = false;
    bool beacon = false;
    bool lights_on = false;
    bool dipped_beam = true;
    float signal_phase_time = 0.0f;
    int32_t ff_joystick = -1;
    bool ff_enabled = false;
    int32_t ff_friction = -1;
    int32_t ff_spring = -1;
    int32_t ff_triangle = -1;
    int32_t ff_sine = -1;
    input_effect_params_t ff_spring_params;
    input_effect_params_t ff_sine_params;
    float ff_timer = 0.0f;
    link_ptr_t<kdop_item_u> ground_item;
    link_ptr_t<sound_group_data_u> sound_set;
    float air_brake_timer = -1.0f;
    float collision_sound_timer = 0.3f;
    float engine_delay_timer = 0.0f;
    int32_t engine_sound_state = 0;
    float engine_sound_fade = 0.0f;
    float engine_sound_fade_frame = 0.0f;
    int32_t scratch_sound_index = 0;
    vec3_t last_contact_point{0.0f, 0.0f, 0.0f};
    float smoothed_engine_rpm = 0.0f;
    float smoothed_throttle = 0.0f;
    // The 15-bit generator the random sound choices draw from.
    int32_t (*random_draw)() = &rand;
    int32_t control_mode = CONTROL_keyboard;
    const input_joystick_data_t* joystick_record = nullptr;
    int32_t brake_axis = -1;
    int32_t throttle_axis = -1;
    int32_t steering_axis = -1;
    int32_t look_updown_axis = -1;
    int32_t look_leftright_axis = -1;
    float brake_offset = 0.0f;
    float throttle_offset = 0.0f;
    float brake_scale = 0.0f;
    float throttle_scale = 0.0f;
    float steering_exponent = 1.0f;
    float steering_sensitivity = 0.0f;
    float throttle_input = 0.0f;
    float brake_input = 0.0f;
    float steering_target = 0.0f;
    float steering_value = 0.0f;
    float mouse_steering = 0.0f;
    float applied_brake = 0.0f;
    bool rumble_active = false;
    // The truck-light packet's values for each beam: colour, a zero vector
    // and (0, 0, 0, 1).
    std::array<vec4_t, 3> dipped_beam_block{};
    std::array<vec4_t, 3> main_beam_block{};
    owner_ptr_t<core_interior_u> interior;
    placement_t interior_placement;
    owner_ptr_t<model_object_u> driver_model;
    int32_t driver_anim_slot = -1;
    link_ptr_t<physics_gearbox_u> gearbox;
    owner_ptr_t<physics_gearbox_manual_u> manual_gearbox;
    owner_ptr_t<physics_gearbox_automatic_u> automatic_gearbox;
    // Raised by the "gearup" and "geardown" impulses, taken by the manual
    // gearbox.
    gear_impulses_t gear_impulses;
    // The map controller's camera manager; none before it is attached.
    camera_manager_u* cameras = nullptr;
    // The class defaults of the physics definition, for a truck without a map.
    owner_ptr_t<physics_data_u> default_physics;

private:
    bool read_axis_setting(const char* name, int32_t& axis) const;
    void set_axis_dead_zone(int32_t axis, const char* name) const;
    void adjust_mirror(float dt);
    void hand_over_gearbox(physics_gearbox_u* next);
};

}  // namespace zarel
