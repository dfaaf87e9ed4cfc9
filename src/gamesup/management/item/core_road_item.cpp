/*
 * Keeps the shared state of a road item: its two nodes, its look, its side settings, and the
 * signs, roadside models and stamps it owns. The curve is rebuilt on demand from the nodes and the
 * stored length, so that length has to be refreshed when the nodes change. Placing signs starts by
 * resetting the previous placement, then makes the roadside models from the side settings and
 * places them along that curve. Entering the traffic and leaving the view are tracked by runtime
 * flags, so that what was registered can be undone once. Copying splits into definitions, which a
 * neighbour's copy also uses, and the owned stamps and signs, which are made anew.
 */
#include "gamesup/management/item/core_road_item.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/segment.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_road_item_u, "core_road_item")

namespace {

constexpr vec3_t up{0.0f, 1.0f, 0.0f};

// Grows the array by one and lets the new slot take over the object. The null test comes first, so
// a failed creation leaves the array as it was instead of adding an empty slot.
template <typename T>
void append_owned(owner_array_t<T>& array, owner_ptr_ret_t<T>& made)
{
    if (!made.get())
        return;
    const uint32_t n = array.count();
    if (array.set_count(n + 1))
        array[n].adopt(made);
}

}  // namespace

// Copies field by field because the links have to go through their own assign. A field added to
// the struct must be added here too, or copied roads will silently lack it.
void road_side_t::assign(const road_side_t& other)
{
    railing.assign(other.railing.get());
    railing_offset = other.railing_offset;
    model.assign(other.model.get());
    model_offset = other.model_offset;
    model_distance = other.model_distance;
    terrain_shader = other.terrain_shader;
    quad_count = other.quad_count;
    terrain_profile.assign(other.terrain_profile.get());
    profile_coefficient = other.profile_coefficient;
    for (uint32_t i = 0; i < vegetation_count; ++i)
        vegetation[i].assign(other.vegetation[i].get());
    sidewalk = other.sidewalk;
    road_height_offset = other.road_height_offset;
}

// Lets go of the links; the plain numbers (offsets, distances, shader, sidewalk) keep their
// values.
void road_side_t::reset()
{
    railing.reset();
    model.reset();
    terrain_profile.reset();
    for (link_ptr_t<vegetation_data_u>& set : vegetation)
        set.reset();
}

core_road_item_u::core_road_item_u() = default;

void core_road_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    kdop_segment_item_u::destroy_attributes();
    for (link_ptr_t<node_item_u>& node : nodes)
        node.reset();
    look.reset();
    right.reset();
    left.reset();
    center_vegetation.reset();
    signs.clear();
    roadside_models.clear();
    stamps.clear();
}

unit_base_t* core_road_item_u::clone() const
{
    return clone_with_properties(this);
}

void core_road_item_u::take_default_definitions(const core_resource_server_u* server)
{
    if (!server)
        return;
    if (const road_def_u* definition = server->road.get()) {
        if (definition->road_look.count() != 0)
            look.assign(definition->road_look.at(0));
        else
            log_error("[road] The road definition has no look: new roads have none and build nothing.");
    }
    // With no profiles on the server this is null, and both sides end up with an empty profile
    // link.
    terrain_profile_u* profile = server->terrain_profiles.count() != 0 ? server->terrain_profiles.at(0) : nullptr;
    right.terrain_profile.assign(profile);
    left.terrain_profile.assign(profile);
}

node_item_u* core_road_item_u::get_node(uint32_t index) const
{
    if (index >= 2)
        ZL_FATAL("Index outside array boundaries.");
    return nodes[index].get();
}

void core_road_item_u::set_node(uint32_t index, node_item_u* node)
{
    if (index >= 2)
        ZL_FATAL("Index outside array boundaries.");
    nodes[index].assign(node);
}

void core_road_item_u::attach_nodes(node_item_u* start, node_item_u* end)
{
    nodes[0].assign(start);
    nodes[1].assign(end);
    // Connecting a complete pair also answers the length. The result is stored because curve() and
    // place_side_models() read the member and do not measure the curve again.
    length = start && end ? connect_nodes(start, this, end) : curve_length(start, end);
}

int32_t core_road_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

