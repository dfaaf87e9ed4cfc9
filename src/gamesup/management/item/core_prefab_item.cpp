/*
 * Places a prefab on the map and runs the parts that stand on it. The descriptor gives nodes,
 * curves, signs and lights in its own coordinates; rotations and map node 0 give the placement,
 * from which the other nodes, signs, lights and model hookups get their positions. Map nodes and
 * descriptor nodes are numbered from different starts, joined by origin, so code that crosses
 * between them converts the index. The placement must therefore be current before anything is
 * built from it. Signs are lasting records whose live parts can be reset, while lights and hookups
 * are thrown away and made again.
 */
#include "gamesup/management/item/core_prefab_item.h"

#include <cmath>
#include <memory>
#include <string>

#include "gamesup/hookup/area_markers.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/item/first_definition.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/segment.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/world/prefab_desc_file.h"
#include "model/model_geom.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_prefab_item_u, "core_prefab_item")

namespace {

vec3_t to_vec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }
quat_t to_quat(const float (&q)[4]) { return {q[0], q[1], q[2], q[3]}; }

// Applies inner first, then outer. With outer at (10, 0, 0) turned 180 degrees about the vertical
// and inner at (1, 0, 0), the result stands at (9, 0, 0). Swapping the arguments gives another
// placement.
placement_t product(const placement_t& outer, const placement_t& inner)
{
    placement_t out;
    out.position = outer.position + quat_rotate_vector(outer.orientation, inner.position);
    out.orientation = quat_product(outer.orientation, inner.orientation);
    return out;
}

// Cuts toward zero in 1/256 m steps: 1.999 m is 511.744 steps and becomes 511, and -1.999 m
// becomes -511. The product is taken in double so that large map coordinates lose nothing before
// the cut.
int32_t truncated_fixed(float metres) { return int32_t(std::trunc(double(metres) * 256.0)); }

}  // namespace

core_prefab_item_u::core_prefab_item_u() = default;

void core_prefab_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    kdop_segment_item_u::destroy_attributes();
    remove_areas();
    for (uint32_t i = 0; i < node_slot_count; ++i) {
        nodes[i].reset();
        vegetation_a[i].reset();
        vegetation_b[i].reset();
        terrain_profile[i].reset();
    }
    model.reset();
    vegetation.clear();
    signs.clear();
    traffic_lights.clear();
    model_hookups.clear();
    spawned_items.clear();
    intersections.clear();
}

unit_base_t* core_prefab_item_u::clone() const
{
    return clone_with_properties(this);
}

void core_prefab_item_u::take_default_definitions(const core_resource_server_u* server)
{
    // The code after this block uses server directly, so it relies on this call answering false
    // when the list is null.
    if (!take_first_definition(server ? &server->prefab_models : nullptr, model, look)) {
        log_error("[prefab] The resource server has no prefab model: new prefabs have none and build nothing.");
        return;
    }
    // The slots of a new prefab all start with the server's first terrain profile, or with none
    // when the server has no profiles.
    for (link_ptr_t<terrain_profile_u>& profile : terrain_profile)
        profile.assign(server->terrain_profiles.count() ? server->terrain_profiles.at(0) : nullptr);
}

// Null when there is no definition, when it is no longer live or when it has no descriptor.
// Callers treat null as a prefab of zero nodes, so they test the pointer or the count before
// reading a record.
const uint8_t* core_prefab_item_u::descriptor_data() const
{
    prefab_model_u* definition = model.get();
    if (!definition || !definition->is_live())
        return nullptr;
    prefab_desc_u* desc = definition->prefab_desc.get();
    return desc ? desc->get_data() : nullptr;
}

uint32_t core_prefab_item_u::get_node_count() const
{
    if (const uint8_t* data = descriptor_data())
        return prefab_file::node_count(data);
    // Without a descriptor the count is the highest filled slot plus one. With slots 0 and 3
    // filled it is 4, so a caller walking the nodes can meet empty slots in between.
    uint32_t count = 0;
    for (uint32_t i = 0; i < node_slot_count; ++i)
        if (nodes[i])
            count = i + 1;
    return count;
}

node_item_u* core_prefab_item_u::get_node(uint32_t index) const
{
    if (index >= node_slot_count)
        ZL_FATAL("Index outside array boundaries.");
    return nodes[index].get();
}

