/*
 * Builds the data for the light of the day: it reads weather profiles, spreads them over a table
 * of 24 hours, and loads the sun templates and the two animated sky layers. Profiles are owned by
 * one array per weather, while the hour tables only link to them, so several hours can share a
 * profile. Colours are converted on loading and converted back around a save. The hour tables must
 * have their 24 slots before a weather file is read into them.
 */
#include "gamesup/world/core_environment.h"

#include <cmath>
#include <cstddef>
#include <ctime>

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sun_profile_u, "sun_profile",
    ZL_ATTR(start_hour),
    ZL_ATTR(end_hour),
    ZL_ATTR(skybox_texture),
    ZL_ATTR(ambient),
    ZL_ATTR(diffuse),
    ZL_ATTR(specular),
    ZL_ATTR(env),
    ZL_ATTR(sky_ambient),
    ZL_ATTR(sky_diffuse),
    ZL_ATTR(sky_specular),
    ZL_ATTR(sun_color),
    ZL_ATTR(fog_color),
    ZL_ATTR(fog_density),
    ZL_ATTR(speed_coef),
    ZL_ATTR(shadow_intensity),
    ZL_ATTR(overbright_intensity))

ZL_UNIT_ATTRIBUTES(env_profile_u, "env_profile",
    ZL_ATTR(lamps_on_hour),
    ZL_ATTR(lamps_off_hour),
    ZL_ATTR(tunnel_light_ambient),
    ZL_ATTR(tunnel_light_diffuse),
    ZL_ATTR(tunnel_light_specular),
    ZL_ATTR(tunnel_light_direction))

ZL_UNIT_ATTRIBUTES(core_environment_u, "core_environment")

namespace {

void scale_colours(array_dyn_t<vec3_t>& colours, float factor)
{
    for (uint32_t i = 0; i < colours.count(); ++i) {
        colours[i].x *= factor;
        colours[i].y *= factor;
        colours[i].z *= factor;
    }
}

// Whole steps of 0..255, halves up, so that a save and a reload keep a colour.
void colours_to_file(array_dyn_t<vec3_t>& colours)
{
    // A stored 128 becomes about 0.502 in memory and comes back as 128 here. Truncating without
    // the added half could turn a value just under 128 into 127.
    for (uint32_t i = 0; i < colours.count(); ++i) {
        colours[i].x = std::floor(colours[i].x * 255.0f + 0.5f);
        colours[i].y = std::floor(colours[i].y * 255.0f + 0.5f);
        colours[i].z = std::floor(colours[i].z * 255.0f + 0.5f);
    }
}

void scale_values(array_dyn_t<float>& values, float factor)
{
    for (uint32_t i = 0; i < values.count(); ++i)
        values[i] *= factor;
}

constexpr float to_unit = 1.0f / 255.0f;

}  // namespace

void sun_profile_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* sun_profile_u::clone() const
{
    unit_base_t* copy = clone_unit_of_class(&descriptor, this);
    // The drawn sky texture is not in the attribute table, so it is carried over by hand.
    if (copy)
        static_cast<sun_profile_u*>(copy)->skybox_index = skybox_index;
    return copy;
}

void sun_profile_u::to_memory_scale()
{
    for (array_dyn_t<vec3_t>* colours : {&ambient, &diffuse, &specular, &env, &sky_ambient, &sky_diffuse,
                                         &sky_specular, &sun_color, &fog_color})
        scale_colours(*colours, to_unit);
    // A file value of 1500 becomes 1.5.
    scale_values(speed_coef, 0.001f);
}

bool sun_profile_u::on_loaded()
{
    to_memory_scale();
    return true;
}

// Changes the profile itself, not a copy, so until finish_save has run the values in memory are at
// the file's scale. The two calls must come in pairs, or the next conversion starts from the wrong
// scale.
bool sun_profile_u::prepare_save()
{
    for (array_dyn_t<vec3_t>* colours : {&ambient, &diffuse, &specular, &env, &sky_ambient, &sky_diffuse,
                                         &sky_specular, &sun_color, &fog_color})
        colours_to_file(*colours);
    // Unlike the colours, the speed coefficients are not rounded to whole numbers.
    scale_values(speed_coef, 1000.0f);
    return true;
}

bool sun_profile_u::finish_save()
{
    to_memory_scale();
    return true;
}

bool env_profile_u::on_loaded()
{
    scale_colours(tunnel_light_ambient, to_unit);
    scale_colours(tunnel_light_diffuse, to_unit);
    scale_colours(tunnel_light_specular, to_unit);
    return true;
}

bool env_profile_u::prepare_save()
{
    colours_to_file(tunnel_light_ambient);
    colours_to_file(tunnel_light_diffuse);
    colours_to_file(tunnel_light_specular);
    return true;
}

// Going back to memory scale after a save is the same conversion as after loading.
bool env_profile_u::finish_save() { return on_loaded(); }

// The seed has to be in place before load, which draws the sky textures. Seeding with a fixed
// number before loading makes the draws repeatable.
core_environment_u::core_environment_u() { mt_random_t::seed(random_, uint32_t(std::time(nullptr))); }

