// The global weather part: the sky and cloud models with their packets, the
// sun and moon models, the shared settings and the thunder sounds, made once
// at the game's start, and the registration of the weather classes.
#include "game/weather.h"

#include <memory>

#include "game/management/pp_array.h"
#include "game/management/scene_packets.h"
#include "game/world/location.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr int32_t thunder_sound_group = 10;

constexpr const char* sky_model_path = "/model/skybox/skybox.zmd";
constexpr const char* sky_animation_path = "/model/skybox/skybox.zma";
constexpr const char* sky_look = "default";

// The bodies in their order of loading, each with the name its error line
// gives it.
constexpr struct {
    const char* path;
    const char* what;
} body_models[weather_body_count] = {
    {"/model/skybox/sun.zmd", "sun"},
    {"/model/skybox/sun_halo.zmd", "sun halo"},
    {"/model/skybox/sun_overbright.zmd", "sun overbright"},
    {"/model/skybox/moon.zmd", "moon"},
    {"/model/skybox/moon_halo.zmd", "moon halo"},
    {"/model/skybox/moon_shine.zmd", "moon shine"},
};

// Made only by a start-up and gone at its release: the models and packets
// must go while the memory manager and the unit system still stand, which a
// static's destruction at exit could not promise.
struct sky_part_t {
    resource_tie_t<model_desc_u> sky_model;
    resource_tie_t<model_anim_u> sky_animation;
    owner_ptr_t<model_object_u> skybox;
    owner_ptr_t<model_object_u> skyclouds;
    float animation_seconds = 0.0f;
    resource_tie_t<model_desc_u> bodies[weather_body_count];
    owner_ptr_t<rynpp_paint_u> paint;
    owner_ptr_t<pp_scene_light_u> light;

    ~sky_part_t()
    {
        // The instances hold the packet arrays that link the two packets.
        skyclouds.reset();
        skybox.reset();
        light.reset();
        paint.reset();
    }
};

bool started = false;
weather_settings_t global_settings;
link_array_t<sound_u> thunder_sounds;
std::unique_ptr<sky_part_t> sky;

void release_global_part()
{
    started = false;
    sky.reset();
    for (uint32_t i = 0; i < thunder_sounds.count(); ++i)
        if (sound_u* sound = thunder_sounds.at(i)) {
            sound->stop();
            destroy_unit(sound);
        }
    thunder_sounds.clear();
    global_settings = {};
}

template <typename T>
T* new_packet(owner_ptr_t<T>& packet)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    packet.adopt(made);
    return packet.get();
}

// A sky layer of the sky model; null, logged, when the model cannot give it.
bool make_sky_layer(owner_ptr_t<model_object_u>& layer, const char* what, const char* variant)
{
    const model_packet_map_t no_packets;
    if (sky->sky_model)
        layer.assign(sky->sky_model->create_object(sky_look, variant, no_packets, false));
    if (layer && layer->is_live())
        return true;
    log_error("[weather] Cannot load %s ['%s'; look='%s'; variant='%s'] - initialization aborted!", what,
              sky_model_path, sky_look, variant);
    return false;
}

// The sky animates on its own clock; a missing animation leaves it still.
void start_sky_animation()
{
    sky->sky_animation.assign(load_model_anim(sky_animation_path));
    for (model_object_u* layer : {sky->skybox.get(), sky->skyclouds.get()}) {
        const int32_t slot = layer->start_animation(sky->sky_animation.get(), 1.0f);
        if (slot < 0) {
            if (layer == sky->skybox.get())
                log_error("[weather] Cannot start the sky animation '%s'; the sky stands still.", sky_animation_path);
            continue;
        }
        layer->resume_animation(uint32_t(slot));
        if (layer == sky->skybox.get())
            sky->animation_seconds = layer->get_animation_length(uint32_t(slot));
    }
}

// Both layers are drawn around the eye (the origin camera), unlit by the
// head lights, in a paint of their own and the sky's own light, whose
// diffuse part is off: the sky is lit only by its ambient colour, which the
// lightning raises.
void set_up_sky_packets()
{
    const global_packets_t* globals = global_packets();
    bool first = true;
    for (model_object_u* layer : {sky->skybox.get(), sky->skyclouds.get()}) {
        shared_pp_array_t packets = make_pp_array();
        if (globals) {
            packets->set_camera(globals->origin_camera.get());
            packets->set_truck_light(globals->unlit_truck_light.get());
        }
        rynpp_model_u* model_packet = packets->create_model_packet();
        if (first) {
            if (rynpp_paint_u* paint = new_packet(sky->paint)) {
                paint->color = {1.0f, 1.0f, 1.0f, 1.0f};
                paint->use_color = true;
            }
            if (pp_scene_light_u* light = new_packet(sky->light)) {
                pp_scene_light_u::set_master(light, light);
                light->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
            }
            first = false;
        }
        packets->set_paint(sky->paint.get());
        packets->set_scene_light(sky->light.get());
        layer->set_parameter_packets(std::move(packets), model_packet);
    }
}

