/*
 * Fills in the game's answers to the engine's map controller and falls back on core_ctrl_u where
 * the game has nothing of its own. A stored kind code goes through one table to a unit class, and
 * the new unit takes its first definitions from the resource server that load_resources put in
 * place. Weather questions go to the weather when there is one. The packet getters, the animation
 * and the drawing share the record that global_packets() returns, and they cope with its absence.
 * The day and night switch reads the controller's night flag and swaps material effects by their
 * tags.
 */
#include "game/management/base_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/management/animated_model_item.h"
#include "game/management/game_data.h"
#include "game/management/hinge_item.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/prefab_item.h"
#include "game/management/road_item.h"
#include "game/management/services_item.h"
#include "game/job_routes.h"
#include "game/traffic_speed.h"
#include "game/weather.h"
#include "game/world/cargo_data.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_model_instance.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/core_environment.h"
#include "game/management/scene_packets.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "render/effect.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/render_view.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_ctrl_u, "base_ctrl")

base_ctrl_u::base_ctrl_u() = default;
// Defaulted here and not in the header, because the two unique_ptr members need the complete route
// classes to delete them and the header just declares those. The cache is declared last, so it
// goes before the search it was made from.
base_ctrl_u::~base_ctrl_u() = default;

// Runs from the parts that refer to others towards the parts referred to, and leaves the base
// class's attributes to the end. A new member that points into the weather, the environment or the
// game data belongs before their resets.
void base_ctrl_u::destroy_attributes()
{
    // The sprite batches point at the sun's and moon's packets.
    light_sprites.clear();
    // The reset also makes get_view_space_packets build a new array if it is asked again, since it
    // tests this member for null.
    view_space_packets_.reset();
    weather.reset();
    environment.reset();
    game_data.reset();
    prefab_alterations.clear();
    special_cargo.clear();
    cargo.clear();
    destroy_unit_table(&descriptor, this);
    core_ctrl_u::destroy_attributes();
}

unit_base_t* base_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

// Kind code to class. The item classes enter here as they arrive; until then
// their kinds are refused like the unused codes.
struct item_class_t {
    uint32_t kind;
    const unit_descriptor_t* descriptor;
};
// Searched from the top and the first match wins, so a kind should have one row. A new item class
// needs its header included above and a row here; without the row new_item refuses its kind, and
// maps holding it cannot get their item.
constexpr item_class_t item_classes[] = {
    {KIT_buildings, &buildings_item_u::descriptor},
    {KIT_road, &road_item_u::descriptor},
    {KIT_prefab, &prefab_item_u::descriptor},
    {KIT_model, &model_item_u::descriptor},
    {KIT_services, &services_item_u::descriptor},
    {KIT_cut_plane, &cut_plane_item_u::descriptor},
    {KIT_mover, &mover_item_u::descriptor},
    {KIT_shadow_map, &shadow_map_item_u::descriptor},
    {KIT_no_weather, &no_weather_item_u::descriptor},
    {KIT_city, &city_item_u::descriptor},
    {KIT_hinge, &hinge_item_u::descriptor},
    {KIT_parking, &parking_item_u::descriptor},
    {KIT_animated_model, &animated_model_item_u::descriptor},
    {KIT_map_overlay, &map_overlay_item_u::descriptor},
    {KIT_mission_point, &mission_point_item_u::descriptor},
    {KIT_sound, &sound_item_u::descriptor},
};

}  // namespace

// A plain linear search, which is enough for a table this short. Null is the normal answer for a
// kind without a row, so callers must test it.
const unit_descriptor_t* game_item_descriptor(uint32_t kind)
{
    for (const item_class_t& entry : item_classes)
        if (entry.kind == kind)
            return entry.descriptor;
    return nullptr;
}

