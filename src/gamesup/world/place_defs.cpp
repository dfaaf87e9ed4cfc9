/*
 * Binds the attributes of cities, countries and ferries to their unit files and manages what a
 * city holds besides them. Loading a city requests its shadow map as a resource, and destroying it
 * lets go of references and shadow map before the attributes.
 */
#include "gamesup/world/place_defs.h"

#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(city_data_u, "city_data",
    ZL_ATTR(city_name),
    ZL_ATTR(short_city_name),
    ZL_ATTR(shadow_map),
    ZL_ATTR(ui_x),
    ZL_ATTR(ui_y),
    ZL_ATTR(ui_name_align),
    ZL_ATTR(map_x_offsets),
    ZL_ATTR(map_y_offsets),
    ZL_ATTR(facts),
    ZL_ATTR(vehicle_brands),
    ZL_ATTR(price_coef),
    ZL_ATTR(country))

ZL_UNIT_ATTRIBUTES(country_data_u, "country_data",
    ZL_ATTR(name),
    ZL_ATTR(texture_name),
    ZL_ATTR(facts),
    ZL_ATTR(startup),
    ZL_ATTR(capital),
    ZL_ATTR(neighbour),
    ZL_ATTR(unlock_price),
    ZL_ATTR(fuel_price))

ZL_UNIT_ATTRIBUTES(ferry_data_u, "ferry_data",
    ZL_ATTR(name),
    ZL_ATTR(price),
    ZL_ATTR(time),
    ZL_ATTR(connection))

city_data_u::city_data_u() { token_t::from_string(city_default_name_align, ui_name_align); }

void city_data_u::destroy_attributes()
{
    // References and shadow map are not attributes, so destroy_unit_table would leave them held.
    release_references();
    shadow_map_item.assign(nullptr);
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* city_data_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool city_data_u::on_loaded()
{
    memory_manager_t* manager = current_memory_manager();
    // Without a name or a memory manager there is nothing to ask for, and the city still counts as
    // loaded.
    if (shadow_map.length() == 0 || !manager)
        return true;
    resource_request_t request;
    request.mode = 1;
    request.name = shadow_map.c_str();
    shadow_map_item.assign(manager->get_resource(request));
    return true;
}

void city_data_u::release_references()
{
    // Cutting the count by one each time fixes the order: with three references, index 2 goes
    // first and index 0 last.
    for (uint32_t n = references.count(); n > 0; --n)
        references.set_count(n - 1);
}

}  // namespace zarel