void core_prefab_item_u::set_node(uint32_t index, node_item_u* node)
{
    if (index >= node_slot_count)
        ZL_FATAL("Index outside array boundaries.");
    nodes[index].assign(node);
}

// Turns a map node index into a descriptor node index. With 4 nodes and origin 1, map node 3
// carries descriptor node (3 + 1) % 4 = 0. The 0 given without a descriptor looks like a real
// index, so callers check the node count themselves.
uint32_t core_prefab_item_u::descriptor_node(uint32_t map_node) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    return n ? (map_node + origin) % n : 0;
}

quat_t core_prefab_item_u::orientation_from_rotations() const
{
    return quat_from_euler_degrees({float(rotation_1), float(rotation_2), float(rotation_3)});
}

// Solves for the prefab's position so that its origin node falls exactly on map node 0. Unrotated,
// with node 0 at (100, 0, 50) and the descriptor node at (0, 0, 10), the prefab stands at (100, 0,
// 40). The orientation must be set first because the offset is turned by it. Without a descriptor
// or node 0 the orientation still changes and the old position stays.
void core_prefab_item_u::update_placement()
{
    placement.orientation = orientation_from_rotations();
    const uint8_t* data = descriptor_data();
    if (!data || !nodes[0] || prefab_file::node_count(data) == 0)
        return;
    const prefab_file::node_t origin_node = prefab_file::node(data, descriptor_node(0));
    placement.position =
        nodes[0]->position_metres() - quat_rotate_vector(placement.orientation, to_vec(origin_node.position));
}

// Searches by map index and reads the record through descriptor_node. The answer is the
// descriptor's direction turned into the map, not the direction stored in the node, which is
// reversed where the prefab is the node's backward item. A node that isn't part of the prefab gets
// the fixed direction (-1, 0, 0).
vec3_t core_prefab_item_u::get_node_direction(const node_item_u* node) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    for (uint32_t i = 0; node && i < n && i < node_slot_count; ++i)
        if (nodes[i].get() == node)
            return quat_rotate_vector(placement.orientation,
                                      to_vec(prefab_file::node(data, descriptor_node(i)).direction));
    return {-1.0f, 0.0f, 0.0f};
}

// Node 0 stays; every other node is the controller's node at its descriptor
// position (made when missing). A node whose forward slot is taken by a live
// item gets the prefab behind it, facing the other way.
void core_prefab_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    // Node 0 has to be in its slot before update_placement, which anchors the prefab on it; the
    // positions of the other nodes follow from that placement.
    nodes[0].assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
    update_placement();
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    core_ctrl_u* owner = controller();
    for (uint32_t d = 0; d < n; ++d) {
        const prefab_file::node_t g = prefab_file::node(data, descriptor_node(d));
        vec3_t direction = to_vec(g.direction);
        if (d > 0) {
            // Without a controller no further nodes can be found or made. Node 0 has already had
            // its direction set by then, since it goes through the loop first.
            if (!owner)
                break;
            const vec3_t position = placement.position + quat_rotate_vector(placement.orientation, to_vec(g.position));
            node_item_u* node = owner->find_or_create_node(position);
            if (!node)
                continue;
            nodes[d].assign(node);
            kdop_item_u* forward = node->forward_item.get();
            // A live item already in front keeps its place. The node has one direction for both
            // items, so the prefab behind it stores its own direction reversed. If the forward
            // item is this prefab, as when attaching again, it simply stays forward.
            if (forward && forward != this && forward->is_live()) {
                node->backward_item.assign(this);
                direction = -direction;
            } else {
                node->forward_item.assign(this);
            }
        }
        nodes[d]->direction = quat_rotate_vector(placement.orientation, direction);
    }
    // Comes last so that spawned items find the nodes linked and turned.
    create_spawn_items();
}

// Puts the nodes, node 0 included, on the positions the placement gives, using truncated_fixed
// where rotate uses metres_to_fixed. update_bounds calls it after rotate, so the truncated values
// are the ones that stay.
void core_prefab_item_u::snap_nodes()
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    for (uint32_t i = 0; i < n && i < node_slot_count; ++i) {
        node_item_u* node = nodes[i].get();
        if (!node)
            continue;
        const prefab_file::node_t g = prefab_file::node(data, descriptor_node(i));
        const vec3_t at = placement.position + quat_rotate_vector(placement.orientation, to_vec(g.position));
        const int32_t fixed[3] = {truncated_fixed(at.x), truncated_fixed(at.y), truncated_fixed(at.z)};
        if (fixed[0] != node->position[0] || fixed[1] != node->position[1] || fixed[2] != node->position[2])
            for (int axis = 0; axis < 3; ++axis)
                node->position[axis] = fixed[axis];
    }
}

