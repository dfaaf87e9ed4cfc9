/*
 * Carries a model along a path of map nodes, with its animation, sound and, when it stands still,
 * collision shapes. nodes and lengths describe the path, and update_bounds derives the node
 * directions and lengths that the travel code reads. build_model makes the running parts and
 * release_runtime drops them as the mover enters and leaves the view, while the travel state
 * stays. In each update, advance turns frame time into offset and orientation, and place_model
 * hands them to the model. Offsets are relative to the first node, so world positions add that
 * node's position.
 */
#include "gamesup/management/item/mover_item.h"

#include <algorithm>
#include <cmath>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/game_time.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/first_definition.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(mover_item_u, "mover_item")

namespace {

void add_line(const vec3_t& a, const vec3_t& b, uint32_t colour)
{
    const float from[3] = {a.x, a.y, a.z};
    const float to[3] = {b.x, b.y, b.z};
    lines_add_segment(from, to, colour, nullptr);
}

quat_t facing(const vec3_t& direction) { return quat_from_euler_degrees(direction_to_euler_degrees(direction)); }

// The first definition of the server and its model's look 0, for a mover
// without one; null without any.
mover_model_u* first_definition(const core_ctrl_u* owner)
{
    const core_resource_server_u* server = owner ? owner->resource_server.get() : nullptr;
    return server && server->mover_models.count() ? server->mover_models.at(0) : nullptr;
}

}  // namespace

mover_item_u::mover_item_u() { item_flags = new_mover_flags; }
mover_item_u::~mover_item_u() = default;

void mover_item_u::destroy_attributes()
{
    // The running parts go first, while the definition they were made from and the nodes that
    // place them are still held.
    release_runtime();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
    definition.reset();
    nodes.clear();
    lengths.clear();
}

unit_base_t* mover_item_u::clone() const { return clone_with_properties(this); }

void mover_item_u::take_default_definitions(const core_resource_server_u* server)
{
    if (!take_first_definition(server ? &server->mover_models : nullptr, definition, look))
        log_error("[mover] The resource server has no mover definition: new movers have none and build nothing.");
}

bool mover_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_mover);
    ok = save_header(file) && ok;
    ok = file_write_u64(file,
                        definition_record_token(definition.get(), definition_prefix, "mover", "mover").value) &&
         ok;
    ok = file_write_u64(file, look.value) && ok;
    ok = file_write_f32(file, speed) && ok;
    ok = file_write_f32(file, delay_at_end) && ok;
    // Lengths and nodes each carry their own count, so load can read them without deriving one
    // from the other.
    ok = file_write_u32(file, lengths.count()) && ok;
    for (float length : lengths)
        ok = file_write_f32(file, length) && ok;
    ok = file_write_u32(file, nodes.count()) && ok;
    for (const link_ptr_t<node_item_u>& node : nodes)
        ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

