/*
 * Hangs a model on one map node as a body that turns about the y axis, held by two hinge joints
 * and, if the item has limits, stopped at two angles. prepare and update_bounds call setup when
 * there is no live model; it builds the model, then the physics body, its shapes and the joints,
 * and leave_view releases them all again. While a body exists, draw takes the placement from it,
 * otherwise from the node. A class that uses setup must override setup_pp, since the one here is
 * fatal.
 */
#include "gamesup/management/item/core_hinge_item.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/collision_shapes.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/physics/physics_shape_box.h"
#include "model/model_desc.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/sphere.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_hinge_item_u, "core_hinge_item")

namespace {

constexpr float radians_per_degree = 0.017453293f;
const vec3_t hinge_axis{0.0f, 1.0f, 0.0f};

// Into [-180, 180]; an angle that is no number holds nothing.
float wrapped_degrees(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // std::remainder subtracts the nearest multiple of 360, not the one below, so 270 becomes -90
    // and 190 becomes -170.
    return std::remainder(angle, 360.0f);
}

std::string unit_name_text(const unit_t* unit)
{
    string_dyn_t name;
    if (!unit || unit->is_nameless() || !unit->get_name(name))
        return "nameless hinge definition";
    return name.c_str();
}

}  // namespace

core_hinge_item_u::core_hinge_item_u() = default;
core_hinge_item_u::~core_hinge_item_u() = default;

// There is a single node, so the index is ignored and any index answers the same one.
node_item_u* core_hinge_item_u::get_node(uint32_t) const { return node.get(); }
void core_hinge_item_u::set_node(uint32_t, node_item_u* replacement) { node.assign(replacement); }

void core_hinge_item_u::destroy_attributes()
{
    // The live parts go first, while the definition and the node they were built from are still
    // linked.
    release_live_parts();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
    definition.reset();
    node.reset();
}

unit_base_t* core_hinge_item_u::clone() const { return clone_with_properties(this); }

bool core_hinge_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_hinge);
    ok = save_header(file) && ok;
    ok = file_write_u64(file,
                        definition_record_token(definition.get(), definition_prefix, "hinge", "hinge item").value) &&
         ok;
    ok = file_write_u64(file, look.value) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    ok = file_write_f32(file, angle_a) && ok;
    ok = file_write_f32(file, angle_b) && ok;
    return ok;
}

bool core_hinge_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    item_record_reader_t reader(file, context, "hinge item");
    uint64_t stored = 0;
    // A failed read is only noted here; the remaining fields are still tried and the failure is
    // answered at the end.
    if (!file_read_u64(file, stored))
        reader.fail();
    hinge_model_u* found = find_definition_by_token<hinge_model_u>(token_t{stored}, definition_prefix, "hinge",
                                                                   "hinge item");
    // A stored token of zero means that the item had no definition, so only a token that leads to
    // no live one is logged here.
    if (stored && (!found || !found->is_live())) {
        char text[token_t::text_capacity] = "";
        token_t::to_string(token_t{stored}, text);
        log_error("Cannot find given hinge model %s", text);
    }
    reader.set(definition, found);
    // An older record gives the look as a place in the model's list, which can be turned into a
    // name only through the definition. The definition must therefore be set before this step;
    // without a model description the look stays empty.
    if (context.version() < token_record_version) {
        uint32_t look_index = 0;
        reader.u32(look_index);
        model_desc_u* desc = definition ? definition->model_desc.get() : nullptr;
        look = token_t{};
        if (desc && look_index < desc->get_look_count())
            look = desc->get_look_name(look_index);
        else if (desc)
            log_error("[map] The hinge's look index %u is not one of its model's %u looks: it keeps none.",
                      look_index, desc->get_look_count());
    } else {
        reader.u64(look.value);
    }
    reader.node(node);
    reader.f32(angle_a);
    reader.f32(angle_b);
    if (reader.refused())
        return false;
    return reader.ok() && ok;
}

uint32_t core_hinge_item_u::get_view_class() const
{
    // The stored value is one more than the class, which leaves 0 free to mean that none was
    // chosen: a stored 3 answers 2, and a stored 0 answers the definition's distance_type.
    const uint32_t stored = stored_view_class();
    if (stored)
        return stored - 1;
    return definition ? definition->distance_type : 0;
}