// Turns the prefab about map node 0, whose position is left as it is, and carries the other nodes
// along. Called with zero angles it changes no rotation but puts the nodes back where the
// descriptor wants them; update_bounds and draw_preview use it that way.
void core_prefab_item_u::rotate(const vec3_t& angles_degrees, node_item_u*)
{
    // Rotations are kept in whole degrees, so a turn of 0.4 degrees rounds to 0 and is lost, while
    // 12.6 adds 13. The sum isn't brought back into one turn: 350 plus 20 is stored as 370.
    rotation_1 = int16_t(rotation_1 + int32_t(std::lround(angles_degrees.x)));
    rotation_2 = int16_t(rotation_2 + int32_t(std::lround(angles_degrees.y)));
    rotation_3 = int16_t(rotation_3 + int32_t(std::lround(angles_degrees.z)));
    update_placement();
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    for (uint32_t d = 1; d < n && d < node_slot_count; ++d) {
        node_item_u* node = nodes[d].get();
        if (!node)
            continue;
        const prefab_file::node_t g = prefab_file::node(data, descriptor_node(d));
        const vec3_t at = placement.position + quat_rotate_vector(placement.orientation, to_vec(g.position));
        node->position[0] = metres_to_fixed(at.x);
        node->position[1] = metres_to_fixed(at.y);
        node->position[2] = metres_to_fixed(at.z);
        const vec3_t direction = quat_rotate_vector(placement.orientation, to_vec(g.direction));
        // Keeps the reversal that attach_nodes chose: where the prefab is the backward item, the
        // stored direction is the opposite of the descriptor's.
        node->direction = node->backward_item.get() == this ? -direction : direction;
    }
    if (nodes[0] && n)
        nodes[0]->direction =
            quat_rotate_vector(placement.orientation, to_vec(prefab_file::node(data, descriptor_node(0)).direction));
}

// Moves to the neighbouring model in the server's list, going round at both ends. Nothing changes
// when the prefab has no model or its model isn't in the list.
void core_prefab_item_u::step_definition(bool forward)
{
    const core_ctrl_u* owner = controller();
    const core_resource_server_u* server = owner ? owner->resource_server.get() : nullptr;
    if (!server || !model)
        return;
    const owner_array_t<prefab_model_u>& list = server->prefab_models;
    const uint32_t count = list.count();
    for (uint32_t i = 0; i < count; ++i) {
        if (list.at(i) != model.get())
            continue;
        // Stepping back adds count - 1 because the index is unsigned and 0 - 1 would wrap. With 5
        // models, going back from index 0 gives (0 + 4) % 5 = 4.
        const uint32_t next = forward ? (i + 1) % count : (i + count - 1) % count;
        model.assign(list.at(next));
        return;
    }
}

int32_t core_prefab_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

// The scratch segment takes the prefab's visual step until it is done; the
// segments have no drawing of their own yet, so nothing more is drawn.
void core_prefab_item_u::draw_preview(r_draw_context_t*)
{
    // Takes one step on when the current model has no model description to show. It isn't
    // repeated, so the next definition may lack one too.
    if (!model || !model->model_desc.get())
        step_definition(true);
    if (segment_t* scratch = build_on_scratch_segment())
        scratch->owner.reset();
    update_placement();
    rotate({0, 0, 0}, nullptr);
}

// As for roads: with a segment the prefab keeps it, emptied, for the next
// prepare; without one the bounds are those of its placed nodes.
void core_prefab_item_u::update_bounds(bool full)
{
    // Puts the other nodes back in line with node 0, which may have been moved since, before
    // anything is measured from them.
    rotate({0, 0, 0}, nullptr);
    destroy_hookups();
    remove_areas();
    update_placement();
    snap_nodes();
    update_spawn_items();
    if (keep_segment_for_rebuild(full))
        return;
    segment_t* scratch = measure_with_scratch_segment();
    if (!scratch)
        return;
    // Signs and lights are built at the new placement and then let go at once, so the prefab ends
    // up without live ones while it has no segment of its own. The sign records themselves stay.
    place_signs_and_lights();
    destroy_lights();
    reset_signs();
    scratch->owner.reset();
}

