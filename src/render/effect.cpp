/*
 * Ties effects to their passes and to the .rfx unit they name as source. create_pass() makes a
 * pass that links back to its effect, and set_source() keeps the source's item referenced until
 * another source, or null, replaces it. Destroying an effect drops its passes first and then that
 * reference.
 */
#include "render/effect.h"

#include "render/effect_file.h"
#include "system/memory_server.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(effect_pass_u, "effect_pass")
ZL_UNIT_ATTRIBUTES(effect_u, "effect")
ZL_UNIT_ATTRIBUTES(dry_u, "dry")

void effect_pass_u::destroy_attributes()
{
    state.assign(nullptr);
    vertex_program.assign(nullptr);
    fragment_program.assign(nullptr);
    effect.reset();
    unit_t::destroy_attributes();
}

void effect_u::destroy_attributes()
{
    passes.clear();
    set_source(nullptr);
    unit_t::destroy_attributes();
}

effect_pass_u* effect_u::create_pass()
{
    memory_server_t* server = current_memory_server();
    if (!server || !server->unit_system())
        return nullptr;
    auto* pass = static_cast<effect_pass_u*>(
        unit_system_t::create_unit(server->unit_system(), &effect_pass_u::descriptor));
    if (pass)
        pass->effect.assign(this);
    return pass;
}

void effect_u::set_source(rfx_u* unit)
{
    // The new reference is taken before the old one goes, so setting the same source again cannot
    // let its count reach zero in between.
    if (unit && unit->get_item())
        unit->get_item()->add_reference();
    rfx_u* old = source_;
    source_ = unit;
    if (old && old->get_item())
        old->get_item()->release_reference();
}

}  // namespace zarel