void core_hinge_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    // The link is made both ways, with the hinge as the node's forward item. The second node is
    // ignored, and without a first one nothing changes.
    node.assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

int32_t core_hinge_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

void core_hinge_item_u::rotate(const vec3_t& angles_degrees, node_item_u* turned)
{
    if (!turned)
        return;
    // The direction is turned by way of its angles; the z angle passed in is ignored. A body that
    // is already built follows only when update_bounds next runs.
    vec3_t angles = direction_to_euler_degrees(turned->direction);
    angles.x += angles_degrees.x;
    angles.y += angles_degrees.y;
    turned->direction = euler_degrees_to_direction(angles);
}

void core_hinge_item_u::update_bounds(bool)
{
    if (!node)
        return;
    const vec3_t at = node->position_metres();
    // The box starts as the node's single point and gets its whole size from bounds_margin; the
    // model's own size plays no part.
    bounds = kdop_bounds_t::of_box(at, at);
    kdop_bounds_t::widen(bounds, bounds_margin);
    if (model && model->is_live()) {
        // A live model is moved to the node together with its body, which drops any swing the body
        // had; it is not built again.
        const placement_t placement = node_placement();
        model->node.set_world_placement(placement);
        if (actor)
            physics_set_world_placement(placement, actor.get());
    } else {
        setup();
    }
}

void core_hinge_item_u::draw_editor(r_draw_context_t* view)
{
    if (!view || !node || !has_limits())
        return;
    const vec3_t at = position_relative_to_origin(node->position_metres(), view->view_origin);
    const vec3_t facing = direction_to_euler_degrees(node->direction);
    for (float angle : {angle_a, angle_b}) {
        // The stored angles are added to the node's x angle, and the other two angles are zero, so
        // the lines ignore any tilt of the node.
        const vec3_t direction = euler_degrees_to_direction({facing.x + angle, 0.0f, 0.0f});
        const vec3_t end = at + direction * editor_line_length;
        const float a[3] = {at.x, at.y, at.z};
        const float b[3] = {end.x, end.y, end.z};
        lines_add_segment(a, b, editor_colour, nullptr);
    }
}

void core_hinge_item_u::update()
{
    const core_ctrl_u* owner = controller();
    if (!owner || !node)
        return;
    // Comparing squares saves the root; an item exactly at the limit counts as near.
    if (vec3_distance_squared(owner->get_camera_position(), node->position_metres()) <= near_distance_squared)
        runtime_flags |= IRF_near;
    else
        runtime_flags &= ~IRF_near;
}

void core_hinge_item_u::prepare(bool)
{
    // The flag keeps the item from being added twice. Without a controller it stays clear, so the
    // next call tries again.
    if (!(runtime_flags & IRF_active)) {
        if (core_ctrl_u* owner = controller()) {
            owner->add_active(this);
            runtime_flags |= IRF_active;
        }
    }
    // A setup that gave no live model is tried again at each call.
    if (!model || !model->is_live())
        setup();
}

void core_hinge_item_u::leave_view()
{
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    // The body goes too, so the next prepare starts a new one at the node's placement and not
    // where the old one had swung to.
    release_live_parts();
}

void core_hinge_item_u::draw(r_draw_context_t* view)
{
    model_object_u* object = model.get();
    if (!view || !object || !object->is_live())
        return;
    // The body may have swung away from the node, so its placement comes first. It is then made
    // relative to the view origin, so that the bounding sphere tested below is relative to it as
    // well; after a draw the model's node no longer holds a world placement.
    placement_t placement = actor ? physics_actor_world_placement(actor.get()) : node_placement();
    placement.position = position_relative_to_origin(placement.position, view->view_origin);
    object->node.set_world_placement(placement);
    const sphere_t sphere = object->get_world_bounding_sphere();
    if (view->is_visible(sphere.centre, sphere.radius))
        object->draw(*view);
}

void core_hinge_item_u::copy_properties(const kdop_item_u* other)
{
    const auto* source = dynamic_cast<const core_hinge_item_u*>(other);
    if (!source || source == this)
        return;
    hinge_model_u* from = source->definition.get();
    // The node is not copied, and a model that is already built stays as it was until setup runs
    // again.
    definition.assign(from && from->is_live() ? from : nullptr);
    look = source->look;
    angle_a = source->angle_a;
    angle_b = source->angle_b;
    item_flags = source->item_flags;
    set_stored_view_class(source->stored_view_class());
}