bool mover_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    item_record_reader_t reader(file, context, "mover");
    reader.token(definition, definition_prefix, "mover");
    model_desc_u* desc = definition ? definition->model_desc.get() : nullptr;
    if (context.version() >= token_record_version) {
        reader.u64(look.value);
        // The name can be checked only against a loaded model; without one it is kept as read. An
        // empty name passes unchecked, and build_model then takes look 0.
        if (desc && look.value && desc->find_look(look) < 0) {
            log_error("Incorrect mover model look, defaulting to the first look!");
            look = first_look(desc);
        }
    } else {
        uint32_t look_index = 0;
        // The index is read even when there is no model to apply it to, so that speed is read from
        // the right place.
        reader.u32(look_index);
        if (desc) {
            if (look_index >= desc->get_look_count()) {
                log_error("Incorrect mover model look, defaulting to the first look!");
                look_index = 0;
            }
            look = desc->get_look_count() ? desc->get_look_name(look_index) : token_t{};
        }
    }
    reader.f32(speed);
    reader.f32(delay_at_end);
    // Counts come from the file: entries are read one by one, and the first
    // read that fails ends the record.
    uint32_t count = 0;
    reader.u32(count);
    lengths.clear();
    for (uint32_t i = 0; i < count && reader.ok(); ++i) {
        float length = 0.0f;
        reader.f32(length);
        if (reader.ok())
            lengths.append_copy(lengths.count() - 1, length);
    }
    count = 0;
    reader.u32(count);
    nodes.clear();
    for (uint32_t i = 0; i < count && reader.ok() && !reader.refused(); ++i) {
        link_ptr_t<node_item_u> node;
        reader.node(node);
        // Entries that give no node are left out, so the path can be shorter than the count in the
        // file: 4 entries with one empty make 3 nodes. segment_count copes with the surplus
        // lengths.
        if (node) {
            const uint32_t n = nodes.count();
            if (!nodes.set_count(n + 1)) {
                reader.fail();
                break;
            }
            nodes[n] = std::move(node);
        }
    }
    if (reader.refused())
        return false;
    return reader.ok() && ok;
}

node_item_u* mover_item_u::get_node(uint32_t index) const
{
    // An index past the path is a caller's error and fatal; a path entry whose link is empty
    // answers null, which callers must expect.
    if (index >= nodes.count())
        ZL_FATAL("A mover's node index is outside its path.");
    return nodes[index].get();
}

void mover_item_u::set_node(uint32_t index, node_item_u* node)
{
    if (index >= nodes.count())
        ZL_FATAL("A mover's node index is outside its path.");
    nodes[index].assign(node);
}

void mover_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    // The old path is dropped whole. If the second node cannot be made, the mover keeps one node
    // and no length, which counts as no segment and so does not travel.
    nodes.clear();
    lengths.clear();
    nodes.set_count(1);
    nodes[0].assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
    core_ctrl_u* owner = controller();
    if (!owner)
        return;
    // The new node is moved along the first axis alone, so the straight distance is
    // new_segment_fixed, the same value stored as the length below.
    const int32_t at[3] = {fixed_moved(start->position[0], new_segment_fixed), start->position[1], start->position[2]};
    node_item_u* next = owner->append_node(at);
    if (!next)
        return;
    next->forward_item.assign(this);
    nodes.set_count(2);
    nodes[1].assign(next);
    lengths.append_copy(lengths.count() - 1, fixed_to_metres(new_segment_fixed));
}

node_item_u* mover_item_u::append_node()
{
    core_ctrl_u* owner = controller();
    const uint32_t n = nodes.count();
    const node_item_u* last = n ? nodes[n - 1].get() : nullptr;
    // Nothing has changed yet on this return or the next. After them nodes and lengths grow
    // together: 2 nodes and 1 length become 3 and 2. The segment being travelled keeps its index,
    // as the new one comes last.
    if (!owner || !last)
        return nullptr;
    const int32_t at[3] = {fixed_moved(last->position[0], new_segment_fixed), last->position[1], last->position[2]};
    node_item_u* added = owner->append_node(at);
    if (!added)
        return nullptr;
    added->forward_item.assign(this);
    nodes.set_count(n + 1);
    nodes[n].assign(added);
    lengths.append_copy(lengths.count() - 1, fixed_to_metres(new_segment_fixed));
    return added;
}

bool mover_item_u::remove_last_node()
{
    const uint32_t n = nodes.count();
    // Two nodes are the least that make a segment, so a path of two refuses.
    if (n <= 2)
        return false;
    node_item_u* last = nodes[n - 1].get();
    // The link is given up before the controller removes the node.
    nodes.set_count(n - 1);
    if (lengths.count() != 0)
        lengths.set_count(lengths.count() - 1);
    // The mover may have been on the segment that just went, so it starts again: segment 0,
    // forward, not waiting.
    path_state = 0;
    path_parameter = 0.0f;
    if (core_ctrl_u* owner = controller(); owner && last)
        owner->remove_node(last);
    return true;
}

