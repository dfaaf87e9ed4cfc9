/*
 * Runs the map editor as a controller built on the base one: the start sets up the world, the
 * editor, its weather and HUD, then each frame goes through the update and the draw. The draw
 * takes the active camera, fills a view from it, moves the sound listener there and lets the
 * editor and the sprites add to one pipeline, which is flushed near the end. Two pieces of state
 * steer much of the rest: the kind of the active camera switches the top view's rules on, and the
 * editor's index mode decides what an item or node index means. The weather must be loaded before
 * the editor's settings are put on it, so the start does these in that order. The free functions
 * at the top work on their arguments alone.
 */
#include "game/management/edit_ctrl.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/actors/game_actor_hud.h"
#include "game/game_proc.h"
#include "game/management/editor_weather_settings.h"
#include "game/management/game_editor.h"
#include "game/management/drawable_view.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "game/weather_defs.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/management/editor/base_map_folder.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "render/render_context.h"
#include "render/render_view.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "ufs/mount_profile.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(edit_ctrl_u, "edit_ctrl")

namespace {

constexpr uint32_t no_index = 0xFFFFFFFFu;
constexpr const char* editor_default_location = "location.default";

// The position of the unit among the array's, or all ones.
template <typename T>
uint32_t position_in(const owner_array_t<T>& array, const T* unit)
{
    // Compares pointers from the front and stops at the first match, so a lookup costs more the
    // longer the array is.
    for (uint32_t i = 0; i < array.count(); ++i)
        if (array.at(i) == unit)
            return i;
    return no_index;
}

template <typename T>
uint32_t position_in(const std::vector<link_ptr_t<T>>& links, const T* unit)
{
    // A link may hold null, and a null unit would match it. The callers turn a null unit away
    // before they search.
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].get() == unit)
            return uint32_t(i);
    return no_index;
}

}  // namespace

float top_view_depth(float height)
{
    // The least depth holds up to a height of 500: 100 gives 120 and so 600, while 1000 gives
    // 1200.
    const float depth = edit_ctrl_u::top_view_depth_scale * height;
    // A NaN height takes the least depth too.
    return depth >= edit_ctrl_u::top_view_min_depth ? depth : edit_ctrl_u::top_view_min_depth;
}

kdop_bounds_t top_view_box(const placement_t& eye, float fov_degrees, float height_over_width)
{
    const float depth = top_view_depth(eye.position.y);
    // Dividing by 360 instead of 180 halves the angle as it turns degrees into radians: 90 degrees
    // become pi / 4, whose tangent is 1, so hx equals the depth.
    const float hx = depth * std::tan(fov_degrees * std::numbers::pi_v<float> / 360.0f);
    const float hz = hx * height_over_width;
    // The box starts as the eye's own point, so what lies between the camera and the far corners
    // is inside it too.
    vec3_t lo = eye.position;
    vec3_t hi = eye.position;
    for (const vec3_t& corner : {vec3_t{hx, hz, -depth}, vec3_t{-hx, hz, -depth}, vec3_t{-hx, -hz, -depth},
                                 vec3_t{hx, -hz, -depth}}) {
        // The corners are turned before the extremes are taken. A view turned about the vertical
        // needs a wider box along the axes than its unturned rectangle.
        const vec3_t p = eye.position + quat_rotate_vector(eye.orientation, corner);
        vec3_min_assign(lo, p);
        vec3_max_assign(hi, p);
    }
    return kdop_bounds_t::of_box(lo, hi);
}

bool autosave_due(float& timer, uint32_t interval_minutes, float dt)
{
    // With the autosave off the timer keeps its value, so a later interval goes on from there.
    if (interval_minutes == 0)
        return false;
    timer += dt;
    // With an interval of 5, a timer of 299 s holds 4 whole minutes and is not due; 300 s holds 5
    // and is.
    if (std::trunc(timer / 60.0f) < float(interval_minutes))
        return false;
    // One interval is taken out per call. After a single step of 600 s with an interval of 5, 300
    // s remain and the next call is due again.
    timer -= 60.0f * float(interval_minutes);
    return true;
}

