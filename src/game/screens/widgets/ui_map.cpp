#include "game/screens/widgets/ui_map.h"

#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_map_u, "ui_map")

const quat_t map_camera_rotation = quat_from_axis_angle(vec3_t{1.0f, 0.0f, 0.0f}, 1.5707964f);

ui_map_u::ui_map_u() { font_name.assign_cstr("map"); }

ui_map_u::~ui_map_u() = default;

void ui_map_u::destroy_attributes()
{
    release_segments();
    road_material.reset();
    marker_proto.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* ui_map_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_map_u::init_after_load() { view_u::init_after_load(); }

void ui_map_u::geometry_pass(render_pipeline_t*) {}

void ui_map_u::update_position(const vec3_t&, const quat_t&) {}
void ui_map_u::update_position(const vec3_t&, const quat_t&, core_ctrl_u*) {}
void ui_map_u::set_zoom_level(uint32_t) {}
void ui_map_u::invalidate() {}
void ui_map_u::rebuild() {}
void ui_map_u::rebuild(core_ctrl_u*) {}
void ui_map_u::collect_items(core_ctrl_u&, const kdop_bounds_t*, const kdop_bounds_t&) {}
void ui_map_u::collect_item(core_ctrl_u&, kdop_item_u*) {}
void ui_map_u::add_end_point(core_ctrl_u*) {}
void ui_map_u::append_icon(array_dyn_t<ico_item_t>&, const vec3_t&, int32_t, token_t) {}
void ui_map_u::merge_gas_station(const vec3_t&) {}
void ui_map_u::draw(const pip_frame_t&) {}
void ui_map_u::layout_icons(const mat4_t&) {}
bool ui_map_u::project_to_view(const vec3_t*, const mat4_t&, const rect_t&, float[3]) { return false; }
float ui_map_u::city_offset(token_t, const array_t<float>&, const char*) { return 0.0f; }

}  // namespace zarel