int32_t mover_item_u::edit_properties(bool defaults)
{
    // Defaults have no editor here; -1 comes back without opening one.
    if (defaults)
        return -1;
    return edit_properties_in_editor(*this, false);
}

uint32_t mover_item_u::segment_count() const
{
    // The smaller of the two counts keeps both arrays in range: 3 nodes with 1 length make 1
    // segment. The test for no nodes stops 0 - 1 from wrapping.
    const uint32_t by_nodes = nodes.count() ? nodes.count() - 1 : 0;
    return std::min(by_nodes, lengths.count());
}

float mover_item_u::segment_length(uint32_t segment) const
{
    // advance divides by this length, so a missing, short, infinite or NaN value is replaced by
    // the minimum.
    const float stored = segment < lengths.count() ? lengths[segment] : 0.0f;
    return std::isfinite(stored) ? std::max(stored, min_segment_length) : min_segment_length;
}

vec3_t mover_item_u::first_node_position() const
{
    return nodes.count() && nodes[0] ? nodes[0]->position_metres() : vec3_t{0.0f, 0.0f, 0.0f};
}

void mover_item_u::point_on_segment(uint32_t segment, float t, vec3_t& point, vec3_t& direction) const
{
    // segment must be below segment_count(), since segment + 1 is used as a node index. The point
    // is relative to the first node. If the end node is missing, the end equals the start: the
    // point stands still and the direction is zero.
    const node_item_u* a = nodes[segment].get();
    const node_item_u* b = nodes[segment + 1].get();
    const vec3_t origin = first_node_position();
    const vec3_t from = a ? a->position_metres() - origin : vec3_t{0.0f, 0.0f, 0.0f};
    const vec3_t to = b ? b->position_metres() - origin : from;
    if ((item_flags & MOVER_curved) && a && b) {
        // Each end's direction is scaled to a third of the segment's length: a 12 m segment passes
        // vectors 4 m long for unit directions.
        const float third = segment_length(segment) / 3.0f;
        bezier_point_and_tangent(from, a->direction * third, to, b->direction * third, t, point, direction);
        return;
    }
    point = from + (to - from) * t;
    // Not normalized: callers use its heading or test it for zero.
    direction = to - from;
}

void mover_item_u::face_first_segment()
{
    if (!(item_flags & MOVER_follow_direction) || segment_count() == 0)
        return;
    vec3_t point;
    vec3_t direction;
    point_on_segment(0, 0.0f, point, direction);
    orientation = facing(direction);
}

void mover_item_u::place_model()
{
    // World coordinates. draw later writes a view-relative placement to the same node, so the
    // node's placement depends on which ran last.
    if (model_object_u* object = model.get())
        object->node.set_world_placement(placement_t{first_node_position() + offset, orientation});
}

