/*
 * Implements tree leaves, which pass their model and placement to the controller, and an animated
 * model, which owns a model object and plays one animation on it. For the animated one, set-up
 * makes the object, update_hookup places it, handler advances its animation and draw places it
 * again for the view. These steps do nothing when no object was made.
 */
#include "gamesup/hookup/model_hookups.h"

#include "gamesup/hookup/game_time.h"
#include "gamesup/hookup/sign_hookups.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/vec.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(tree_leaf_base_u, "tree_leaf_base", ZL_ATTR(model))
ZL_UNIT_ATTRIBUTES(tree_leaf_u, "tree_leaf")
ZL_UNIT_ATTRIBUTES(animated_hookup_u, "animated_hookup", ZL_ATTR(model), ZL_ATTR(animation))
ZL_UNIT_ATTRIBUTES_ABSTRACT(core_parked_car_u, "core_parked_car", ZL_ATTR(truck_model), ZL_ATTR(low_poly_only),
                            ZL_ATTR(no_trailer), ZL_ATTR(always_visible), ZL_ATTR(actor_min_distance))

void tree_leaf_base_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    placed_hookup_u::setup_hookup(owner, placement, map);
    random_factor = rand_unit_float() + 0.3f;
}

void tree_leaf_u::draw(r_draw_context_t& context)
{
    if (controller)
        controller->draw_tree_leaf(context, model.get(), hookup_world_placement(node), sway);
}

void animated_hookup_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    // The object takes its packets before the common set-up would take the
    // controller.
    controller = find_hookup_controller(map);
    if (model && animation) {
        object.assign(model->create_object(int32_t(0), int32_t(0), model_packet_map_t{}, false));
        if (model_object_u* made = object.get(); made && made->is_live()) {
            animation_slot = made->start_animation(animation.get(), 1.0f);
            // A negative slot means no animation was started; the object is still kept and drawn.
            if (animation_slot >= 0) {
                made->clear_stop_frame(uint32_t(animation_slot));
                made->resume_animation(uint32_t(animation_slot));
            }
            give_world_packets(controller, *made);
        }
    }
    // Also reached when the model or the animation is not set. Dropping a dead object leaves a
    // null pointer, the one thing the other methods test.
    if (!object.get() || !object->is_live()) {
        object.reset();
        log_error("Unable to create the model object!");
    }
    // Runs last because it calls update_hookup, which places the object made above.
    placed_hookup_u::setup_hookup(owner, placement, map);
}

void animated_hookup_u::update_hookup(const hookup_map_t&)
{
    if (model_object_u* made = object.get())
        made->node.set_world_placement(hookup_world_placement(node));
}

void animated_hookup_u::handler()
{
    if (model_object_u* made = object.get())
        made->advance_animations(game_frame_step());
}

void animated_hookup_u::draw(r_draw_context_t& context)
{
    model_object_u* made = object.get();
    if (!made)
        return;
    // A copy, so the shift by the view origin does not reach the hookup's node. The object's own
    // node does keep the shifted placement, and the bounding sphere tested below is therefore
    // relative to the view origin too.
    placement_t placement = hookup_world_placement(node);
    placement.position = position_relative_to_origin(placement.position, context.view_origin);
    made->node.set_world_placement(placement);
    const sphere_t sphere = made->get_world_bounding_sphere();
    if (context.is_visible(sphere.centre, sphere.radius))
        made->draw(context);
}

}  // namespace zarel
