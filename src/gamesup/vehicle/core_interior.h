// The live cab interior the player's vehicle actor owns: the static and
// the animated interior model, whose animations are driven as gauges
// (needles, levers, clocks), loops (wiper, gadget) and two-frame lamps, the
// windscreen glasses with their drops, and the mirror parts.
//
// The mirrors are drawn into the render core's mirror targets, each by the
// mirror camera that the drive side gives it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gamesup/vehicle/core_interior_glass.h"
#include "model/model_object.h"
#include "render/render_view.h"
#include "ui/ui_view.h"
#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_camera_u;
class core_ctrl_u;
class interior_data_u;
class physics_vehicle_actor_u;
class r_draw_context_t;

// An animation driven by a value: posed at the time proportional to where
// the value lies in its range.
struct proc_anim_t {
    int32_t slot = -1;
    float minimum = 0.0f;
    float range = 1.0f;
    float length = 0.0f;
    // The time the slot was last posed at; negative before the first.
    float shown_time = -1.0f;
};

// The seconds into an animation of that length that show the value: clamped
// to [0, length - 0.00001]; a range of 0 (a pair with equal ends) shows the
// start rather than dividing by it.
float gauge_time(const proc_anim_t& gauge, float value);

// How many glasses a definition can make: one per wiper bone that has a
// pane and a wiper length. Extra bones are logged with the definition's
// name and skipped.
uint32_t interior_glass_count(const interior_data_u& definition);

// The speedometer needle's factor when the interior counts in miles: 1.0
// until the game library sets 0.625. The needle keeps this factor; the
// dashboard's texts use the exact one.
extern float speedometer_mile_factor;

// What the actor reads from its truck and the game clock for the gauges.
struct gauge_readings_t {
    // -1 full right to +1 full left.
    float steering_wheel = 0.0f;
    // In the truck's needle order: oil pressure, water temperature,
    // battery, oil temperature, tachometer, air pressure, fuel, generic.
    std::array<float, 8> needles{};
    // In the truck's lever order: turn signal, lights, main beam, parking
    // brake, wipers, hazard, ignition, beacon, trailer.
    std::array<float, 9> levers{};
    float speed_kmh = 0.0f;
    int64_t game_minutes = 0;
    bool miles = false;
    float mile_factor = 1.0f;
};

// The value of each of the 21 gauges, and the order the actor sets them in.
std::array<float, 21> gauge_values(const gauge_readings_t& readings);
extern const std::array<uint32_t, 21> gauge_feed_order;

// What the dashboard's texts show.
struct dashboard_readings_t {
    // Whole degrees: the controllers of this system report 20.
    int32_t outside_temperature = 20;
    float oil_temperature = 0.0f;
    float water_temperature = 0.0f;
    uint32_t odometer_km = 0;
    float speed_kmh = 0.0f;
    // 0 while the cruise control is off.
    float cruise_kmh = 0.0f;
    float tank_size = 0.0f;
    float fuel_relative = 0.0f;
    // Litres per km.
    float consumption = 0.0f;
    bool miles = false;
};

// The texts of the dashboard entries 0 to 10 (views 1000 to 1100); an entry
// without a value is left as it is. Entry 8, the range, is left when the
// consumption is not above 0.
std::array<std::optional<std::string>, 11> dashboard_texts(const dashboard_readings_t& readings);