vec3_t listener_velocity(const vec3_t& from, const vec3_t& to, float frame_time, float time_scale)
{
    const float seconds = frame_time * time_scale;
    // The first test catches zero. A NaN passes it, since NaN differs from 0, and is caught with
    // the infinities by the second.
    if (!(seconds != 0.0f) || !std::isfinite(seconds))
        return {0.0f, 0.0f, 0.0f};
    // A move of 2 m in 0.02 s at a time scale of 1 gives 100 m/s; at a scale of 0.5 the same move
    // gives 200.
    return (to - from) * (1.0f / seconds);
}

edit_ctrl_u::edit_ctrl_u()
{
    segment_limit = segment_pool_limit;
    segment_release_batch = segment_release_batch_size;
    prepare_budget_ms = default_prepare_budget_ms;
    hud = std::make_unique<game_actor_hud_u>();
    // The adopted editor may be null, which is why the methods below test it before use.
    owner_ptr_ret_t<editor_u> made = create_default_unit<editor_u>();
    editor.adopt(made);
}

// Defined here because the header only declares the HUD's class, and the unique_ptr needs the
// complete type to delete it.
edit_ctrl_u::~edit_ctrl_u() = default;

void edit_ctrl_u::destroy_attributes()
{
    set_fog_enabled(1);
    hud.reset();
    free_all_segments();
    editor.reset();
    // Only a folder that this controller's start mounted is released. Clearing the flag keeps a
    // second call from releasing the slot again.
    if (temp_mounted_) {
        if (game_proc_t* g = game()) {
            release_fs_device_slot(g->device_slots(), fs_temp_slot);
            log_trace("[ufs] Temporary directory released.");
        }
        temp_mounted_ = false;
    }
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

unit_base_t* edit_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

game_proc_t* edit_ctrl_u::game() const { return process ? process : game_process(); }

core_editor_u* edit_ctrl_u::get_editor() const { return editor.get(); }

item_editor_t* edit_ctrl_u::get_item_editor() const { return editor ? editor->item_link() : nullptr; }

// The active camera may be of another class, so its kind is checked before the cast; callers get
// null for such a camera as for none.
edit_camera_u* edit_ctrl_u::current_camera() const
{
    core_camera_u* camera = get_active_camera();
    return camera && unit_is_kind_of(camera, &edit_camera_u::descriptor) ? static_cast<edit_camera_u*>(camera)
                                                                         : nullptr;
}

// Without an editor camera the answer is false, so callers then follow the rules of the free view.
bool edit_ctrl_u::in_top_camera() const
{
    const edit_camera_u* camera = current_camera();
    return camera && camera->camera_kind == ECK_top;
}

// The order matters: resources and cities come before the editor's setup, the HUD's windows before
// the editor's own window is raised, and the weather settings last, when both the weather and the
// editor are there.
void edit_ctrl_u::start()
{
    game_proc_t* g = game();
    // The editor's maps load their items' resources with them.
    preload_resources = 1;
    // The physics world and the segment builders' tables, then the hookup
    // units the map's items look up as they load.
    base_ctrl_u::start();
    if (g) {
        g->preload_directory_units();
        g->stop_faded_sound();
    }
    sound_set_active_group(editor_sound_group);
    load_resources(true);
    // The map's city items link to their cities as the editor's map loads.
    load_cities();
    load_location_weather();
    if (editor)
        editor->setup(this);
    if (g) {
        // The result is kept for the teardown, which must release the slot only if this mount
        // succeeded.
        temp_mounted_ = mount_temp_directory(g->device_slots());
        // The maps this editor saves are opened and driven from here on,
        // even when the folder is made only now.
        if (make_saved_maps_folder())
            mount_saved_maps(g->device_slots());
    }
    load_hud();
    // The drive's HUD window shares the editor HUD's class, so showing it
    // hid the editor's: the editor's goes on top again.
    if (editor && editor->hud_window)
        ui::show_window(editor->hud_window.get(), 0);
    if (editor)
        editor->switch_camera(ECK_top);
    if (g)
        g->stop_faded_sound();
    apply_editor_weather();
}

void edit_ctrl_u::load_location_weather()
{
    // The old weather goes first, so if no new one can be made the controller has none, and later
    // uses test for that.
    weather.reset();
    owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
    weather.adopt(made);
    if (!weather)
        return;
    const game_proc_t* g = game();
    // The name stays empty without a process, without a job manager, or when the job manager holds
    // no location.
    std::string name = g && g->job_manager ? g->job_manager->location.c_str() : "";
    // A map maker who starts the editor from the command line has chosen no
    // location: the editor shows the map under the menus' default one, as the
    // menu does, rather than under a weather with no light.
    if (name.empty())
        name = editor_default_location;
    const resource_server_u* server = game_resource_server(*this);
    location_u* location = server ? server->find_location(name.c_str()) : nullptr;
    if (!location) {
        // The weather's own line: the flow of no location cannot be read.
        log_error("[weather] Failed to load weather flow '%s'! Location not inited.", name.c_str());
        return;
    }
    weather_load_flow(*weather.get(), *location, location->weather_flow.c_str());
}

// Works in layers, each replacing part of the one before: the state for the set time, then a state
// chosen by index, then an override state with its own sun values. Another order would let the
// time's state undo the player's explicit choice.
void edit_ctrl_u::apply_editor_weather()
{
    if (!weather || !editor)
        return;
    const editor_weather_settings_u* settings = editor->weather_settings.get();
    if (!settings)
        return;
    weather_u& w = *weather.get();
    weather_set_time(w, settings->profile_name.c_str(), settings->time, 1.0f, 1.0f);
    // A step of no time brings the weather to the time just set without moving its clock on.
    weather_update(w, 0.0f, 1.0f);
    if (settings->state_alt_idx != editor_weather_settings_u::no_state) {
        // An edited file, or a flow whose slot has fewer states now, may name
        // a state the slot has not got: the time's own state stays.
        const uint32_t count = w.flow && w.flow->current_state ? w.flow->current_state->states.count() : 0;
        // A slot with 3 states accepts 0 to 2. Without a flow or a current slot the count is 0, so
        // any index ends in the warning.
        if (settings->state_alt_idx < count)
            weather_select_state_index(w, settings->state_alt_idx);
        else
            log_warning("[editor] The weather settings name state %u of a slot with %u states; the time's state is "
                        "kept.",
                        settings->state_alt_idx, count);
    }
    if (const weather_state_u* state = settings->state_override.get()) {
        weather_set_state(w, *state);
        w.celestial.sun_scale = settings->sun_body_scale;
        w.celestial.sun_halo_scale = settings->sun_halo_scale;
        w.celestial.sun_overbright_scale = settings->sun_overbright_scale;
        // The sun's size and halo go into the base fields as well as the celestial ones, so that
        // both hold the same values.
        w.sun_scale_base = settings->sun_body_scale;
        w.sun_halo_scale_base = settings->sun_halo_scale;
    }
}

void edit_ctrl_u::load_hud()
{
    if (!hud)
        return;
    hud->load_windows(nullptr);
    hud->drive_keys = false;
    hud->set_view_visible(hud_mirror_view, false);
    hud->set_view_visible(hud_main_view, false);
    hud->set_view_visible(hud_window_view, false);
}

void edit_ctrl_u::update(float dt)
{
    base_ctrl_u::update(dt);
    if (edit_camera_u* camera = current_camera())
        camera->tick(dt);
    if (hud)
        hud->update(dt);
    const editor_data_u* data = editor ? editor->editor_data.get() : nullptr;
    // The test moves the timer on as a side effect, so it must run once per update. Without editor
    // data it is skipped and the clock stands still.
    if (data && autosave_due(autosave_timer, data->autosave_interval, dt))
        editor->save_map("", true, false);
}

void edit_ctrl_u::render()
{
    const edit_camera_u* camera = current_camera();
    if (!camera)
        return;
    int32_t cells[3];
    camera->position_cells(cells);
    // The camera's cells are 1/256 units: 512 becomes 2.0. The scale is a power of two, so it adds
    // no rounding of its own.
    render_view(vec3_t{float(cells[0]), float(cells[1]), float(cells[2])} * (1.0f / 256.0f));
}

void edit_ctrl_u::draw(r_draw_context_t*)
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    edit_camera_u* camera = current_camera();
    camera_view_t seen;
    // The camera is used untested from here on, so this call must return false when there is none.
    if (!start_camera_frame(*context, camera, "editor camera's", seen, bad_view_logged_))
        return;
    frustum_draw_context_t view;
    view.pipeline = &scene_pipeline_;
    fill_frustum_view(view, seen, camera->far_plane);
    set_view_camera_packets(view, view.placement, false);
    context->set_projection(camera->projection);
    draw_sky(view);

    const game_proc_t* g = game();
    // Must be worked out before the stored position is overwritten below, or the two points would
    // be equal and the velocity zero.
    const vec3_t velocity = listener_velocity(listener_position, seen.world_position,
                                              g ? float(g->frame_time) : 0.0f, g ? g->time_scale : 0.0f);
    listener_position = seen.world_position;
    sound_set_listener(placement_t{seen.world_position, seen.orientation}, velocity);
    // The editor has no head lights.
    if (global_packets_t* packets = global_packets())
        if (pp_truck_light_u* light = packets->truck_light.get()) {
            light->diffuse = vec4_t{0.0f, 0.0f, 0.0f, 0.0f};
            light->specular = vec4_t{0.0f, 0.0f, 0.0f, 0.0f};
        }

    // Runs before the editor draws, so that trees rebuilt in this frame are already in place for
    // its picture.
    rebuild_pending_items();
    if (editor) {
        editor->draw(view);
        editor->draw_item_hooks(scene_pipeline_);
    }
    draw_light_sprites(view, false, 1.0f);
    // Rain and snow would hide the map under the top view.
    if (weather && !in_top_camera())
        weather_draw_precipitation(*weather.get(), view, false, this);
    // The flush comes after the sky, the editor, the sprites and the precipitation have had their
    // turn with the view. The sprites are emptied afterwards, so they do not pile up from frame to
    // frame.
    scene_pipeline_.flush();
    light_sprites.clear();
    lines_draw();
}

