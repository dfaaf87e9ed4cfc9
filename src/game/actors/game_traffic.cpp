/*
 * Gives the core traffic manager's vehicle records their game content: a definition, painted
 * models, wheels, cargo, a trailer and a scene light. configure converts a location's settings,
 * then calls init, which sizes the table, loads the decal materials and, under a game controller,
 * builds the definitions' models once. A record needs its definition from choose_model_instance
 * before create_model_instance, because set_up_vehicle returns at once without one. A physical
 * trailer stands both in its record and in the manager's trailers list, so records point back to
 * the manager and clear both places on release. The police unit at the end is independent of the
 * traffic.
 */
#include "game/actors/game_traffic.h"
#include "game/actors/road_scene_light.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "game/actors/game_actor.h"
#include "game/actors/game_trailer_traffic.h"
#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/management/game_ctrl.h"
#include "game/management/pp_array.h"
#include "game/management/scene_light.h"
#include "game/management/scene_packets.h"
#include "game/world/cargo_data.h"
#include "game/world/location.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/road_defs.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "system/log.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(traffic_u, "traffic")
ZL_UNIT_ATTRIBUTES(police_ctrl_u, "police_ctrl", ZL_ATTR(offence_timer), ZL_ATTR(offence_counter),
                   ZL_ATTR(offence_valid))

namespace {

// Multiplying by this turns km/h into metres per second: 90 km/h becomes 25.
constexpr float km_h = 1.0f / 3.6f;
constexpr float model_delay_seconds = 0.11f;
// A truck on the outer lane half the time, while the road holds fewer
// trailers than this.
constexpr uint32_t max_traffic_trailers = 8;
// One truck in five drives without cargo.
constexpr float cargo_chance_floor = 0.2f;

const char* const driver_part_prefix = "driver_";
// Not one of the road wheels, which are separate models in wheel_models. This part belongs to the
// body and is shown when the definition is attachable.
const char* const coupling_part = "wheel";

// An exact class match is tried first, then the kind-of test accepts derived classes. A null, dead
// or differently typed model gives null, so callers may pass in a model that could not be made and
// test the result once.
model_object_u* as_object(model_inst_u* model)
{
    return model && model->is_live() &&
                   (model->get_descriptor() == &model_object_u::descriptor ||
                    unit_class_is_kind_of(model, &model_object_u::descriptor))
               ? static_cast<model_object_u*>(model)
               : nullptr;
}

token_t token_of(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token;
}

// A look or variant of the model by name; an empty or unknown name is the
// first. Traffic definitions often leave them out, so only the warm-up says
// a name the model lacks: once a definition rather than once a spawn.
uint32_t look_index(model_desc_u& desc, token_t name, name_report_t report)
{
    // The clamp has to come before the conversion: a not-found result of -1 would otherwise become
    // 4294967295 as an unsigned index.
    return name.value ? uint32_t(std::max(desc.find_look(name, report), 0)) : 0u;
}

uint32_t variant_index(model_desc_u& desc, token_t name, name_report_t report)
{
    return name.value ? uint32_t(std::max(desc.find_variant(name, report), 0)) : 0u;
}

// A part the model may lack (the driver, the coupling plate) is shown
// only where it exists: a model without one is no error.
void show_part_if_present(model_object_u& model, const char* name)
{
    const token_t part = token_of(name);
    const model_geom_u* geom = model.get_geom();
    if (geom && geom->find_part(part) >= 0)
        model.set_part_visible(part, true);
}

model_object_u* model_instance(model_desc_u* desc, uint32_t look, uint32_t variant)
{
    // A model without looks or variants is refused here, because even the fallback index 0 would
    // lie outside its tables.
    if (!desc || !desc->is_live() || desc->get_look_count() == 0 || desc->get_variant_count() == 0)
        return nullptr;
    // An index past the end falls back to the first entry. Rear wheels depend on this, as their
    // look index was found in the front wheel's model: index 1 on a rear model with a single look
    // becomes 0.
    look = look < desc->get_look_count() ? look : 0;
    variant = variant < desc->get_variant_count() ? variant : 0;
    model_object_u* made = desc->create_object(int32_t(look), int32_t(variant), model_packet_map_t{}, false);
    return made && made->is_live() ? made : nullptr;
}

model_object_u* named_instance(model_desc_u* desc, token_t look, token_t variant, name_report_t report)
{
    // Tested here as well as in model_instance, because the name lookups in the next call
    // dereference the model before model_instance runs.
    if (!desc || !desc->is_live())
        return nullptr;
    return model_instance(desc, look_index(*desc, look, report), variant_index(*desc, variant, report));
}

template <typename T>
T* find_named(const char* name)
{
    // A null or empty name, an unknown one, and a unit of another type all end as null here, so
    // the caller has one failure to handle.
    auto* found = name && *name ? dynamic_cast<T*>(find_unit_by_name(name)) : nullptr;
    return found && found->is_live() ? found : nullptr;
}

}  // namespace

