/*
 * Builds, draws and releases a traffic light at a crossroads node. build makes the model, the
 * physics actor with its shapes and an empty glow; build_decal projects that glow onto the road
 * segment, and attach_decal gives it its material or drops it. definition_index and model_index
 * carry the choice from build to those two steps and are then cleared. draw follows the actor's
 * placement and reads the signal state through a pointer into the controller's timer, so lamps and
 * glow change with the clock.
 */
#include "gamesup/management/item/tr_light_item.h"

#include <algorithm>

#include "gamesup/hookup/flares.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/ground_decal.h"
#include "gamesup/management/item/roadside_body.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(tr_light_item_u, "tr_light_item")

namespace {

// A glow's sphere reaches this far beyond its box's larger half.
constexpr float glow_sphere_scale = 1.4f;

// Full glow colours by state word: none, amber, red, red with amber, green.
constexpr uint8_t full_glow[5][4] = {
    {0, 0, 0, 0},
    {143, 143, 0, 255},
    {143, 0, 0, 255},
    {143, 143, 0, 255},
    {0, 143, 0, 255},
};

const owner_array_t<tr_lights_model_u>& light_definitions(const core_ctrl_u& controller)
{
    // Callers get a reference, so the case without a server needs a list that outlives the call;
    // this empty one serves every controller.
    static const owner_array_t<tr_lights_model_u> none;
    const core_resource_server_u* server = controller.resource_server.get();
    return server ? server->tr_lights_models : none;
}

std::string unit_name(const unit_base_t& unit)
{
    string_dyn_t name;
    return !unit.is_nameless() && unit.get_name(name) ? std::string(name.c_str()) : std::string("nameless");
}

}  // namespace

tr_light_item_u::~tr_light_item_u() { reset(); }

