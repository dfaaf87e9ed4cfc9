/*
 * Gives a sign its overlay board and registers billboards with the controller. Overlay setup goes
 * from the type key to a label and a model, from the board index to that label's token, and from
 * the token to a look, of which it creates an object. When any of these steps fails the overlay
 * stays without a board, and draw then does nothing.
 */
#include "gamesup/hookup/sign_hookups.h"

#include "gamesup/management/item/sign_item.h"
#include "model/model_desc.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sign_overlay_u, "sign_overlay", ZL_ATTR(model_type), ZL_ATTR(board_index))
ZL_UNIT_ATTRIBUTES(billboard_manager_u, "billboard_manager")

namespace {

constexpr uint32_t key_mask = 0xFFFF;

}  // namespace

void give_world_packets(hookup_controller_t* controller, model_object_u& object)
{
    if (controller)
        controller->give_world_packets(object, 0);
}

bool sign_overlay_u::on_loaded()
{
    // Only the low 16 bits count: 0x00010002 becomes 2, the road name.
    model_type &= key_mask;
    board_index &= key_mask;
    return model_hookup_u::on_loaded();
}

void sign_overlay_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    controller = find_hookup_controller(map);
    attach_hookup_node(node, owner, placement);
    // The sign is looked up under this overlay's own descriptor, and the cast trusts that whatever
    // is published there is a sign_item_u.
    const auto* sign = static_cast<const sign_item_u*>(find_published(map, &descriptor));
    if (!sign)
        return;
    const char* model_name = nullptr;
    // A pointer to member lets the switch pick the label before the board index has been checked.
    token_t sign_board_t::*label = nullptr;
    switch (model_type & key_mask) {
    case first_text:
        label = &sign_board_t::first_text;
        model_name = "/model/sign/overlay/city.zmd";
        break;
    case second_text:
        label = &sign_board_t::second_text;
        model_name = "/model/sign/overlay/city.zmd";
        break;
    case road_name:
        label = &sign_board_t::road_name;
        model_name = "/model/sign/overlay/road.zmd";
        break;
    default:
        return;
    }
    // The index is a 16-bit key; a sign has three boards.
    const uint32_t index = board_index & key_mask;
    if (index >= sign_item_u::board_count)
        return;
    const token_t look = sign->boards[index].*label;
    // A zero token is a blank label and ends quietly, unlike an unknown look, which is logged.
    if (look.value == 0)
        return;
    model_desc_u* desc = load_model_desc(model_name);
    if (!desc)
        return;
    const int32_t look_index = desc->find_look(look);
    if (look_index < 0) {
        char text[token_t::text_capacity];
        token_t::to_string(look, text);
        log_warning("[model] Unknown look name '%s' on model '%s'", text, model_name);
        return;
    }
    model_object_u* made = desc->create_object(look_index, 0, model_packet_map_t{}, false);
    if (!made)
        return;
    board.assign(made);
    give_world_packets(controller, *made);
    // The object's own hookups get the same map, so they can find the same published data.
    if (owner) {
        made->setup_hookup(owner, placement, map);
    } else {
        made->node.invalidate();
        made->node.local_placement = placement;
    }
}

void sign_overlay_u::draw(r_draw_context_t& context)
{
    model_object_u* object = board.get();
    if (!object || !object->is_live())
        return;
    const sphere_t sphere = object->get_world_bounding_sphere();
    if (context.is_visible(sphere.centre, sphere.radius))
        object->draw(context);
}

void billboard_manager_u::update_hookup(const hookup_map_t& map)
{
    // This runs at every update, so the same manager can be registered repeatedly, with null when
    // nothing is published.
    if (controller)
        controller->register_billboard(find_published(map, &descriptor), this);
}

}  // namespace zarel
