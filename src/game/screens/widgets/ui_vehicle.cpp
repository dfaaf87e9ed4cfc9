/*
 * Builds a still display of a job's truck and trailers and draws it into a menu view. set_job
 * empties the preview and runs build, which finds the definitions, makes a private physics scene,
 * creates and lights the vehicles, joins them and places the camera; a failed build is cleared
 * away again. clear is the common way down, used by set_job, the destructor, destroy_attributes
 * and the scene's release hook. Between jobs only draw_preview does any work, posing the models
 * for the camera and restoring the device's view and projection for the UI.
 */
#include "game/screens/widgets/ui_vehicle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/management/scene_packets.h"
#include "game/management/truck_light.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_object.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "system/log.h"
#include "ui/window_manager.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_vehicle_u, "ui_vehicle")

namespace {

constexpr vec4_t light_diffuse{1.1f, 1.1f, 1.1f, 0.0f};
constexpr vec4_t light_specular{2.0f, 2.0f, 2.0f, 0.0f};
constexpr vec3_t light_position{4.0f, 5.5f, 10.0f};
// Its length is 1.5, not 1; build uses it only to derive the light's angles.
constexpr vec3_t light_direction{-1.0f, -0.5f, -1.0f};
constexpr vec4_t scene_ambient{1.25f, 1.25f, 1.25f, 0.0f};
constexpr vec4_t scene_diffuse{0.0f, 0.0f, 0.0f, 0.0f};
constexpr vec4_t scene_specular{1.0f, 1.0f, 1.0f, 0.0f};
constexpr vec4_t scene_environment{0.5f, 0.5f, 0.5f, 0.0f};
// Trailers are first placed at the origin, so this sets the truck 1.8 to the side and 1 along z
// from them.
constexpr vec3_t truck_position{-1.8f, 0.0f, -1.0f};
constexpr float truck_heading = 165.0f;
// A single trailer stands 30 degrees off the truck's heading of 165, while a road train shares
// that heading.
constexpr float single_trailer_heading = 135.0f;
constexpr float train_heading = 165.0f;

// A null or empty name is never looked up. A unit of another type or one no longer live counts as
// not found, so callers test only for null.
template <typename T>
T* find_live(const char* name)
{
    auto* found = name && *name ? dynamic_cast<T*>(find_unit_by_name(name)) : nullptr;
    return found && found->is_live() ? found : nullptr;
}

placement_t placed_at(const vec3_t& position, float heading)
{
    return {position, quat_from_euler_degrees({heading, 0.0f, 0.0f})};
}

void set_truck_light(model_object_u* model, pp_truck_light_u* light)
{
    packet_array_t* packets = model ? model->packets.array.get() : nullptr;
    // A model whose packet array is too short to hold the truck light slot is left as it is, since
    // indexing it would run past the end.
    if (packets && packets->count() > packet_slot_truck_light)
        (*packets)[packet_slot_truck_light].assign(light);
}

// Empty entries need no test here, because the overload for one model accepts null.
void set_truck_light(owner_array_t<model_object_u>& models, pp_truck_light_u* light)
{
    for (uint32_t i = 0; i < models.count(); ++i)
        set_truck_light(models.at(i), light);
}

// The preview's own colours on the vehicle's scene light, which follows the
// truck's; every model of the vehicle is lit by the preview's light.
void light_scene(pp_scene_light_u* scene_light, pp_scene_light_u* truck_light)
{
    if (!scene_light)
        return;
    scene_light->ambient = scene_ambient;
    scene_light->diffuse = scene_diffuse;
    scene_light->specular = scene_specular;
    scene_light->environment = scene_environment;
    pp_scene_light_u::set_master(scene_light, truck_light);
    pp_scene_light_u::follow_master(scene_light);
}

// Lights one trailer only; for a road train, build calls it for each further trailer and for the
// train actor itself.
void light_trailer(game_trailer_actor_u& trailer, pp_scene_light_u* truck_light, pp_truck_light_u* light)
{
    light_scene(trailer.scene_light.get(), truck_light);
    for (model_object_u* model : {trailer.chassis_model.get(), trailer.alternative_body.get(),
                                  trailer.second_model.get(), trailer.cargo_model.get()})
        set_truck_light(model, light);
    set_truck_light(trailer.wheel_models, light);
}

void light_truck(game_physics_vehicle_u& truck, pp_truck_light_u* light)
{
    // The truck's scene light is passed as its own master. build later gives the same light to
    // light_trailer, so the trailers' scene lights are tied to the truck's.
    light_scene(truck.scene_light.get(), truck.scene_light.get());
    for (model_object_u* model : {truck.chassis_model.get(), truck.cargo_model.get(), truck.cabin_model.get(),
                                  truck.wiper_model.get(), truck.interior_hood_model.get()})
        set_truck_light(model, light);
    set_truck_light(truck.addon_models, light);
    set_truck_light(truck.hookup_models, light);
    set_truck_light(truck.front_wheel_models, light);
    set_truck_light(truck.rear_wheel_models, light);
}

// A still scene: the server steps every scene it made each frame, and a
// step that never comes keeps the vehicles where they were put (their
// springs would otherwise push them about); nothing falls either.
std::unique_ptr<physics_scene_t> make_preview_scene()
{
    // Without a running physics server there is no scene, and build gives up on the null result.
    physics_server_t* server = physics_server_t::current();
    std::unique_ptr<physics_scene_t> scene = server ? server->create_scene(1.0f) : nullptr;
    if (scene) {
        scene->set_gravity({0.0f, 0.0f, 0.0f});
        scene->set_step_length(std::numeric_limits<float>::infinity());
    }
    return scene;
}

}  // namespace