owner_ptr_ret_t<kdop_item_u> base_ctrl_u::new_item(uint32_t kind)
{
    const unit_descriptor_t* descriptor = game_item_descriptor(kind);
    // An unknown kind is logged and answered with an empty owner, not an assertion: the code may
    // come straight from a map file, and the caller decides what to do.
    if (!descriptor) {
        log_error("Unsupported item type !");
        return owner_ptr_ret_t<kdop_item_u>();
    }
    // The static_cast holds because the table lists item classes derived from kdop_item_u; a row
    // of another class would break it. If the unit cannot be made, the casts below give null on a
    // null pointer, no branch is taken and the empty owner is returned.
    owner_ptr_ret_t<kdop_item_u> made(static_cast<kdop_item_u*>(create_unit_in_default_system(descriptor)));
    // A new road or prefab starts with the definitions the map's server holds
    // first.
    if (auto* road = dynamic_cast<core_road_item_u*>(made.get()))
        road->take_default_definitions(resource_server.get());
    else if (auto* prefab = dynamic_cast<core_prefab_item_u*>(made.get()))
        prefab->take_default_definitions(resource_server.get());
    else if (auto* row = dynamic_cast<buildings_item_u*>(made.get()))
        row->take_default_definitions(resource_server.get());
    else if (auto* model = dynamic_cast<model_item_u*>(made.get()))
        model->take_default_definitions(resource_server.get());
    else if (auto* mover = dynamic_cast<mover_item_u*>(made.get()))
        mover->take_default_definitions(resource_server.get());
    return made;
}

// Made on first use. The cache is constructed from the map search, so the search must exist first,
// and testing the cache alone covers both.
job_routes_t& base_ctrl_u::job_routes()
{
    if (!cached_routes_) {
        map_routes_ = std::make_unique<map_job_routes_t>(*this);
        cached_routes_ = std::make_unique<cached_job_routes_t>(*map_routes_);
    }
    return *cached_routes_;
}

void base_ctrl_u::clear_map()
{
    // A map that never asked for routes has no cache, hence the test. The lengths go before the
    // items they were measured on.
    if (cached_routes_)
        cached_routes_->forget();
    core_ctrl_u::clear_map();
}

bool base_ctrl_u::load_map(file_t* file, const int32_t* offset)
{
    // Forgotten before the load and whatever its result, so a load that fails cannot leave the
    // lengths of the former map behind.
    if (cached_routes_)
        cached_routes_->forget();
    return core_ctrl_u::load_map(file, offset);
}

void base_ctrl_u::load_resources(bool definitions)
{
    owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
    // Must come before the core's load, which reads its resources through this server.
    resource_server.adopt(server);
    core_ctrl_u::load_resources(definitions);
    // The new tree is read into a local owner first, so the former game data stays in place during
    // the read and is replaced afterwards.
    owner_ptr_ret_t<game_data_u> data = load_unit_tree<game_data_u>(game_data_u::path);
    game_data.reset();
    game_data.adopt(data);
}


float base_ctrl_u::get_traffic_speed_max() const { return location_traffic_speed(); }

namespace {

// One instance of each look, gone as soon as it is made: its resources stay
// loaded.
uint32_t warm_model_looks(model_desc_u* model)
{
    // Lets callers pass a definition's model or low-detail model without testing it.
    if (!model)
        return 0;
    uint32_t made = 0;
    const uint32_t looks = model->get_look_count();
    for (uint32_t look = 0; look < looks; ++look)
        if (model_object_u* instance = model->create_object(int32_t(look), 0, model_packet_map_t{}, false)) {
            // The instance was wanted just for the loading it causes. A look that yields no
            // instance is passed over and not counted, so the answer can be lower than the look
            // count.
            destroy_unit(instance);
            ++made;
        }
    return made;
}

// Warms a single look and variant, given as name tokens where warm_model_looks goes by index.
// Answers 1 or 0 so that callers can add it up.
uint32_t warm_model_look(model_desc_u* model, token_t look, token_t variant)
{
    model_object_u* instance = vehicle_model_instance(model, look, variant);
    if (!instance)
        return 0;
    destroy_unit(instance);
    return 1;
}

// The cargo models a traffic vehicle may carry, and the trailers that come
// with them, in the look and variant the cargo gives.
uint32_t warm_cargo_models(const traffic_vehicle_data_u& vehicle)
{
    uint32_t made = 0;
    for (uint32_t c = 0; c < vehicle.cargoes.count(); ++c) {
        unit_t* found = find_unit_by_name(vehicle.cargoes[c].c_str());
        // A cargo is named by text, so the name may find nothing, a unit that is not live or a
        // unit of another class. The class test is what makes the static_cast below valid.
        if (!found || !found->is_live() || !unit_class_is_kind_of(found, &cargo_data_u::descriptor))
            continue;
        const auto* cargo = static_cast<const cargo_data_u*>(found);
        if (const cargo_item_u* on_truck = cargo->truck_cargo.get())
            made += warm_model_look(on_truck->cargo_model.get(), on_truck->cargo_model_look,
                                    on_truck->cargo_model_variant);
        for (uint32_t i = 0; i < cargo->items.count(); ++i) {
            const cargo_trailer_item_u* item = cargo->items.at(i);
            // The list can hold empty places; they are skipped, not taken as its end.
            if (!item)
                continue;
            // The load and its trailer are separate models with looks of their own, and the load
            // is warmed even when the item has no trailer.
            made += warm_model_look(item->cargo_model.get(), item->cargo_model_look, item->cargo_model_variant);
            if (const core_vehicle_data_u* trailer = item->trailer.get())
                made += warm_model_look(trailer->model.get(), item->trailer_look, item->trailer_variant);
        }
    }
    return made;
}

}  // namespace