void mover_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    for (const link_ptr_t<node_item_u>& node : nodes)
        if (node)
            kdop_bounds_t::add_point(bounds, node->position_metres());
    // Remembered before the build, because the steps at the end treat a model made in this call
    // differently from one that was already there.
    const bool had_model = model && model->is_live();
    if (!had_model)
        build_model();
    float margin = margin_without_model;
    if (model_object_u* object = model.get()) {
        float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The box holds the nodes only, so the model's size is added around them: a bounding
        // radius of 3 widens it by 6. The model has to exist by now for that.
        if (model_geom_u* geom = object->get_geom(); geom && geom->get_bounding_sphere(-1, sphere))
            margin = 2.0f * sphere[3];
    }
    kdop_bounds_t::widen(bounds, margin);

    // Each node points along the segments that meet there. A lone node keeps
    // its direction.
    std::vector<vec3_t> sums(nodes.count(), vec3_t{0.0f, 0.0f, 0.0f});
    for (uint32_t i = 0; i + 1 < nodes.count(); ++i) {
        if (!nodes[i] || !nodes[i + 1])
            continue;
        // Unit vectors are summed, so a long segment weighs no more than a short one. A node
        // between a segment along x and one along z gets {1, 0, 1}, normalized to about {0.71, 0,
        // 0.71}. Nodes at the same spot are skipped, as they have no direction to normalize.
        vec3_t along = nodes[i + 1]->position_metres() - nodes[i]->position_metres();
        if (vec3_length(along) <= 0.0f)
            continue;
        vec3_normalize(along);
        sums[i] = sums[i] + along;
        sums[i + 1] = sums[i + 1] + along;
    }
    for (uint32_t i = 0; i < nodes.count(); ++i) {
        // Two opposite segments cancel to zero, and the node then keeps its old direction. Written
        // as a negated test, this skips a NaN length too.
        if (!nodes[i] || !(vec3_length(sums[i]) > 0.0f))
            continue;
        vec3_normalize(sums[i]);
        nodes[i]->direction = sums[i];
    }
    // Must come after the directions are set, because the shape of a curve depends on them. A
    // length without two nodes gets the minimum.
    for (uint32_t i = 0; i < lengths.count(); ++i) {
        float length = min_segment_length;
        if (i + 1 < nodes.count() && nodes[i] && nodes[i + 1])
            length = (item_flags & MOVER_curved)
                         ? curve_length(nodes[i].get(), nodes[i + 1].get())
                         : vec3_distance(nodes[i]->position_metres(), nodes[i + 1]->position_metres());
        lengths[i] = std::isfinite(length) ? std::max(length, min_segment_length) : min_segment_length;
    }
    if (!(item_flags & MOVER_follow_direction))
        orientation = quat_t{};

    mover_model_u* wanted = definition.get();
    model_desc_u* wanted_desc = wanted ? wanted->model_desc.get() : nullptr;
    // A model that was there is rebuilt only if its description or look changed, and a definition
    // without a model leaves it standing. A moving mover keeps its offset here; one whose model is
    // new starts at the first node.
    if (had_model && wanted_desc && (model->get_desc() != wanted_desc || built_look != look)) {
        build_model();
    } else if (!had_model) {
        offset = {0.0f, 0.0f, 0.0f};
        place_model();
    }
    // A standing mover belongs at the first node, so offset and facing are set again after any
    // rebuild above.
    if (speed == 0.0f) {
        offset = {0.0f, 0.0f, 0.0f};
        face_first_segment();
        place_model();
    }
}

bool mover_item_u::active_now() const
{
    const core_ctrl_u* owner = controller();
    // Without a controller it counts as day.
    const bool night = owner && owner->night;
    return item_flags & (night ? MOVER_by_night : MOVER_by_day);
}

void mover_item_u::release_runtime()
{
    // The shapes go before the actor they were made for. The looped sound is stopped before its
    // pointer is dropped. Path state, offset and orientation are not touched, so a mover that
    // leaves the view later resumes from the same place.
    shapes.clear();
    actor.reset();
    model.reset();
    if (sound_u* playing = sound.get(); playing && playing->is_live())
        playing->stop_now();
    sound.reset();
}