class core_interior_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_interior_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    virtual bool init(physics_vehicle_actor_u* actor, interior_data_u* definition);
    virtual void update(float dt);
    virtual void render(r_draw_context_t& view, const placement_t& placement);
    virtual void render_mirrors();
    virtual owner_ptr_ret_t<core_interior_glass_u> create_glass();
    // Each pane made like an earlier one shows that one's drops.
    void share_alike_glass_drops();
    virtual void load_models(interior_data_u* definition);
    virtual void set_up_animations(interior_data_u* definition);

    void set_gauge(uint32_t gauge, float value);
    void set_lamp(uint32_t lamp, bool on);
    void set_loop(uint32_t loop, bool on);
    void halt_loop(uint32_t loop);
    bool is_gadget_idle() const;
    // Mode -1 switches the display off.
    void set_display_mode(int32_t mode);
    void set_day_night(bool lights_on);
    void set_mirrors_shown(bool on);
    void update_dashboard_texts();
    // The text of dashboard entry 4 (view 1040).
    void set_dashboard_text(const char* text);
    // Takes the window as the dashboard and finds its views.
    void attach_dashboard(owner_ptr_ret_t<ui::window_u>&& window);
    // The mirror camera each of the four mirror targets gets this frame:
    // only in the cab's view with the mirrors shown, the first two swapped
    // for left-hand drive; a mirror the driver cannot see is null.
    std::array<core_camera_u*, 4> mirrors_to_render() const;
    // The mirror camera of each target before the driver's view test.
    std::array<core_camera_u*, 4> mirror_cameras() const;
    // What the dashboard would show from the actor's truck.
    dashboard_readings_t read_dashboard() const;

    // Gauges: 0 wheel, 1 oil pressure, 2 water temperature, 3 battery,
    // 4 oil temperature, 5 tachometer, 6 speedometer, 7 air pressure,
    // 8 fuel, 9 generic, 10 big clock, 11 small clock, 12-20 the levers and
    // switches (turn signal, lights, main beam, wiper, parking brake, hazard,
    // ignition, beacon, trailer).
    static constexpr uint32_t gauge_count = 21;
    // Loops: 0 wiper, 1 gadget.
    static constexpr uint32_t loop_count = 2;
    // Lamps: 0 left signal, 1 right signal, 2 water temperature, 3 lights,
    // 4 main beam, 5 low air pressure, 6 battery, 7 low fuel, 8 engine brake,
    // 9 parking brake, 10 abs, 11 bbw, 12 avi, 13 hazard.
    static constexpr uint32_t lamp_count = 14;

    owner_ptr_t<model_object_u> static_model;
    owner_ptr_t<model_object_u> animated_model;
    std::array<proc_anim_t, gauge_count> gauges{};
    std::array<int32_t, loop_count> loop_slots{-1, -1};
    std::array<int32_t, lamp_count> lamp_slots{};
    // The wiper's sweep there and back, and its rest and end angles in
    // degrees; 0 without a wiper animation.
    float wiper_sweep_time = 0.0f;
    std::array<float, 2> wiper_angle_limits{0.0f, 0.0f};
    owner_array_t<core_interior_glass_u> glasses;
    owner_ptr_t<ui::window_u> dashboard;
    bool has_warning_screen = false;
    // Half the turn signals' period: lit this long, then dark as long.
    float blinker_delay = 0.5f;
    bool mirrors_shown = true;
    bool miles = false;
    link_ptr_t<physics_vehicle_actor_u> actor;
    token_t active_mirrors_part;
    token_t passive_mirrors_part;
    std::array<link_ptr_t<ui::view_u>, 11> dashboard_views;
    // The screen shown while the display is on: 0-2, or 3 the warning
    // screen; switching the display off keeps it.
    int32_t display_mode = 0;
    float fuel_bar_width = 0.0f;
    vec3_t head_position{0.0f, 0.0f, 0.0f};
    // Whether each lamp is lit, kept with or without a lamp animation.
    std::array<bool, lamp_count> lamps{};
    // The frame each lamp's slot was last set to; -1 before the first.
    std::array<int8_t, lamp_count> lamp_frames_shown{};
    bool has_hazard_lamp = true;
    // The last frame's step: the mirror cameras follow with it.
    float mirror_frame_time = 0.0f;

private:
    model_inst_u* animated() const;
    bool engine_on() const;
    ui::view_u* dashboard_view(int32_t id) const;
    void show_view(int32_t id, bool on) const;
    // The wiper pivot: the bone's bind-pose position lowered 0.1 in z, or
    // the origin lowered so without the bone.
    vec3_t wiper_pivot(const string_dyn_t& bone_name) const;
    // One mirror's picture: the scene from its camera drawn by the
    // controller into a view of the target's size.
    void draw_mirror(core_camera_u& mirror, uint32_t width, uint32_t height, core_ctrl_u& controller);

    // Made at the first mirror drawn, kept for the next ones.
    std::unique_ptr<mirror_view_t> mirror_view_;
};

}  // namespace zarel
