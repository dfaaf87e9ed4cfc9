// The definitions of trucks, trailers and traffic vehicles: their models,
// masses and suspension defaults, lights, colours, cameras and sounds, and
// the wheel, hook, driver, mirror and cabin positions read from the base
// model's locators. The storage validates each definition once when it
// loads it; a definition whose models or locators are incomplete logs why
// and keeps no models.
#pragma once

#include <cstdint>

#include "model/model_anim.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class chasis_data_u;
class core_camera_u;
class interior_data_u;
class sound_group_data_u;

// The model parts the lights switch, the same in every definition that
// does not name its own; our vehicle models name their parts so.
inline constexpr const char* default_left_blinker_part = "blinker_l";
inline constexpr const char* default_right_blinker_part = "blinker_r";
inline constexpr const char* default_brake_light_part = "brake_light";
inline constexpr const char* default_head_light_part = "head_light";
inline constexpr const char* default_reverse_light_part = "back_light";

// Where the hook of a model without a "hook_t" locator is.
inline constexpr vec3_t default_trailer_hook_position{0.0f, 0.0f, 5.0f};
// The position of a mirror whose locator is missing: far away, absent.
inline constexpr vec3_t absent_mirror_position{0.0f, 10000.0f, 10000.0f};

// A locator of the model's geometry by name; false when the name is no
// token, the geometry cannot be had or has no such locator.
bool find_desc_locator(model_desc_u& model, const char* name, placement_t& out);

class core_vehicle_data_u : public unit_t {
    ZL_UNIT_CLASS(core_vehicle_data_u, unit_t)

    core_vehicle_data_u();

    // The models, then the locators; every failed check logs and releases
    // the models. Called once per definition.
    virtual void validate();
    // Wheels, the trailer hook and the wheel radius from the models'
    // locators.
    virtual void read_locators();
    // Drops the ties to the base model, the collision and the rear wheel.
    void release_models();

    int32_t price = 0;
    uint32_t tank_size = 100;
    float avg_consumption = 49.0f;
    string_dyn_t name;
    string_dyn_t brand;
    resource_tie_t<model_desc_u> model;
    resource_tie_t<model_desc_u> lod;
    token_t variant;
    token_t look;
    resource_tie_t<model_desc_u> animated_model;
    resource_tie_t<model_anim_u> animation;
    resource_tie_t<model_coll_u> collision;
    resource_tie_t<model_desc_u> fwheel_model;
    resource_tie_t<model_desc_u> rwheel_model;
    float wheel_mass = 100.0f;
    float truck_mass = 1506.0f;
    float truck_wheel_stiffness = 60240.0f;
    float truck_wheel_damping = 1506.0f;
    array_dyn_t<vec3_t> fwheel_positions;
    array_dyn_t<vec3_t> rwheel_positions;
    float wheel_radius = 0.0f;
    vec3_t thook_position{0.0f, 0.0f, 0.0f};
    token_t left_blinker_part;
    token_t right_blinker_part;
    token_t brake_light_part;
    token_t head_light_part;
    token_t reverse_light_part;

protected:
    // The common part of read_locators; false when it released the models.
    bool read_common_locators();
};

// The truck.
class driveable_vehicle_data_u : public core_vehicle_data_u {
    ZL_UNIT_CLASS(driveable_vehicle_data_u, core_vehicle_data_u)

    // The colours are written 0-255 in the file.
    bool on_loaded() override;
    // The common checks, then the front wheel model.
    void validate() override;
    // The common part, then the driver, the interior eye, the front wheels
    // and the mirrors, relative to the cabin.
    void read_locators() override;

    enum mirror_t : uint32_t { mirror_left, mirror_right, mirror_side, mirror_front, mirror_count };

    token_t cabin_variant;
    resource_tie_t<model_desc_u> wiper_model;
    resource_tie_t<model_desc_u> interior_hood_model;
    resource_tie_t<model_anim_u> exterior_wiper_anim;
    link_ptr_t<chasis_data_u> chasis_data;
    link_ptr_t<sound_group_data_u> sdata_int;
    link_ptr_t<sound_group_data_u> sdata_ext;
    vec3_t cabin_cam_off{0.0f, 0.0f, 0.0f};
    link_ptr_t<core_camera_u> behind_camera;
    link_ptr_t<core_camera_u> interior_camera;
    link_ptr_t<core_camera_u> window_camera;
    link_ptr_t<core_camera_u> bumper_camera;
    link_ptr_t<core_camera_u> cabin_camera;
    link_ptr_t<core_camera_u> wheel_camera;
    link_ptr_t<core_camera_u> top_camera;
    link_ptr_t<core_camera_u> tv_camera;
    link_ptr_t<core_camera_u> predefined_tv_camera;
    link_ptr_t<core_camera_u> side_camera;
    link_ptr_t<interior_data_u> interior_data;
    bool sleeper = false;
    bool attachable = true;
    array_dyn_t<vec4_t> default_colors;
    vec3_t reflection_offset{0.0f, 0.0f, 0.0f};
    uint32_t upgrade_power1 = 0;
    uint32_t upgrade_power2 = 0;
    uint32_t upgrade_handling1 = 0;
    uint32_t upgrade_handling2 = 0;
    uint32_t upgrade_consumption1 = 0;
    uint32_t upgrade_consumption2 = 0;
    uint32_t upgrade_consumption3 = 0;
    array_dyn_t<string_dyn_t> facts;

    // Filled by read_locators, relative to the cabin.
    vec3_t driver_position{0.0f, 0.0f, 0.0f};
    vec3_t interior_position{0.0f, 0.0f, 0.0f};
    array_dyn_t<placement_t> mirrors;
};

class trailer_vehicle_data_u : public core_vehicle_data_u {
    ZL_UNIT_CLASS(trailer_vehicle_data_u, core_vehicle_data_u)

    // The angle is written in degrees.
    bool on_loaded() override;
    // The common part, then the hook.
    void read_locators() override;

    float mass = 0.0f;
    token_t empty_variant;
    array_dyn_t<token_t> skins;
    // Radians once loaded.
    float max_trailer_truck_angle = 108.0f;

    // Filled by read_locators.
    vec3_t hook_position{0.0f, 0.0f, 0.0f};
};

class traffic_vehicle_data_u : public core_vehicle_data_u {
    ZL_UNIT_CLASS(traffic_vehicle_data_u, core_vehicle_data_u)

    // No limit when the file leaves it out.
    static constexpr uint32_t unlimited_count = 0xFFFFFFFFu;

    resource_tie_t<model_desc_u> model_uk;
    uint32_t allowed_count = unlimited_count;
    uint32_t probability = 100;
    float speed = 0.0f;
    uint32_t speed_class = 1;
    bool attachable = false;
    array_dyn_t<string_dyn_t> cargoes;
    string_dyn_t beacon_sound;
};

}  // namespace zarel