// The value is for the game's parked cars, which take it when they arrive.
void core_prefab_item_u::refresh_attachments(uint32_t) {}

void core_prefab_item_u::update()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i); sign && sign->model)
            sign->update();
    // Spares building the parameter map when no hookup would read it.
    if (model_hookups.count() == 0)
        return;
    hookup_map_t map;
    // The map is filled anew on each update because it holds plain pointers to the controller's
    // state and to this item; it must not be kept past the call.
    set_hookup_parameters(map);
    for (uint32_t i = 0; i < model_hookups.count(); ++i)
        if (model_hookup_u* hookup = model_hookups.at(i); hookup && hookup->is_live())
            hookup->update_hookup(map);
}

// Each traffic curve as eight straight pieces of its cubic, in map
// coordinates (views carry no origin yet).
void core_prefab_item_u::draw_editor(r_draw_context_t*)
{
    const uint8_t* data = descriptor_data();
    if (!data)
        return;
    // The drawing stops at max_drawn_curves, so a descriptor with more curves shows just the first
    // ones.
    for (uint32_t c = 0; c < prefab_file::curve_count(data) && c < max_drawn_curves; ++c) {
        const prefab_file::curve_t curve = prefab_file::curve(data, c);
        const vec3_t a = to_vec(curve.start);
        const vec3_t b = to_vec(curve.end);
        // The cubic's parameter runs from 0 to 1 over the whole curve, so the end directions are
        // scaled by its length. Unscaled, a long curve would leave its ends almost without regard
        // to their directions.
        const vec3_t ta = to_vec(curve.start_direction) * curve.length;
        const vec3_t tb = to_vec(curve.end_direction) * curve.length;
        int32_t previous[3] = {0, 0, 0};
        for (int step = 0; step <= 8; ++step) {
            const float t = float(step) / 8.0f;
            const float t2 = t * t;
            const float t3 = t2 * t;
            // Hermite weights: at t = 0 the point is a, at t = 1 it is b. At t = 0.5 they are 0.5,
            // 0.125, 0.5 and -0.125, so a straight curve from 0 to 8 m with both tangents 8 gives
            // 4 + 1 - 1 = 4 m, its middle.
            const vec3_t local = a * (2 * t3 - 3 * t2 + 1) + ta * (t3 - 2 * t2 + t) + b * (-2 * t3 + 3 * t2) +
                                 tb * (t3 - t2);
            const vec3_t at = placement.position + quat_rotate_vector(placement.orientation, local);
            const int32_t point[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
            // Step 0 has no earlier point and only records its own, so the nine points give eight
            // lines.
            if (step > 0)
                draw_line_fixed(point, previous, curve_colour, nullptr);
            for (int axis = 0; axis < 3; ++axis)
                previous[axis] = point[axis];
        }
    }
}

// Undoes being in view, and can be called twice: the two flags tell which controller lists still
// hold the item, so each removal happens once. The flags are cleared even without a controller.
// Clearing the registered flag lets on_segment_ready register the prefab again later.
void core_prefab_item_u::leave_view()
{
    core_ctrl_u* owner = controller();
    if (runtime_flags & IRF_active) {
        if (owner)
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    if (runtime_flags & IRF_registered) {
        if (owner)
            owner->unregister_prefab(this);
        runtime_flags &= ~IRF_registered;
    }
    reset_signs();
    destroy_lights();
    segment = nullptr;
}

void core_prefab_item_u::draw(r_draw_context_t* view)
{
    // Nothing is drawn before the segment's second pass is done, so signs, lights and hookups
    // don't appear ahead of the prefab they stand on.
    if (!view || !segment || !(segment->flags & SEGF_second_pass_done))
        return;
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->draw(*view);
    for (uint32_t i = 0; i < traffic_lights.count(); ++i)
        if (tr_light_item_u* light = traffic_lights.at(i))
            light->draw(*view);
    for (uint32_t i = 0; i < model_hookups.count(); ++i)
        if (model_hookup_u* hookup = model_hookups.at(i))
            hookup->draw(*view);
}

// Takes over what describes the prefab but not its nodes, placement or live parts, which belong to
// the place where each prefab stands. Call update_placement afterwards, because origin and the
// rotations may have changed.
void core_prefab_item_u::copy_properties(const kdop_item_u* other)
{
    const auto* source = dynamic_cast<const core_prefab_item_u*>(other);
    // Copying from itself has to stop here: the lists are cleared below before they are read, so
    // the item would lose its own vegetation and signs.
    if (!source || source == this)
        return;
    model.assign(source->model.get());
    look = source->look;
    for (uint32_t i = 0; i < node_slot_count; ++i) {
        vegetation_a[i].assign(source->vegetation_a[i].get());
        vegetation_b[i].assign(source->vegetation_b[i].get());
        terrain_profile[i].assign(source->terrain_profile[i].get());
        terrain_material[i] = source->terrain_material[i];
        profile_coefficient[i] = source->profile_coefficient[i];
        terrain_flags[i] = source->terrain_flags[i];
    }
    traffic_light_types = source->traffic_light_types;
    origin = source->origin;
    rotation_1 = source->rotation_1;
    rotation_2 = source->rotation_2;
    rotation_3 = source->rotation_3;
    item_flags = source->item_flags;
    set_stored_view_class(source->stored_view_class());
    vegetation.clear();
    for (const vegetation_assignment_t& slot : source->vegetation) {
        vegetation_assignment_t copy;
        copy.name = slot.name;
        copy.first.assign(slot.first.get());
        copy.second.assign(slot.second.get());
        vegetation.push_back(std::move(copy));
    }
    signs.clear();
    for (uint32_t i = 0; i < source->signs.count(); ++i) {
        const sign_item_u* from = source->signs.at(i);
        if (!from)
            continue;
        // Signs are owned by one prefab, so new ones are made and filled from the source's.
        // new_sign needs a controller; without one the copy ends up with no signs.
        owner_ptr_ret_t<sign_item_u> made = new_sign();
        if (!made.get())
            continue;
        made.get()->assign(*from);
        const uint32_t n = signs.count();
        if (!signs.set_count(n + 1))
            ZL_FATAL("Failed to append_block_copy array.");
        signs[n].adopt(made);
    }
}

void core_prefab_item_u::init_after_load(map_read_context_t& context)
{
    const prefab_type_t type = prefab_type();
    // The yield table isn't taken from the loaded data but set to its starting values here; they
    // depend on the prefab type only in the second entry, 255 for crossroads and 0 otherwise.
    for (auto& by_class : yield_table)
        for (auto& record : by_class) {
            record[0] = record[2] = record[3] = 0;
            record[1] = type == prefab_crossroads ? 255 : 0;
        }
    if (type == prefab_normal && (item_flags & PREFAB_traffic_lights) && model) {
        string_dyn_t name;
        model->get_name(name);
        log_warning("Prefab '%s' has traffic lights but prefab_type is set to 'normal'. Traffic AI won't work there.",
                    name.c_str());
    }
    // find_crossings takes the placement, so it must be up to date first. The list is cleared so
    // that a second call doesn't add the same crossings again.
    update_placement();
    intersections.clear();
    if (type == prefab_special && !prefab_curves::find_crossings(descriptor_data(), placement, intersections))
        log_warning("[prefab] A special prefab pairs only its first %u crossing curves.",
                    prefab_curves::max_crossing_curves);
    core_ctrl_u& owner = context.controller();
    // From here on the work serves preloading alone, and a controller that doesn't ask for it gets
    // none of it.
    if (!owner.preload_resources)
        return;
    if (core_resource_server_u* server = owner.resource_server.get(); server && model)
        server->get_prefab_model_template(look, model.get());
    // Hookups, signs and lights are built once and dropped again, which runs their set-up during
    // loading instead of when the prefab first comes into view. create_hookups also puts areas on
    // the controller, so these have to be removed as well.
    create_hookups();
    destroy_hookups();
    remove_areas();
    place_signs_and_lights();
    reset_signs();
    destroy_lights();
}

// The placement is refreshed on each call, but the prefab is registered just once; leave_view
// clears the flag that guards this.
void core_prefab_item_u::on_segment_ready()
{
    update_placement();
    if (runtime_flags & IRF_registered)
        return;
    if (core_ctrl_u* owner = controller()) {
        owner->register_prefab(this);
        runtime_flags |= IRF_registered;
    }
}

// The plain prefab spawns nothing. attach_nodes calls this at its end, when the nodes are in
// place.
void core_prefab_item_u::create_spawn_items() {}

// Fills the map that hookups read, keyed by the address of a unit class's descriptor. The lamp
// entry points at the controller's night value rather than holding a copy, so the controller must
// outlive the map. The parked car entry is set only for left-hand traffic.
void core_prefab_item_u::set_hookup_parameters(hookup_map_t& map)
{
    core_ctrl_u* owner = controller();
    publish_hookup_controller(map, owner);
    map.set(&flare_lamp_u::descriptor, owner ? static_cast<void*>(&owner->night) : nullptr);
    map.set(&flare_blink_u::descriptor, this);
    if (item_flags & PREFAB_left_hand_traffic)
        map.set(&core_parked_car_u::descriptor, this);
}

// --- signs and lights ------------------------------------------------------

vec3_t core_prefab_item_u::sign_relative_position(const sign_item_u& sign)
{
    // On a prefab the sign's position_coefficient is a distance along z in the prefab's own axes.
    // All three values are offsets from descriptor node 0; set_sign_relative_position is the exact
    // inverse.
    return {sign.side_offset, sign.height, sign.position_coefficient};
}

void core_prefab_item_u::set_sign_relative_position(sign_item_u& sign, const vec3_t& position)
{
    sign.side_offset = position.x;
    sign.height = position.y;
    sign.position_coefficient = position.z;
}

// The controller makes the sign. Without one the result is empty, so callers test get() before
// using it.
owner_ptr_ret_t<sign_item_u> core_prefab_item_u::new_sign() const
{
    core_ctrl_u* owner = controller();
    return owner ? owner->create_sign_item() : owner_ptr_ret_t<sign_item_u>();
}

// Resets the signs but keeps them in the list, since their settings belong to the item.
// destroy_lights empties its list instead, because place_signs_and_lights can make the lights
// again from the descriptor.
void core_prefab_item_u::reset_signs()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->reset();
}

void core_prefab_item_u::destroy_lights()
{
    for (uint32_t i = 0; i < traffic_lights.count(); ++i)
        if (tr_light_item_u* light = traffic_lights.at(i))
            light->reset();
    traffic_lights.clear();
}

// Areas are filed with the controller under this item's address, so they have to go before the
// item does and before create_hookups adds them anew.
void core_prefab_item_u::remove_areas()
{
    if (core_ctrl_u* owner = controller()) {
        owner->remove_shadow_area(this);
        owner->remove_no_weather_area(this);
    }
}

// Each map node has four bits, the lowest for node 0: with 0x320 node 1 has type 2 and node 2 has
// type 3. The index is a map node's, not a descriptor node's. A node past the slots has type 0.
uint32_t core_prefab_item_u::light_type(uint32_t node_index) const
{
    return node_index < node_slot_count ? (traffic_light_types >> (4 * node_index)) & 0xF : 0;
}

void core_prefab_item_u::place_sign(sign_item_u& sign)
{
    // While a segment exists but isn't ready the sign is left untouched; without a segment it is
    // built at once.
    if (segment && !segment_ready())
        return;
    build_sign(sign);
}

void core_prefab_item_u::build_sign(sign_item_u& sign)
{
    // The reset comes before the checks, so a prefab that has lost its descriptor doesn't keep a
    // sign standing at the old place.
    sign.reset();
    const uint8_t* data = descriptor_data();
    if (!data || prefab_file::node_count(data) == 0)
        return;
    // The base is descriptor node 0 itself, not the node that map node 0 carries. Changing origin
    // therefore doesn't shift signs against the prefab's model.
    const vec3_t base = to_vec(prefab_file::node(data, 0).position);
    placement_t at;
    at.position = placement.position + quat_rotate_vector(placement.orientation, base + sign_relative_position(sign));
    at.orientation = quat_product(placement.orientation, sign.own_rotation());
    sign.build(at, token_t{}, 0);
}

void core_prefab_item_u::sign_position_from_world(sign_item_u& sign, const vec3_t& point) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    // The map node that carries descriptor node 0.
    const uint32_t holder = n ? (n - origin % n) % n : 0;
    const node_item_u* node = holder < node_slot_count ? nodes[holder].get() : nullptr;
    if (!node)
        return;
    // That node stands where build_sign puts its base, so turning the offset back into the
    // prefab's axes gives the values that build the sign at point again.
    set_sign_relative_position(sign,
                               quat_rotate_vector_inverse(placement.orientation, point - node->position_metres()));
}

