/*
 * Runs the cab the driver sees: it loads the two interior models, turns truck readings into
 * animation poses, and draws the cab and its mirrors. init must come first, as it fixes the
 * animation slots that the gauge, lamp and loop setters look up; a slot of -1 makes those setters
 * leave the model alone. update advances the running loops and handles the display, render works
 * out the pose from whatever the setters left, and render_mirrors uses the frame time that update
 * stored.
 */
#include "gamesup/vehicle/core_interior.h"

#include <algorithm>
#include <cmath>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_model_instance.h"
#include "input/input_named_rows.h"
#include "input/input_triggers.h"
#include "model/model_file_layout.h"
#include "model/model_geom.h"
#include "render/draw_context.h"
#include "render/mirror_targets.h"
#include "render/render_context.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_interior_u, "core_interior")

namespace {

constinit input_impulse_ref_t display_impulse{"display"};

// The last instant of an animation that still shows its last pose.
constexpr float gauge_end_margin = 0.00001f;
// The wiper pivots sit this far below their bones.
constexpr float wiper_pivot_drop = 0.1f;
// The camera mode of the cab's view.
constexpr uint32_t interior_camera_mode = 2;
// The size of a mirror as the driver's view test sees it.
constexpr float mirror_sphere_radius = 0.3f;
// Bottommost, and no input lock.
constexpr uint32_t dashboard_show_flags = 20;

}  // namespace

// Maps the value linearly onto the animation, then clamps. With minimum 0, range 120 and length 2,
// a value of 60 gives 1.0 second, 150 gives 2.5 and is cut to 1.99999, and -10 gives 0. A negative
// range works too: minimum 100, range -100 and value 25 give three quarters of the length.
float gauge_time(const proc_anim_t& gauge, float value)
{
    if (gauge.range == 0.0f)
        return 0.0f;
    const float t = (value - gauge.minimum) / gauge.range * gauge.length;
    // A value that is no number shows the start too.
    if (!(t > 0.0f))
        return 0.0f;
    // The inner max keeps the upper bound from going negative when the length is shorter than the
    // margin.
    return std::min(t, std::max(gauge.length - gauge_end_margin, 0.0f));
}

float speedometer_mile_factor = 1.0f;

// A permutation of 0 to 20: each gauge occurs exactly once, so one pass in this order sets them
// all.
const std::array<uint32_t, 21> gauge_feed_order = {0,  12, 13, 14, 17, 18, 19, 20, 15, 16, 11,
                                                    10, 6,  5,  1,  2,  3,  4,  7,  8,  9};

std::array<float, 21> gauge_values(const gauge_readings_t& readings)
{
    std::array<float, 21> values{};
    // The wheel animation runs from right to left in reverse: full right (-1) gives 1.0, centred
    // 0.5 and full left (+1) 0.0.
    values[0] = 0.5f - 0.5f * readings.steering_wheel;
    // Gauges 1-5 and 7-9 are the truck's needles in its order.
    constexpr uint32_t needle_gauges[8] = {1, 2, 3, 4, 5, 7, 8, 9};
    // Gauge 6 is absent from the table because the speed is filled in separately below, so
    // needles[5] lands in gauge 7.
    for (uint32_t i = 0; i < 8; ++i)
        values[needle_gauges[i]] = readings.needles[i];
    values[6] = readings.miles ? readings.speed_kmh * readings.mile_factor : readings.speed_kmh;
    const int64_t t = readings.game_minutes;
    // The big hand takes the minutes, the small one the hours with the minutes as a fraction. For
    // game_minutes 1510 the big hand gets 10 and the small one 1 + 10 / 60, about 1.17.
    values[10] = float(t % 60);
    values[11] = float((t % 1440) / 60) + float(t % 60) / 60.0f;
    // Gauges 12-20 in the truck's lever order: the wiper switch (15) and
    // the parking-brake lever (16) are swapped there.
    constexpr uint32_t lever_gauges[9] = {12, 13, 14, 16, 15, 17, 18, 19, 20};
    for (uint32_t i = 0; i < 9; ++i)
        values[lever_gauges[i]] = readings.levers[i];
    return values;
}