// Counts instances, not distinct models: a model shared by two vehicles is counted for both. For
// example, a truck whose model has 4 looks and whose low-detail model has 2, with one cargo that
// has a truck model and one trailer item with both its models, gives 4 + 2 + 1 + 2 = 9 when all
// can be made.
uint32_t base_ctrl_u::precache_traffic_models()
{
    uint32_t made = 0;
    for (vehicle_storage_u* storage :
         {traffic_truck_storage.get(), traffic_car_storage.get(), traffic_trailer_storage.get()}) {
        // A storage may be absent, for instance before a location's storages are loaded; the
        // others are still warmed.
        if (!storage)
            continue;
        // Traffic trailers haul no cargo of their own: the truck's cargo
        // brings the trailer.
        const bool hauls_cargo = storage != traffic_trailer_storage.get();
        for (uint32_t i = 0; i < storage->vehicles.count(); ++i)
            if (const core_vehicle_data_u* vehicle = storage->vehicles.at(i)) {
                made += warm_model_looks(vehicle->model.get());
                made += warm_model_looks(vehicle->lod.get());
                if (hauls_cargo && unit_class_is_kind_of(vehicle, &traffic_vehicle_data_u::descriptor))
                    made += warm_cargo_models(*static_cast<const traffic_vehicle_data_u*>(vehicle));
            }
    }
    return made;
}

void base_ctrl_u::update(float dt)
{
    // Goes first so that the core's frame already finds this frame's scroll and pulse in the
    // packets.
    animate_time_packets(dt);
    core_ctrl_u::update(dt);
}

// The collision builders ask the game, which binds the materials' records
// to the substances.
uint32_t base_ctrl_u::get_substance_collision_group(uint32_t substance) const
{
    return substance_collision_group(substance);
}

float base_ctrl_u::get_rain_intensity() const
{
    return weather ? weather->get_rain_intensity() : core_ctrl_u::get_rain_intensity();
}

float base_ctrl_u::get_fog_density() const
{
    // The weather alone is not enough: until it has a current state the core's density is used.
    if (weather && weather->state_current)
        return weather->state_current->fog_density;
    return core_ctrl_u::get_fog_density();
}

vec3_t base_ctrl_u::get_light_position() const { return core_ctrl_u::get_light_position(); }
vec3_t base_ctrl_u::get_light_direction() const { return core_ctrl_u::get_light_direction(); }

float base_ctrl_u::get_shadow_intensity() const
{
    return weather ? weather_get_shadow_intensity(*weather.get()) : core_ctrl_u::get_shadow_intensity();
}

void base_ctrl_u::set_fog_enabled(int32_t enabled)
{
    if (!weather) {
        core_ctrl_u::set_fog_enabled(enabled);
        return;
    }
    // Any non-zero value switches the fog on. The flag is kept even when there is no fog packet
    // yet; with one, the packet is refreshed at once.
    weather->fog_enabled = enabled != 0;
    if (global_packets_t* packets = global_packets(); packets && packets->fog)
        weather_update_fog(*weather.get(), *packets->fog.get());
}

