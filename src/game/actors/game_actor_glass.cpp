/*
 * Ties a pane's mesh to draw state held by the pane and hands it to the view each frame. init
 * builds the model packet, puts it in the array and gives the mesh a plain pointer to that array.
 * render then writes the placement into the same packet, so the mesh picks it up without being
 * touched. destroy_attributes undoes the links in the opposite direction, and the base class goes
 * last.
 */
#include "game/actors/game_actor_glass.h"

#include "game/management/scene_packets.h"
#include "render/draw_context.h"
#include "render/render_proto.h"
#include "zlcore/units/unit_clone_destroy.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_actor_glass_u, "game_actor_glass")

void game_actor_glass_u::destroy_attributes()
{
    // The mesh outlives this level: it must not keep reading the array.
    if (sysmem_mesh_t* drawn = mesh(); drawn && drawn->proto.get())
        drawn->proto->packets = nullptr;
    // The array refers to the model packet, so it is let go first.
    packets.reset();
    model_packet.reset();
    destroy_unit_table(&descriptor, this);
    core_interior_glass_u::destroy_attributes();
}

unit_base_t* game_actor_glass_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void game_actor_glass_u::init(const vec3_t& pivot, float angle, float pane_width, float pane_height,
                              float pivot_ratio, float lower_margin, float limit_a, float limit_b, float wiper_length)
{
    core_interior_glass_u::init(pivot, angle, pane_width, pane_height, pivot_ratio, lower_margin, limit_a, limit_b,
                                wiper_length);
    packets = make_pp_array();
    owner_ptr_ret_t<rynpp_model_u> made = create_default_unit<rynpp_model_u>();
    model_packet.adopt(made);
    (*packets)[packet_slot_model].assign(model_packet.get());
    // A pane without a mesh still gets its packets; only the link is left out.
    if (sysmem_mesh_t* drawn = mesh(); drawn && drawn->proto.get())
        drawn->proto->packets = packets.get();
}

void game_actor_glass_u::render(r_draw_context_t& view, const placement_t& interior_placement)
{
    sysmem_mesh_t* drawn = drawn_mesh();
    if (!(drops_source().flags & drops_active) || !drawn || !drawn->proto.get())
        return;
    // Only the position of this copy is rebased, the rest of the placement stays as the caller
    // gave it.
    placement_t at = interior_placement;
    at.position = position_relative_to_origin(at.position, view.view_origin);
    if (rynpp_model_u* packet = model_packet.get())
        packet->set_placement(placement_compose(placement, at));
    view.add(drawn->proto.get(), 0.0f);
}

}  // namespace zarel
