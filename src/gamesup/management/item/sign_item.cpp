/*
 * Turns a sign's persistent fields into a standing object and keeps the two in step. The fields
 * come from load, assign or the editor's calls; place then works out a placement from the owner's
 * curve and build makes the model, actor and shapes there. The decals follow in three steps,
 * create, build and attach, which need the actor and have to run again after each build, since
 * build resets everything made before. Once built, the physics actor holds the true position:
 * drawing and decal projection read it there, and the model is moved to match.
 */
#include "gamesup/management/item/sign_item.h"

#include <algorithm>
#include <cstddef>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/sign_hookups.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/ground_decal.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/roadside_body.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "zlcore/math/quat.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

// The nine board labels are attributes of their own, so that the table
// describes the whole persistent sign (clone, the editor's fields).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace {

// The offset is the start of boards, plus the whole boards before this one, plus the label's place
// inside a board: second_text of board 2 lies two board sizes and one label offset past the start.
constexpr unit_attribute_t board_label(uint32_t board, size_t label, const char* name)
{
    return unit_attr_record<token_t>(&sign_item_u::descriptor,
                                     offsetof(sign_item_u, boards) + board * sizeof(sign_board_t) + label, name);
}

constexpr size_t road_name = offsetof(sign_board_t, road_name);
constexpr size_t first_text = offsetof(sign_board_t, first_text);
constexpr size_t second_text = offsetof(sign_board_t, second_text);

}  // namespace

// Only the persistent fields are listed. The built members are not, so destroy_attributes lets go
// of them through reset before it hands the table over. A larger board_count would need three more
// rows for each board.
ZL_UNIT_ATTRIBUTES(sign_item_u, "sign_item",
    ZL_ATTR(definition),
    ZL_ATTR(flags),
    ZL_ATTR(side_offset),
    ZL_ATTR(position_coefficient),
    ZL_ATTR(height),
    ZL_ATTR(rotation),
    board_label(0, road_name, "road_name_0"),
    board_label(0, first_text, "first_text_0"),
    board_label(0, second_text, "second_text_0"),
    board_label(1, road_name, "road_name_1"),
    board_label(1, first_text, "first_text_1"),
    board_label(1, second_text, "second_text_1"),
    board_label(2, road_name, "road_name_2"),
    board_label(2, first_text, "first_text_2"),
    board_label(2, second_text, "second_text_2"))
#pragma GCC diagnostic pop

namespace {

constexpr vec3_t up{0.0f, 1.0f, 0.0f};
// Where a dynamic sign's centre of mass lies, as a share of its height, and
// the sides of the box its mass spreads over.
constexpr float center_of_mass_share = 0.6f;
constexpr float mass_box_side = 4.0f;
// A decal's sphere reaches this far beyond its box's larger half.
constexpr float decal_sphere_scale = 1.4f;
// The editor's snap: how close to an end plane counts as beyond it, and the
// bisection's last step.
constexpr float snap_end_tolerance = 0.01f;
constexpr float snap_last_step = 0.000001f;

// Flattened before it is normalised, so a dot product with the result is a distance in level
// metres whatever the slope: (3, 5, 4) becomes (0.6, 0, 0.8).
vec3_t horizontal(vec3_t v)
{
    v.y = 0.0f;
    vec3_t::normalize(v);
    return v;
}

// The definition at an index of a map older than the token form: checked,
// for the index comes from the file.
sign_model_u* definition_by_index(const core_ctrl_u& controller, uint32_t index)
{
    // Stands in when the controller has no resource server, so the checked lookup runs against an
    // empty list instead of a null pointer.
    static const owner_array_t<sign_model_u> none;
    const core_resource_server_u* server = controller.resource_server.get();
    return core_resource_server_u::definition_at(server ? server->sign_models : none, index, "sign");
}

float larger_half(const vec3_t& size) { return std::max(size.x, size.z); }

}  // namespace

sign_curve_t sign_curve_t::between_nodes(const node_item_u& start, const node_item_u& end, float length)
{
    // The tunnel type, the traffic side and the look keep their defaults here and are left to the
    // caller. A length of 30 with a unit node direction gives handles of 10.
    sign_curve_t curve;
    for (int axis = 0; axis < 3; ++axis) {
        curve.start[axis] = start.position[axis];
        curve.end[axis] = end.position[axis];
    }
    curve.start_handle = start.direction * (length / 3.0f);
    curve.end_handle = end.direction * (length / 3.0f);
    return curve;
}