namespace {

// Indexed by kind minus 15, so the order must follow day_night_effect_kind_t: kind 17 takes entry
// 2, the day effect with "add.env". Reordering one without the other would exchange the wrong
// files.
const char* const day_night_effect_names[day_night_effect_count] = {
    "ryn.building.day.fx",     "ryn.building.night.fx", "ryn.building.add.env.day.fx",
    "ryn.building.add.env.night.fx", "ryn.lightmap.day.fx",   "ryn.lightmap.night.fx",
};

bool is_day_night_kind(uint32_t kind)
{
    // The range is 15 to 20, its upper end 21 left out. This test guards the subtraction that
    // turns a kind into an array index.
    return kind >= first_day_night_effect && kind < first_day_night_effect + day_night_effect_count;
}

}  // namespace

const char* day_night_effect_name(uint32_t kind)
{
    return is_day_night_kind(kind) ? day_night_effect_names[kind - first_day_night_effect] : nullptr;
}

// Day kinds are odd, their night kinds the next even number.
uint32_t day_night_replacement(uint32_t kind, bool night)
{
    if (!is_day_night_kind(kind))
        return 0;
    const bool is_day_kind = (kind & 1) != 0;
    // One comparison covers both directions: a day kind when night is wanted, or a night kind when
    // day is wanted. So 17 becomes 18 at night and 18 becomes 17 by day, while 17 by day and 18 at
    // night fall through to 0, already right.
    if (night == is_day_kind)
        return night ? kind + 1 : kind - 1;
    return 0;
}

void switch_day_night_effects(segment_t& segment, bool night,
                              effect_u* const (&effects)[day_night_effect_count])
{
    // The segment's list of its pieces' materials, not the pieces: each
    // piece would cost a wait on its prototype, then on its item. A
    // material read again since the last walk moved, and takes its file's
    // effect; the list follows it.
    for (segment_material_ref_t& ref : segment.current_material_refs()) {
        if (ref.item->data != ref.material)
            ref.material = material_record(ref.item);
        material_t* material = ref.material;
        // A piece may have no material, and a material may have no effect; neither has a tag to
        // exchange.
        effect_u* effect = material ? material->effect.get() : nullptr;
        if (!effect)
            continue;
        // The tag of the current effect decides, so a second call with the same night value finds
        // nothing to replace.
        const uint32_t replacement = day_night_replacement(effect->tag, night);
        if (replacement)
            material->effect.assign(effects[replacement - first_day_night_effect]);
    }
    // The owner is told even if no material changed, and a segment without an owner still has its
    // materials switched.
    if (kdop_item_u* owner = segment.owner.get())
        owner->set_daylight(!night);
}

void base_ctrl_u::find_day_night_effects(effect_u* (&effects)[day_night_effect_count]) const
{
    // The game's resource server holds the six and tags them: a name
    // look-up here would cost a hash for each and could load a file in the
    // middle of the walk. One whose tag changed since is not taken.
    for (effect_u*& effect : effects)
        effect = nullptr;
    // With no server all six entries stay null, as the loop above left them.
    const resource_server_u* server = game_resource_server(*this);
    if (!server)
        return;
    for (uint32_t i = 0; i < resource_server_u::tagged_effect_count; ++i) {
        // The server's tagged list is not limited to these six kinds as far as this loop relies on
        // it, so the range test must pass before the kind is used as an index into effects.
        const uint32_t kind = resource_server_u::tagged_effects[i].tag;
        effect_u* effect = server->effects[i].get();
        if (effect && effect->tag == kind && is_day_night_kind(kind))
            effects[kind - first_day_night_effect] = effect;
    }
}

void base_ctrl_u::switch_segment_materials(segment_t* segment)
{
    if (!segment)
        return;
    effect_u* effects[day_night_effect_count];
    find_day_night_effects(effects);
    // Uses the controller's own night flag, so that flag has to be set before segments are
    // switched.
    switch_day_night_effects(*segment, night, effects);
}