// ---- the vehicle record

traffic_vehicle_t::traffic_vehicle_t() : particle_state(std::make_unique<vehicle_particle_state_t>()) {}
traffic_vehicle_t::traffic_vehicle_t(traffic_vehicle_t&&) noexcept = default;
traffic_vehicle_t& traffic_vehicle_t::operator=(traffic_vehicle_t&&) noexcept = default;

traffic_vehicle_t::~traffic_vehicle_t()
{
    // This body runs before the members are destroyed, so the trailer is still there to be found
    // in the list. Without it the manager would keep an entry for a trailer that went with its
    // record.
    if (trailer && traffic)
        std::erase(traffic->trailers, trailer.get());
}

void traffic_vehicle_t::release_trailer()
{
    // The list entry goes first, while the link still gives the pointer to search for. The body
    // follows, and the vehicle it was initialised from goes last. A trailer made without the
    // physical flag has no link and no list entry, so the erase is skipped and the body and
    // vehicle are still let go.
    if (trailer && traffic)
        std::erase(traffic->trailers, trailer.get());
    trailer.reset();
    trailer_body.reset();
    trailer_vehicle_owned.reset();
}

void traffic_vehicle_t::reset()
{
    paint_packet.reset();
    scene_light_packet.reset();
    truck_cargo.reset();
    cargo_model.reset();
    release_trailer();
    // A record that was moved from has no state left, since moving a unique_ptr empties it. An
    // existing state object is kept and just set back to its defaults.
    if (!particle_state)
        particle_state = std::make_unique<vehicle_particle_state_t>();
    *particle_state = vehicle_particle_state_t{};
    // The manager and the particle state wait in locals while the base reset runs and are put back
    // afterwards. The record stays tied to its manager's trailer list, and the state object keeps
    // the address that create_model_instance gives to the body's hookups.
    traffic_u* manager = traffic;
    std::unique_ptr<vehicle_particle_state_t> state = std::move(particle_state);
    core_traffic_vehicle_t::reset();
    traffic = manager;
    particle_state = std::move(state);
}

// ---- decal batches

traffic_decal_batch_t::traffic_decal_batch_t() : mesh(std::make_unique<sysmem_mesh_t>()) {}
traffic_decal_batch_t::~traffic_decal_batch_t() = default;

// Vertices and indices grow together: a quad that no longer fits is left out whole, so no index
// can point at a missing vertex. At a base of 65532 the quad still fits, its last vertex being
// 65535.
void traffic_decal_batch_t::add_quad(const pct_vertex_t templ[4], const vec3_t corners[4])
{
    const size_t base = mesh->vertices.size();
    // 16-bit indices reach 16,384 quads; the traffic's 100 vehicles and
    // trailers stay far below.
    if (base + 4 > 0x10000)
        return;
    mesh->vertices.resize(base + 4);
    pct_vertex_t* out = mesh->vertices.data() + base;
    for (uint32_t i = 0; i < 4; ++i) {
        // The whole template vertex is copied and then its position overwritten, which leaves
        // colour and texture coordinates as the template has them.
        out[i] = templ[i];
        out[i].position[0] = corners[i].x;
        out[i].position[1] = corners[i].y;
        out[i].position[2] = corners[i].z;
    }
    const size_t first = mesh->indices.size();
    mesh->indices.resize(first + 6);
    // The two triangles share the edge between corners 1 and 2, so corners 0 and 3 must lie
    // opposite each other; corners given in order around the outline would fold the quad. For the
    // second quad the base is 4 and the indices are 4, 5, 6, 6, 5, 7.
    const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < 6; ++i)
        mesh->indices[first + i] = uint16_t(base + pattern[i]);
}

