/*
 * Runs particle generators on behalf of the hookups that own them. Setup binds each generator to
 * its set, lets the set read what is published, then has the buffers built; after that the handler
 * advances the generators and draw passes them the context. Vehicle sets switch emission by
 * condition bits, model sets skip drawing by camera distance, and the wheel hookup forwards its
 * calls to clones of vehicle sets.
 */
#include "gamesup/hookup/particle_set.h"

#include "gamesup/hookup/game_time.h"
#include "render/draw_context.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(particle_set_u, "particle_set", ZL_ATTR(gen_array))
ZL_UNIT_ATTRIBUTES(vehicle_particle_u, "vehicle_particle", ZL_ATTR(active_flag))
ZL_UNIT_ATTRIBUTES(model_particle_u, "model_particle", ZL_ATTR(active_distance))
ZL_UNIT_ATTRIBUTES(wheel_particles_u, "wheel_particles")

void particle_set_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    controller = find_hookup_controller(map);
    attach_hookup_node(node, owner, placement);
    for (uint32_t i = 0; i < gen_array.count(); ++i)
        if (particle_gen_u* gen = gen_array.at(i))
            gen->bind_to_owner(this);
    // The call is virtual: a vehicle or model set reads its published data here, before any
    // buffers are built.
    update_hookup(map);
    for (uint32_t i = 0; i < gen_array.count(); ++i)
        if (particle_gen_u* gen = gen_array.at(i))
            gen->build_buffers();
}

void particle_set_u::update_hookup(const hookup_map_t&) {}

void particle_set_u::handler()
{
    const float dt = game_frame_step();
    for (uint32_t i = 0; i < gen_array.count(); ++i)
        if (particle_gen_u* gen = gen_array.at(i))
            gen->update(dt, emit);
}

void particle_set_u::draw(r_draw_context_t& context)
{
    for (uint32_t i = 0; i < gen_array.count(); ++i)
        if (particle_gen_u* gen = gen_array.at(i))
            gen->draw(context);
}

void particle_set_u::give_world_packets()
{
    // Without a controller the prototypes are given null, which replaces whatever packets they
    // held.
    const packet_array_t* packets = controller ? controller->get_world_packets() : nullptr;
    for (uint32_t i = 0; i < gen_array.count(); ++i)
        if (particle_gen_u* gen = gen_array.at(i); gen && gen->proto.get())
            gen->proto->packets = packets;
}

void vehicle_particle_u::update_hookup(const hookup_map_t& map)
{
    give_world_packets();
    // The cast is unchecked and the pointer is read again every frame, so the publisher must keep
    // a vehicle_particle_state_t alive there until the next update.
    state = static_cast<const vehicle_particle_state_t*>(find_published(map, &descriptor));
    emit = false;
}

void vehicle_particle_u::handler()
{
    particle_set_u::handler();
    // A mask of 0x6 meets condition bits 0x4, as the AND leaves 0x4; a mask of 0 never emits.
    emit = state && (active_flag & state->condition_bits) != 0;
}

placement_t vehicle_particle_u::emitter_transform() const { return state ? state->placement : placement_t{}; }

bool model_particle_u::on_loaded()
{
    // Squared once so that draw needs no square root: 30 becomes 900, and low detail then cuts it
    // to 225, which is 15 units or half the reach. The unset default only grows when squared and
    // still counts as unlimited.
    active_distance *= active_distance;
    drawn_distance = active_distance;
    return particle_set_u::on_loaded();
}

void model_particle_u::update_hookup(const hookup_map_t& map)
{
    drawn_distance = active_distance;
    if (active_distance < unlimited_distance) {
        const int32_t detail = controller ? controller->get_detail_vegetation() : 2;
        // Zero hides the set even with the camera right on it, because draw asks for strictly more
        // than the squared distance.
        if (detail == 0)
            drawn_distance = 0.0f;
        else if (detail == 1)
            drawn_distance = active_distance * 0.25f;
    }
    particle_set_u::update_hookup(map);
    give_world_packets();
}

void model_particle_u::draw(r_draw_context_t& context)
{
    const vec3_t position = hookup_world_placement(node).position;
    if (drawn_distance > vec3_t::length_squared(position - context.camera_position))
        particle_set_u::draw(context);
}

void wheel_particles_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    for (const char* name : set_names) {
        unit_t* unit = find_unit_by_name(name);
        // The kind check is what makes the static_cast of the clone below valid.
        if (!unit || !unit->is_live() || !unit_is_kind_of(unit, &vehicle_particle_u::descriptor))
            continue;
        owner_ptr_t<unit_base_t> copy(unit->clone());
        auto* set = static_cast<vehicle_particle_u*>(copy.get());
        if (!set || !set->is_live())
            continue;
        set->setup_hookup(owner, placement, map);
        sets.append_move(sets.count() - 1, std::move(copy));
    }
    placed_hookup_u::setup_hookup(owner, placement, map);
}

void wheel_particles_u::update_hookup(const hookup_map_t& map)
{
    for (uint32_t i = 0; i < sets.count(); ++i)
        if (vehicle_particle_u* set = sets.at(i))
            set->update_hookup(map);
}

void wheel_particles_u::handler()
{
    for (uint32_t i = 0; i < sets.count(); ++i)
        if (vehicle_particle_u* set = sets.at(i))
            set->handler();
}

void wheel_particles_u::draw(r_draw_context_t& context)
{
    for (uint32_t i = 0; i < sets.count(); ++i)
        if (vehicle_particle_u* set = sets.at(i))
            set->draw(context);
}

}  // namespace zarel