void core_prefab_item_u::place_signs_and_lights()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            build_sign(*sign);
    if (!(item_flags & PREFAB_traffic_lights))
        return;
    const uint8_t* data = descriptor_data();
    core_ctrl_u* owner = controller();
    const core_resource_server_u* server = owner ? owner->resource_server.get() : nullptr;
    if (!data || !server)
        return;
    // The old lights go first, or calling this again would leave two at the same spot.
    destroy_lights();
    const uint32_t node_count = prefab_file::node_count(data);
    for (uint32_t i = 0; i < prefab_file::light_count(data); ++i) {
        const prefab_file::light_t record = prefab_file::light(data, i);
        const prefab_file::node_t node = prefab_file::node(data, record.node);
        // The lanes are the node's used entry curves. A node without one still gets a light for a
        // single lane, and one with more than max_light_lanes gets none.
        uint32_t lanes = 0;
        for (int32_t curve : node.entry_curves)
            lanes += curve != prefab_file::no_curve ? 1 : 0;
        lanes = lanes ? lanes : 1;
        if (lanes > max_light_lanes)
            continue;
        // The type belongs to the map node that carries the light's
        // descriptor node.
        const uint32_t map_node = (record.node + node_count - origin % node_count) % node_count;
        const uint32_t type = light_type(map_node);
        const tr_lights_model_u* definition =
            core_resource_server_u::definition_at(server->tr_lights_models, type, "traffic light");
        if (!definition || definition->model_desc.count() == 0 || !definition->model_desc[0].get()) {
            log_error("Wrong traffic lights type!");
            continue;
        }
        owner_ptr_ret_t<tr_light_item_u> light = owner->create_tr_light_item();
        if (!light.get())
            continue;
        placement_t local;
        local.position = to_vec(record.position);
        local.orientation = to_quat(record.rotation);
        // The light's record is in descriptor coordinates and is carried into the map by the
        // placement. It gets the descriptor node index, while its type was looked up by map node.
        light.get()->build(type, product(placement, local), record.node, node_count, lanes);
        const uint32_t n = traffic_lights.count();
        if (!traffic_lights.set_count(n + 1))
            return;
        traffic_lights[n].adopt(light);
    }
}

