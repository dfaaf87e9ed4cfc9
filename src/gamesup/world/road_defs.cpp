/*
 * Lists the attributes of the road, terrain and railing definitions and turns loaded values into
 * the form the builders read. The on_loaded hooks work once the attributes are filled in: the
 * material lists gain a fallback entry at the front, the painted line intervals are computed from
 * the widths, and a terrain profile is checked but kept. A profile becomes a fixed-size table only
 * when fill_height_table is called. Railings have no such hook here, so prepare must be called
 * before their model and weights are used.
 */
#include "gamesup/world/road_defs.h"

#include <cstring>

#include "gamesup/world/railing_parts.h"
#include "model/model_template.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(road_look_u, "road_look",
    ZL_ATTR(name),
    ZL_ATTR(road_size_left),
    ZL_ATTR(road_size_right),
    ZL_ATTR(road_offset),
    ZL_ATTR(ai_road_offset),
    ZL_ATTR(tex0_left),
    ZL_ATTR(tex1_left),
    ZL_ATTR(tex0_right),
    ZL_ATTR(tex1_right),
    ZL_ATTR(trans_tex0_left),
    ZL_ATTR(trans_tex1_left),
    ZL_ATTR(trans_tex0_right),
    ZL_ATTR(trans_tex1_right),
    ZL_ATTR(trans_tex0_center),
    ZL_ATTR(trans_tex1_center),
    ZL_ATTR(shoulder_size_left),
    ZL_ATTR(shoulder_tex0_left),
    ZL_ATTR(shoulder_tex1_left),
    ZL_ATTR(shoulder_size_right),
    ZL_ATTR(shoulder_tex0_right),
    ZL_ATTR(shoulder_tex1_right),
    ZL_ATTR(sidewalk_tex_2m),
    ZL_ATTR(sidewalk_tex_8m),
    ZL_ATTR(sidewalk_tex_4m),
    ZL_ATTR(shoulder_noise),
    ZL_ATTR(center_line_left_offset),
    ZL_ATTR(center_line_left_width),
    ZL_ATTR(center_line_right_offset),
    ZL_ATTR(center_line_right_width),
    ZL_ATTR(center_line_left_style),
    ZL_ATTR(center_line_right_style),
    ZL_ATTR(inner_line_style),
    ZL_ATTR(outer_line_style),
    ZL_ATTR(ai_lane_count),
    ZL_ATTR(actor_lane_count),
    ZL_ATTR(ai_speed_type),
    ZL_ATTR(one_way),
    ZL_ATTR(no_wrong_way),
    ZL_ATTR(use_perlin),
    ZL_ATTR(slow_time),
    ZL_ATTR(road_trans_style),
    ZL_ATTR(area_flags),
    ZL_ATTR(scene_light))

ZL_UNIT_ATTRIBUTES(road_def_u, "road_def",
    ZL_ATTR(road_lines),
    ZL_ATTR(road_cracks),
    ZL_ATTR(road_material),
    ZL_ATTR(road_kerb_material),
    ZL_ATTR(sidewalk_material),
    ZL_ATTR(road_look),
    ZL_ATTR(full_line_width),
    ZL_ATTR(broken_line_width),
    ZL_ATTR(boundary_dist))

ZL_UNIT_ATTRIBUTES(terrain_materials_u, "terrain_materials",
    ZL_ATTR(material))

ZL_UNIT_ATTRIBUTES(terrain_profile_u, "terrain_profile",
    ZL_ATTR(name),
    ZL_ATTR(height),
    ZL_ATTR(step))

ZL_UNIT_ATTRIBUTES(railing_model_u, "railing_model",
    ZL_ATTR(model_desc),
    ZL_ATTR(look_name),
    ZL_ATTR(tunnel_type),
    ZL_ATTR(use_perlin))

void insert_fallback_material(resource_tie_array_t<material_u>& list)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return;
    resource_request_t request;
    request.mode = 3;
    request.name = notfound_material_path;
    request.expected_class = &material_u::descriptor;
    // The fallback is fetched before the list is touched, so a failed request changes nothing.
    // Each successful call adds one more entry, so a list must go through here only once or its
    // indices shift again.
    c_item_ptr_t fallback(manager->get_resource(request));
    if (!fallback.get() || !fallback.get()->get_unit())
        return;
    const uint32_t n = list.count();
    if (!list.set_count(n + 1))
        return;
    // Moves from the back so that no entry is overwritten before it has moved: with two entries, 1
    // goes to 2, then 0 to 1, which frees slot 0.
    for (uint32_t i = n; i > 0; --i)
        list[i] = std::move(list[i - 1]);
    list[0].assign(fallback.get()->get_unit());
}