void edit_ctrl_u::rebuild_pending_items()
{
    if (!editor || editor->pending_items.empty())
        return;
    // All items are asked to prepare before any is checked, so one slow item does not hold back
    // the start of the others.
    for (const link_ptr_t<kdop_item_u>& link : editor->pending_items)
        if (kdop_item_u* item = link.get())
            item->prepare(false);
    for (const link_ptr_t<kdop_item_u>& link : editor->pending_items) {
        const kdop_item_u* item = link.get();
        const segment_t* segment = item ? item->get_segment() : nullptr;
        // One unready segment keeps the whole list for the next draw: with two of three items
        // ready, all three stay and are asked again. Links gone null and items without a segment
        // hold nothing up.
        if (segment && !(segment->flags & SEGF_ready))
            return;
    }
    editor->pending_items.clear();
    // One rebuild serves the whole batch, which is why it waits for the last item.
    rebuild_kdop_trees();
}

void edit_ctrl_u::compute_view_boxes(const r_draw_context_t& view)
{
    const edit_camera_u* camera = current_camera();
    if (!camera || camera->camera_kind != ECK_top) {
        base_ctrl_u::compute_view_boxes(view);
        return;
    }
    const uint32_t width = r_draw_context_t::display_width();
    const uint32_t height = r_draw_context_t::display_height();
    // A display of 1920 x 1080 gives 0.5625. A zero width or height falls back to a square view
    // and avoids the division by zero.
    const float height_over_width = width && height ? float(height) / float(width) : 1.0f;
    const kdop_bounds_t box = top_view_box(view.camera, camera->camera_fov, height_over_width);
    // Both wider boxes start from the exact one, so the margins do not add up.
    kdop_bounds_t keep = box;
    kdop_bounds_t::widen(keep, keep_margin);
    kdop_bounds_t segment_keep = box;
    kdop_bounds_t::widen(segment_keep, segment_keep_margin);
    for (uint32_t k = 0; k < view_class_count; ++k) {
        visibility_boxes[k] = box;
        keep_boxes[k] = keep;
        segment_keep_boxes[k] = segment_keep;
    }
    near_view_box = box;
}