void traffic_decal_batch_t::clear()
{
    mesh->vertices.clear();
    mesh->indices.clear();
}

uint32_t traffic_decal_batch_t::vertex_count() const { return uint32_t(mesh->vertices.size()); }
uint32_t traffic_decal_batch_t::index_count() const { return uint32_t(mesh->indices.size()); }

// ---- the manager

traffic_u::traffic_u()
{
    // The shadow's texture runs across the car, the light's along the road.
    const float shadow_uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Corners 1 and 2 swap coordinates compared with the shadow: from corner 0 to corner 1 the
    // shadow's v runs from 0 to 1, here it is u. Both decals can therefore use the same corner
    // order.
    const float light_uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        shadow_quad[i] = pct_vertex_t{{0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu, {shadow_uv[i][0], shadow_uv[i][1]}};
        light_quad[i] = pct_vertex_t{{0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu, {light_uv[i][0], light_uv[i][1]}};
    }
}

traffic_u::~traffic_u()
{
    // The records' trailers leave the list before the list goes.
    vehicles.clear();
}

void traffic_u::configure(const location_u* location)
{
    // Without a location this count stands and the settings keep the values they already have.
    uint32_t count = max_vehicles;
    if (location) {
        settings.highway_speed_min = location->ai_highway_speed_min * km_h;
        settings.highway_speed_max = location->ai_highway_speed_max * km_h;
        settings.regular_speed_min = location->ai_regular_speed_min * km_h;
        settings.regular_speed_max = location->ai_regular_speed_max * km_h;
        settings.city_speed_min = location->ai_city_speed_min * km_h;
        settings.city_speed_max = location->ai_city_speed_max * km_h;
        settings.trailer_spawn_spacing = location->min_spawn_trailer_distance;
        settings.car_spawn_gap = location->min_spawn_car_gap_distance;
        // Both limits are stored squared, 50 becoming 2500, so whatever is compared with them must
        // be a squared distance too.
        spawn_min_actor_sq = location->min_spawn_actor_distance * location->min_spawn_actor_distance;
        spawn_min_view_sq = location->min_spawn_distance_vehicle * location->min_spawn_distance_vehicle;
        settings.daylight_start = location->daylight_start;
        settings.daylight_end = location->daylight_stop;
        // The records and the model pool end at 100, the player's among them.
        const uint32_t wanted = location->ai_vehicle_count;
        // The default marker leaves the count at the maximum. A smaller wish gets one record more,
        // for the player: 20 AI vehicles make 21 records. With a maximum of 100, a wish of 99
        // gives 100 records, while 100 is logged and the count stays at 100, of which 99 are AI
        // vehicles.
        if (wanted != location_u::traffic_default_count && wanted >= max_vehicles) {
            log_error("[traffic_u] The location's ai_vehicle_count %u is more than the %u AI vehicles the traffic holds: "
                      "it drives %u.",
                      wanted, max_vehicles - 1, max_vehicles - 1);
        } else if (wanted != location_u::traffic_default_count) {
            count = wanted + 1;
        }
    }
    // Comes last so that the core's init, called from there, finds the location's settings in
    // place.
    init(count);
}

void traffic_u::destroy_attributes()
{
    // Trailers go before the attribute tables of this class and of the core are destroyed. The
    // records themselves stay in the table; their destructors later find no trailer link and leave
    // the list alone.
    for (traffic_vehicle_t& vehicle : vehicles)
        vehicle.release_trailer();
    destroy_unit_table(&descriptor, this);
    core_traffic_u::destroy_attributes();
}

void traffic_u::init(uint32_t count)
{
    // A count of 0 still makes one record.
    vehicles.resize(std::max(count, 1u));
    // New records start with a null manager. They need it before any trailer is made, because
    // release_trailer and the destructor take a trailer off the list through this pointer.
    for (traffic_vehicle_t& vehicle : vehicles)
        vehicle.traffic = this;
    core_traffic_u::init(count);

    clear_decals();
    for (auto [batch, path] : {std::pair{&shadow_batch, "/material/decal/traffic_shadow.mat"},
                               std::pair{&light_batch, "/material/decal/ai_light.mat"}}) {
        // A reference to the member, not a copy: the material assigned through it stays held by
        // the manager after the loop.
        resource_tie_t<material_u>& tie = batch == &shadow_batch ? shadow_material_ : light_material_;
        tie = load_material(path);
        // A failed load and a material without an item both end in the log line, and init carries
        // on with that batch's material unset.
        if (c_item_t* item = tie ? tie->get_item() : nullptr)
            batch->mesh->proto->set_material(item);
        else
            log_error("[traffic_u] Unable to load the decal material '%s'.", path);
    }
    if (controller && unit_class_is_kind_of(controller, &game_ctrl_u::descriptor))
        warm_up_models();
    enabled = true;
}

void traffic_u::warm_up_models()
{
    // While this is set, set_up_vehicle has missing look and variant names logged. It must be
    // cleared again at the end, or later spawns would log them too.
    warming_up_ = true;
    for (const vehicle_storage_u* storage : {controller->traffic_car_storage.get(), controller->traffic_truck_storage.get()}) {
        const uint32_t n = storage ? storage->vehicles.count() : 0;
        for (uint32_t i = 0; i < n; ++i) {
            core_vehicle_data_u* data = storage->vehicles.at(i);
            if (!data || !unit_class_is_kind_of(data, &traffic_vehicle_data_u::descriptor))
                continue;
            // A throwaway record, outside the vehicles table, takes the definition through the
            // same set-up as a spawn and is then emptied. The colour index does not matter here,
            // so 0 will do.
            traffic_vehicle_t record;
            record.traffic = this;
            record.vehicle_data.assign(static_cast<traffic_vehicle_data_u*>(data));
            record.find_wheel_locators();
            set_up_vehicle(record, 0, true);
            record.reset();
        }
    }
    warming_up_ = false;
}

void traffic_u::update(float dt)
{
    // Stored before the core's update, so that any light followed during that call blends by this
    // frame's time rather than the previous one's.
    frame_dt = dt;
    // The base update refreshes the player's record before anything else;
    // a second refresh here, from the same truck in the same frame, wrote
    // the same record again.
    core_traffic_u::update(dt);
}

void traffic_u::generate_trailer(core_traffic_vehicle_t& vehicle, bool physical)
{
    auto& record = static_cast<traffic_vehicle_t&>(vehicle);
    // A fraction of 0.2 or below leaves the truck empty; 0.75 goes on to pick a cargo. The steps
    // that follow may stop at any point and leave the earlier ones standing, so a record can end
    // up with truck cargo but no trailer, or with a trailer vehicle but no body.
    if (!(traffic_random_fraction(*rng) > cargo_chance_floor))
        return;
    const traffic_vehicle_data_u* data = record.vehicle_data.get();
    const uint32_t cargo_count = data ? data->cargoes.count() : 0;
    if (cargo_count == 0)
        return;
    const char* name = data->cargoes[traffic_random_index(*rng, cargo_count)].c_str();
    const cargo_data_u* cargo = find_named<cargo_data_u>(name);
    if (!cargo) {
        log_error("[traffic_u] Cargo not found! (%s)", name);
        return;
    }
    // Assigned before the items are checked, so a cargo without trailer items still puts its load
    // on the truck. set_up_vehicle turns it into cargo_model.
    record.truck_cargo.assign(cargo->truck_cargo.get());
    if (cargo->items.count() == 0)
        return;
    // The trailer comes from the first item alone; further items of the cargo are not read here.
    cargo_trailer_item_u* item = cargo->items.at(0);
    if (!item)
        return;

    // This vehicle unit describes the trailer to the init calls below, so its look, variant, cargo
    // and definition must be filled in before them. The record owns it through
    // trailer_vehicle_owned, while trailer_vehicle refers to the same unit.
    owner_ptr_ret_t<vehicle_u> made_vehicle = create_default_unit<vehicle_u>();
    record.trailer_vehicle_owned.adopt(made_vehicle);
    core_vehicle_u* hauled = record.trailer_vehicle_owned.get();
    if (!hauled)
        return;
    hauled->look = item->trailer_look;
    hauled->variant = item->trailer_variant;
    hauled->cargo.assign(item);
    hauled->permanent_vehicle_data.assign(item->trailer.get());
    record.trailer_vehicle.assign(hauled);

    physics_scene_t* scene = controller ? controller->physics_scene.get() : nullptr;
    if (!scene || !item->trailer)
        return;
    if (physical) {
        owner_ptr_ret_t<game_trailer_traffic_u> made = create_default_unit<game_trailer_traffic_u>();
        game_trailer_traffic_u* trailer = made.get();
        if (!trailer || !trailer->init(scene, hauled, controller))
            return;
        // The record takes the trailer over after init has succeeded, so a failed one never
        // reaches the record or the list.
        record.trailer_body.adopt(made);
        trailer->set_actors_enabled(false);
        // The link and the list entry belong together and are made for the physical kind alone.
        // update_scene_light lights the trailer through this link, and release_trailer uses it to
        // find the list entry.
        record.trailer.assign(trailer);
        trailers.push_back(trailer);
        return;
    }
    // This kind is held in trailer_body without a link or a list entry, so update_scene_light
    // passes it by.
    owner_ptr_ret_t<game_trailer_actor_u> made = create_default_unit<game_trailer_actor_u>();
    game_trailer_actor_u* trailer = made.get();
    if (!trailer || !trailer->init(scene, hauled, controller))
        return;
    record.trailer_body.adopt(made);
    trailer->set_actors_enabled(false);
}

void traffic_u::choose_model_instance(core_traffic_vehicle_t& vehicle, bool outer_lane)
{
    // The truck test draws a random number after its cheaper conditions have passed. Reordering
    // them would change how many numbers are drawn, and with that the choices a seed replays.
    traffic_vehicle_data_u* chosen = nullptr;
    // The fraction comes from the seeded generator: a seed replays the same
    // choice of trucks.
    if (outer_lane && trailer_count < max_traffic_trailers && !truck_picks.empty() &&
        traffic_random_fraction(*rng2) < 0.5f)
        chosen = truck_picks[traffic_random_index(*rng2, uint32_t(truck_picks.size()))].get();
    if (!chosen) {
        // Reached when the lane, the trailer limit, the empty picks or a draw of 0.5 or more ruled
        // a truck out. The slot decides the car, and an index past the storage gives none.
        const vehicle_storage_u* cars = controller ? controller->traffic_car_storage.get() : nullptr;
        const uint32_t slot = vehicle.slot_index;
        const uint32_t data_index = pool_data_index(slot);
        core_vehicle_data_u* data =
            cars && data_index < cars->vehicles.count() ? cars->vehicles.at(data_index) : nullptr;
        if (data && unit_class_is_kind_of(data, &traffic_vehicle_data_u::descriptor))
            chosen = static_cast<traffic_vehicle_data_u*>(data);
    }
    // With nothing chosen the record keeps the definition and cruise speed it had; the model delay
    // and the wheel locators are renewed all the same.
    if (chosen) {
        vehicle.vehicle_data.assign(chosen);
        vehicle.cruise_speed = chosen->speed * km_h;  // km/h in the definition
    }
    vehicle.model_delay = model_delay_seconds;
    // Has to follow the assignment of the definition and come before create_model_instance, whose
    // wheel loop is bounded by the record's wheel count and positions.
    vehicle.find_wheel_locators();
}

void traffic_u::create_model_instance(core_traffic_vehicle_t& vehicle)
{
    auto& record = static_cast<traffic_vehicle_t&>(vehicle);
    const uint32_t colors = car_colors ? car_colors->color.count() : 0;
    set_up_vehicle(record, traffic_random_index(*rng, colors), true);
    // Set once the set-up has run, whether or not a body came out of it, which is why the model
    // itself is still tested below.
    record.has_model = 1;
    model_object_u* body = as_object(record.model.get());
    if (!body)
        return;
    // Without the controller the lamps would have no sprite queue to join.
    hookup_map_t map;
    publish_hookup_controller(map, controller);
    // The map carries the addresses of the record's own lights and particle state, not copies. The
    // lights lie inside the record, so moving the record would change their address.
    map.set(&flare_vehicle_u::descriptor, &record.lights);
    map.set(&vehicle_particle_u::descriptor, record.particle_state.get());
    body->create_hookups(map);
    // A vehicle spawned at night set its head-light bit before it had a
    // model to show it on.
    record.show_light_parts();
    // The name made here is driver_0. The buffer has room to spare: 7 characters of prefix, at
    // most 10 digits and the terminator.
    char driver[32];
    std::snprintf(driver, sizeof driver, "%s%u", driver_part_prefix, 0u);
    show_part_if_present(*body, driver);
    if (record.vehicle_data && record.vehicle_data->attachable)
        show_part_if_present(*body, coupling_part);
}

void traffic_u::set_up_vehicle(traffic_vehicle_t& vehicle, uint32_t color_index, bool with_wheels)
{
    traffic_vehicle_data_u* data = vehicle.vehicle_data.get();
    if (!data)
        return;
    const name_report_t names = warming_up_ ? name_report_t::logged : name_report_t::quiet;
    vehicle.model.assign(named_instance(data->model.get(), data->look, data->variant, names));
    // Emptied first, so that a definition without a low-detail model does not keep the one from
    // the record's previous definition.
    vehicle.low_detail_model.reset();
    if (data->lod.get())
        vehicle.low_detail_model.assign(named_instance(data->lod.get(), data->look, data->variant, names));

    // One paint and one light packet serve the body, the low-detail model and the wheels, and the
    // cargo shares the light. They must exist before the first give_vehicle_packets call, and
    // follow_road_light then has a single packet to change for the whole vehicle.
    owner_ptr_ret_t<rynpp_paint_u> made_paint = create_default_unit<rynpp_paint_u>();
    vehicle.paint_packet.adopt(made_paint);
    owner_ptr_ret_t<pp_scene_light_u> made_light = create_vehicle_scene_light();
    vehicle.scene_light_packet.adopt(made_light);
    rynpp_paint_u* paint = vehicle.paint_packet.get();
    pp_scene_light_u* light = vehicle.scene_light_packet.get();
    if (paint) {
        // Without the colour file's entry (no file, an empty one) the car is
        // white: the loader has said why.
        const vec3_t rgb = car_colors_u::paint_of(car_colors.get(), color_index);
        paint->color = {rgb.x, rgb.y, rgb.z, 1.0f};
        paint->use_color = true;
    }
    give_vehicle_packets(as_object(vehicle.model.get()), paint, light, true);
    give_vehicle_packets(as_object(vehicle.low_detail_model.get()), paint, light, true);

    vehicle.cargo_model.reset();
    if (const cargo_item_u* cargo = vehicle.truck_cargo.get(); cargo && cargo->cargo_model.get()) {
        vehicle.cargo_model.assign(
            named_instance(cargo->cargo_model.get(), cargo->cargo_model_look, cargo->cargo_model_variant,
                           names));
        // The cargo keeps its own colours.
        give_vehicle_packets(as_object(vehicle.cargo_model.get()), nullptr, light, true);
    }

    vehicle.wheel_models.clear();
    if (!with_wheels)
        return;
    model_desc_u* front = data->fwheel_model.get();
    model_desc_u* rear = data->rwheel_model.get();
    // The smaller of the two numbers keeps the loop inside the position table, whatever the wheel
    // count says.
    const uint32_t wheels = std::min<uint32_t>(vehicle.wheel_count, uint32_t(vehicle.wheel_positions.size()));
    // Even wheels are left and odd ones right, the first two are front and the rest rear. Wheel 3
    // is thus a right rear wheel: the rear model with the look index of "right" in the front
    // model.
    for (uint32_t i = 0; i < wheels; ++i) {
        // The side's look index is the front wheel model's, for the rear
        // wheels too.
        const token_t side = token_of(i % 2 ? "right" : "left");
        const uint32_t look = front && front->is_live() ? look_index(*front, side, names) : 0;
        // The entry is added even when its model cannot be made, so that wheel_models[i] still
        // belongs to wheel i.
        owner_ptr_t<model_inst_u>& wheel = vehicle.wheel_models.emplace_back();
        wheel.assign(model_instance(i < 2 ? front : rear, look, 0));
        give_vehicle_packets(as_object(wheel.get()), paint, light, true);
    }
}

void traffic_u::update_scene_light(core_traffic_vehicle_t& vehicle)
{
    auto& record = static_cast<traffic_vehicle_t&>(vehicle);
    if (!as_object(record.model.get()))
        return;
    const global_packets_t* globals = global_packets();
    if (!globals)
        return;
    follow_road_light(record.scene_light_packet.get(), *globals, record.current_item.get(), record.position,
                      record.speed);
    // The trailer goes by the road under itself, so it enters and leaves a
    // tunnel after its truck; until its first ground probe, by its truck's.
    physics_trailer_traffic_u* towed = record.trailer.get();
    if (!towed || !towed->is_live() || !unit_class_is_kind_of(towed, &game_trailer_traffic_u::descriptor))
        return;
    const kdop_item_u* under = towed->get_ground_item();
    // The trailer's light follows its own ground and position but takes the truck's speed, so both
    // blend at the same rate on the same road.
    follow_road_light(static_cast<game_trailer_traffic_u*>(towed)->scene_light.get(), *globals,
                      under ? under : record.current_item.get(), towed->get_placement().position, record.speed);
}

void traffic_u::follow_road_light(pp_scene_light_u* light, const global_packets_t& globals, const kdop_item_u* item,
                                  const vec3_t& position, float speed)
{
    if (!light)
        return;
    // A running blend is carried on by the frame time and the road is not looked at meanwhile; a
    // change of road is taken up once the blend has ended.
    if (light->blending) {
        pp_scene_light_u::update_blend(light, frame_dt);
        return;
    }
    // At 20 m/s, which is 72 km/h, the rate is 1 - 0.72 = 0.28. The clamp holds it at 0.8 from 20
    // km/h downwards, standing still included, and at 0.1 from 90 km/h upwards, so it never
    // reaches zero.
    const float rate = 1.0f - std::clamp(speed * 3.6f / 100.0f, 0.2f, 0.9f);
    // The type test is what permits the cast. An item that is null, dead or not a road passes a
    // null look on to the light rule.
    const road_look_u* look = item && item->is_live() && item->get_type() == KIT_road
                                  ? static_cast<const core_road_item_u*>(item)->look.get()
                                  : nullptr;
    const int32_t extra = road_light_rule_.extra_light_of(look);
    const float ambient = controller ? controller->shadow_value_at(position) : 1.0f;
    blend_to_road_light(*light, globals, extra, ambient, rate);
}

core_traffic_vehicle_t& traffic_u::get_vehicle(uint32_t index)
{
    if (index >= vehicles.size())
        ZL_FATAL("Index outside array boundaries.");
    return vehicles[index];
}

bool traffic_u::is_player_truck_shape(const physics_shape_t& shape) const
{
    const game_ctrl_u* drive =
        controller && unit_class_is_kind_of(controller, &game_ctrl_u::descriptor) ? static_cast<game_ctrl_u*>(controller)
                                                                                  : nullptr;
    const physics_vehicle_u* truck = drive && drive->actor ? drive->actor->truck.get() : nullptr;
    const physics_actor_t* body = shape.actor();
    if (!truck || !body)
        return false;
    // The shape's body is known to be non-null by now, so a chassis, cabin or wheel body the truck
    // does not have cannot match it by both being null.
    if (body == truck->chassis_body.get() || body == truck->cabin_body.get())
        return true;
    for (const std::unique_ptr<physics_actor_dynamic_t>& wheel : truck->wheel_bodies)
        if (body == wheel.get())
            return true;
    return false;
}

// ---- police

police_ctrl_u::police_ctrl_u() { mt_random_t::seed(random, uint32_t(std::time(nullptr))); }

void police_ctrl_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* police_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

}  // namespace zarel
