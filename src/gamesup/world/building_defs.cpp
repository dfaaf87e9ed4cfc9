/*
 * Prepares a building model for being bent along a curve. It makes the template of the chosen
 * look, measures the z range of each part and of the whole, and weighs vertices and locators
 * against one or the other. An alternate model is weighed part by part, so each part runs from 0
 * to 1 by itself; other models are weighed over their whole length. Missing lengths are filled in
 * last from the same ranges.
 */
#include "gamesup/world/building_defs.h"

#include <vector>

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(building_model_u, "building_model",
    ZL_ATTR(model_desc),
    ZL_ATTR(look_name),
    ZL_ATTR(width),
    ZL_ATTR(single_part),
    ZL_ATTR(alternate_model),
    ZL_ATTR(follow_dir))

ZL_UNIT_ATTRIBUTES(building_scheme_u, "building_scheme",
    ZL_ATTR(name),
    ZL_ATTR(models),
    ZL_ATTR(player_limiter),
    ZL_ATTR(player_trigger))

void building_model_u::destroy_attributes()
{
    model.reset();
    weights.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* building_model_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

bool part_is_named(token_t name, const char* a, const char* b)
{
    token_t first;
    token_t second;
    token_t::from_string(a, first);
    token_t::from_string(b, second);
    // Either spelling of a part's name is accepted.
    return name == first || name == second;
}

}  // namespace

void building_model_u::prepare()
{
    model_desc_u* desc = model_desc.get();
    token_t wanted = look_name;
    // The flag bit is cleared before the search, and a name with nothing left after that counts as
    // no name, which means look 0.
    wanted.value &= ~token_t::flag_bit;
    const int32_t look = desc && wanted.value != 0 ? desc->find_look(wanted) : 0;
    model_template_u* shape = remake_bent_template(model, weights, desc, look);
    if (!shape)
        return;

    std::vector<z_range_t> parts(shape->part_count);
    z_range_t whole;
    for (uint32_t p = 0; p < shape->part_count; ++p) {
        parts[p] = model_part_z_range(*shape, p);
        if (parts[p].lo < whole.lo)
            whole.lo = parts[p].lo;
        if (parts[p].hi > whole.hi)
            whole.hi = parts[p].hi;
    }
    // A width from the file takes precedence over the measured length. With width 20 and a lowest
    // z of -5, z 10 gives 15 * 0.05 = 0.75. A model with no extent gets scale 0, so its weights
    // are all 0.
    const float scale = width > 0.0f ? 1.0f / width : (whole.hi > whole.lo ? 1.0f / whole.length() : 0.0f);
    auto weigh = [&](float z, uint32_t part) {
        if (alternate_model)
            return part < parts.size() ? parts[part].weight(z) : 0.0f;
        return snap_weight((z - whole.lo) * scale);
    };

    model_geom_u* geom = shape->get_geom();
    const uint32_t locators = geom ? geom->get_locator_count() : 0;
    // Sizing clears the old weights and must come before both the vertex pass and the locator
    // loop, which write into the tables.
    weights.size_for(*shape, locators);
    weights.weigh_vertices(*shape, weigh);
    // A locator is measured in the part of its own index; the locators past
    // the last part of an alternate model in the last part's range.
    for (uint32_t j = 0; j < locators; ++j) {
        float transform[8] = {};
        // The geometry is not null here, since without one the locator count is 0.
        geom->get_locator_transform(j, transform);
        const uint32_t part = j < shape->part_count ? j : (shape->part_count ? shape->part_count - 1 : 0);
        weights.locator_weights[j] = weigh(transform[2], part);
    }

    if (alternate_model) {
        for (uint32_t p = 0; p < shape->part_count; ++p) {
            const token_t name = model_part_name(*shape, p);
            // Once a start part has given a width of at least 0.01, later ones leave it alone. The
            // center length has no such test, so the last matching part decides it.
            if (part_is_named(name, "start", "start5m") && width < 0.01f && !parts[p].is_empty())
                width = parts[p].length();
            if (part_is_named(name, "center", "center5m") && !parts[p].is_empty())
                center_length = parts[p].length();
        }
    } else if (width < 0.01f && !whole.is_empty()) {
        width = whole.length();
    }
}

}  // namespace zarel