void core_environment_u::destroy_attributes()
{
    sky_foreground.reset();
    sky_background.reset();
    sun_overbright.reset();
    sun_halo.reset();
    sun.reset();
    // The hour links are dropped before the arrays that own the profiles they point to.
    fine_hours.clear();
    bad_hours.clear();
    fine_profiles.clear();
    bad_profiles.clear();
    environment_data.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_environment_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void core_environment_u::load()
{
    // Both calls are virtual, so a derived environment can replace either step and keep this
    // order.
    load_environment_data();
    load_sky();
}

sun_profile_u* core_environment_u::fine_profile(uint32_t hour) const
{
    // The bound also covers a table that has not been loaded yet, whose count is 0. Hour 24 gives
    // null here; it does not wrap to 0.
    return hour < fine_hours.count() ? fine_hours.at(hour) : nullptr;
}

sun_profile_u* core_environment_u::bad_profile(uint32_t hour) const
{
    return hour < bad_hours.count() ? bad_hours.at(hour) : nullptr;
}

namespace {

// A template of the model, or null when the model cannot be had.
model_template_u* sun_model(const char* path)
{
    // The description is held only for the length of this call; the caller takes ownership of the
    // template.
    resource_tie_t<model_desc_u> desc(load_model_desc(path));
    return desc ? desc->create_template(0, 0, false) : nullptr;
}

}  // namespace

void core_environment_u::load_environment_data()
{
    owner_ptr_ret_t<env_profile_u> data = load_unit_tree<env_profile_u>("/def/env_data.kul");
    environment_data.reset();
    environment_data.adopt(data);

    load_weather_profiles();

    sun.reset();
    // The three sun models are loaded independently, so one that fails leaves the other two
    // usable.
    sun.assign(sun_model("/model/skybox/sun.zmd"));
    sun_halo.reset();
    sun_halo.assign(sun_model("/model/skybox/sun_halo.zmd"));
    sun_overbright.reset();
    sun_overbright.assign(sun_model("/model/skybox/sun_overbright.zmd"));
}

void core_environment_u::load_weather_profiles()
{
    fine_hours.clear();
    bad_hours.clear();
    fine_profiles.clear();
    bad_profiles.clear();
    // The slots must exist before load_weather indexes them. They also let every hour answer null
    // when a file cannot be read.
    fine_hours.set_count(hours_per_day);
    bad_hours.set_count(hours_per_day);
    // A failed fine weather file ends the loading, so the bad weather hours stay empty too.
    if (!load_weather("/def/nice_weather.kul", fine_profiles, fine_hours))
        return;
    load_weather("/def/bad_weather.kul", bad_profiles, bad_hours);
}

bool core_environment_u::load_weather(const char* path, owner_array_t<sun_profile_u>& profiles,
                                      link_array_t<sun_profile_u>& hours)
{
    if (!load_filtered_unit_array(path, profiles)) {
        log_error("%s read failed !", path);
        return false;
    }
    for (uint32_t i = 0; i < profiles.count(); ++i) {
        sun_profile_u* profile = profiles.at(i);
        if (!profile)
            continue;
        // Hours out of 0..23 wrap into the day like the span itself does.
        const uint32_t start = profile->start_hour % hours_per_day;
        const uint32_t end = profile->end_hour % hours_per_day;
        // The end hour is included. From 22 to 3 the span is 3 - 22 + 1 + 24 = 6 hours: 22, 23, 0,
        // 1, 2, 3. Equal hours give a span of 1, and an end just before the start covers the whole
        // day. The unsigned difference may wrap in between, but adding 24 brings it back.
        const uint32_t span = end >= start ? end - start + 1 : end - start + 1 + hours_per_day;
        for (uint32_t h = 0; h < span; ++h) {
            const uint32_t slot = (start + h) % hours_per_day;
            // Where spans overlap, the profile later in the file takes the hour, and the log names
            // it.
            if (hours.at(slot)) {
                string_dyn_t name;
                profile->get_name(name);
                log_error("Sun data for %d hour is overwritten by %s !", int(slot), name.c_str());
            }
            hours[slot].assign(profile);
        }
    }
    // Runs after the whole table is filled, so only profiles that kept an hour get a texture. The
    // draw is made per hour, not per profile: one that holds six hours is drawn six times and
    // keeps the last result.
    for (uint32_t slot = 0; slot < hours_per_day; ++slot) {
        sun_profile_u* profile = hours.at(slot);
        if (!profile) {
            log_error("Sun data for %zu hour is not defined !", size_t(slot));
            continue;
        }
        const uint64_t count = profile->skybox_texture.count();
        // Scales a 32-bit draw to 0..count-1 without a division: a draw of 2147483648 with 3
        // textures gives 1. The product needs 64 bits. An empty texture list also gives 0, so the
        // index alone does not prove that a texture exists.
        profile->skybox_index = uint32_t((uint64_t(mt_random_t::next(random_)) * count) >> 32);
    }
    return true;
}

void core_environment_u::load_sky()
{
    resource_tie_t<model_desc_u> desc(load_model_desc("/model/skybox/skybox.zmd"));
    resource_tie_t<model_anim_u> animation(load_model_anim("/model/skybox/skybox.zma"));
    const model_packet_map_t no_packets;
    // The entries hold references to the two members, so assigning through a layer fills the
    // environment's own pointers.
    const struct {
        owner_ptr_t<model_object_u>& sky;
        const char* variant;
    } layers[2] = {{sky_background, "background"}, {sky_foreground, "foreground"}};
    for (const auto& layer : layers) {
        // The old layer goes before the model is tested, so a reload without the model leaves no
        // outdated sky behind.
        layer.sky.reset();
        if (!desc)
            continue;
        layer.sky.assign(desc->create_object("default", layer.variant, no_packets, false));
        model_object_u* sky = layer.sky.get();
        if (!sky)
            continue;
        const int32_t slot = sky->start_animation(animation.get(), 1.0f);
        // A negative slot means that no animation was started, and it must not reach the unsigned
        // conversion.
        if (slot >= 0)
            sky->resume_animation(uint32_t(slot));
    }
}

}  // namespace zarel