void mover_item_u::build_model()
{
    // The old parts go first, so a repeated call does not double the sound or the shapes.
    release_runtime();
    core_ctrl_u* owner = controller();
    mover_model_u* used = definition.get();
    token_t used_look = look;
    if (!used || !used->is_live()) {
        used = first_definition(owner);
        if (!used) {
            log_error("[mover] No mover definition is loaded: the mover builds no model.");
            return;
        }
        used_look = first_look(used->model_desc.get());
    }
    model_desc_u* desc = used->model_desc.get();
    if (desc) {
        // A look the model does not have gives a negative index, which becomes look 0.
        const int32_t look_index = used_look.value ? std::max(desc->find_look(used_look), 0) : 0;
        model.assign(desc->create_object(look_index, 0, model_packet_map_t{}, false));
    }
    // update_bounds compares this with look to decide whether to build again.
    built_look = used_look;
    if (model_object_u* object = model.get(); object && object->is_live()) {
        if (owner)
            owner->give_world_packets(*object, 0);
        if (model_anim_u* animation = used->model_anim.get()) {
            const int32_t slot = object->start_animation(animation, 1.0f);
            if (slot >= 0) {
                object->clear_stop_frame(uint32_t(slot));
                // Movers of one map start their animations apart.
                object->advance_animations(float(item_index() & 0xFF));
            }
        }
        place_model();
        hookup_map_t map;
        publish_hookup_controller(map, owner);
        map.set(&flare_lamp_u::descriptor, owner ? static_cast<void*>(&owner->night) : nullptr);
        map.set(&flare_blink_u::descriptor, this);
        object->create_hookups(map);
    } else {
        model.reset();
    }
    // Squared once here, so update can compare squared distances: a distance of 100 is kept as
    // 10000.
    activity_radius_squared = used->active_dist * used->active_dist;

    if (const uint32_t count = used->sound_path.count()) {
        // Scales rand() to an index: with 3 sounds, 20000 gives 60000 / 32768 = 1. The product is
        // taken in 64 bits so that it cannot overflow. Where rand() can exceed 32767 the result
        // may reach count, which the next line limits to the last sound.
        const uint32_t pick = uint32_t((uint64_t(uint32_t(rand())) * count) / 32768u);
        const uint32_t index = std::min(pick, count - 1);
        sound.assign(sound_create(used->sound_path[index].c_str(), SOUND_3D | SOUND_LOOPED, sound_group_key));
        if (sound_u* made = sound.get()) {
            made->volume_group = sound_find_group(volume_group_key);
            made->min_distance = used->sound_min_dist;
            made->max_distance = used->sound_max_dist;
            // The position is set before play, so the sound starts where the mover stands.
            made->set_position(first_node_position() + offset);
            made->play();
        }
    }

    model_coll_u* collision = used->model_coll.get();
    physics_scene_t* scene = owner ? owner->physics_scene.get() : nullptr;
    // The actor is static and is placed just once, below, so only a mover with speed 0 gets one.
    if (speed == 0.0f && collision && scene) {
        actor = scene->create_static_actor();
        if (!actor)
            return;
        create_physics_shapes_from_collision(nullptr, 0, shapes, *collision, 0, *scene, actor.get());
        // shapes was filled by the call above; group and material are set on each shape before the
        // actor is put in place.
        for (const std::unique_ptr<physics_shape_t>& shape : shapes) {
            shape->group = collision_group;
            shape->set_material(shape_setting);
        }
        physics_set_world_placement(placement_t{first_node_position() + offset, orientation}, actor.get());
    }
}

void mover_item_u::update()
{
    const core_ctrl_u* owner = controller();
    // Taken before advance moves the offset: it decides the near flag and later gives the sound
    // its velocity.
    const vec3_t before = first_node_position() + offset;
    // This comes ahead of the model test, so the flag stays current for a mover without a model.
    // Without a controller it is cleared.
    if (owner && vec3_distance_squared(owner->get_camera_position(), before) <= activity_radius_squared)
        runtime_flags |= IRF_near;
    else
        runtime_flags &= ~IRF_near;
    model_object_u* object = model.get();
    if (!object || !object->is_live())
        return;
    const float dt = game_frame_step();
    object->advance_animations(dt);
    object->update_pose();
    object->handler();
    // A standing mover has been animated by now but does not travel. advance also needs at least
    // one segment, because it subtracts one from the count.
    if (speed == 0.0f || segment_count() == 0)
        return;
    advance(dt);
    place_model();
    if (sound_u* playing = sound.get(); playing && playing->is_live()) {
        const vec3_t after = first_node_position() + offset;
        playing->set_position(after);
        // A paused game has no frame time: the sound stands.
        playing->set_velocity(dt > 0.0f ? (after - before) * (1.0f / dt) : vec3_t{0.0f, 0.0f, 0.0f});
    }
}