// Steps 1 to 4 of the start-up: false, logged, at the first model missing.
bool load_sky_models()
{
    sky = std::make_unique<sky_part_t>();
    sky->sky_model.assign(load_model_desc(sky_model_path));
    if (!make_sky_layer(sky->skybox, "skybox", "background") ||
        !make_sky_layer(sky->skyclouds, "skyclouds", "foreground"))
        return false;
    start_sky_animation();
    for (uint32_t i = 0; i < weather_body_count; ++i) {
        sky->bodies[i].assign(load_model_desc(body_models[i].path));
        if (!sky->bodies[i]) {
            log_error("[weather] Cannot load %s model description: '%s'! - initialization aborted!",
                      body_models[i].what, body_models[i].path);
            return false;
        }
    }
    return true;
}

}  // namespace

// Every failure releases what the start-up took: the weathers made after it
// read the built-in settings (all 0) and no sky is drawn.
bool weather_init()
{
    release_global_part();
    if (!load_sky_models()) {
        release_global_part();
        return false;
    }
    owner_ptr_t<weather_def_u> def;
    owner_ptr_ret_t<weather_def_u> read = load_unit_tree<weather_def_u>(weather_def_u::path);
    def.adopt(read);
    if (!def || !def->is_live()) {
        log_error("[weather] Can't load global weather settings - initialization aborted!");
        release_global_part();
        return false;
    }
    global_settings.skybox_spr_default = def->skybox_spr_default;
    global_settings.thunder_count = def->thunder_sounds.count();
    global_settings.lightning_duration = def->lightning_duration;
    global_settings.light_fade_duration = def->light_fade_duration;
    global_settings.profile_change_interval = def->profile_change_interval;
    if (!thunder_sounds.set_count(global_settings.thunder_count)) {
        release_global_part();
        return false;
    }
    for (uint32_t i = 0; i < thunder_sounds.count(); ++i)
        if (sound_u* sound = sound_create(def->thunder_sounds[i].c_str(), 0, thunder_sound_group)) {
            sound->set_volume(1.0f);
            thunder_sounds[i].assign(sound);
        }
    set_up_sky_packets();
    started = true;
    log_info("[weather] Weather subsystem inited (defs loaded).");
    return true;
}

void weather_shutdown()
{
    log_info("[weather] Shutting down weather subsystem...");
    release_global_part();
}

bool weather_started() { return started; }

weather_settings_t weather_global_settings() { return global_settings; }

model_object_u* weather_sky_layer(bool clouds)
{
    if (!started)
        return nullptr;
    return clouds ? sky->skyclouds.get() : sky->skybox.get();
}

float weather_sky_animation_seconds() { return started ? sky->animation_seconds : 0.0f; }

model_desc_u* weather_body_model(weather_body_t body)
{
    return started && body < weather_body_count ? sky->bodies[body].get() : nullptr;
}

const char* weather_body_model_path(weather_body_t body)
{
    return body < weather_body_count ? body_models[body].path : "";
}

rynpp_paint_u* weather_sky_paint() { return started ? sky->paint.get() : nullptr; }

pp_scene_light_u* weather_sky_light() { return started ? sky->light.get() : nullptr; }

void weather_set_sky_ambient(const vec4_t& ambient)
{
    if (pp_scene_light_u* light = weather_sky_light())
        light->ambient = ambient;
}

void weather_play_thunder_sound(uint32_t index, float volume)
{
    if (index >= thunder_sounds.count())
        return;
    if (sound_u* sound = thunder_sounds.at(index)) {
        sound->set_volume(volume);
        sound->play();
    }
}

std::span<const unit_descriptor_t* const> weather_unit_types()
{
    static const unit_descriptor_t* const types[] = {
        &timer_u::descriptor,
        &celestial_body_u::descriptor,
        &sun_state_u::descriptor,
        &moon_state_u::descriptor,
        &precipitation_u::descriptor,
        &rain_u::descriptor,
        &snow_u::descriptor,
        &weather_transition_u::descriptor,
        &weather_state_u::descriptor,
        &weather_profile_state_u::descriptor,
        &weather_profile_u::descriptor,
        &weather_flow_u::descriptor,
        &weather_def_u::descriptor,
        &location_params_u::descriptor,
        &weather_u::descriptor,
    };
    return types;
}

bool register_weather_unit_types(int32_t phase)
{
    bool all = true;
    for (const unit_descriptor_t* descriptor : weather_unit_types())
        all = module_register_unit_types(registration_step_t{phase}, descriptor) && all;
    return all;
}

}  // namespace zarel