bool edit_ctrl_u::node_outside_view(const kdop_bounds_t& node, uint32_t view_class) const
{
    // A class without a box counts as outside, which also guards the index below.
    if (view_class >= visibility_boxes.count())
        return true;
    const kdop_bounds_t& box = visibility_boxes[view_class];
    // One axis on which the two ranges are apart proves the node outside. Ranges that only touch,
    // such as a maximum of 10 against a minimum of 10, count as overlapping. False therefore means
    // that the node may be seen, not that it is.
    for (uint32_t axis = 0; axis < 5; ++axis) {
        if (box.maxima[axis] < node.minima[axis])
            return true;
        if (box.minima[axis] > node.maxima[axis])
            return true;
    }
    return false;
}

uint32_t edit_ctrl_u::get_item_index(const kdop_item_u* item) const
{
    if (!item)
        return no_index;
    // Without an editor the controller's own array is used, as in mode 3.
    switch (editor ? editor->index_mode : 3) {
    case 0:
        return base_ctrl_u::get_item_index(item);
    case 1:
        // An item that is not among the copied ones gives all ones; the third copied item gives 2.
        return position_in(editor->copied_items, item);
    case 3:
        return position_in(items, item);
    default:
        return no_index;
    }
}

uint32_t edit_ctrl_u::get_node_index(const node_item_u* node) const
{
    if (!node)
        return no_index;
    // Reads the same mode as the item index, so the two must be kept in step for items and nodes
    // written together.
    switch (editor ? editor->index_mode : 3) {
    case 0:
        return base_ctrl_u::get_node_index(node);
    case 1:
        return position_in(editor->copied_nodes, node);
    case 3:
        return position_in(nodes, node);
    default:
        return no_index;
    }
}

void edit_ctrl_u::remove_node(node_item_u* node)
{
    if (editor)
        editor->deselect_node(node);
    // The base removes the node last, while the selection's reference to it is already gone.
    base_ctrl_u::remove_node(node);
}

bool edit_ctrl_u::cut_planes_hide(const kdop_item_u* item) const
{
    return !in_top_camera() && base_ctrl_u::cut_planes_hide(item);
}

vec3_t edit_ctrl_u::get_player_position() const
{
    if (const edit_camera_u* camera = current_camera())
        return camera->world_position;
    return base_ctrl_u::get_player_position();
}

// Unlike the position, which comes from any editor camera, the rotation of the top camera is not
// used: the base's answer stands in that view and when no editor camera is active.
quat_t edit_ctrl_u::get_player_rotation() const
{
    const edit_camera_u* camera = current_camera();
    if (camera && camera->camera_kind != ECK_top)
        return camera->orientation;
    return base_ctrl_u::get_player_rotation();
}

// Null when there are no global packets, so a caller must be ready for it.
const packet_array_t* edit_ctrl_u::get_world_packets() const
{
    const global_packets_t* packets = global_packets();
    return packets ? packets->standard_packets.get() : nullptr;
}

}  // namespace zarel