void sign_curve_t::point_and_tangent(float t, vec3_t& point, vec3_t& tangent) const
{
    bezier_point_and_tangent(fixed_to_metres(start), start_handle, fixed_to_metres(end), end_handle, t, point,
                             tangent);
}

sign_item_u::~sign_item_u() { reset(); }

void sign_item_u::destroy_attributes()
{
    reset();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* sign_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

quat_t sign_item_u::own_rotation() const
{
    // The helper takes the heading first, so y goes before x: a rotation of pitch 5, heading 90
    // and roll 0 is passed as {90, 5, 0}.
    return quat_from_euler_degrees({rotation.y, rotation.x, rotation.z});
}

bool sign_item_u::save(file_t* file) const
{
    const sign_model_u* model_definition = definition.get();
    // Each later write stands to the left of && ok, so an earlier failure does not skip it. load
    // reads the fields in this same order, and a field moved or added here has to change there
    // too.
    bool ok = file_write_u64(file, definition_record_token(model_definition, sign_model_prefix, "sign", "sign").value);
    ok = file_write_float3(file, {side_offset, position_coefficient, height}) && ok;
    ok = file_write_u32(file, flags) && ok;
    ok = file_write_float3(file, rotation) && ok;
    for (const sign_board_t& board : boards)
        for (token_t label : {board.road_name, board.first_text, board.second_text})
            ok = file_write_u64(file, label.value) && ok;
    return ok;
}

bool sign_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = true;
    sign_model_u* found = nullptr;
    // The forms differ in width, 8 bytes for a token and 4 for an index, so the wrong branch would
    // shift every field read after it.
    if (context.version() >= token_record_version) {
        uint64_t token = 0;
        ok = file_read_u64(file, token);
        if (ok)
            found = find_definition_by_token<sign_model_u>(token_t{token}, sign_model_prefix, "sign", "sign");
    } else {
        uint32_t index = 0;
        ok = file_read_u32(file, index);
        if (ok)
            found = definition_by_index(context.controller(), index);
    }
    // A definition that is not found does not count as a failed read: the link is emptied, ok
    // stays as it was, and a later build logs the sign as undefined and makes nothing.
    if (found)
        ok = context.link(definition, found) && ok;
    else
        definition.reset();
    vec3_t placement{side_offset, position_coefficient, height};
    // The three placement values travel as one vector, x the side offset, y the position
    // coefficient and z the height, as save packs them.
    ok = file_read_float3(file, placement) && ok;
    side_offset = placement.x;
    position_coefficient = placement.y;
    height = placement.z;
    ok = file_read_u32(file, flags) && ok;
    ok = file_read_float3(file, rotation) && ok;
    for (sign_board_t& board : boards)
        for (token_t* label : {&board.road_name, &board.first_text, &board.second_text})
            ok = file_read_u64(file, label->value) && ok;
    return ok;
}

void sign_item_u::assign(const sign_item_u& other)
{
    // A null definition on the other side leaves this sign's own link in place. What is already
    // built is not touched either, so the copied values show only after the next place or build.
    if (sign_model_u* other_definition = other.definition.get())
        definition.assign(other_definition);
    side_offset = other.side_offset;
    position_coefficient = other.position_coefficient;
    height = other.height;
    flags = other.flags;
    rotation = other.rotation;
    for (uint32_t i = 0; i < board_count; ++i)
        boards[i] = other.boards[i];
}

void sign_item_u::place(const sign_curve_t& curve)
{
    vec3_t point, tangent;
    curve.point_and_tangent(position_coefficient, point, tangent);
    // Taken before the tangent is flattened or reversed below, so the follow flag and the traffic
    // side change only how the sign is turned, not where it stands.
    const vec3_t side = vec3_t::cross(tangent, up);
    point += side * side_offset;
    point.y += height;
    if (!(flags & flag_follow_road))
        tangent.y = 0.0f;
    // The traffic side and the sign of the offset each reverse the facing, and two reversals
    // cancel: with left-hand traffic a sign at offset -5 faces along the curve, one at +5 against
    // it.
    if (curve.left_hand_traffic)
        tangent = -tangent;
    // A sign on the curve itself (offset 0) faces against it.
    const vec3_t facing = side_offset > 0.0f ? tangent : -tangent;
    placement_t placement;
    placement.position = point;
    // The own rotation is the right-hand factor. build takes it off again and rotate puts a new
    // one on in that order, so the three have to agree.
    placement.orientation = quat_product(quat_from_direction(facing), own_rotation());
    build(placement, curve.look, curve.tunnel_type);
}

