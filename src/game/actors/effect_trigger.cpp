/*
 * Turns a loaded area description into a one-shot event during a drive. Setup finds the map's
 * controller, builds a model instance and clones the particle set; after that the per-step handler
 * moves the instance's animation on and compares the player's position with the area. The first
 * hit goes to fire, which sets the flag that ends the comparing and leaves the particles' clock to
 * run. Setup has to come first, because the handler and the drawing work from the controller,
 * instance and emitter it stores.
 */
#include "game/actors/effect_trigger.h"

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "gamesup/hookup/game_time.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(effect_trigger_u, "effect_trigger", ZL_ATTR(model), ZL_ATTR(animation), ZL_ATTR(particles),
                   ZL_ATTR(area_size), ZL_ATTR(model_offset), ZL_ATTR(looped_animation), ZL_ATTR(particles_time),
                   ZL_ATTR(particles_offset), ZL_ATTR(sound_name))

namespace {

// The drive's controller the owner published; null under any other.
game_ctrl_u* drive_of(hookup_controller_t* controller) { return dynamic_cast<game_ctrl_u*>(controller); }

}  // namespace

bool effect_trigger_u::on_loaded()
{
    // A stored width of 4 becomes 2, which contains and area_outline use as a distance either way
    // from the centre. Running this twice on one object would halve the area again.
    area_size = area_size * 0.5f;
    return true;
}

const placement_t& effect_trigger_u::trigger_placement() const
{
    return hookup_world_placement(const_cast<hookup_node_t&>(node));
}

void effect_trigger_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    controller = find_hookup_controller(map);
    attach_hookup_node(node, owner, placement);
    if (model) {
        instance.assign(model->create_object(int32_t(0), int32_t(0), model_packet_map_t{}, false));
        // An instance that is not live is dropped below, so the other methods only need to test
        // instance for null.
        if (model_object_u* made = instance.get(); made && made->is_live()) {
            if (controller)
                controller->give_world_packets(*made, 0);
            if (animation) {
                // A negative slot means no animation was started; fire tests for it before
                // touching the frames.
                animation_slot = made->start_animation(animation.get(), 1.0f);
                if (animation_slot >= 0) {
                    made->set_animation_frame(uint32_t(animation_slot), 0);
                    made->pause_animation(uint32_t(animation_slot));
                }
            }
        } else {
            instance.reset();
        }
    }
    if (particle_set_u* source = particles.get(); source && source->is_live()) {
        // With a clone of its own, the trigger can switch emit off without changing the set it was
        // made from.
        emitter.assign(static_cast<particle_set_u*>(source->clone()));
        if (particle_set_u* made = emitter.get())
            made->setup_hookup(this, placement_t{particles_offset, quat_t{}}, map);
    }
    update_hookup(map);
}

void effect_trigger_u::update_hookup(const hookup_map_t&)
{
    model_object_u* made = instance.get();
    if (!made)
        return;
    const placement_t& at = trigger_placement();
    made->node.set_world_placement(
        placement_t{at.position + quat_rotate_vector(at.orientation, model_offset), at.orientation});
}

// Both limits are inclusive and the y half-extent is not compared. For an unturned trigger f is
// (0,0,-1) and s is (-1,0,0), so a truck offset of (1.5,9,-3) gives lateral 1.5 and longitudinal
// 3, inside half-extents of x 2 and z 4.
bool effect_trigger_u::contains(const vec3_t& truck) const
{
    const placement_t& at = trigger_placement();
    const vec3_t d = truck - at.position;
    const vec3_t f = quat_rotate_vector(at.orientation, vec3_t{0.0f, 0.0f, -1.0f});
    const vec3_t s{f.z, f.y, -f.x};
    const float lateral = std::fabs(s.x * d.x + s.y * d.y + s.z * d.z);
    const float longitudinal = std::fabs(f.x * d.x + f.y * d.y + f.z * d.z);
    return lateral <= area_size.x && longitudinal <= area_size.z;
}

