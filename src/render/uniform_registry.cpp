/*
 * Maps uniform names to the functions that supply their values, and holds the helpers such
 * functions use. Registration adds or replaces an entry, and resolving a name gives back its
 * provider. A provider receives the prototype being drawn and appends vectors to an output array,
 * reading the material and packets through the accessors here.
 */
#include "render/uniform_registry.h"

#include <cstring>

#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "system/log.h"

namespace zarel {

namespace {

// Entries are never removed; the registry lives for the whole run.
array_dyn_t<uniform_setup_entry_t>& registry()
{
    // Built at the first call, so registering from another file's static initialiser works in any
    // order.
    static array_dyn_t<uniform_setup_entry_t> entries;
    return entries;
}

uniform_setup_entry_t* find_entry(const char* name)
{
    array_dyn_t<uniform_setup_entry_t>& entries = registry();
    for (uint32_t i = 0; i < entries.count(); ++i)
        if (std::strcmp(entries[i].name, name) == 0)
            return &entries[i];
    return nullptr;
}

// Writes four vectors, as many as a matrix takes.
void zero_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append_zeros(out, 4); }

}  // namespace

void register_uniform(const char* name, uniform_provider_t provider)
{
    if (uniform_setup_entry_t* entry = find_entry(name)) {
        // Registering a name again replaces its provider, so a name has one entry.
        entry->provider = provider;
        return;
    }
    array_dyn_t<uniform_setup_entry_t>& entries = registry();
    if (!entries.append_copy(entries.count() - 1, uniform_setup_entry_t{name, provider}))
        log_error("[gfx] failed to register uniform (%s)", name);
}

uniform_provider_t uniform_resolve(const char* name)
{
    if (uniform_setup_entry_t* entry = find_entry(name))
        return entry->provider;
    log_error("[gfx] failed to resolve uniform (%s)", name);
    // The caller gets a callable provider even for an unknown name.
    return &zero_provider;
}

const array_t<uniform_setup_entry_t>& uniform_entries() { return registry(); }

const material_t* proto_material(const r_proto_t* proto)
{
    c_item_t* item = proto ? proto->material : nullptr;
    // The size check keeps a shorter block from being read as a material.
    if (!item || !item->ensure_resident() || !item->data || item->data_size < sizeof(material_t))
        return nullptr;
    return static_cast<const material_t*>(item->data);
}

const packet_array_t* proto_packets(const r_proto_t* proto) { return proto ? proto->packets : nullptr; }

void uniform_append_growing(array_t<vec4_t>& out, const vec4_t& value)
{
    out.append_copy(out.count() - 1, value);
}

void uniform_append(array_t<vec4_t>& out, const mat4_t& rows)
{
    const uint32_t count = out.count();
    // With capacity 16, a count of 12 still fits here; 13 goes row by row below.
    if (out.capacity() - count >= 4 && out.set_count(count + 4)) {
        for (int row = 0; row < 4; ++row)
            out.data()[count + uint32_t(row)] = vec4_t{rows.at(row, 0), rows.at(row, 1), rows.at(row, 2), rows.at(row, 3)};
        return;
    }
    for (int row = 0; row < 4; ++row)
        uniform_append(out, vec4_t{rows.at(row, 0), rows.at(row, 1), rows.at(row, 2), rows.at(row, 3)});
}

void uniform_append_zeros(array_t<vec4_t>& out, uint32_t vectors)
{
    for (uint32_t i = 0; i < vectors; ++i)
        uniform_append(out, vec4_t{0.0f, 0.0f, 0.0f, 0.0f});
}

}  // namespace zarel