hookup_map_t sign_item_u::hookup_values(bool lit)
{
    static_assert(sizeof(bool) == 1, "the lamps read the night flag as a byte");
    hookup_map_t values;
    publish_hookup_controller(values, controller_);
    // The lamps get the address of the controller's night flag, not its value, so they can follow
    // nightfall without new hookup values. Unlit, the lamp entry is not set at all, while the
    // blink entry is set to null.
    if (lit) {
        values.set(&flare_lamp_u::descriptor, &controller_->night);
        values.set(&flare_blink_u::descriptor, this);
    } else {
        values.set(&flare_blink_u::descriptor, nullptr);
    }
    values.set(&sign_overlay_u::descriptor, this);
    values.set(&billboard_manager_u::descriptor, model.get());
    return values;
}

void sign_item_u::build(const placement_t& placement, token_t look, uint32_t packet_index)
{
    if (!controller_)
        ZL_FATAL("A sign made outside a map controller cannot be built.");
    // Comes before the checks below, so an early return for a missing definition, model or physics
    // world leaves the sign empty instead of standing with the parts of an earlier build.
    reset();
    sign_model_u* model_definition = definition.get();
    if (!model_definition) {
        log_error("Undefined sign model!");
        return;
    }
    model_desc_u* desc = model_definition->model_desc.get();
    if (!desc) {
        string_dyn_t name;
        const bool named = !model_definition->is_nameless() && model_definition->get_name(name);
        log_error("Empty sign slot used for sign generation (unit: \"%s\", sign_name: \"%s\")!",
                  named ? name.c_str() : "nameless", model_definition->sign_name.c_str());
        return;
    }
    physics_scene_t* scene = controller_->physics_scene.get();
    if (!scene) {
        log_error("[sign_item] The map has no physics world: the sign is not built.");
        return;
    }
    short_distance = model_definition->short_distance;

    // The owner's look wins, then the definition's; when both are empty the first look is taken
    // without a search.
    if (look.value == 0)
        look = model_definition->look_name;
    int32_t look_index = look.value == 0 ? 0 : desc->find_look(look);
    // The look's name comes from map records: an unknown one, after the
    // model's message, shows the first look.
    if (look_index < 0)
        look_index = 0;
    model.assign(desc->create_object(look_index, 0, model_packet_map_t{}, false));
    model_object_u* object = model.get();
    if (!object)
        return;
    object->create_hookups(hookup_values(true));
    controller_->give_world_packets(*object, packet_index);

    // A second, non-owning pointer to the same actor, kept because the mass calls need the dynamic
    // type. It stays null for a static sign, so it also serves below as the test for a dynamic
    // one.
    physics_actor_dynamic_t* body = nullptr;
    if (model_definition->dynamic) {
        std::unique_ptr<physics_actor_dynamic_t> made = scene->create_dynamic_actor();
        body = made.get();
        actor = std::move(made);
    } else {
        actor = scene->create_static_actor();
    }
    // The model made above stays, but draw wants both model and actor, so such a sign is not
    // shown.
    if (!actor)
        return;
    if (model_coll_u* collision = model_definition->model_coll.get()) {
        if (body) {
            // The centre of mass goes in before the shapes, which sit around
            // it: their height is learnt from shapes built on a body of
            // their own first.
            std::unique_ptr<physics_actor_dynamic_t> probe = scene->create_dynamic_actor();
            if (probe) {
                std::vector<std::unique_ptr<physics_shape_t>> probe_shapes;
                const float h = add_roadside_shapes(probe_shapes, *scene, *probe, *collision);
                probe_shapes.clear();
                // A height value of 5 puts the centre of mass 3 up; a collision that yields no
                // shapes gives 0 and no offset.
                body->set_mass_offset({0.0f, center_of_mass_share * h, 0.0f});
            }
        }
        const float h = add_roadside_shapes(shapes, *scene, *actor, *collision);
        if (body)
            set_roadside_mass(*body, *scene, mass_box_side, h);
    }
    physics_set_world_placement(placement, actor.get());
    object->node.set_world_placement(placement);
    // For any placement passed in, this base times the unchanged own rotation gives the built
    // orientation back, so the editor's first turn starts from what is seen.
    base_rotation_ = quat_product(placement.orientation, quat_conjugate(own_rotation()));
}

