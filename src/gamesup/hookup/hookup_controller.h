// What a hookup asks of the map controller it works for: the world's
// parameter packets and vegetation detail, and the queues its lamps, tree
// leaves and billboards join. The map controller implements it.
//
// A hookup never looks for "the" controller: its owner (the map item or the
// vehicle that holds the model) publishes its own controller in the hookup
// map it sets the hookup up with, and the hookup keeps it for its life. So
// with two maps alive (the menu's and a drive) each hookup works for the map
// its owner belongs to.
#pragma once

#include <cstdint>

#include "model/model_hookup.h"
#include "render/parameter_packet.h"
#include "zlcore/math/placement.h"

namespace zarel {

class model_object_u;
class model_template_u;
class r_draw_context_t;

enum light_sprite_kind_t : uint32_t {
    LIGHT_SPRITE_omni = 0,
    LIGHT_SPRITE_directional = 1,  // a lamp that shines along its -z axis
    LIGHT_SPRITE_traffic = 2,
    LIGHT_SPRITE_view_space = 3,   // the position is in view space already
};

class hookup_controller_t {
public:
    // The packets the game gives particle and light-sprite prototypes; null
    // for none.
    virtual const packet_array_t* get_world_packets() const = 0;
    // A model object of the map takes a copy of the world packets.
    virtual void give_world_packets(model_object_u& object, uint32_t packet_index) = 0;
    // 0 none, 1 medium, other values full.
    virtual int32_t get_detail_vegetation() const = 0;
    // Queues a light sprite for the view's next sprite pass.
    virtual void add_light_sprite(const r_draw_context_t& view, model_template_u* model, const placement_t& placement,
                                  uint32_t kind, float intensity, uint32_t colour) = 0;
    virtual void register_billboard(void* published, model_hookup_u* manager) = 0;
    virtual void draw_tree_leaf(r_draw_context_t& view, model_template_u* model, const placement_t& placement,
                                float sway) = 0;

protected:
    ~hookup_controller_t() = default;
};

// The controller is published under the hookup protocol's own class, which
// no hookup publishes anything else under. Null publishes nothing.
void publish_hookup_controller(hookup_map_t& map, hookup_controller_t* controller);
// The controller the owner published; null when it published none.
hookup_controller_t* find_hookup_controller(const hookup_map_t& map);

}  // namespace zarel