placement_t core_hinge_item_u::node_placement() const
{
    placement_t placement;
    if (!node)
        return placement;
    placement.position = node->position_metres();
    const vec3_t angles = direction_to_euler_degrees(node->direction);
    // The z angle is fixed at zero, so the model never rolls about its facing.
    placement.orientation = quat_from_euler_degrees({angles.x, angles.y, 0.0f});
    return placement;
}

void core_hinge_item_u::limits(float& lower, float& upper) const
{
    // Sorting first lets the two angles be stored in either order: 30 and -90 give a lower limit
    // of -90 and an upper one of 30.
    lower = wrapped_degrees(std::min(angle_a, angle_b));
    upper = wrapped_degrees(std::max(angle_a, angle_b));
}

void core_hinge_item_u::setup_pp() { ZL_FATAL("Pure virtual method! (core_hinge_item_u::setup_pp)"); }

void core_hinge_item_u::release_live_parts()
{
    // Joints hold the body, shapes hang on it: both go before it.
    joints.clear();
    shapes.clear();
    actor.reset();
    model.reset();
}

void core_hinge_item_u::setup()
{
    hinge_model_u* hinge = definition.get();
    // This test comes before the release, so without a live definition the parts already built
    // stay.
    if (!hinge || !hinge->is_live())
        return;
    release_live_parts();
    model_desc_u* desc = hinge->model_desc.get();
    if (desc)
        model.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
    if (!model || !model->is_live()) {
        log_error("Unable to create the model object for the %s", unit_name_text(hinge).c_str());
        model.reset();
        return;
    }
    // The derived class's step runs once the model is live but before it is placed and before
    // there is a body.
    setup_pp();
    const placement_t placement = node_placement();
    model->node.set_world_placement(placement);

    core_ctrl_u* owner = controller();
    physics_scene_t* scene = owner ? owner->physics_scene.get() : nullptr;
    // Without a scene, or without a body below, the model stays and is drawn still at the node.
    if (!scene)
        return;
    actor = scene->create_dynamic_actor();
    if (!actor)
        return;
    if (model_coll_u* collision = hinge->model_coll.get()) {
        create_physics_shapes_from_collision(nullptr, 0, shapes, *collision, 0, *scene, actor.get());
        for (const std::unique_ptr<physics_shape_t>& shape : shapes) {
            shape->group = collision_group;
            shape->set_material(shape_setting);
        }
    }
    // The first shape sizes the body and spaces the two joints along the
    // axis; without one the joints meet at the node.
    float half_height = 0.0f;
    if (!shapes.empty()) {
        const aabox_t box = compute_shape_box_origin(*shapes.front());
        const vec3_t size = box.maximum - box.minimum;
        // A box that is flat in any direction sets no mass; the body keeps what it was created
        // with.
        if (size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)
            actor->set_mass_box(mass, size);
        // The scale brings the half height to the world units in which the anchors are worked out:
        // a size.y of 4 at scale 0.5 puts them 1 above and 1 below the node.
        half_height = 0.5f * size.y * scene->scale;
    }
    // The body is placed before the joints are made, so that they take hold of it where the node
    // stands.
    physics_set_world_placement(placement, actor.get());

    float lower = 0.0f;
    float upper = 0.0f;
    limits(lower, upper);
    // Two anchors apart on the same axis keep the body from tipping while it turns. A joint that
    // cannot be made is skipped and the other still holds.
    for (float side : {1.0f, -1.0f}) {
        std::unique_ptr<physics_joint_t> joint = scene->create_joint();
        if (!joint)
            continue;
        const vec3_t anchor = physics_world_to_scene(*scene, placement.position + hinge_axis * (side * half_height));
        joint->set_hinge(actor.get(), nullptr, anchor, hinge_axis);
        joint->set_suspension_erp(1.0f);
        joint->set_suspension_cfm(0.0f);
        // The stops take radians, the upper one first: limits of -90 and 30 degrees go in as 0.524
        // and -1.571.
        if (has_limits())
            joint->set_stops(0, upper * radians_per_degree, lower * radians_per_degree);
        joints.push_back(std::move(joint));
    }
}

}  // namespace zarel