uint32_t interior_glass_count(const interior_data_u& definition)
{
    const uint32_t bones = definition.wiper_bone.count();
    // The shortest list decides, so init can index all three with the same number: 3 bones, 2
    // panes and 3 lengths make 2 glasses. Surplus panes or lengths are dropped without a log line;
    // only a bone left without a glass is reported.
    const uint32_t count = std::min({bones, definition.pane_data.count(), definition.wiper_length.count()});
    if (count < bones) {
        string_dyn_t name;
        if (!definition.get_name(name))
            name.assign_cstr("nameless");
        log_error("[vehicle] The interior '%s' names %u wiper bones but has %u panes and %u wiper lengths; "
                  "the glasses of the extra bones are left out.",
                  name.c_str(), bones, definition.pane_data.count(), definition.wiper_length.count());
    }
    return count;
}

void core_interior_u::destroy_attributes()
{
    actor.reset();
    // The links to the views go before the window that holds them.
    for (link_ptr_t<ui::view_u>& view : dashboard_views)
        view.reset();
    dashboard.reset();
    mirror_view_.reset();
    glasses.clear();
    animated_model.reset();
    static_model.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_interior_u::clone() const { return clone_unit_of_class(&descriptor, this); }

model_inst_u* core_interior_u::animated() const { return animated_model.get(); }

// Clears the gauges and slots before anything can fail: without a definition it returns false, but
// every slot is -1 by then. The later steps depend on each other: load_models applies the mirror
// parts copied just before it, set_up_animations needs the animated model, and the wiper pivots
// read that model's bones.
bool core_interior_u::init(physics_vehicle_actor_u* owner, interior_data_u* definition)
{
    actor.assign(owner);
    gauges.fill(proc_anim_t{});
    loop_slots.fill(-1);
    lamp_slots.fill(-1);
    lamp_frames_shown.fill(-1);
    if (!definition)
        return false;
    active_mirrors_part = definition->active_mirrors_part;
    passive_mirrors_part = definition->passive_mirrors_part;
    load_models(definition);
    set_up_animations(definition);
    if (definition->dashboard_path.length() != 0)
        attach_dashboard(load_ui_script("interior", "display", dashboard_show_flags,
                                        definition->dashboard_path.c_str()));
    set_display_mode(-1);
    blinker_delay = definition->blinker_delay;
    miles = definition->use_mile_units;

    glasses.clear();
    if (animated()) {
        const uint32_t count = interior_glass_count(*definition);
        for (uint32_t i = 0; i < count; ++i) {
            owner_ptr_ret_t<core_interior_glass_u> made = create_glass();
            core_interior_glass_u* glass = made.get();
            // A glass that cannot be made is skipped, so an index into glasses need not equal the
            // bone's index in the definition.
            if (!glass)
                continue;
            const vec3_t& pane = definition->pane_data[i];
            glass->init(wiper_pivot(definition->wiper_bone[i]), definition->glass_angle, pane.x, pane.y, pane.z,
                        0.0f, definition->wiper_angle_limits.x, definition->wiper_angle_limits.y,
                        definition->wiper_length[i]);
            glass->set_precipitation(0.0f);
            if (!glasses.set_count(glasses.count() + 1))
                break;
            glasses[glasses.count() - 1].move_assign(std::move(made));
        }
        share_alike_glass_drops();
    }
    wiper_angle_limits = {definition->wiper_angle_limits.x, definition->wiper_angle_limits.y};
    return true;
}

// Panes made alike step the same drops from the same seed: each such pane
// shows the first one's, and only that one is stepped and swept.
void core_interior_u::share_alike_glass_drops()
{
    for (uint32_t i = 1; i < glasses.count(); ++i) {
        core_interior_glass_u* glass = glasses.at(i);
        for (uint32_t j = 0; glass && j < i; ++j) {
            core_interior_glass_u* first = glasses.at(j);
            // Only a pane showing its own drops qualifies as a source, so no chains form: with
            // panes 0, 1 and 2 alike, both 1 and 2 show the drops of 0.
            if (first && &first->drops_source() == first && glass->steps_like(*first)) {
                glass->show_drops_of(*first);
                break;
            }
        }
    }
}

owner_ptr_ret_t<core_interior_glass_u> core_interior_u::create_glass()
{
    return create_default_unit<core_interior_glass_u>();
}

vec3_t core_interior_u::wiper_pivot(const string_dyn_t& bone_name) const
{
    vec3_t pivot{0.0f, 0.0f, 0.0f};
    token_t token;
    model_geom_u* geometry = animated() ? animated()->get_geom() : nullptr;
    // A name that makes no token, or a model without geometry, leaves the pivot at the origin; the
    // drop below still applies and gives z = -0.1.
    if (geometry && token_t::from_string(bone_name.c_str(), token)) {
        const int32_t bone = geometry->find_bone(token);
        if (bone >= 0 && uint32_t(bone) < geometry->get_bone_count()) {
            // Our matrices keep the translation in the last column.
            const float* rest = geometry->get_bones()[bone].rest;
            pivot = {rest[3], rest[7], rest[11]};
            const float w = rest[15];
            // The homogeneous divide is left out for w = 1, where it changes nothing, and for w =
            // 0, where it would divide by zero.
            if (w != 0.0f && w != 1.0f)
                pivot = {pivot.x / w, pivot.y / w, pivot.z / w};
        }
    }
    pivot.z -= wiper_pivot_drop;
    return pivot;
}

void core_interior_u::load_models(interior_data_u* definition)
{
    static_model.reset();
    animated_model.reset();
    static_model.assign(vehicle_model_instance(definition->model.get(), definition->look, definition->variant));
    animated_model.assign(
        vehicle_model_instance(definition->animated_model.get(), definition->look, definition->variant));
    // The mirrors are shown when the g_mirrors cvar does not exist; a value of 0 hides them. This
    // must follow the assignment of the static model, because set_mirrors_shown switches parts of
    // that model.
    const cvar_t* mirrors = find_cvar("g_mirrors");
    set_mirrors_shown(!mirrors || cvar_get_int(mirrors) != 0);
    placement_t head;
    if (definition->model.get() && find_desc_locator(*definition->model.get(), "head_pos", head))
        head_position = head.position;
}

void core_interior_u::set_mirrors_shown(bool on)
{
    // Stored before the model check, so mirror_cameras obeys the setting even without a static
    // model.
    mirrors_shown = on;
    model_object_u* model = static_model.get();
    if (!model)
        return;
    if (active_mirrors_part.value)
        model->set_part_visible(active_mirrors_part, on);
    if (passive_mirrors_part.value)
        model->set_part_visible(passive_mirrors_part, !on);
}

void core_interior_u::set_up_animations(interior_data_u* definition)
{
    model_inst_u* model = animated();
    if (!model)
        return;
    auto start = [model](const resource_tie_t<model_anim_u>& animation, float& length) {
        const int32_t slot = model->start_animation(animation.get(), 1.0f);
        length = 0.0f;
        if (slot >= 0) {
            model->clear_stop_frame(uint32_t(slot));
            length = model->get_animation_length(uint32_t(slot));
        }
        return slot;
    };
    using range_t = interior_data_u::range_t;
    auto start_gauge = [&](uint32_t gauge, const resource_tie_t<model_anim_u>& animation, float minimum,
                           float range) {
        proc_anim_t& record = gauges[gauge];
        record.slot = start(animation, record.length);
        record.minimum = minimum;
        record.range = range;
        // gauge_time never returns a negative time, so -1 makes the first set_gauge pose the slot
        // even when the value maps to 0.
        record.shown_time = -1.0f;
    };
    auto start_ranged = [&](uint32_t gauge, const resource_tie_t<model_anim_u>& animation, range_t range) {
        start_gauge(gauge, animation, definition->minimum_of(range), definition->ranges[range]);
    };

    // The start order fixes the slots.
    start_ranged(0, definition->wheel_anim, interior_data_u::range_wheel);
    start_gauge(12, definition->blinker_anim, 0.0f, 1.0f);
    // With a range of 1 this poses the turn signal lever at half its animation. It has to follow
    // the start of gauge 12, since set_gauge reads the slot and length recorded there.
    set_gauge(12, 0.5f);
    start_gauge(13, definition->lights_anim, 0.0f, 1.0f);
    start_gauge(14, definition->high_beam_anim, 0.0f, 1.0f);
    start_gauge(16, definition->parking_stick_anim, 0.0f, 1.0f);
    start_gauge(15, definition->wiper_stick_anim, 0.0f, 1.0f);
    start_gauge(17, definition->flasher_4way_anim, 0.0f, 1.0f);
    start_gauge(18, definition->engine_start_anim, 0.0f, 1.0f);
    start_gauge(19, definition->beacon_anim, 0.0f, 1.0f);
    start_gauge(20, definition->trailer_stick_anim, 0.0f, 1.0f);
    const resource_tie_t<model_anim_u>* needles[] = {
        &definition->oil_psi_anim,     &definition->water_temp_anim, &definition->battery_anim,
        &definition->oil_temp_anim,    &definition->tachometer_anim, &definition->speedometer_anim,
        &definition->air_psi_anim,     &definition->fuel_anim,       &definition->generic_anim,
        &definition->clock_big_anim,   &definition->clock_small_anim};
    const range_t needle_ranges[] = {interior_data_u::range_oil_psi,  interior_data_u::range_water_temp,
                                     interior_data_u::range_battery,  interior_data_u::range_oil_temp,
                                     interior_data_u::range_tachometer, interior_data_u::range_speedometer,
                                     interior_data_u::range_air_psi,  interior_data_u::range_fuel,
                                     interior_data_u::range_generic,  interior_data_u::range_clock_big,
                                     interior_data_u::range_clock_small};
    // Both arrays are in gauge order from 1 on: index 5, the speedometer, becomes gauge 6 and
    // index 10, the small clock, gauge 11. A change to one array needs the same change in the
    // other.
    for (uint32_t i = 0; i < 11; ++i)
        start_ranged(1 + i, *needles[i], needle_ranges[i]);

    float length = 0.0f;
    loop_slots[0] = start(definition->wiper_anim, length);
    halt_loop(0);
    // length holds the wiper's time only until the gadget's start overwrites it, so it is kept
    // here.
    wiper_sweep_time = length;
    loop_slots[1] = start(definition->gadget_anim, length);
    halt_loop(1);

    const auto lamp_anims = definition->lamp_anims();
    for (uint32_t lamp = 0; lamp < lamp_count; ++lamp)
        lamp_slots[lamp] = start(*lamp_anims[lamp], length);
    for (uint32_t lamp = 0; lamp < lamp_count; ++lamp) {
        lamp_frames_shown[lamp] = -1;
        if (lamp_slots[lamp] >= 0) {
            // Lamps begin on frame 0, the unlit one. Recording that frame lets a first set_lamp
            // with false leave the model alone.
            model->set_animation_frame(uint32_t(lamp_slots[lamp]), 0);
            lamp_frames_shown[lamp] = 0;
        }
    }
}

void core_interior_u::set_gauge(uint32_t gauge, float value)
{
    model_inst_u* model = animated();
    if (gauge >= gauge_count || !model || gauges[gauge].slot < 0)
        return;
    // Nothing else moves a gauge's slot, so posing it at the time it shows
    // leaves it as it is: skipped, the cab's pose is worked out again only
    // in a frame where a gauge or lamp moved, not in every frame.
    const float time = gauge_time(gauges[gauge], value);
    // An exact comparison is enough, as an unchanged value yields the same time again. Values
    // beyond either end clamp to one time and are skipped too.
    if (time == gauges[gauge].shown_time)
        return;
    gauges[gauge].shown_time = time;
    const auto slot = uint32_t(gauges[gauge].slot);
    // advance_animation_state moves on from where the slot stands, so the slot goes back to frame
    // 0 first; otherwise the times of successive calls would add up.
    model->set_animation_frame(slot, 0);
    model->clear_stop_frame(slot);
    model->advance_animation_state(slot, time);
}

void core_interior_u::set_lamp(uint32_t lamp, bool on)
{
    if (lamp >= lamp_count)
        return;
    lamps[lamp] = on;
    model_inst_u* model = animated();
    // As a gauge: a lamp set to the frame it shows stays as it is.
    const int8_t frame = on ? 1 : 0;
    if (model && lamp_slots[lamp] >= 0 && lamp_frames_shown[lamp] != frame) {
        lamp_frames_shown[lamp] = frame;
        model->set_animation_frame(uint32_t(lamp_slots[lamp]), frame);
    }
}

// Unlike halt_loop, switching off does not freeze the loop where it is: the slot is told to finish
// its cycle and is resumed, so update goes on advancing it until it carries the paused flag.
// Switching on needs the resume too, since the loops start out halted.
void core_interior_u::set_loop(uint32_t loop, bool on)
{
    model_inst_u* model = animated();
    if (loop >= loop_count || !model || loop_slots[loop] < 0)
        return;
    const auto slot = uint32_t(loop_slots[loop]);
    if (on)
        model->clear_stop_frame(slot);
    else
        model->finish_animation_cycle(slot);
    model->resume_animation(slot);
}

void core_interior_u::halt_loop(uint32_t loop)
{
    model_inst_u* model = animated();
    if (loop >= loop_count || !model || loop_slots[loop] < 0)
        return;
    const auto slot = uint32_t(loop_slots[loop]);
    model->pause_animation(slot);
    // A slot with this flag is stopped outright and forgotten; with -1 stored, set_loop and update
    // pass it over and a gadget counts as idle.
    if (model->get_animation_flags(slot) & anim_free_when_done) {
        model->stop_animation(slot);
        loop_slots[loop] = -1;
    }
}

bool core_interior_u::is_gadget_idle() const
{
    const model_inst_u* model = animated();
    if (!model || loop_slots[1] < 0)
        return true;
    return (model->get_animation_flags(uint32_t(loop_slots[1])) & anim_paused) != 0;
}

void core_interior_u::update(float dt)
{
    mirror_frame_time = dt;
    // A press is consumed whether or not it switches anything.
    if (input_take_press(display_impulse)) {
        if (engine_on()) {
            // Steps through screens 0, 1, 2 and back to 0. From the warning screen, 3, a press
            // leads to (3 + 1) % 3 = 1.
            display_mode += 1;
            set_display_mode(display_mode % 3);
        }
    }
    // The pose is worked out where the cab is drawn (render): only the cab's
    // view draws it, and the lamps the actor sets after this step would
    // make a pose worked out here stale again.
    if (model_inst_u* model = animated()) {
        // Only loops run with time; gauges and lamps are posed directly by their setters.
        for (int32_t slot : loop_slots)
            if (slot >= 0 && !(model->get_animation_flags(uint32_t(slot)) & anim_paused))
                model->advance_animation_state(uint32_t(slot), dt);
    }
    if (dashboard.get() && actor.get() && actor->camera_mode() == interior_camera_mode)
        update_dashboard_texts();
}

void core_interior_u::render(r_draw_context_t& view, const placement_t& placement)
{
    // The cab is drawn over the world: the depth goes, the picture stays.
    if (r_context_t* context = current_render_context())
        context->clear(false, true, true);
    placement_t at = placement;
    at.position = position_relative_to_origin(placement.position, view.view_origin);
    if (model_object_u* model = static_model.get()) {
        model->node.set_world_placement(at);
        model->draw(view);
    }
    if (model_object_u* model = animated_model.get()) {
        // Must come before the draw: update and the setters only changed animation states, and the
        // pose is derived from them here.
        model->update_pose();
        model->node.set_world_placement(at);
        model->draw(view);
    }
}

// Index i of the result belongs to mirror target i. All entries are null unless the mirrors are
// shown and the actor looks through the cab's camera; a single entry is null where the actor has
// no such mirror.
std::array<core_camera_u*, 4> core_interior_u::mirror_cameras() const
{
    std::array<core_camera_u*, 4> chosen{};
    const physics_vehicle_actor_u* owner = actor.get();
    if (!mirrors_shown || !owner || !owner->cameras || owner->camera_mode() != interior_camera_mode)
        return chosen;
    const core_camera_u* eye = owner->cameras->current_camera();
    if (!eye)
        return chosen;
    // The kind test guards the cast; any other camera counts as right-hand drive.
    const bool left_hand_drive = unit_is_kind_of(eye, &vehicle_interior_camera_u::descriptor) &&
                                 static_cast<const vehicle_interior_camera_u*>(eye)->left_hand_drive;
    static constexpr uint32_t right_hand_order[4] = {0, 1, 2, 3};
    static constexpr uint32_t left_hand_order[4] = {1, 0, 2, 3};
    const uint32_t* order = left_hand_drive ? left_hand_order : right_hand_order;
    for (uint32_t i = 0; i < chosen.size(); ++i)
        chosen[i] = owner->mirrors[order[i]].get();
    return chosen;
}

namespace {

// A mirror the driver cannot see is not drawn.
bool mirror_seen(const core_camera_u& eye, const core_camera_u& mirror)
{
    return eye.is_sphere_visible({mirror.get_placement().position, mirror_sphere_radius});
}

}  // namespace

std::array<core_camera_u*, 4> core_interior_u::mirrors_to_render() const
{
    std::array<core_camera_u*, 4> chosen = mirror_cameras();
    const physics_vehicle_actor_u* owner = actor.get();
    const core_camera_u* eye = owner && owner->cameras ? owner->cameras->current_camera() : nullptr;
    // Without a current camera nothing counts as seen, so every entry turns null.
    for (core_camera_u*& mirror : chosen)
        if (mirror && !(eye && mirror_seen(*eye, *mirror)))
            mirror = nullptr;
    return chosen;
}

// Works from mirror_cameras and not mirrors_to_render, so a mirror out of the driver's sight still
// gets its camera update and viewport; only drawing the scene is left out for it.
void core_interior_u::render_mirrors()
{
    const std::array<core_camera_u*, 4> chosen = mirror_cameras();
    physics_vehicle_actor_u* owner = actor.get();
    r_context_t* context = current_render_context();
    const core_camera_u* eye = owner && owner->cameras ? owner->cameras->current_camera() : nullptr;
    // eye can only come from an owner, so this return also covers a null owner before it is
    // dereferenced below.
    if (!context || !eye)
        return;
    core_ctrl_u* controller = owner->truck ? owner->truck->controller : nullptr;
    bool bound = false;
    for (uint32_t i = 0; i < chosen.size(); ++i) {
        core_camera_u* mirror = chosen[i];
        render_target_t* target = mirror_target(i);
        r_framebuffer_t* framebuffer = mirror && target ? target->get_framebuffer() : nullptr;
        // A target the render core has not made has nothing to draw into.
        if (!framebuffer)
            continue;
        context->bind_framebuffer(framebuffer, 0);
        bound = true;
        uint32_t width = 0, height = 0;
        framebuffer_get_size(framebuffer, width, height);
        // The update comes before mirror_seen, which tests the mirror's position, so the test uses
        // where the mirror is this frame.
        mirror->update(mirror_frame_time);
        mirror->set_viewport(width, height);
        if (controller && mirror_seen(*eye, *mirror))
            draw_mirror(*mirror, width, height, *controller);
        target->update();
    }
    if (bound)
        context->bind_framebuffer(nullptr, 0);
}

void core_interior_u::draw_mirror(core_camera_u& mirror, uint32_t width, uint32_t height, core_ctrl_u& controller)
{
    if (!mirror_view_)
        mirror_view_ = std::make_unique<mirror_view_t>();
    mirror_view_t& view = *mirror_view_;
    view.set_viewport_size(float(width), float(height));
    view.set_depth_range(mirror.near_plane, mirror.far_plane);
    view.set_fov(mirror.camera_fov, 0.0f);
    camera_view_t seen;
    mirror.fill_view(seen);
    frustum_draw_context_t context;
    fill_frustum_view(context, seen, mirror.far_plane);
    render_view_pipeline_t pipeline(view);
    // The context keeps a bare pointer to this local pipeline, so neither may be used beyond this
    // call. It is set before the controller and the actor receive the context.
    context.pipeline = &pipeline;
    controller.draw_mirror_scene(view, context);
    if (physics_vehicle_actor_u* owner = actor.get())
        owner->draw_in_mirror(context);
    // Drawing waits until the scene and the player's vehicle have both been handed the context.
    // The view is reset last because the same one serves the next mirror.
    view.flush();
    view.draw();
    context.draw_items();
    view.reset();
}

}  // namespace zarel
