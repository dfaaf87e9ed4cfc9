// The editor cameras' pointer mapping, the switch key and the jumps the Find
// dialog makes.
#include <cstdint>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

constexpr float camera_switch_delay = 0.2f;

// The normalised device x and y of a world point.
void project_point(const mat4_t& view_projection, const vec3_t& point, float& x, float& y)
{
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float clip[4];
    math_kernels.mat4_transform_vec4(clip, in, &view_projection, 1, sizeof(clip), sizeof(in));
    // A point with a zero w has no projection; it reports 0, which screen_to_world takes as no
    // usable step.
    x = clip[3] != 0.0f ? clip[0] / clip[3] : 0.0f;
    y = clip[3] != 0.0f ? clip[1] / clip[3] : 0.0f;
}

// Metres to 1/256 m, rounded toward zero and clamped to the 32-bit range: 1.5 becomes 384 and
// -0.005 becomes -1. The comparisons are negated so that NaN fails the first one and gives
// INT32_MIN instead of reaching the cast, which would be undefined for it.
int32_t truncated_to_cells(double metres)
{
    const double cells = std::trunc(metres * 256.0);
    if (!(cells > -2147483648.0))
        return INT32_MIN;
    if (!(cells < 2147483647.0))
        return INT32_MAX;
    return int32_t(cells);
}

}  // namespace

void top_camera_u::screen_to_world(float pointer_x, float pointer_y, float plane_height, int32_t out[3]) const
{
    // Looking straight down, the view's centre is the camera's own x and z, and distances on a
    // level plane grow linearly with the pointer. One grid step is projected along each axis to
    // get that scale: with a step of 1 m landing at u = 0.01, a pointer at 0.5 lies 50 m from the
    // camera. The signs of u and v carry the axis directions. The matrix is that of the last
    // update_view, so a camera moved without it maps to the old place.
    const float cx = world_position.x;
    const float cz = world_position.z;
    const float s = grid_step;
    float u = 0.0f, unused = 0.0f, v = 0.0f;
    project_point(view_projection_, {cx + s, plane_height, cz}, u, unused);
    project_point(view_projection_, {cx, plane_height, cz + s}, unused, v);
    // A step that projects onto the centre (no view yet) maps to the
    // camera's own place.
    const double x = u != 0.0f ? double(pointer_x) * s / u + cx : cx;
    const double z = v != 0.0f ? double(pointer_y) * s / v + cz : cz;
    out[0] = truncated_to_cells(x);
    out[1] = truncated_to_cells(plane_height);
    out[2] = truncated_to_cells(z);
}

void edit_camera_u::request_switch(core_editor_u& editor, uint32_t kind)
{
    // Counts down once per call, that is, per frame the key is held. With frames of 0.1 s a delay
    // of 0.2 s lets two calls pass and the third one switches. The delay belongs to this camera;
    // the other one counts its own.
    if (switch_delay > 0.0f) {
        switch_delay -= frame_time;
        return;
    }
    editor.switch_camera(kind);
    editor.panning = false;
    switch_delay = camera_switch_delay;
}

void core_editor_u::jump_to_position(const vec3_t& position)
{
    // Only where the map's cells reach: a typed place may be anything.
    for (float value : {position.x, position.y, position.z})
        if (!(std::fabs(value) < 8.0e6f))
            return;
    core_ctrl_u* controller = map_ctrl.get();
    // The active camera may be of another kind, or there may be none; the jump then does nothing.
    // In the top camera the position's height gives way to the zoom's.
    auto* camera = controller ? dynamic_cast<edit_camera_u*>(controller->get_active_camera()) : nullptr;
    if (camera)
        camera->set_position(position);
}

void core_editor_u::jump_to_item(uint32_t index)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || index >= controller->items.count())
        return;
    const kdop_item_u* item = controller->items.at(index);
    // An item's first node stands for its place; an item without nodes leaves the view where it
    // is.
    const node_item_u* node = item && item->get_node_count() ? item->get_node(0) : nullptr;
    if (node)
        jump_to_position(node->position_metres());
}

void core_editor_u::jump_to_node(uint32_t index)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || index >= controller->nodes.count())
        return;
    if (const node_item_u* node = controller->nodes.at(index))
        jump_to_position(node->position_metres());
}

// The index counts the resource server's cities, not the map's items, so the items are searched
// for one that refers to that very city record. A city not placed on the map moves nothing.
void core_editor_u::jump_to_city(uint32_t index)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || index >= server->cities.count())
        return;
    const city_data_u* wanted = server->cities.at(index);
    for (uint32_t i = 0; wanted && i < controller->items.count(); ++i) {
        const kdop_item_u* item = controller->items.at(i);
        if (!item || item->get_type() != KIT_city)
            continue;
        // The cast is unchecked and relies on the type test above.
        const auto* city = static_cast<const city_item_u*>(item);
        if (city->city.get() != wanted)
            continue;
        if (const node_item_u* node = item->get_node_count() ? item->get_node(0) : nullptr)
            jump_to_position(node->position_metres());
        // The first matching item ends the search, even when it has no node to jump to.
        return;
    }
}

void core_editor_u::jump_to_start()
{
    if (core_ctrl_u* controller = map_ctrl.get())
        jump_to_position(controller->start_placement.position);
}

}  // namespace zarel