void effect_trigger_u::handler()
{
    game_ctrl_u* drive = drive_of(controller);
    if (!drive)
        return;
    const float dt = game_frame_step();
    if (model_object_u* made = instance.get()) {
        made->advance_animations(dt);
        made->update_pose();
        made->handler();
    }
    // Once fired, the handler leaves through this block, so the area is not tested again. When the
    // time is over only emit is cleared; the set's handler keeps being called.
    if (fired) {
        if (particle_set_u* made = emitter.get(); made && made->is_live()) {
            particles_elapsed += dt;
            if (particles_elapsed > particles_time)
                made->emit = false;
            made->handler();
        }
        return;
    }
    if (!drive->actor)
        return;
    const vec3_t truck = drive->get_player_position();
    if (contains(truck))
        fire(*drive, truck);
}

void effect_trigger_u::fire(game_ctrl_u& drive, const vec3_t& truck)
{
    fired = true;
    particles_elapsed = 0.0f;
    if (model_object_u* made = instance.get(); made && animation_slot >= 0) {
        const uint32_t slot = uint32_t(animation_slot);
        // The rewind and the stop frame are settled before the resume, so the animation starts
        // from its first frame with the right ending.
        made->set_animation_frame(slot, 0);
        if (looped_animation)
            made->clear_stop_frame(slot);
        else
            made->set_animation_stop_frame(slot, -1);
        made->resume_animation(slot);
    }
    if (sound_name.c_str()[0] != 0) {
        // The sound is kept in a member, so it outlives this call while it plays.
        sound.assign(sound_create(sound_name.c_str(), SOUND_3D, sound_group_key));
        if (sound_u* made = sound.get()) {
            made->set_position(trigger_placement().position);
            made->play();
        }
    }
    if (game_actor_u* actor = drive.actor.get())
        actor->crack_ice(truck);
}

void effect_trigger_u::area_outline(vec3_t (&from)[outline_lines], vec3_t (&to)[outline_lines]) const
{
    const placement_t& at = trigger_placement();
    const vec3_t& h = area_size;
    const float corners[4][2] = {{-h.x, -h.z}, {h.x, -h.z}, {h.x, h.z}, {-h.x, h.z}};
    uint32_t line = 0;
    for (const float y : {-h.y, h.y})
        for (uint32_t c = 0; c < 4; ++c) {
            const float* a = corners[c];
            const float* b = corners[(c + 1) % 4];
            from[line] = at.position + quat_rotate_vector(at.orientation, vec3_t{a[0], y, a[1]});
            to[line] = at.position + quat_rotate_vector(at.orientation, vec3_t{b[0], y, b[1]});
            ++line;
        }
}

void effect_trigger_u::draw(r_draw_context_t& context)
{
    if (model_object_u* made = instance.get()) {
        const placement_t& at = trigger_placement();
        const vec3_t world = at.position + quat_rotate_vector(at.orientation, model_offset);
        // Drawing works in positions relative to the view's origin, so the placement from
        // update_hookup is replaced here, before the bounding sphere is read for the visibility
        // test.
        made->node.set_world_placement(
            placement_t{position_relative_to_origin(world, context.view_origin), at.orientation});
        const sphere_t sphere = made->get_world_bounding_sphere();
        if (context.is_visible(sphere.centre, sphere.radius))
            made->draw(context);
    }
    if (particle_set_u* made = emitter.get())
        made->draw(context);
    if (!dynamic_cast<edit_ctrl_u*>(controller))
        return;
    vec3_t from[outline_lines];
    vec3_t to[outline_lines];
    area_outline(from, to);
    for (uint32_t i = 0; i < outline_lines; ++i) {
        const vec3_t a = position_relative_to_origin(from[i], context.view_origin);
        const vec3_t b = position_relative_to_origin(to[i], context.view_origin);
        const float fa[3] = {a.x, a.y, a.z};
        const float fb[3] = {b.x, b.y, b.z};
        lines_add_segment(fa, fb, editor_colour, nullptr);
    }
}

}  // namespace zarel