// Worked example: phase 2.9 with dt 0.3 and period 3 reaches 3.2, wraps to 0.2 and answers about
// 0.067. A negative period wraps over the same length but turns the answer's sign: phase 1 with
// period -4 answers -0.25.
float advance_phase(float& phase, float dt, float period)
{
    const float length = std::fabs(period);
    // Keeps fmod and the division below away from a zero period, which would give NaN that then
    // stays in the phase.
    if (length < 0.00001f)
        return 0.0f;
    phase = std::fmod(phase + dt, length);
    // fmod keeps the sign of its first argument, so a negative dt can leave the phase below zero:
    // 0.1 - 0.3 gives -0.2, which is lifted to 2.8 for a period of 3.
    if (phase < 0.0f)
        phase += length;
    return phase / period;
}

namespace {
constexpr float time_packet_period = 3.0f;
constexpr float two_pi = 6.28318530718f;
}  // namespace

void base_ctrl_u::animate_time_packets(float dt)
{
    // The phases advance before this pointer is tested, so they keep running while the scene has
    // no packets, and the animation does not restart when they appear.
    global_packets_t* globals = global_packets();
    const float first = advance_phase(scroll_phase[0], dt, time_packet_period);
    const float second = advance_phase(scroll_phase[1], dt, time_packet_period);
    // The answer is not needed here: the sine further down works from the phase in seconds that
    // this call updates.
    advance_phase(pulse_phase, dt, time_packet_period);
    if (!globals)
        return;
    if (rynpp_texcoordinate_u* coordinates = globals->animated_texcoordinate.get()) {
        coordinates->matrix_0.at(0, 3) = first;
        coordinates->matrix_0.at(1, 3) = 0.0f;
        coordinates->matrix_1.at(0, 3) = second;
        coordinates->matrix_1.at(1, 3) = 0.0f;
    }
    // The sine is moved from [-1, 1] to [0, 1] for the fourth colour component. At phase 0 it is
    // 0.5, at 0.75 s it is 1 and at 2.25 s it is 0.
    if (rynpp_paint_u* paint = globals->animated_paint.get())
        paint->color.w = 0.5f + 0.5f * std::sin(two_pi * pulse_phase / time_packet_period);
}

bool is_water_effect_name(const char* file_name)
{
    static constexpr char suffix[] = "water.rfx";
    // The terminating zero is taken off, which leaves 9 characters to compare.
    constexpr size_t suffix_length = sizeof(suffix) - 1;
    const size_t length = file_name ? std::strlen(file_name) : 0;
    // The length test comes first, since a shorter name would make the pointer start before the
    // string. A null name has length 0 and answers false. The comparison is case-sensitive.
    return length >= suffix_length && std::strcmp(file_name + length - suffix_length, suffix) == 0;
}

shared_pp_array_t base_ctrl_u::get_extra_light_packets(uint32_t index) const
{
    const global_packets_t* globals = global_packets();
    if (!globals)
        return nullptr;
    // The index counts from 0 here, while setup_model_packets takes a light number that counts
    // from 1 and keeps 0 for none.
    if (index >= extra_scene_light_count) {
        log_error("There is no extra scene light %u: the standard light is used.", index);
        return globals->standard_packets;
    }
    return globals->extra_light_packets[index];
}

namespace {
// Takes a pointer to member, so that the getters below share a single null test and differ just in
// the array they name.
shared_pp_array_t global_array(shared_pp_array_t global_packets_t::*array)
{
    const global_packets_t* globals = global_packets();
    return globals ? globals->*array : nullptr;
}
}  // namespace

shared_pp_array_t base_ctrl_u::get_unlit_truck_packets() const
{
    return global_array(&global_packets_t::unlit_truck_packets);
}
shared_pp_array_t base_ctrl_u::get_slave_light_packets() const
{
    return global_array(&global_packets_t::slave_light_packets);
}
shared_pp_array_t base_ctrl_u::get_animated_packets() const
{
    return global_array(&global_packets_t::animated_packets);
}
shared_pp_array_t base_ctrl_u::get_standard_packets() const
{
    return global_array(&global_packets_t::standard_packets);
}
shared_pp_array_t base_ctrl_u::get_identity_camera_packets() const
{
    return global_array(&global_packets_t::identity_camera_packets);
}

pp_camera_u* base_ctrl_u::get_camera_packet() const
{
    const global_packets_t* globals = global_packets();
    // A raw pointer that keeps nothing alive: ask again when needed and do not store it.
    return globals ? globals->main_camera.get() : nullptr;
}

