// Places of the game world: cities, countries and ferry connections. Map
// city items find a city by name with the prefix "city".
#pragma once

#include <cstdint>

#include "system/resource_item.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

inline constexpr const char* city_prefix = "city";
// The alignment of a city's name on the map screen when its file names none.
inline constexpr const char* city_default_name_align = "center";

class city_data_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(city_data_u, unit_t)

    city_data_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // Asks for the shadow map when one is named; answers true in every case.
    bool on_loaded() override;

    // Drops the units other subsystems made the city hold, last first.
    void release_references();

    string_dyn_t city_name;
    string_dyn_t short_city_name;
    string_dyn_t shadow_map;
    float ui_x = 0.0f;
    float ui_y = 0.0f;
    token_t ui_name_align;
    array_dyn_t<float> map_x_offsets;
    array_dyn_t<float> map_y_offsets;
    array_dyn_t<string_dyn_t> facts;
    array_dyn_t<string_dyn_t> vehicle_brands;
    float price_coef = 1.0f;
    token_t country;

    // Not attributes.
    c_item_ptr_t shadow_map_item;
    link_array_t<unit_base_t> references;
};

class country_data_u : public unit_t {
    ZL_UNIT_CLASS(country_data_u, unit_t)

    string_dyn_t name;
    string_dyn_t texture_name;
    array_dyn_t<string_dyn_t> facts;
    link_array_t<unit_t> startup;
    token_t capital;
    array_dyn_t<token_t> neighbour;
    uint32_t unlock_price = 0;
    float fuel_price = 0.0f;
};

class ferry_data_u : public unit_t {
    ZL_UNIT_CLASS(ferry_data_u, unit_t)

    string_dyn_t name;
    int32_t price = 0;
    uint32_t time = 0;
    link_ptr_t<unit_t> connection;
};

}  // namespace zarel
