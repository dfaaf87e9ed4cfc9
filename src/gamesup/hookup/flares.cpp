/*
 * Decides for four kinds of lamp whether their flare shows, and hands the visible ones to the
 * hookup controller as light sprites. Three of them keep a pointer to a value published in the
 * hookup map and read it anew at each draw, so that value must outlive its use here; the blinking
 * lamp runs on its own timer instead. All of them draw through one shared helper.
 */
#include "gamesup/hookup/flares.h"

#include "gamesup/hookup/game_time.h"
#include "render/draw_context.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/vec.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(flare_vehicle_u, "flare_vehicle", ZL_ATTR(directional_flare), ZL_ATTR(active_flag), ZL_ATTR(model))
ZL_UNIT_ATTRIBUTES(flare_lamp_u, "flare_lamp", ZL_ATTR(directional_flare), ZL_ATTR(model))
ZL_UNIT_ATTRIBUTES(flare_blink_u, "flare_blink", ZL_ATTR(directional_flare), ZL_ATTR(model), ZL_ATTR(blink_delay_on),
                   ZL_ATTR(blink_delay_off), ZL_ATTR(blink_desync))
ZL_UNIT_ATTRIBUTES(flare_traffic_light_u, "flare_traffic_light", ZL_ATTR(active_state), ZL_ATTR(model))

namespace {

uint32_t flare_kind(bool directional) { return directional ? LIGHT_SPRITE_directional : LIGHT_SPRITE_omni; }

// Lamps hung on nothing are placed in map coordinates, which the view
// measures from its origin.
void submit_flare(hookup_controller_t* controller, r_draw_context_t& context, model_template_u* model,
                  placement_node_t& node, uint32_t kind, bool relative_when_root)
{
    // A lamp without a controller or with a model that is not live draws nothing, so callers need
    // not check.
    if (!controller || !model || !model->is_live())
        return;
    placement_t placement = hookup_world_placement(node);
    if (relative_when_root && !node.parent)
        placement.position = position_relative_to_origin(placement.position, context.view_origin);
    controller->add_light_sprite(context, model, placement, kind, 1.0f, 0);
}

}  // namespace

// Held through a pointer, so another source of numbers can be put in its place.
float (*flare_blink_u::random_unit)() = rand_unit_float;

void flare_vehicle_u::update_hookup(const hookup_map_t& map)
{
    light_bits = static_cast<const uint32_t*>(find_published(map, &descriptor));
}

void flare_vehicle_u::draw(r_draw_context_t& context)
{
    // One shared bit is enough: a flag of 6 shows for light bits of 2 but not for 1. With nothing
    // published the lamp stays dark.
    if (light_bits && (active_flag & *light_bits) != 0)
        submit_flare(controller, context, model.get(), node, flare_kind(directional_flare), false);
}

void flare_lamp_u::update_hookup(const hookup_map_t& map)
{
    night_flag = static_cast<const uint8_t*>(find_published(map, &descriptor));
}

void flare_lamp_u::draw(r_draw_context_t& context)
{
    if (night_flag && *night_flag != 0)
        submit_flare(controller, context, model.get(), node, flare_kind(directional_flare), true);
}

void flare_blink_u::update_hookup(const hookup_map_t& map)
{
    bool present = false;
    const void* value = find_published(map, &descriptor, &present);
    // Only an entry that is present but null turns the lamp off; with no entry at all it blinks.
    disabled = present && !value;
    blink_timer = 0.0f;
}

void flare_blink_u::handler() { advance(game_frame_step()); }

void flare_blink_u::advance(float seconds)
{
    blink_timer += seconds;
    if (lit) {
        if (blink_timer >= blink_delay_on) {
            lit = false;
            // Taking off the delay instead of zeroing the timer keeps the surplus: 0.52 s against
            // a delay of 0.5 carries 0.02 into the dark phase. At most one change is made per
            // call, however long the step.
            blink_timer -= blink_delay_on;
        }
    } else if (blink_timer >= blink_delay_off) {
        // With a lit delay of 0.5, a desync of 0.2 and a random 0.5, the lit phase starts 0.1 in
        // and lasts about 0.4.
        blink_timer -= blink_delay_off;
        lit = true;
        // Cutting a random part of the lit phase lets lamps with the same
        // delays drift apart.
        blink_timer += blink_desync * random_unit();
    }
}

void flare_blink_u::draw(r_draw_context_t& context)
{
    if (!disabled && lit)
        submit_flare(controller, context, model.get(), node, flare_kind(directional_flare), true);
}

void flare_traffic_light_u::update_hookup(const hookup_map_t& map)
{
    state_bits = static_cast<const uint32_t*>(find_published(map, &descriptor));
}

void flare_traffic_light_u::draw(r_draw_context_t& context)
{
    // The state is a set of bits too, so one flare can serve several states of the light.
    if (state_bits && (active_state & *state_bits) != 0)
        submit_flare(controller, context, model.get(), node, LIGHT_SPRITE_traffic, false);
}

}  // namespace zarel