void sign_item_u::create_decals()
{
    // Both are dropped first, so running the steps again after a change of definition cannot keep
    // a decal it no longer asks for.
    light_pool.reset();
    shadow.reset();
    const sign_model_u* model_definition = definition.get();
    if (!model_definition)
        return;
    if (model_definition->decal_mat)
        light_pool = std::make_unique<ground_decal_t>();
    if (model_definition->shadow_mat)
        shadow = std::make_unique<ground_decal_t>();
}

void sign_item_u::build_decals(const segment_t& segment)
{
    if (!actor) {
        log_error("[sign_item] Missing physics actor!");
        return;
    }
    const sign_model_u* model_definition = definition.get();
    if (!model_definition)
        return;
    const placement_t world = physics_actor_world_placement(actor.get());
    // For a sign at x = 4100 m and a segment origin at 4096 m, local.x is 4 and to_map.x is 4096;
    // a pool centred at 5 in the segment is then stored at 4101 in the map.
    const vec3_t local = position_relative_to_origin(world.position, segment.origin);
    // Positions in the segment's frame, back in the map's.
    const vec3_t to_map = world.position - local;
    const vec3_t forward = quat_forward_vector(world.orientation);

    if (light_pool && model_definition->decal_mat) {
        const vec3_t side = vec3_t::cross(forward, up);
        const vec3_t& offset = model_definition->decal_off;
        decal_projection_t pool;
        // The z offset runs along the sign's forward direction and the x offset to its left, as
        // side points right: x = 1 and z = 3 put the pool 3 m ahead and 1 m to the left.
        pool.centre = local + forward * offset.z - side * offset.x;
        pool.half_size = model_definition->decal_size * 0.5f;
        pool.rotation = world.orientation;
        pool.mode = DECAL_centred;
        // The position and radius are set only when the projection succeeds; attach_decals drops a
        // decal whose radius is below zero.
        if (light_pool->project(pool, segment)) {
            light_pool->position = pool.centre + to_map;
            light_pool->radius = decal_sphere_scale * larger_half(model_definition->decal_size);
        }
    }
    if (shadow && model_definition->shadow_mat) {
        // The shadow turns only about the vertical, to the sun's heading.
        const vec3_t sun = direction_to_euler_degrees(controller_->get_light_direction());
        decal_projection_t cast;
        cast.centre = local;
        cast.half_size = model_definition->shadow_size * 0.5f;
        cast.rotation = quat_from_euler_degrees({sun.x, 0.0f, 0.0f});
        cast.mode = DECAL_cast;
        const vec3_t shadow_forward = quat_forward_vector(cast.rotation);
        // A sign turned away from the sun casts its board's back: the whole
        // shadow takes one corner of the texture.
        if (vec3_t::dot(forward, shadow_forward) < 0.0f)
            std::fill(std::begin(cast.texture_rect), std::end(cast.texture_rect), 1.0f);
        if (shadow->project(cast, segment)) {
            // The projection is centred on the sign, but the sphere goes half the shadow's length
            // out along it: 4 m away for a shadow 8 m long.
            shadow->position = world.position + shadow_forward * (model_definition->shadow_size.z * 0.5f);
            shadow->radius = decal_sphere_scale * larger_half(model_definition->shadow_size);
        }
    }
}

void sign_item_u::attach_decals()
{
    const sign_model_u* model_definition = definition.get();
    // The entries refer to the owning members themselves, so a reset in the loop empties
    // light_pool or shadow and draw finds it null.
    const struct {
        std::unique_ptr<ground_decal_t>& decal;
        resource_unit_u* material;
    } decals[] = {
        {light_pool, model_definition ? model_definition->decal_mat.get() : nullptr},
        {shadow, model_definition ? model_definition->shadow_mat.get() : nullptr},
    };
    for (const auto& entry : decals) {
        if (!entry.decal)
            continue;
        if (entry.decal->radius < 0.0f || !entry.material) {
            entry.decal.reset();
            continue;
        }
        entry.decal->attach(entry.material->get_item());
    }
}

void sign_item_u::reset()
{
    // Shapes hang on the actor: they go first.
    shapes.clear();
    actor.reset();
    light_pool.reset();
    shadow.reset();
    model.reset();
}

void sign_item_u::update()
{
    if (model_object_u* object = model.get())
        object->handler();
}