namespace {

line_interval_t line_interval(float centre, float width)
{
    line_interval_t interval;
    // A centre of 4.5 and a width of 0.32 give 4.34 to 4.66.
    interval.low = centre - width * 0.5f;
    interval.high = interval.low + width;
    return interval;
}

}  // namespace

bool road_def_u::on_loaded()
{
    insert_fallback_material(road_material);
    insert_fallback_material(road_kerb_material);
    insert_fallback_material(sidewalk_material);
    // The intervals are computed from the widths once, here; a width changed later does not move
    // them.
    broken_line_intervals[0] = line_interval(4.5f, broken_line_width);
    broken_line_intervals[1] = line_interval(9.0f, broken_line_width);
    full_line_intervals[0] = line_interval(4.5f, full_line_width);
    full_line_intervals[1] = line_interval(9.0f, full_line_width);
    full_line_intervals[2] = line_interval(13.5f, full_line_width);
    return true;
}

bool terrain_materials_u::on_loaded()
{
    insert_fallback_material(material);
    return true;
}

bool terrain_profile_u::is_usable() const
{
    // Steps beyond the number of heights are allowed, and fill_height_table ignores them.
    return height.count() >= 1 && height.count() <= max_points && step.count() >= height.count() &&
           step.count() <= max_points;
}

bool terrain_profile_u::on_loaded()
{
    if (!is_usable())
        log_error("Terrain profile '%s' needs 1 to %u heights and as many steps (it has %u and %u); it is not used.",
                  name.c_str(), max_points, height.count(), step.count());
    return true;
}

void terrain_profile_u::fill_height_table(float (&out)[table_size], float scale) const
{
    // This also guards the arithmetic below: with no heights, n - 1 would wrap around, and with
    // too few steps the step lookup would run past its list.
    if (!is_usable()) {
        std::memset(out, 0, sizeof out);
        return;
    }
    const uint32_t n = height.count();
    for (uint32_t j = 0; j < max_points; ++j) {
        // With three heights, entries 2 to 63 all hold the third height and entries 66 to 127 the
        // third step. The scale applies to heights only.
        const uint32_t from = j < n ? j : n - 1;
        out[j] = scale * height[from];
        out[max_points + j] = step[from];
    }
}

void railing_model_u::destroy_attributes()
{
    // The attribute table does not list the model and the weights, so they are released by hand
    // before the table's own members.
    model.reset();
    weights.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* railing_model_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

// A part outside the six short names, including one with an unknown name, counts as long.
bool in_short_group(token_t name)
{
    for (const char* member : railing_short_group) {
        token_t token;
        if (token_t::from_string(member, token) && token == name)
            return true;
    }
    return false;
}

z_range_t reference_range(const model_template_u& model, const char* part_name, const char* railing)
{
    // A model without geometry takes the same path as a missing part.
    const int32_t part = model.get_geom() ? model.get_geom()->find_part_by_name(part_name) : -1;
    if (part < 0) {
        log_warning("Railing '%s' has no part '%s': the parts measured by it get weight 0.", railing, part_name);
        return z_range_t();
    }
    return model_part_z_range(model, uint32_t(part));
}

}  // namespace

void railing_model_u::prepare()
{
    model_desc_u* desc = model_desc.get();
    // Look 0 also serves when there is no descriptor or no look name, and then no lookup is made.
    const int32_t look = desc && look_name.length() != 0 ? desc->find_look_by_name(look_name.c_str()) : 0;
    model_template_u* shape = remake_bent_template(model, weights, desc, look);
    if (!shape)
        return;
    string_dyn_t name_text;
    get_name(name_text);
    const char* railing = name_text.c_str();
    // Both ranges are measured once, ahead of the vertex pass. Collision parts use the drawn
    // centre's range too, so they bend in step with what is seen.
    const z_range_t short_range = reference_range(*shape, railing_short_reference_part, railing);
    const z_range_t long_range = reference_range(*shape, railing_long_reference_part, railing);

    weights.size_for(*shape, 0);
    weights.weigh_vertices(*shape, [&](float z, uint32_t part) {
        // A vertex of col5_end is weighed in the range of vis5_centre, one of col15_end in that of
        // vis15_centre.
        return (in_short_group(model_part_name(*shape, part)) ? short_range : long_range).weight(z);
    });
}

}  // namespace zarel