// With a segment the road keeps it, emptied, and the next prepare rebuilds
// it in one call; without one a scratch build gives the bounds now.
void core_road_item_u::update_bounds(bool full)
{
    // Must come before the rebuild or the scratch build: sign placement works with the stored
    // length, and after a node has moved the old value would put the signs at the wrong distances.
    length = curve_length(start_node(), end_node());
    if (keep_segment_for_rebuild(full))
        return;
    segment_t* scratch = measure_with_scratch_segment();
    if (!scratch)
        return;
    // The scratch segment was only needed for measuring, so the sign placement is undone and the
    // segment's link back to this road is cleared.
    reset_signs();
    scratch->owner.reset();
}

void core_road_item_u::update()
{
    for (const owner_array_t<sign_item_u>* list : {&signs, &roadside_models})
        for (uint32_t i = 0; i < list->count(); ++i)
            if (sign_item_u* sign = list->at(i); sign && sign->model)
                sign->update();
}

// The pool forgets its segment before releasing it, so this runs with or
// without one: what the road registered and built goes in either case.
void core_road_item_u::leave_view()
{
    core_ctrl_u* owner = controller();
    // Each flag guards its own undo step, so a second call does nothing here. The flag is cleared
    // even when the controller is gone, since there is then nothing left to be taken off.
    if (runtime_flags & IRF_active) {
        if (owner)
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    if (runtime_flags & IRF_registered) {
        if (owner)
            owner->unregister_road(this);
        runtime_flags &= ~IRF_registered;
    }
    reset_signs();
    segment = nullptr;
}

void core_road_item_u::draw(r_draw_context_t* view)
{
    // Signs are drawn once the segment's second pass is done; before that, or without a segment,
    // the call does nothing.
    if (!view || !segment || !(segment->flags & SEGF_second_pass_done))
        return;
    for (const owner_array_t<sign_item_u>* list : {&signs, &roadside_models})
        for (uint32_t i = 0; i < list->count(); ++i)
            if (sign_item_u* sign = list->at(i))
                sign->draw(*view);
}

void core_road_item_u::copy_definitions(const core_road_item_u& other)
{
    look.assign(other.look.get());
    road_material = other.road_material;
    right.assign(other.right);
    left.assign(other.left);
    center_material = other.center_material;
    center_vegetation.assign(other.center_vegetation.get());
    // Copied along although the nodes are not, so a copy without nodes still carries the length of
    // its source.
    length = other.length;
    item_flags = other.item_flags;
    set_stored_view_class(other.stored_view_class());
}

void core_road_item_u::copy_properties(const kdop_item_u* other)
{
    const auto* source = dynamic_cast<const core_road_item_u*>(other);
    // The cast gives null for a null pointer and for items that are not roads. Copying a road onto
    // itself has to stop here, because the clear below would empty the stamps before they are
    // read.
    if (!source || source == this)
        return;
    copy_definitions(*source);
    stamps.clear();
    for (uint32_t i = 0; i < source->stamps.count(); ++i) {
        owner_ptr_ret_t<stamp_item_u> stamp = create_default_unit<stamp_item_u>();
        if (stamp.get())
            stamp.get()->copy_from(source->stamps.at(i));
        append_owned(stamps, stamp);
    }
    // Cleared before the flag test, so a road that becomes a terrain strip loses its old signs.
    // The flags tested are already those of the source, set by copy_definitions.
    signs.clear();
    if (item_flags & ROAD_terrain_only)
        return;
    for (uint32_t i = 0; i < source->signs.count(); ++i) {
        const sign_item_u* original = source->signs.at(i);
        if (!original)
            continue;
        owner_ptr_ret_t<sign_item_u> sign = new_sign();
        if (sign.get())
            sign.get()->assign(*original);
        append_owned(signs, sign);
    }
}

// The preload makes every resource the road's build will use load now: the
// railings' templates, the materials, the vegetation and the signs' models.
void core_road_item_u::init_after_load(map_read_context_t& context)
{
    core_ctrl_u& owner = context.controller();
    if (!owner.preload_resources)
        return;
    for (const road_side_t* side : {&right, &left})
        if (railing_model_u* railing = side->railing.get(); railing && !railing->model)
            railing->prepare();
    // These two lists hold their references until the function returns, so the materials and
    // vegetation stay held while the signs are placed and reset below.
    std::vector<resource_tie_t<material_u>> materials;
    std::vector<link_ptr_t<vegetation_data_u>> vegetation;
    if (const core_resource_server_u* server = owner.resource_server.get()) {
        materials.push_back(get_road_material(server));
        // The indices are stored unsigned but passed on as signed: a stored 0xFFFF arrives as -1.
        for (uint16_t index : {left.terrain_shader, right.terrain_shader, center_material})
            materials.push_back(server->get_terrain_material(int16_t(index)));
        for (uint32_t i = 0; i < stamps.count(); ++i)
            if (const stamp_item_u* stamp = stamps.at(i))
                materials.push_back(server->get_terrain_material(stamp->material));
    }
    for (const road_side_t* side : {&right, &left})
        for (const link_ptr_t<vegetation_data_u>& set : side->vegetation)
            if (set)
                vegetation.emplace_back(set.get());
    if (center_vegetation)
        vegetation.emplace_back(center_vegetation.get());
    place_signs();
    reset_signs();
}

void core_road_item_u::on_segment_ready()
{
    // The registered flag keeps a road whose segment is built again from entering the traffic
    // twice. It is set only when a controller took the road, which is what leave_view relies on.
    if ((item_flags & ROAD_terrain_only) || (runtime_flags & IRF_registered))
        return;
    if (core_ctrl_u* owner = controller()) {
        owner->register_road(this);
        runtime_flags |= IRF_registered;
    }
}

resource_tie_t<material_u> core_road_item_u::get_road_material(const core_resource_server_u* server) const
{
    return server ? server->get_road_material(road_material) : resource_tie_t<material_u>();
}

uint32_t core_road_item_u::get_tunnel_type() const
{
    if (const railing_model_u* railing = left.railing.get(); railing && railing->tunnel_type != 0)
        return railing->tunnel_type;
    if (const railing_model_u* railing = right.railing.get())
        return railing->tunnel_type;
    return 0;
}

sign_curve_t core_road_item_u::curve() const
{
    sign_curve_t road_curve;
    // Without both nodes the curve keeps its default shape, but the tunnel type and traffic side
    // below are still filled in. Callers that need real positions must check has_curve() first.
    if (has_curve())
        road_curve = sign_curve_t::between_nodes(*start_node(), *end_node(), length);
    road_curve.tunnel_type = get_tunnel_type();
    road_curve.left_hand_traffic = item_flags & ROAD_left_hand_traffic;
    return road_curve;
}

void core_road_item_u::point_and_tangent(float t, vec3_t& point, vec3_t& tangent) const
{
    curve().point_and_tangent(t, point, tangent);
}

float core_road_item_u::nearest_parameter(const vec3_t& x, vec3_t& point, vec3_t& tangent) const
{
    float t = 0.0f;
    nearest_parameters(&x, 1, &t, &point, &tangent);
    return t;
}

void core_road_item_u::nearest_parameters(const vec3_t* xs, uint32_t count, float* parameters, vec3_t* points,
                                          vec3_t* tangents) const
{
    const sign_curve_t road_curve = curve();
    // The control points as point_and_tangent makes them, once for the
    // batch; each point's own is its last halving's, and its tangent there.
    const vec3_t q0 = fixed_to_metres(road_curve.start);
    const vec3_t q3 = fixed_to_metres(road_curve.end);
    const vec3_t q1 = q0 + road_curve.start_handle;
    const vec3_t q2 = q3 - road_curve.end_handle;
    // Works through the points in groups of at most bezier_nearest_batch, the last group taking
    // what remains. The subtraction cannot wrap, because first is below count inside the loop.
    for (uint32_t first = 0; first < count; first += bezier_nearest_batch) {
        const uint32_t n = std::min(count - first, bezier_nearest_batch);
        // The control points are passed end first here and in the two calls below. Changing the
        // order in one place alone would make its parameter run from the other end of the road.
        bezier_nearest_parameters(q3, q2, q1, q0, xs + first, n, parameters + first);
    }
    for (uint32_t i = 0; i < count; ++i) {
        points[i] = bezier_point(q3, q2, q1, q0, parameters[i]);
        tangents[i] = bezier_tangent(q3, q2, q1, q0, parameters[i]);
        vec3_t::normalize(tangents[i]);
    }
}

placement_t core_road_item_u::roadside_placement(float t, bool left_side) const
{
    vec3_t point, tangent;
    point_and_tangent(t, point, tangent);
    // Only the heading is taken from the tangent. Pitch and roll stay zero, so the part stands
    // upright on a slope.
    const float heading = direction_to_euler_degrees(tangent).x;
    placement_t placement;
    placement.position = point;
    placement.orientation = quat_from_euler_degrees({heading, 0.0f, 0.0f});
    const road_look_u* road_look = look.get();
    // Without a look the road's width is unknown, so the answer is the point on the centre line,
    // facing along the road for either side.
    if (!road_look)
        return placement;
    float lateral;
    if (left_side) {
        point.y += float(left.road_height_offset) * 0.01f;
        placement.orientation = quat_from_euler_degrees({heading + 180.0f, 0.0f, 0.0f});
        // The cross product below points to the right of the road's direction, so the left edge
        // needs a negative distance: an offset of 1 and a left size of 8 give -9. The height
        // offset is in centimetres, so 25 raises the point by 0.25 m.
        lateral = -(road_look->road_offset + road_look->road_size_left);
    } else {
        point.y += float(right.road_height_offset) * 0.01f;
        lateral = road_look->road_offset + road_look->road_size_right;
    }
    placement.position = point + vec3_t::cross(tangent, up) * lateral;
    return placement;
}

vec3_t core_road_item_u::get_center() const
{
    if (!has_curve())
        return {0.0f, 0.0f, 0.0f};
    // This is the middle of the straight line between the nodes; on a bend it lies beside the
    // curve. A road lacking a node answers the origin.
    return (start_node()->position_metres() + end_node()->position_metres()) * 0.5f;
}

owner_ptr_ret_t<sign_item_u> core_road_item_u::new_sign() const
{
    if (core_ctrl_u* owner = controller())
        return owner->create_sign_item();
    // A road without a controller, such as a fresh copy, still gets sign objects to carry the
    // copied settings.
    return create_default_unit<sign_item_u>();
}

void core_road_item_u::place_sign(sign_item_u& sign) const
{
    // The reset happens even if the sign cannot be placed afterwards, so no earlier placement
    // survives.
    sign.reset();
    if (has_curve() && sign.controller())
        sign.place(curve());
}

void core_road_item_u::reset_signs()
{
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->reset();
    for (uint32_t i = 0; i < roadside_models.count(); ++i)
        if (sign_item_u* model = roadside_models.at(i))
            model->reset();
    // The user's signs stay in their list and are merely reset. The roadside models are dropped,
    // since place_signs makes them again from the side settings.
    roadside_models.clear();
}

// Signs are built in the map of the road's controller; a road in no map
// (a copy) places none.
void core_road_item_u::place_signs()
{
    if (!controller() || !has_curve())
        return;
    // Empties roadside_models as well, so repeated calls do not pile up models. It comes after the
    // guard: a road without a controller or a node keeps its signs as they are.
    reset_signs();
    if (signs.count() == 0 && !right.model && !left.model)
        return;
    sign_curve_t road_curve = curve();
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (sign_item_u* sign = signs.at(i))
            sign->place(road_curve);
    place_side_models(right, false);
    place_side_models(left, true);
    // A roadside model's side is already given by the sign of its side_offset, so the traffic side
    // is cleared for this loop. The user's signs need the road's own setting and are therefore
    // placed before this line.
    road_curve.left_hand_traffic = false;
    for (uint32_t i = 0; i < roadside_models.count(); ++i)
        if (sign_item_u* model = roadside_models.at(i))
            model->place(road_curve);
}

// From the middle of the road towards each end, one model a spacing. The
// spacing and the length come from the map: a spacing that is not positive,
// or more models than a side takes, places none.
void core_road_item_u::place_side_models(const road_side_t& side, bool left_side)
{
    sign_model_u* model = side.model.get();
    if (!model || !(length > 0.0f))
        return;
    const float spacing = float(side.model_distance) * 0.01f;
    // The conditions are written negated so that a length that is not finite fails them too. A
    // spacing of 4000 cm on 200 m gives 5 and passes; 1 cm on 100 m gives 10000, above the limit
    // of 4096, and is refused.
    if (!(spacing > 0.0f) || !(length / spacing < float(max_roadside_models))) {
        log_error("[road] Road %u places no roadside models on its %s side: %g m apart over %g m would be more "
                  "than %u.",
                  item_index(), left_side ? "left" : "right", spacing, length, max_roadside_models);
        return;
    }
    const float offset = float(side.model_offset) * 0.01f;
    const float lateral = left_side ? -offset : offset;
    // The height comes from the side where the model ends up, not from the side that lists it. A
    // left model with an offset of -300 cm gets a lateral of +3 m, lands on the right and takes
    // the right side's height.
    const float height = float((lateral < 0.0f ? left : right).road_height_offset) * 0.01f;
    // With a length of 200 m and a spacing of 40 m the models stand at 100, 60 and 20, then at 140
    // and 180. The second run starts one spacing further on so that the middle is not filled
    // twice. Shifted by half a spacing they stand at 80 and 40, then at 120 and 160; positions
    // exactly at 0 or 200 are left out.
    float towards_start = length * 0.5f;
    float towards_end = length * 0.5f + spacing;
    if (item_flags & (left_side ? ROAD_left_models_shifted : ROAD_right_models_shifted)) {
        towards_start -= spacing * 0.5f;
        towards_end -= spacing * 0.5f;
    }
    const auto add = [&](float p) {
        owner_ptr_ret_t<sign_item_u> made = new_sign();
        if (sign_item_u* sign = made.get()) {
            sign->definition.assign(model);
            // Stored as a share of the length; the loop bounds below keep it between 0 and 1, both
            // ends excluded.
            sign->position_coefficient = p / length;
            sign->side_offset = lateral;
            sign->height = height;
        }
        append_owned(roadside_models, made);
    };
    for (float p = towards_start; p > 0.0f; p -= spacing)
        add(p);
    for (float p = towards_end; p < length; p += spacing)
        add(p);
}

// First of three steps, followed by build_sign_decals and attach_sign_decals over the same two
// lists. A reset_signs in between would remove the roadside models the later steps expect.
void core_road_item_u::create_sign_decals()
{
    for (const owner_array_t<sign_item_u>* list : {&signs, &roadside_models})
        for (uint32_t i = 0; i < list->count(); ++i)
            if (sign_item_u* sign = list->at(i))
                sign->create_decals();
}

void core_road_item_u::build_sign_decals(const segment_t& on)
{
    for (const owner_array_t<sign_item_u>* list : {&signs, &roadside_models})
        for (uint32_t i = 0; i < list->count(); ++i)
            if (sign_item_u* sign = list->at(i))
                sign->build_decals(on);
}

void core_road_item_u::attach_sign_decals()
{
    for (const owner_array_t<sign_item_u>* list : {&signs, &roadside_models})
        for (uint32_t i = 0; i < list->count(); ++i)
            if (sign_item_u* sign = list->at(i))
                sign->attach_decals();
}

owner_ptr_ret_t<kdop_item_u> make_road_neighbour_copy(kdop_item_u* source)
{
    const auto* road = dynamic_cast<const core_road_item_u*>(source);
    // An empty answer means there is no copy to look at: the item is not a road, or one of its
    // railings makes it a tunnel.
    if (!road || road->get_tunnel_type() != 0)
        return owner_ptr_ret_t<kdop_item_u>();
    owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
    core_road_item_u* copy = made.get();
    if (!copy)
        return owner_ptr_ret_t<kdop_item_u>();
    // Has to come before the flags are changed below, because it overwrites item_flags with those
    // of the source.
    copy->copy_definitions(*road);
    for (uint32_t i = 0; i < 2; ++i)
        copy->nodes[i].assign(road->nodes[i].get());
    // Adds two flags and removes one, keeping the rest: 0xC000 (cracks and left-hand traffic)
    // becomes 0xC008000.
    copy->item_flags = (copy->item_flags | ROAD_no_collision | ROAD_no_boundary) & ~uint32_t(ROAD_cracks);
    // Ownership is taken out of the road pointer and wrapped again as the base type, so exactly
    // one owner remains.
    return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(made.take()));
}

}  // namespace zarel