void sign_item_u::draw(r_draw_context_t& view)
{
    model_object_u* object = model.get();
    if (!actor || !object)
        return;
    // Latched: a sign that comes to rest again still counts as knocked over, and the hookups are
    // changed just this once. It happens ahead of the drawing below, so the lamps go dark in the
    // same frame.
    if (!knocked_over && !actor->is_sleeping()) {
        knocked_over = true;
        object->update_hookups(hookup_values(false));
    }
    // The node's placement is measured from this view's origin, so it has to be set again for each
    // view before anything of the model is drawn.
    const bool visible = place_for_view(*object, *actor, view);
    const sign_model_u* model_definition = definition.get();
    bool pool_wanted = light_pool && (controller_->night || (model_definition && model_definition->plain_decal));
    // Read from the actor because the model's node is now relative to the view. The distance stays
    // squared, to match the controller's squared limit: 200 m would be held as 40000.
    const vec3_t position = physics_actor_world_placement(actor.get()).position;
    const float distance_squared = vec3_t::length_squared(position - view.camera_position);
    // A near sign out of view keeps its pool wanted, since the pool lies beside the model and may
    // be in sight when the sign is not. Only a far short-distance sign out of view gives it up.
    if (short_distance && distance_squared > controller_->short_distance_squared) {
        // Far away only the lamps of a short-distance sign show.
        if (visible)
            object->draw_hookups(view, &flare_lamp_u::descriptor);
        else
            pool_wanted = false;
    } else if (visible) {
        object->draw(view);
    }

    // The decals were projected where the sign stood and do not follow the actor, so a fallen sign
    // would leave its light and shadow behind.
    if (knocked_over)
        return;
    // pool_wanted already includes the null test on light_pool, so the pointer can be followed
    // here.
    if (pool_wanted && light_pool->attached)
        light_pool->draw(view, 1.0f, controller_->decal_batches);
    if (shadow && shadow->attached) {
        const float intensity = controller_->get_shadow_intensity();
        if (intensity > 0.1f)
            shadow->draw(view, intensity, controller_->decal_batches);
    }
}

void sign_item_u::snap_to_curve(const sign_curve_t& curve, const vec3_t& point)
{
    // Beyond the plane across either end, the sign goes to that end.
    const auto beyond = [&](float t) {
        // The result is the level distance from the plane across the curve at t to the point:
        // positive when the point lies ahead of it, negative when behind.
        vec3_t at, tangent;
        curve.point_and_tangent(t, at, tangent);
        return vec3_t::dot(point - at, horizontal(tangent));
    };
    float t;
    // A point up to 1 cm past the start plane still goes to the start, and one within 1 cm short
    // of the end plane to the end. The start is tested first, so it wins when both hold.
    if (beyond(0.0f) <= snap_end_tolerance) {
        t = 0.0f;
    } else if (beyond(1.0f) >= -snap_end_tolerance) {
        t = 1.0f;
    } else {
        // The parameter whose plane across the curve holds the point.
        t = 0.5f;
        // Halves the step from 0.25 down to about 0.0000019, eighteen steps in all. For a point at
        // 0.7, t goes 0.5, 0.75, 0.625, 0.6875 and so on. Where a bent curve has several planes
        // through the point, it settles on one of them.
        for (float step = 0.25f; step >= snap_last_step; step *= 0.5f)
            t += beyond(t) > 0.0f ? step : -step;
    }
    vec3_t at, tangent;
    curve.point_and_tangent(t, at, tangent);
    position_coefficient = t;
    // Height plays no part in this distance, and the height field stays as it was; only the
    // coefficient and the side offset change.
    side_offset = vec3_t::dot(point - at, horizontal(vec3_t::cross(tangent, up)));
}

void sign_item_u::rotate(const vec3_t& deltas)
{
    // Added even when nothing is built, so the next place picks it up.
    rotation += deltas;
    if (!actor)
        return;
    placement_t placement = physics_actor_world_placement(actor.get());
    // Built anew from the base and the summed angles, not turned on from the actor's present
    // orientation: two turns of 10 degrees in heading give the own rotation for 20. The position
    // is kept from the actor, and the decals stay as they were projected.
    placement.orientation = quat_product(base_rotation_, own_rotation());
    physics_set_world_placement(placement, actor.get());
    if (model_object_u* object = model.get())
        object->node.set_world_placement(placement);
}

}  // namespace zarel
