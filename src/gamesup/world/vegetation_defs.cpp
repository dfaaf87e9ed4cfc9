/*
 * Lists the attributes of the vegetation definitions and converts them on load to the units used
 * afterwards: percentages become factors, and offsets and distances become squares. Detail
 * vegetation also keeps one shared template per model descriptor, which callers refer to by index.
 */
#include "gamesup/world/vegetation_defs.h"

#include <cmath>

#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vegetation_model_u, "vegetation_model",
    ZL_ATTR(model),
    ZL_ATTR(poly_model),
    ZL_ATTR(shadow_size),
    ZL_ATTR(use_collision),
    ZL_ATTR(colbox_size))

ZL_UNIT_ATTRIBUTES(vegetation_data_u, "vegetation_data",
    ZL_ATTR(name),
    ZL_ATTR(models),
    ZL_ATTR(min_offset),
    ZL_ATTR(max_offset),
    ZL_ATTR(wrap_size),
    ZL_ATTR(min_size_perc),
    ZL_ATTR(max_size_perc),
    ZL_ATTR(hi_poly_veg_distance))

ZL_UNIT_ATTRIBUTES(detail_vegetation_data_u, "detail_vegetation_data",
    ZL_ATTR(wrap_size),
    ZL_ATTR(min_distance),
    ZL_ATTR(max_distance),
    ZL_ATTR(wrap_size_tweak_coef),
    ZL_ATTR(model_scale_tweak_coef))

ZL_UNIT_ATTRIBUTES(detail_vegetation_def_u, "detail_vegetation_def",
    ZL_ATTR(texture),
    ZL_ATTR(model))

bool vegetation_data_u::on_loaded()
{
    // The span must be taken before the offsets are squared below: 5 and 25 give 20, while their
    // squares would give 600. Too wide a span is only logged.
    const float span = std::fabs(max_offset - min_offset);
    if (span > wrap_size)
        log_error("Vegetation schema '%s' has wrap_size (%g) smaller than the generation span (%g).", name.c_str(),
                  double(wrap_size), double(span));
    // These conversions overwrite the loaded values, so running them twice would spoil them: 80
    // percent becomes 0.8, an offset of 5 becomes 25. Squaring also drops an offset's sign.
    min_size_perc *= 0.01f;
    max_size_perc *= 0.01f;
    min_offset *= min_offset;
    max_offset *= max_offset;
    hi_poly_veg_distance *= hi_poly_veg_distance;
    return true;
}

void vegetation_data_u::precache_models()
{
    for (uint32_t i = 0; i < models.count(); ++i) {
        vegetation_model_u* plant = models.at(i);
        if (!plant || !plant->is_live() || !plant->model)
            continue;
        // The template is built only for what building it loads, and is destroyed at once.
        if (model_template_u* shape = plant->model->create_template(0, 0, false))
            destroy_unit(shape);
    }
}

bool detail_vegetation_data_u::on_loaded()
{
    // A distance of 30 is kept as 900, so compare it with squared distances.
    min_distance *= min_distance;
    max_distance *= max_distance;
    return true;
}

void detail_vegetation_data_u::destroy_attributes()
{
    shared_templates.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* detail_vegetation_data_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Asking again for the same descriptor returns the same index; -1 means no descriptor, no template
// or no room in the list.
int32_t detail_vegetation_data_u::find_or_add_template(model_desc_u* desc)
{
    if (!desc)
        return -1;
    for (uint32_t i = 0; i < shared_templates.count(); ++i) {
        model_template_u* shape = shared_templates.at(i);
        if (shape && shape->get_desc() == desc)
            return int32_t(i);
    }
    model_template_u* shape = desc->create_template(0, 0, false);
    if (!shape)
        return -1;
    const uint32_t n = shared_templates.count();
    if (!shared_templates.set_count(n + 1)) {
        // The list has not taken the new template yet, so it must be destroyed here or it would
        // leak.
        destroy_unit(shape);
        return -1;
    }
    shared_templates[n].assign(shape);
    return int32_t(n);
}

void detail_vegetation_def_u::destroy_attributes()
{
    model_indices.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* detail_vegetation_def_u::clone() const { return clone_unit_of_class(&descriptor, this); }

uint32_t texture_name_hash(const char* text)
{
    uint32_t h = 0;
    // Reading bytes as unsigned gives the same hash whether or not char is signed. "ab" gives 97 *
    // 31 + 98 = 3105; null and empty text both give 0, and overflow wraps.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); c && *c; ++c)
        h = h * 31u + *c;
    return h;
}

}  // namespace zarel