void mover_item_u::advance(float dt)
{
    const uint32_t segments = segment_count();
    // path_parameter has two meanings: while waiting_bit is set it is the time left to wait,
    // otherwise the fraction of the current segment already travelled, 0 to 1.
    if (path_state & waiting_bit) {
        path_parameter -= dt;
        if (path_parameter > 0.0f)
            return;
        // The wait overwrote the fraction, so it is found again from the direction: a mover about
        // to go back stands at the end of its segment, one going forward at the start. The frame's
        // full step is then travelled.
        path_parameter = (path_state & backward_bit) ? 1.0f : 0.0f;
        path_state &= ~waiting_bit;
    }
    // The path may have become shorter since the last frame, so the stored segment is limited to
    // the last one.
    uint32_t segment = std::min(current_segment(), segments - 1);
    float t = std::isfinite(path_parameter) ? std::clamp(path_parameter, 0.0f, 1.0f) : 0.0f;
    float distance = speed * dt;
    if (!std::isfinite(distance) || distance < 0.0f)
        distance = 0.0f;
    bool waiting = false;
    // A step longer than the segment goes on over the next ones; a frame
    // crosses each segment's end at most twice, so a step of absurd length
    // stops short instead of running the loop for ever.
    for (uint32_t ends = 0; distance > 0.0f && !waiting && ends <= 2 * segments + 2; ++ends) {
        const float length = segment_length(segment);
        const bool backward = path_state & backward_bit;
        // The way left in the direction of travel. At t = 0.9 on a 10 m segment, forward, 1 m is
        // left. A step of 3 m uses it up and carries 2 m into the next segment, which at 4 m long
        // puts t at 0.5.
        const float room = (backward ? t : 1.0f - t) * length;
        if (distance < room) {
            t += (backward ? -distance : distance) / length;
            break;
        }
        distance -= room;
        if (backward) {
            // Going back, each earlier segment is entered at its far end. At the start of segment
            // 0 the mover turns forward.
            if (segment > 0) {
                --segment;
                t = 1.0f;
                continue;
            }
            path_state &= ~backward_bit;
            t = 0.0f;
        } else if (segment + 1 < segments) {
            ++segment;
            t = 0.0f;
            // Passing from one segment to the next skips the wait below, which is for the ends of
            // the path.
            continue;
        } else if (item_flags & MOVER_bounce) {
            // Bouncing stays on the last segment and turns round at its end; without the flag the
            // mover jumps to the start of the path.
            path_state |= backward_bit;
            t = 1.0f;
        } else {
            segment = 0;
            t = 0.0f;
        }
        // The rest of the step is dropped when a wait begins, as the loop ends on waiting.
        if (delay_at_end > 0.0f)
            waiting = true;
    }
    // The segment's number shares path_state with the direction and waiting bits, so only the
    // masked part is replaced.
    path_state = (path_state & ~segment_mask) | (segment & segment_mask);
    vec3_t point;
    vec3_t direction;
    point_on_segment(segment, t, point, direction);
    offset = point;
    // A zero direction has no heading, so the last orientation is kept. Going back turns the model
    // to face its travel; after a bounce the bit is already set, so it faces back while it waits.
    if ((item_flags & MOVER_follow_direction) && vec3_length(direction) > 0.0f)
        orientation = facing((path_state & backward_bit) ? direction * -1.0f : direction);
    if (waiting) {
        path_state |= waiting_bit;
        path_parameter = delay_at_end;
    } else {
        path_parameter = t;
    }
}

