/*
 * Loads the career's locations, mission points and tagged effects on top of the engine server's
 * own data, and answers look-ups in them. The unit lists keep dead and unresolved entries, so
 * access by index goes through entry_of, which turns those into null, and the search by name
 * builds on it. Effects are held in an array parallel to tagged_effects, so an index found in one
 * is valid in the other.
 */
#include "game/world/resource_server.h"

#include <cstring>

#include "gamesup/management/core_ctrl.h"
#include "render/effect_manager.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// No keys: the lists and effects are filled by load_all, and destroy_attributes must release them
// explicitly.
ZL_UNIT_ATTRIBUTES(resource_server_u, "resource_server")

void resource_server_u::destroy_attributes()
{
    for (link_ptr_t<effect_u>& effect : effects)
        effect.reset();
    mission_points.clear();
    locations.clear();
    destroy_unit_table(&descriptor, this);
    core_resource_server_u::destroy_attributes();
}

unit_base_t* resource_server_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void resource_server_u::load_all()
{
    core_resource_server_u::load_all();
    load_locations();
    log_info("Loading mission data ....");
    load_filtered_unit_array(mission_point_path, mission_points);
    take_tagged_effects();
}

void resource_server_u::reload_game_data() { load_locations(); }

void resource_server_u::load_locations()
{
    log_info("Loading locations ....");
    load_filtered_unit_array(location_path, locations);
}

// An effect the manager cannot make keeps no reference and no tag; the
// manager's own line names it.
void resource_server_u::take_tagged_effects()
{
    for (uint32_t i = 0; i < tagged_effect_count; ++i) {
        effect_u* effect = effect_manager_get(tagged_effects[i].name);
        // Assigned even when null, so that a reload does not leave an earlier effect in the slot.
        effects[i].assign(effect);
        if (effect)
            effect->tag = tagged_effects[i].tag;
    }
}

namespace {

// A live unit of the class: the lists also keep the dead entries and the
// unresolved references of a file.
template <typename T>
T* entry_of(const owner_array_t<T>& list, uint32_t index)
{
    unit_base_t* unit = list[index].get();
    // The class is tested before the cast because the list hands out plain unit_base_t pointers,
    // whatever unit the entry refers to.
    return unit && unit->is_live() && unit_class_is_kind_of(unit, &T::descriptor) ? static_cast<T*>(unit)
                                                                                    : nullptr;
}

}  // namespace

location_u* resource_server_u::location_at(uint32_t index) const { return entry_of(locations, index); }

mission_point_data_u* resource_server_u::mission_point_at(uint32_t index) const
{
    return entry_of(mission_points, index);
}

int32_t resource_server_u::find_location_index(const char* name) const
{
    if (!name)
        return -1;
    string_dyn_t unit_name;
    // The second bound keeps the index within int32_t, since negative results are reserved for not
    // found.
    for (uint32_t i = 0; i < locations.count() && i <= uint32_t(INT32_MAX); ++i) {
        const location_u* location = location_at(i);
        if (!location)
            continue;
        // One string is reused for all entries; when get_name fails its content is not compared.
        if (location->get_name(unit_name) && std::strcmp(unit_name.c_str(), name) == 0)
            return int32_t(i);
    }
    return -1;
}

location_u* resource_server_u::find_location(const char* name) const
{
    const int32_t index = find_location_index(name);
    return index < 0 ? nullptr : location_at(uint32_t(index));
}

effect_u* resource_server_u::tagged_effect(uint32_t tag) const
{
    // Tag 17, for example, stands at position 2 of tagged_effects, so effects[2] is returned,
    // which may be null.
    for (uint32_t i = 0; i < tagged_effect_count; ++i)
        if (tagged_effects[i].tag == tag)
            return static_cast<effect_u*>(effects[i].get());
    return nullptr;
}

resource_server_u* game_resource_server(const core_ctrl_u& controller)
{
    // The controller may have no server yet, and a server of another class must not be cast.
    core_resource_server_u* server = controller.resource_server.get();
    return server && unit_class_is_kind_of(server, &resource_server_u::descriptor)
               ? static_cast<resource_server_u*>(server)
               : nullptr;
}

}  // namespace zarel