// Two or more trailers share the last view: a count of 2 and one of 5 both give a heading of 18.2.
vec3_t preview_camera_angles(uint32_t trailer_count)
{
    if (trailer_count == 0)
        return {127.0f, -10.0f, 0.0f};
    if (trailer_count == 1)
        return {103.2f, -2.6f, 0.0f};
    return {18.2f, -18.4f, 0.0f};
}

vec3_t preview_look_at(std::span<const vec3_t> points)
{
    if (points.empty())
        return {0.0f, ui_vehicle_u::look_at_height, 0.0f};
    // Starting from the first point rather than from zero keeps the origin out of the box unless
    // it is one of the points. With x and z of (-1.8, -1) and (0, 0) the result is (-0.9, 2.2,
    // -0.5); the points' heights are ignored.
    float min_x = points[0].x, max_x = points[0].x, min_z = points[0].z, max_z = points[0].z;
    for (const vec3_t& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    return {(min_x + max_x) * 0.5f, ui_vehicle_u::look_at_height, (min_z + max_z) * 0.5f};
}

// The camera is made once with the widget and not per job: init_after_load sets its projection,
// and each build only moves it.
ui_vehicle_u::ui_vehicle_u()
{
    owner_ptr_ret_t<core_camera_u> made = create_default_unit<core_camera_u>();
    camera.adopt(made);
}

ui_vehicle_u::~ui_vehicle_u() { clear(); }

void ui_vehicle_u::destroy_attributes()
{
    // The preview must be emptied while the owned members are still intact, before the attribute
    // table is destroyed.
    clear();
    camera.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* ui_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_vehicle_u::init_after_load()
{
    view_u::init_after_load();
    set_camera_projection();
}

void ui_vehicle_u::set_camera_projection()
{
    core_camera_u* eye = camera.get();
    if (!eye)
        return;
    eye->camera_fov = camera_fov;
    eye->near_plane = camera_near;
    eye->far_plane = camera_far;
    const ui::ui_globals_t& globals = ui::ui_globals();
    const ui::ui_rect_t pixels =
        to_pixel_rect(coords(), float(globals.viewport_width), float(globals.viewport_height));
    const float width = pixels.right - pixels.left;
    const float height = pixels.top - pixels.bottom;
    // A rectangle under one pixel, or a NaN or infinite one, leaves the camera's viewport as it
    // was; converting such values to unsigned could give zero or be undefined.
    if (width >= 1.0f && height >= 1.0f && std::isfinite(width) && std::isfinite(height))
        eye->set_viewport(uint32_t(width), uint32_t(height));
}

void ui_vehicle_u::clear()
{
    // The actors leave the preview's scene before it goes.
    if (trailer_actor)
        trailer_actor->disconnect();
    // The actors go before the vehicle units they were initialised with, and the scene goes last.
    // Calling this on an empty preview is harmless, as set_job does so routinely.
    trailer_actor.reset();
    truck_physics.reset();
    trailers.clear();
    truck.reset();
    light.reset();
    scene_.reset();
}

void ui_vehicle_u::set_job(const job_data_u* job)
{
    clear();
    if (!job)
        return;
    // build returns as soon as a step fails and leaves what it has made so far, so the remains are
    // removed here.
    if (!build(*job))
        clear();
}

// Expects an empty preview, since it appends to trailers without clearing them. False means
// nothing can be shown; a trailer that cannot be built still gives true, with the truck alone.
bool ui_vehicle_u::build(const job_data_u& job)
{
    auto* definition = find_live<driveable_vehicle_data_u>(job.truck_name.c_str());
    if (!definition) {
        log_error("The vehicle preview's truck '%s' is no truck definition; it shows nothing.",
                  job.truck_name.c_str());
        return false;
    }
    // Held for the whole set-up: the trailers link to its items.
    link_ptr_t<cargo_data_u> cargo(find_live<cargo_data_u>(job.cargo_name.c_str()));
    if (!cargo) {
        log_error("The vehicle preview's cargo '%s' is no cargo definition; it shows nothing.",
                  job.cargo_name.c_str());
        return false;
    }
    // Both names have been resolved by now, so a job with a bad name never creates a physics
    // scene.
    scene_ = make_preview_scene();
    if (!scene_) {
        log_error("The vehicle preview has no physics world of its own; it shows nothing.");
        return false;
    }
    // The preview outlives the controller whose server made its scene (the
    // menu hands over to a drive while a window still shows a job): it goes
    // empty when that server shuts down.
    scene_->set_release_hook([this] { clear(); });

    owner_ptr_ret_t<pp_truck_light_u> made_light = create_default_unit<pp_truck_light_u>();
    light.adopt(made_light);
    // The light is the one part the preview can do without; a missing truck, body or scene ends
    // the build.
    if (pp_truck_light_u* own = light.get()) {
        own->diffuse = light_diffuse;
        own->specular = light_specular;
        // The light needs only a heading and a pitch, so the roll is set to zero.
        vec3_t angles = direction_to_euler_degrees(light_direction);
        angles.z = 0.0f;
        pp_truck_light_u::set_placement(own, {light_position, quat_from_euler_degrees(angles)});
    }

    owner_ptr_ret_t<vehicle_u> made_truck = create_default_unit<vehicle_u>();
    truck.adopt(made_truck);
    if (!truck)
        return false;
    setup_vehicle_from_defaults(*truck.get(), definition);
    // Cargo carried by the truck itself is optional, and is assigned before init receives the
    // truck.
    if (cargo->truck_cargo && cargo->truck_cargo->is_live())
        truck->cargo.assign(cargo->truck_cargo.get());

    owner_ptr_ret_t<game_physics_vehicle_u> made_body = create_default_unit<game_physics_vehicle_u>();
    truck_physics.adopt(made_body);
    if (!truck_physics)
        return false;
    // A display truck: the player's head lights never light it.
    truck_physics->game_flag = 1;
    if (!truck_physics->init(scene_.get(), truck.get(), nullptr)) {
        log_error("The vehicle preview's truck '%s' could not be built; it shows nothing.", job.truck_name.c_str());
        return false;
    }
    // Comes before the trailers are made, because their lighting takes the truck's scene light as
    // master.
    light_truck(*truck_physics.get(), light.get());
    // An empty colour list keeps the truck's default paint.
    if (definition->default_colors.count() > 0)
        truck_physics->set_paint(definition->default_colors[0], true);

    const placement_t truck_at = placed_at(truck_position, truck_heading);
    truck_physics->set_placement(truck_at);
    std::vector<vec3_t> bounds{truck_at.position};
    // The hook position is given in the truck's own frame; it is turned by the truck's orientation
    // and then shifted by its position to get the point where the trailer is joined.
    const vec3_t hook = truck_at.position + quat_rotate_vector(truck_at.orientation, definition->thook_position);

    for (uint32_t i = 0; i < cargo->items.count(); ++i) {
        cargo_trailer_item_u* item = cargo->items.at(i);
        // Skipped items leave no gap in trailers, so its count can be lower than the number of
        // items. The camera angles and the choice between a single trailer and a train go by that
        // count.
        if (!item)
            continue;
        owner_ptr_t<vehicle_u> trailer;
        owner_ptr_ret_t<vehicle_u> made_trailer = create_default_unit<vehicle_u>();
        trailer.adopt(made_trailer);
        if (!trailer)
            continue;
        trailer->look = item->trailer_look;
        trailer->variant = item->trailer_variant;
        // An item without a live trailer definition still gets a vehicle unit, only with no
        // permanent data assigned.
        if (item->trailer && item->trailer->is_live())
            trailer->permanent_vehicle_data.assign(item->trailer.get());
        trailer->cargo.assign(item);
        owner_ptr_t<unit_base_t> held = std::move(trailer);
        trailers.append_move(trailers.count() - 1, std::move(held));
    }

    camera_angles = preview_camera_angles(trailers.count());
    pp_scene_light_u* truck_scene_light = truck_physics->scene_light.get();
    if (trailers.count() == 1) {
        owner_ptr_ret_t<game_trailer_actor_u> made = create_default_unit<game_trailer_actor_u>();
        trailer_actor.adopt(made);
        if (trailer_actor && trailer_actor->init(scene_.get(), trailers.at(0), nullptr)) {
            trailer_actor->set_placement(placed_at({0.0f, 0.0f, 0.0f}, single_trailer_heading));
            light_trailer(*trailer_actor.get(), truck_scene_light, light.get());
        } else {
            // A null trailer_actor is how the steps below know that there is nothing to connect or
            // frame.
            trailer_actor.reset();
        }
    } else if (trailers.count() > 1) {
        owner_ptr_ret_t<trailer_train_actor_u> made = create_default_unit<trailer_train_actor_u>();
        // The plain pointer stays usable after adopt has moved ownership into trailer_actor, whose
        // type does not show the train's further trailers.
        trailer_train_actor_u* train = made.get();
        if (train && train->init_train(scene_.get(), trailers, nullptr)) {
            trailer_actor.adopt(made);
            const placement_t train_at = placed_at({0.0f, 0.0f, 0.0f}, train_heading);
            // The further trailers are separate actors, so each is placed and lit on its own. They
            // all start at the train's placement.
            for (uint32_t i = 0; i < train->further.count(); ++i) {
                game_trailer_actor_u* inner = train->further.at(i);
                inner->set_placement(train_at);
                light_trailer(*inner, truck_scene_light, light.get());
            }
            train->set_placement(train_at);
            light_trailer(*train, truck_scene_light, light.get());
        }
    }
    if (trailers.count() > 0 && !trailer_actor)
        log_error("The vehicle preview's cargo '%s' has trailers that could not be built; the truck stands alone.",
                  job.cargo_name.c_str());
    if (trailer_actor) {
        // Joined only after both sides have been placed, since the hook point was worked out from
        // the truck's final placement.
        trailer_actor->connect(truck_physics->chassis_body.get(), hook);
        // The position is read back after connecting instead of being taken as the origin, so the
        // framing follows wherever the trailer ended up.
        bounds.push_back(trailer_actor->get_placement().position);
        if (auto* train = dynamic_cast<trailer_train_actor_u*>(trailer_actor.get()))
            for (uint32_t i = 0; i < train->further.count(); ++i)
                bounds.push_back(train->further.at(i)->get_placement().position);
    }

    look_at = preview_look_at(bounds);
    // The distance and shift of the camera come from the cargo definition, while its angles depend
    // only on the number of trailers.
    camera_offset = cargo->ui_preview_offset;
    place_camera();
    return true;
}

void ui_vehicle_u::place_camera()
{
    core_camera_u* eye = camera.get();
    if (!eye)
        return;
    // The offset is in the camera's own frame, so it turns with the angles; an offset of zero
    // would put the eye exactly on look_at.
    const quat_t q = quat_from_euler_degrees(camera_angles);
    // move_by is relative, so without this reset each new job would add its position to the last
    // one's.
    eye->clear_position();
    eye->move_by(look_at + quat_rotate_vector(q, camera_offset));
    eye->orientation = q;
}

void ui_vehicle_u::geometry_pass(render_pipeline_t*) { draw_preview(current_pip_frame()); }

void ui_vehicle_u::draw_preview(const pip_frame_t& frame)
{
    core_camera_u* eye = camera.get();
    if (!is_visible() || !frame.device || !eye)
        return;
    rect_t pixels = to_pixel_rect(coords(), frame.ui_width, frame.ui_height).to_rect();
    // The intersection narrows pixels to the part inside the game viewport; a view wholly outside
    // it returns before the device is touched.
    if (!rect_t::intersect(pixels, frame.game_viewport))
        return;
    pixels.offset(0.0f, frame.viewport_bottom);
    r_context_t& device = *frame.device;
    // Must be read before the camera's projection replaces it, as it is put back at the end for
    // the UI.
    const mat4_t window_matrix = device.get_projection();
    r_view_t record = make_view(pixels);
    record.min_depth = 0.0f;
    record.max_depth = 1.0f;
    record.mirrored = 0;
    // Scissoring is off, and the rectangle is filled with inverted extremes so that the record
    // holds no leftover values.
    record.scissor = 0;
    record.scissor_rect = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    device.set_view(record);
    device.set_projection(eye->projection);

    scene_pipeline_t pipeline;
    frustum_draw_context_t context;
    context.pipeline = &pipeline;
    camera_view_t seen;
    eye->fill_view(seen);
    fill_frustum_view(context, seen, eye->far_plane);
    // The camera packets are set for this camera before the models are updated and the pipeline is
    // flushed, so the vehicles are drawn from the preview's viewpoint.
    set_scene_camera_packets(context.view_origin, context.placement, false);
    // Either actor may be absent. An empty preview passes through here without queuing a vehicle
    // and still restores the UI's state below.
    if (truck_physics)
        truck_physics->update_models(context);
    if (trailer_actor)
        trailer_actor->update_models(context, true);
    pipeline.flush();
    pipeline.reset();

    // The widgets drawn after this one expect the UI's viewport and the window's projection, so
    // both are restored.
    r_view_t ui_view = make_view(frame.ui_viewport);
    ui_view.min_depth = 0.0f;
    ui_view.max_depth = 1.0f;
    device.set_view(ui_view);
    device.set_projection(window_matrix);
}

}  // namespace zarel
