// The light of the world over the day: sun profiles (colours, fog, shadow
// and sky for a span of hours), the environment profile (lamp hours, tunnel
// light), and the environment unit that arranges the fine and bad weather
// profiles into tables of the 24 hours and loads the sun and sky models.
#pragma once

#include <cstdint>

#include "model/model_object.h"
#include "model/model_template.h"
#include "render/texture_object.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// Files hold colours from 0 to 255 and the speed coefficient in thousandths;
// memory holds 0 to 1 and the plain coefficient.
class sun_profile_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(sun_profile_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;
    bool on_loaded() override;
    // To the file's scales, and back once the file is written.
    bool prepare_save() override;
    bool finish_save() override;

    uint32_t start_hour = 0;
    uint32_t end_hour = 0;
    resource_tie_array_t<r_texobj_u> skybox_texture;
    array_dyn_t<vec3_t> ambient;
    array_dyn_t<vec3_t> diffuse;
    array_dyn_t<vec3_t> specular;
    array_dyn_t<vec3_t> env;
    array_dyn_t<vec3_t> sky_ambient;
    array_dyn_t<vec3_t> sky_diffuse;
    array_dyn_t<vec3_t> sky_specular;
    array_dyn_t<vec3_t> sun_color;
    array_dyn_t<vec3_t> fog_color;
    array_dyn_t<float> fog_density;
    array_dyn_t<float> speed_coef;
    array_dyn_t<float> shadow_intensity;
    array_dyn_t<float> overbright_intensity;

    // Not an attribute: the sky texture drawn for the profile.
    uint32_t skybox_index = 0;

private:
    void to_memory_scale();
};

class env_profile_u : public unit_t {
    ZL_UNIT_CLASS(env_profile_u, unit_t)

    // The tunnel colours to 0..1 (not the direction).
    bool on_loaded() override;
    // The tunnel colours back to 0..255 for the file, and again to 0..1.
    bool prepare_save() override;
    bool finish_save() override;

    uint32_t lamps_on_hour = 20;
    uint32_t lamps_off_hour = 6;
    array_dyn_t<vec3_t> tunnel_light_ambient;
    array_dyn_t<vec3_t> tunnel_light_diffuse;
    array_dyn_t<vec3_t> tunnel_light_specular;
    array_dyn_t<vec3_t> tunnel_light_direction;
};

class core_environment_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_environment_u, unit_t)

    static constexpr uint32_t hours_per_day = 24;

    // Seeded with the time; tests seed it themselves.
    core_environment_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The environment data, the profiles, the sun models, then the sky.
    virtual void load();
    // Hooks of the game's environment; nothing here.
    virtual void on_time_changed(float) {}
    virtual void on_weather_changed(bool) {}
    virtual void on_view_changed(float, float) {}
    virtual void on_frame(float) {}
    virtual void on_tunnel_changed(bool, float) {}
    virtual void on_sky_drawn(void*) {}
    virtual void load_environment_data();
    virtual void load_sky();

    void seed_random(uint32_t seed) { mt_random_t::seed(random_, seed); }
    // The profile of an hour (0 to 23), or null.
    sun_profile_u* fine_profile(uint32_t hour) const;
    sun_profile_u* bad_profile(uint32_t hour) const;

    owner_array_t<sun_profile_u> fine_profiles;
    link_array_t<sun_profile_u> fine_hours;
    owner_array_t<sun_profile_u> bad_profiles;
    link_array_t<sun_profile_u> bad_hours;
    owner_ptr_t<env_profile_u> environment_data;
    owner_ptr_t<model_template_u> sun;
    owner_ptr_t<model_template_u> sun_halo;
    owner_ptr_t<model_template_u> sun_overbright;
    owner_ptr_t<model_object_u> sky_background;
    owner_ptr_t<model_object_u> sky_foreground;

private:
    void load_weather_profiles();
    // False (logged) when the file cannot be read.
    bool load_weather(const char* path, owner_array_t<sun_profile_u>& profiles, link_array_t<sun_profile_u>& hours);

    mt_random_t random_;
};

}  // namespace zarel