void tr_light_item_u::destroy_attributes()
{
    reset();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* tr_light_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

uint32_t tr_light_item_u::signal_group(uint32_t node_index, uint32_t node_count)
{
    // With three nodes, node 0 has group 1 to itself and nodes 1 and 2 share group 0. With four,
    // nodes 0 and 2 are group 0, and nodes 1 and 3 are group 1.
    if (node_count == 3)
        return node_index == 0 ? 1 : 0;
    return node_index & 1;
}

const char* tr_light_item_u::variant_name(uint32_t node_index, uint32_t node_count)
{
    // The name does not follow from the group number alone: in a prefab of three nodes group 1 is
    // "minor", in the others it is "major".
    if (node_count == 3)
        return node_index == 0 ? "minor" : "major";
    return signal_group(node_index, node_count) == 1 ? "major" : "minor";
}

void tr_light_item_u::glow_colour(uint32_t state, float distance_squared, uint8_t out[4])
{
    // The clock writes states 1 to 4 only; any other word lights nothing.
    const uint8_t* full = full_glow[state < 5 ? state : 0];
    if (distance_squared <= glow_full_squared) {
        std::copy(full, full + 4, out);
        return;
    }
    // The fade is linear in the squared distance. At 150 m the share is (40000 - 22500) / 30000,
    // about 0.58, which makes a lit channel 83 of 143. At 100 m it is 1, so the colour meets the
    // full one without a jump.
    const float share = (glow_limit_squared - distance_squared) / (glow_limit_squared - glow_full_squared);
    const float scaled = std::clamp(share, 0.0f, 1.0f) * float(glow_channel);
    const uint8_t lit = uint8_t(scaled);
    // One value does for all lit channels because each nonzero colour entry in full_glow equals
    // glow_channel; changing one means changing the other.
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = full[channel] ? lit : 0;
    out[3] = 255;
}

const tr_lights_model_u* tr_light_item_u::built_definition() const
{
    // An index of -1 means no glow is waiting for its steps. The upper bound is tested as well,
    // since the list is looked up anew on each call and not remembered from build.
    if (!controller_ || definition_index < 0)
        return nullptr;
    const owner_array_t<tr_lights_model_u>& list = light_definitions(*controller_);
    return uint32_t(definition_index) < list.count() ? list.at(uint32_t(definition_index)) : nullptr;
}

void tr_light_item_u::build(uint32_t definition_at, const placement_t& placement, uint32_t node_index,
                            uint32_t node_count, uint32_t entry_lane_count)
{
    if (!controller_)
        ZL_FATAL("A traffic light made outside a map controller cannot be built.");
    // Clearing first means that an early return below leaves no parts of the former light behind.
    reset();
    // Checked by the prefab before: past the list the program ends.
    tr_lights_model_u* definition = light_definitions(*controller_).at(definition_at);
    if (!definition)
        return;
    physics_scene_t* scene = controller_->physics_scene.get();
    if (!scene) {
        log_error("[tr_light] The map has no physics world: the traffic light is not built.");
        return;
    }
    const uint32_t group = signal_group(node_index, node_count);
    traffic_light_timer_u* timer = controller_->traffic_light_timer.get();
    // Points into the timer's own array, so a change of state is seen without any call to the
    // light. The timer therefore has to outlive the use of this pointer.
    uint32_t* group_state = timer ? &timer->states[group] : nullptr;
    state_word = group_state;

    // The prefab's lanes choose the model; a prefab with more entry lanes
    // than the definition has models gets no light.
    const uint32_t models = definition->model_desc.count();
    model_desc_u* desc = entry_lane_count >= 1 && entry_lane_count <= models
                             ? definition->model_desc.at(entry_lane_count - 1)
                             : nullptr;
    if (!desc) {
        log_error("[tr_light] The traffic light '%s' has no model for %u entry lanes (it has %u).",
                  unit_name(*definition).c_str(), entry_lane_count, models);
        return;
    }
    // Entry lanes count from 1 and models from 0, so two lanes take model 1. The same index picks
    // the collision and the glow's size, offset and material.
    const uint32_t index = entry_lane_count - 1;
    token_t variant;
    token_t::from_string(variant_name(node_index, node_count), variant);
    // A model without the group's variant shows its first one, after the
    // model's message.
    const int32_t variant_index = std::max(desc->find_variant(variant), 0);
    model.assign(desc->create_object(0, variant_index, model_packet_map_t{}, false));
    model_object_u* object = model.get();
    if (!object)
        return;
    hookup_map_t values;
    publish_hookup_controller(values, controller_);
    // Without a timer no state word is published to the flares, and state() answers 0.
    if (group_state)
        values.set(&flare_traffic_light_u::descriptor, group_state);
    object->create_hookups(values);
    controller_->give_world_packets(*object, 0);

    // The centre of mass goes in before the shapes, which sit around it.
    physics_actor_dynamic_t* body = nullptr;
    if (definition->dynamic) {
        std::unique_ptr<physics_actor_dynamic_t> made = scene->create_dynamic_actor();
        // The plain pointer stays usable after ownership moves to actor, and is needed below for
        // the mass. It remains null for a static light.
        body = made.get();
        if (body)
            body->set_mass_offset({0.0f, center_of_mass_height, 0.0f});
        actor = std::move(made);
    } else {
        actor = scene->create_static_actor();
    }
    // A model without an actor may remain here; draw needs both and shows nothing.
    if (!actor)
        return;
    if (model_coll_u* collision = index < definition->model_coll.count() ? definition->model_coll.at(index) : nullptr) {
        // The shapes go on before the mass is set, because the mass box takes the value this call
        // returns.
        const float h = add_roadside_shapes(shapes, *scene, *actor, *collision);
        if (body)
            set_roadside_mass(*body, *scene, mass_box_side, h);
    }
    physics_set_world_placement(placement, actor.get());
    object->node.set_world_placement(placement);

    // Recorded only when all the parts stand, so after an early return built_definition answers
    // null and no glow step runs.
    definition_index = int32_t(definition_at);
    model_index = int32_t(index);
    // The glow object is made here, on the main thread; the segment's job
    // only projects it.
    if (index < definition->decal_size.count() && index < definition->decal_offset.count() &&
        index < definition->decal_material.count() && definition->decal_material.at(index))
        glow = std::make_unique<ground_decal_t>();
}

void tr_light_item_u::build_decal(const segment_t& segment)
{
    const tr_lights_model_u* definition = built_definition();
    if (!glow || !actor || !definition)
        return;
    const uint32_t index = uint32_t(model_index);
    const placement_t world = physics_actor_world_placement(actor.get());
    // The projection works relative to the segment's origin, while the actor's placement is in
    // world coordinates.
    const vec3_t local = position_relative_to_origin(world.position, segment.origin);
    const vec3_t size = definition->decal_size[index];
    decal_projection_t cast;
    // The offset is given in the light's own axes, so it is turned with the light before it is
    // added.
    cast.centre = local + quat_rotate_vector(world.orientation, definition->decal_offset[index]);
    cast.half_size = size * 0.5f;
    cast.rotation = world.orientation;
    cast.mode = DECAL_cast;
    // An empty glow is dropped when it is attached, on the main thread.
    if (glow->project(cast, segment)) {
        // Goes back to world coordinates by adding what was taken off: with world x 1010, local x
        // 10 and a centre at 12, the glow lies at 12 + 1000 = 1012.
        glow->position = cast.centre + (world.position - local);
        glow->radius = glow_sphere_scale * std::max(size.x, size.z);
    }
}

void tr_light_item_u::attach_decal()
{
    const tr_lights_model_u* definition = built_definition();
    if (glow) {
        // The material has to be fetched before the indices are cleared below. Call this once per
        // build: a second call would find no definition and drop the attached glow.
        resource_unit_u* material = definition ? definition->decal_material.at(uint32_t(model_index)) : nullptr;
        // A negative radius marks a glow whose projection gave nothing, since build_decal sets the
        // radius only on success.
        if (glow->radius < 0.0f || !material)
            glow.reset();
        else
            glow->attach(material->get_item());
    }
    definition_index = -1;
    model_index = -1;
}

void tr_light_item_u::reset()
{
    // Shapes hang on the actor: they go first.
    shapes.clear();
    actor.reset();
    glow.reset();
    model.reset();
    // With the indices at -1, build_decal and attach_decal have no definition to work from until
    // the next build succeeds.
    definition_index = -1;
    model_index = -1;
}

void tr_light_item_u::draw(r_draw_context_t& view)
{
    model_object_u* object = model.get();
    if (!actor || !object)
        return;
    // An awake actor is taken as a light that was hit. The flag is never cleared here, so the
    // lamps are cut off once, by an empty hookup map without the state word, and stay dark after
    // the actor comes to rest.
    if (!knocked_over && !actor->is_sleeping()) {
        knocked_over = true;
        object->update_hookups(hookup_map_t{});
    }
    // The model is placed from the actor on each draw, so a falling light is shown where physics
    // has moved it.
    const bool visible = place_for_view(*object, *actor, view);
    const vec3_t position = physics_actor_world_placement(actor.get()).position;
    const float distance_squared = vec3_t::length_squared(position - view.camera_position);
    if (visible) {
        // Far away only the lamps show.
        if (distance_squared > controller_->short_distance_squared)
            object->draw_hookups(view, nullptr);
        else
            object->draw(view);
    }

    // The glow must also be attached: between build and attach_decal it exists but has no material
    // to draw with.
    if (knocked_over || !controller_->night || !visible || !glow || !glow->attached)
        return;
    // From 200 m on the fade has reached zero, so nothing is submitted.
    if (distance_squared >= glow_limit_squared)
        return;
    uint8_t colour[4];
    glow_colour(state(), distance_squared, colour);
    glow->submit(view, colour, controller_->decal_batches);
}

}  // namespace zarel