void mover_item_u::prepare(bool)
{
    // The time of day decides only whether a model is built. A mover outside its hours still joins
    // the active list, and one that already has a model keeps it here.
    if ((!model || !model->is_live()) && active_now())
        build_model();
    if (runtime_flags & IRF_active)
        return;
    if (core_ctrl_u* owner = controller()) {
        owner->add_active(this);
        runtime_flags |= IRF_active;
    }
}

void mover_item_u::leave_view()
{
    // Leaves the list before the parts are released; prepare builds the model and joins again.
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    release_runtime();
}

void mover_item_u::draw(r_draw_context_t* view)
{
    model_object_u* object = model.get();
    if (!view || !object || !object->is_live() || (runtime_flags & IRF_culled))
        return;
    // The view origin is taken from the first node before the offset is added, so the large map
    // coordinates are gone from the sum. The placement has to be set before the bounding sphere is
    // asked for, as the visibility test uses that sphere.
    const vec3_t at = position_relative_to_origin(first_node_position(), view->view_origin) + offset;
    object->node.set_world_placement(placement_t{at, orientation});
    const sphere_t sphere = object->get_world_bounding_sphere();
    if (view->is_visible(sphere.centre, sphere.radius))
        object->draw(*view);
}

void mover_item_u::draw_editor(r_draw_context_t* view)
{
    if (!view || nodes.count() == 0)
        return;
    std::vector<vec3_t> at(nodes.count());
    for (uint32_t i = 0; i < nodes.count(); ++i)
        at[i] = nodes[i] ? position_relative_to_origin(nodes[i]->position_metres(), view->view_origin) : vec3_t{};
    // Straight paths are joined node to node, a missing node counting as the zero vector.
    if (!(item_flags & MOVER_curved)) {
        for (uint32_t i = 0; i + 1 < nodes.count(); ++i)
            add_line(at[i], at[i + 1], path_colour);
        return;
    }
    for (uint32_t i = 0; i < nodes.count(); ++i)
        if (nodes[i])
            add_line(at[i], at[i] + nodes[i]->direction * 3.0f, direction_colour);
    // The curve is drawn relative to the view: the path's points are
    // relative to the first node.
    const vec3_t first = at[0];
    for (uint32_t s = 0; s < segment_count(); ++s) {
        vec3_t previous;
        vec3_t direction;
        // Each curve is drawn as curve_pieces straight lines: t runs from 0 in equal parts to
        // exactly 1, and each line starts where the last one ended.
        point_on_segment(s, 0.0f, previous, direction);
        for (uint32_t piece = 1; piece <= curve_pieces; ++piece) {
            vec3_t point;
            point_on_segment(s, float(piece) / float(curve_pieces), point, direction);
            add_line(first + previous, first + point, path_colour);
            previous = point;
        }
    }
}

void mover_item_u::copy_properties(const kdop_item_u* other)
{
    // Another kind of item, or the mover itself, changes nothing. Nodes, lengths and travel state
    // stay, and a changed look reaches the model at the next update_bounds.
    const auto* source = dynamic_cast<const mover_item_u*>(other);
    if (!source || source == this)
        return;
    mover_model_u* from = source->definition.get();
    definition.assign(from && from->is_live() ? from : nullptr);
    speed = source->speed;
    delay_at_end = source->delay_at_end;
    look = source->look;
    item_flags = source->item_flags;
    set_stored_view_class(source->stored_view_class());
}

void mover_item_u::init_after_load(map_read_context_t&)
{
    // The mover starts at its first node, and the facing is set before the build because
    // build_model places the model with it.
    offset = {0.0f, 0.0f, 0.0f};
    face_first_segment();
    if (!definition || !definition->is_live()) {
        const vec3_t at = first_node_position();
        log_error("Undefined mover model! (%g %g %g)", double(at.x), double(at.y), double(at.z));
    }
    // The parts are built and dropped at once. The activity radius and built_look remain set
    // afterwards; prepare makes the model again when the mover is wanted.
    build_model();
    release_runtime();
}

}  // namespace zarel