// Only signs have this step; building and attaching decals below take in the traffic lights too.
void core_prefab_item_u::create_sign_decals()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->create_decals();
}

void core_prefab_item_u::build_sign_decals(const segment_t& on)
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->build_decals(on);
    for (uint32_t i = 0; i < traffic_lights.count(); ++i)
        if (tr_light_item_u* light = traffic_lights.at(i))
            light->build_decal(on);
}

void core_prefab_item_u::attach_sign_decals()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->attach_decals();
    for (uint32_t i = 0; i < traffic_lights.count(); ++i)
        if (tr_light_item_u* light = traffic_lights.at(i))
            light->attach_decal();
}

// With add, puts in the descriptor's signs that the prefab lacks; without it, takes out those it
// has. A sign counts as present when it has the same definition and stands within 1 cm of the
// recorded place, so one moved by 2 cm is no longer recognised and neither blocks an addition nor
// gets removed.
void core_prefab_item_u::sync_descriptor_signs(bool add)
{
    const uint8_t* data = descriptor_data();
    if (!data || prefab_file::node_count(data) == 0)
        return;
    const vec3_t base = to_vec(prefab_file::node(data, 0).position);
    for (uint32_t i = 0; i < prefab_file::sign_count(data); ++i) {
        const prefab_file::sign_t record = prefab_file::sign(data, i);
        char text[token_t::text_capacity];
        token_t::to_string(token_t{record.model}, text);
        const std::string name = std::string(sign_model_prefix) + "." + text;
        auto* definition = dynamic_cast<sign_model_u*>(find_unit_by_name(name.c_str()));
        if (!definition || !definition->is_live()) {
            log_error("Sign '%s' is missing", text);
            continue;
        }
        // Brings the record into the same frame as sign_relative_position, an offset from
        // descriptor node 0, so that the two can be compared and stored.
        const vec3_t position = to_vec(record.position) - base;
        int32_t present = -1;
        // The search runs afresh for each record, so removals that shift the indices do no harm,
        // and two equal records add a single sign.
        for (uint32_t s = 0; s < signs.count() && present < 0; ++s) {
            const sign_item_u* sign = signs.at(s);
            if (!sign || sign->definition.get() != definition)
                continue;
            const vec3_t d = sign_relative_position(*sign) - position;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= 0.01f * 0.01f)
                present = int32_t(s);
        }
        if (add && present < 0) {
            owner_ptr_ret_t<sign_item_u> made = new_sign();
            if (!made.get())
                continue;
            sign_item_u* sign = made.get();
            sign->definition.assign(definition);
            set_sign_relative_position(*sign, position);
            const vec3_t angles = quat_to_euler_degrees(to_quat(record.rotation));
            // The sign keeps its angles with the first two exchanged: Euler angles (10, 90, 0) are
            // stored as (90, 10, 0).
            sign->rotation = {angles.y, angles.x, angles.z};
            const uint32_t n = signs.count();
            if (!signs.set_count(n + 1))
                return;
            signs[n].adopt(made);
        } else if (!add && present >= 0) {
            signs.remove(uint32_t(present));
        }
    }
}

