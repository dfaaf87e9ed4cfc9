/*
 * Lists the attributes of sign models, traffic light models and overlay names, and limits traffic
 * lights to the variants that can be built. The limit is applied on load, to each list of a light
 * separately.
 */
#include "gamesup/world/sign_defs.h"

#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sign_model_u, "sign_model",
    ZL_ATTR(sign_name),
    ZL_ATTR(board_type),
    ZL_ATTR(model_desc),
    ZL_ATTR(model_coll),
    ZL_ATTR(look_name),
    ZL_ATTR(dynamic),
    ZL_ATTR(short_distance),
    ZL_ATTR(decal_mat),
    ZL_ATTR(decal_size),
    ZL_ATTR(decal_off),
    ZL_ATTR(plain_decal),
    ZL_ATTR(shadow_mat),
    ZL_ATTR(shadow_size))

ZL_UNIT_ATTRIBUTES(tr_lights_model_u, "tr_lights_model",
    ZL_ATTR(name),
    ZL_ATTR(model_desc),
    ZL_ATTR(model_coll),
    ZL_ATTR(decal_size),
    ZL_ATTR(decal_offset),
    ZL_ATTR(decal_material),
    ZL_ATTR(dynamic))

ZL_UNIT_ATTRIBUTES(overlay_def_u, "overlay_def",
    ZL_ATTR(road_names),
    ZL_ATTR(city_names))

namespace {

// Works on both resource and plain arrays, as it needs only count and set_count. The warning comes
// before the cut because it reports the original length.
template <typename A>
void keep_variants(A& list, const char* key, const char* light)
{
    if (list.count() <= tr_lights_model_u::max_variants)
        return;
    log_warning("Traffic light '%s' lists %u entries in '%s'; only the first %u are used.", light, list.count(), key,
                tr_lights_model_u::max_variants);
    list.set_count(tr_lights_model_u::max_variants);
}

}  // namespace

bool tr_lights_model_u::on_loaded()
{
    // The lights and their decals are built for three variants at most.
    string_dyn_t unit_name;
    get_name(unit_name);
    // Each list is cut on its own and short ones are not padded: five models with two decal sizes
    // become three and two, so an index valid in one list may be outside another.
    keep_variants(model_desc, "model_desc", unit_name.c_str());
    keep_variants(model_coll, "model_coll", unit_name.c_str());
    keep_variants(decal_size, "decal_size", unit_name.c_str());
    keep_variants(decal_offset, "decal_offset", unit_name.c_str());
    keep_variants(decal_material, "decal_material", unit_name.c_str());
    return true;
}

}  // namespace zarel