void base_ctrl_u::setup_model_packets(model_object_u* model, uint32_t light) const
{
    if (!model)
        return;
    shared_pp_array_t packets = make_pp_array();
    // Light 0 leaves the light slot as make_pp_array set it. The test also protects the unsigned
    // light - 1 below, which would wrap to a huge index. With two extra lights, 2 takes entry 1
    // and 3 is logged and sets nothing.
    if (light != 0) {
        const global_packets_t* globals = global_packets();
        if (light - 1 >= extra_scene_light_count)
            log_error("There is no extra scene light %u: the standard light is used.", light - 1);
        else if (globals)
            packets->set_scene_light(globals->extra_scene_lights[light - 1].get());
    }
    // The packet's pointer is taken before the array is moved into the model in the next call;
    // afterwards packets no longer holds it.
    rynpp_model_u* packet = packets->create_model_packet();
    model->set_parameter_packets(std::move(packets), packet);
}

// The weather's sky, sun and moon; a controller without a weather (the
// editor, the menu) has the environment's sky layers around the camera.
void base_ctrl_u::draw_sky(r_draw_context_t& view)
{
    if (!view.pipeline)
        return;
    // Sky mode must be switched off again at the end. No path between the two calls returns early,
    // and an added one would leave the rest of the frame in sky mode.
    view.pipeline->set_sky_mode(true);
    if (weather) {
        weather_draw_sky(*weather.get(), *this, view, 1.0f);
        weather_draw_celestial_body(*weather.get(), *this, view, 1.0f);
    } else if (environment) {
        placement_t at;
        // Placed at the camera, so moving through the map brings the viewer no closer to the sky.
        // The position is relative to the view's origin, as the drawing expects.
        at.position = position_relative_to_origin(view.camera_position, view.view_origin);
        for (model_object_u* sky : {environment->sky_background.get(), environment->sky_foreground.get()}) {
            if (!sky)
                continue;
            model_hookup_u::set_placement(sky, at);
            sky->draw(view);
        }
    }
    view.pipeline->set_sky_mode(false);
}

const packet_array_t* base_ctrl_u::get_view_space_packets() const
{
    const global_packets_t* globals = global_packets();
    // The world packets stand in until the scene's packets exist. They are not stored, so a later
    // call can still build the proper array.
    if (!globals)
        return get_world_packets();
    // Built once and kept, which is why the member is mutable in this const method. The pointer
    // returned is borrowed from it.
    if (!view_space_packets_) {
        view_space_packets_ = make_pp_array();
        view_space_packets_->set_camera(globals->identity_camera.get());
        view_space_packets_->create_model_packet();
    }
    return view_space_packets_.get();
}

void base_ctrl_u::draw_mirror_scene(render_view_t& view, r_draw_context_t& context)
{
    // The eye is taken from the context's camera, relative to the view's origin, and the same
    // placement goes to both camera fills below so that map and models agree.
    const placement_t eye{position_relative_to_origin(context.camera_position, context.view_origin),
                          context.camera.orientation};
    // The map and the sky draw with the world packets' camera, the models
    // with the scene's: both see from the mirror until the main view takes
    // them back for its own eye.
    const packet_array_t* packets = get_world_packets();
    // The slot is checked to hold a camera packet before the static_cast; without one the world
    // packets are left as they are.
    if (packet_in_slot<pp_camera_u>(packets, packet_slot_camera))
        fill_camera(static_cast<pp_camera_u*>((*packets)[packet_slot_camera].get()), eye, context.view_origin, true);
    set_scene_camera_packets(context.view_origin, eye, true);
    // The mirrored eye turns every triangle's winding round.
    view.view.mirrored = true;
    // The mirror's far plane ends well inside the sky's models: the sky's
    // layer reaches as far as the main view's, which holds them.
    if (const core_camera_u* main_camera = get_active_camera())
        view.set_layer_depth(1, view.near_distances[1], std::max(view.far_distances[1], main_camera->far_plane));
    // The cameras and the layer depth above must be set by now. The sky is drawn first so that the
    // map covers it.
    draw_sky(context);
    render_map(context);
}

}  // namespace zarel