// Appends to out without clearing it. Links are passed on as they are, so an entry can be null.
void core_prefab_item_u::get_spawned_items(std::vector<kdop_item_u*>& out) const
{
    for (const link_ptr_t<kdop_item_u>& item : spawned_items)
        out.push_back(item.get());
}

// --- hookups -----------------------------------------------------------------

void core_prefab_item_u::destroy_hookups() { model_hookups.clear(); }

// Walks the model's locators and acts on the unit each one names. Shadow maps and dry areas become
// areas on the controller, other hookups become live copies owned by the prefab. The placement
// must be current, as positions are fixed here. Old hookups and areas go first, so a repeated call
// doesn't double them.
void core_prefab_item_u::create_hookups()
{
    destroy_hookups();
    remove_areas();
    core_ctrl_u* owner = controller();
    core_resource_server_u* server = owner ? owner->resource_server.get() : nullptr;
    if (!server || !model)
        return;
    hookup_map_t map;
    set_hookup_parameters(map);
    model_template_u* model_template = server->get_prefab_model_template(look, model.get());
    model_geom_u* geom = model_template ? model_template->get_geom() : nullptr;
    if (!geom)
        return;
    for (uint32_t l = 0; l < geom->get_locator_count(); ++l) {
        const std::string name = geom->get_locator_hookup(l);
        unit_t* unit = name.empty() ? nullptr : find_unit_by_name(name.c_str());
        // A locator without a name, or naming a unit that isn't loaded, is passed over without a
        // message.
        if (!unit || !unit->is_live())
            continue;
        const zmg_locator_t* record = geom->get_locator(l);
        placement_t local;
        local.position = {record->position[0], record->position[1], record->position[2]};
        local.orientation = {record->orientation[0], record->orientation[1], record->orientation[2],
                             record->orientation[3]};
        const placement_t world = product(placement, local);
        // An area faces along the locator's negative z axis.
        const vec3_t direction = quat_rotate_vector(world.orientation, {0.0f, 0.0f, -1.0f});
        if (const auto* shadow = dynamic_cast<const shadow_map_u*>(unit)) {
            // The controller gets half sizes measured from the centre: a shadow map 10 m wide is
            // passed as 5.
            owner->add_shadow_area(this, world.position, direction, shadow->size_x / 2, shadow->size_y / 2,
                                   shadow->inside_day_value, shadow->inside_night_value);
            continue;
        }
        if (const auto* dry = dynamic_cast<const no_weather_area_u*>(unit)) {
            owner->add_no_weather_area(this, world.position, direction, dry->size_x / 2, dry->size_y / 2);
            continue;
        }
        auto* hookup = dynamic_cast<model_hookup_u*>(unit);
        if (!hookup)
            continue;
        // The unit found by name is shared by every locator that names it, so each locator gets
        // its own clone to place and update.
        owner_ptr_ret_t<model_hookup_u> made(static_cast<model_hookup_u*>(hookup->clone()));
        if (!made.get() || !made.get()->is_live())
            continue;
        made.get()->setup_hookup(nullptr, world, map);
        const uint32_t n = model_hookups.count();
        if (!model_hookups.set_count(n + 1))
            return;
        model_hookups[n].adopt(made);
    }
}

}  // namespace zarel
