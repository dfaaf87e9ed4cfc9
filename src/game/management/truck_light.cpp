#include "game/management/truck_light.h"

#include "game/management/scene_packets.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(pp_truck_light_u, "pp_truck_light")

namespace {

truck_light_list_t& truck_light_list()
{
    static truck_light_list_t list;
    return list;
}

// Lamp texture space: s = ±x / 16 + 1, t = -y / 16 + 1, r = z / 200 + 1 and
// q = 2, so after the divide by q the lamp's 32 m square maps onto 0 .. 1.
constexpr float lamp_scale = 0.0625f;
constexpr float lamp_depth_scale = 0.005f;

// P · a for the lamp projection P whose first element is sx, worked out
// row by row: P has one scale and a 1 in the last column of each of its
// first three rows, and 2 alone in its last.
mat4_t projected_by_lamp(const mat4_t& a, float sx)
{
    const float scale[3] = {sx, -lamp_scale, lamp_depth_scale};
    mat4_t out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = scale[r] * a.at(r, c) + a.at(3, c);
    for (int c = 0; c < 4; ++c)
        out.at(3, c) = 2.0f * a.at(3, c);
    return out;
}

}  // namespace

pp_truck_light_u::pp_truck_light_u() { truck_light_list().push_back(this); }

pp_truck_light_u::~pp_truck_light_u() { truck_light_list_t::remove(this); }

void pp_truck_light_u::destroy_attributes()
{
    truck_light_list_t::remove(this);
    destroy_unit_table(&descriptor, this);
    rynpp_truck_light_u::destroy_attributes();
}

unit_base_t* pp_truck_light_u::clone() const { return clone_unit_of_class(&descriptor, this); }

const truck_light_list_t& truck_lights() { return truck_light_list(); }

void pp_truck_light_u::set_placement(pp_truck_light_u* light, const placement_t& placement)
{
    light->light_placement = placement;
    update_projection(light);
}

void pp_truck_light_u::update_projection(pp_truck_light_u* light)
{
    const global_packets_t* globals = global_packets();
    update_projection(light, globals ? globals->main_camera.get() : nullptr);
}

void pp_truck_light_u::update_projection(pp_truck_light_u* light, const pp_camera_u* camera)
{
    static constexpr int32_t zero_cells[3] = {0, 0, 0};
    const mat4_t identity = pp_camera_u::identity_matrix();
    const mat4_t& view = camera ? camera->matrix : identity;
    const mat4_t& view_inv = camera ? camera->matrix_inv : identity;
    const placement_t& at = light->light_placement;
    const vec3_t r = position_relative_to_origin(at.position, camera ? camera->cells : zero_cells);
    const vec3_t forward = quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f});
    light->spot_direction = mat4_turn_vector(view, forward);
    const vec3_t eye = mat4_turn_vector(view, r);
    light->position = {eye.x + view[3], eye.y + view[7], eye.z + view[11], 1.0f};

    // Eye space to camera-relative world, then into the light's frame; each
    // lamp's frame is the light's moved along its x, which only shifts the
    // x row's translation.
    const mat4_t into_light = placement_to_inverse_matrix(placement_t{r, at.orientation});
    mat4_t into_lamp;
    math_kernels.mat4_multiply(&into_lamp, &view_inv, &into_light);
    const float shift = into_lamp[3];
    into_lamp[3] = shift + truck_lamp_offset_m;
    light->projection_left = projected_by_lamp(into_lamp, lamp_scale);
    into_lamp[3] = shift - truck_lamp_offset_m;
    light->projection_right = projected_by_lamp(into_lamp, -lamp_scale);
}

void refresh_truck_lights()
{
    const global_packets_t* globals = global_packets();
    const pp_camera_u* camera = globals ? globals->main_camera.get() : nullptr;
    const truck_light_list_t& list = truck_light_list();
    for (pp_truck_light_u* l = list.first(); l; l = truck_light_list_t::next_of(l))
        pp_truck_light_u::update_projection(l, camera);
}

}  // namespace zarel
