// The editor's pins (small screen-aligned pictures at nodes, signs and the
// selection), the city labels of the top view, and the status line that
// tells of the item under the pointer.
//
// Pins are rebuilt every frame into a fixed mark-up buffer. Consecutive pins
// of one material form one batch: only the first carries the material name,
// so the draw fetches it once per batch. A buffer that fills drops the rest
// of an item's pins with one warning; what was placed is still drawn.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/place_defs.h"
#include "model/model_object.h"
#include "render/canvas.h"
#include "render/draw_context.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

// The copy made in draw_pins has this size too, so that a full pins buffer fits in it.
constexpr uint32_t pins_buffer_bytes = 128 * 1024;
constexpr uint32_t labels_buffer_bytes = 32 * 1024;
// The unit is the back-buffer pixel: a pin is 12 by 12 pixels at any distance.
constexpr float pin_half_size = 6.0f;
// Road flag of a road that carries no traffic.
constexpr uint32_t no_traffic_road_flag = 0x400000u;

constexpr const char* mat_node_sel = "/material/editor/ico_node_sel.mat";
constexpr const char* mat_node_in = "/material/editor/ico_node_in.mat";
constexpr const char* mat_node_in_nt = "/material/editor/ico_node_in_nt.mat";
constexpr const char* mat_node_all = "/material/editor/ico_node_all.mat";
constexpr const char* mat_node_item = "/material/editor/ico_node_item.mat";
constexpr const char* mat_node_sign = "/material/editor/ico_node_sign.mat";
constexpr const char* mat_node_cut = "/material/editor/ico_node_cut.mat";
constexpr const char* mat_height_sel = "/material/editor/ico_height_sel.mat";

// pin_none means that no batch is open yet. node_pins starts from it, so its first pin differs
// from the previous kind and carries a material.
enum node_pin_kind_t { pin_none, pin_sel, pin_all, pin_in_nt, pin_in };

const char* node_pin_material(node_pin_kind_t kind)
{
    switch (kind) {
    case pin_sel:
        return mat_node_sel;
    case pin_all:
        return mat_node_all;
    case pin_in_nt:
        return mat_node_in_nt;
    default:
        return mat_node_in;
    }
}

// An edit camera supplies its own product. For other cameras it is built here from the inverse of
// the placement, which takes world points into camera space, and then the projection; swapping the
// factors would give a different matrix.
mat4_t current_view_projection(const core_camera_u& camera)
{
    if (unit_class_is_kind_of(&camera, &edit_camera_u::descriptor))
        return static_cast<const edit_camera_u&>(camera).view_projection();
    const mat4_t view = placement_to_inverse_matrix(camera.get_placement());
    mat4_t product;
    math_kernels.mat4_multiply(&product, &view, &camera.projection);
    return product;
}

// Coordinates after the divide by w: x and y run from -1 to 1 across the view, and z is the depth.
// The three mean nothing while valid is false.
struct projected_t {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // False behind the camera, where the divide mirrors the point.
    bool valid = false;
};

projected_t project(const mat4_t& view_projection, const vec3_t& p)
{
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float clip[4];
    math_kernels.mat4_transform_vec4(clip, in, &view_projection, 1, sizeof(clip), sizeof(in));
    projected_t out;
    // The test is negated so that a NaN w is refused along with zero and negative ones. A very
    // small w can still overflow the divide, so the results are tested too. With a w of 4, a clip
    // x of 2 becomes 0.5.
    if (!(clip[3] > 0.0f))
        return out;
    out.x = clip[0] / clip[3];
    out.y = clip[1] / clip[3];
    out.z = clip[2] / clip[3];
    out.valid = std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
    return out;
}

bool in_view(const core_camera_u* camera, const vec3_t& p, float radius)
{
    return camera && camera->is_sphere_visible(sphere_t{p, radius});
}

// A pin at the projected point; with a material it opens a batch. False
// when the buffer has no room.
bool add_pin(zml_buffer_t& buffer, const char* material, const projected_t& at, uint32_t width, uint32_t height)
{
    // Room for a name is taken only with a material. A pin without one belongs to the last named
    // material before it in the buffer, so the pins of a batch must follow their opener directly.
    zml_item_t* item = buffer.alloc_item(material ? zml_item_name_size : 0);
    if (!item)
        return false;
    if (material)
        std::strncpy(item->name(), material, zml_item_name_size - 1);
    // The range -1 to 1 becomes 0 to the width: an at.x of 0.5 on 1920 pixels gives 1440. y is not
    // flipped and grows upward, which is why the rect's top is y plus the half size.
    const float x = (at.x + 1.0f) * 0.5f * float(width);
    const float y = (at.y + 1.0f) * 0.5f * float(height);
    const rect_t rect{x - pin_half_size, x + pin_half_size, y + pin_half_size, y - pin_half_size};
    item->set_rect(rect);
    // A clip cuts an image to its cell: the pin's cell is the pin itself.
    item->set_cell(rect);
    item->set_tex(tex_rect_t{});
    item->set_material_index(-1);
    item->set_flags(zml_item_no_character);
    return true;
}

void pins_overflow() { log_warning("ui_pins buffer overflow"); }

// A pin of a batch of one material, which its first pin opens; false
// (warned) when the buffer has no room.
bool add_batched_pin(zml_buffer_t& buffer, const char* material, bool& opened, const projected_t& at,
                     uint32_t width, uint32_t height)
{
    // opened is set after the pin is in the buffer, so if the opening pin finds no room, the next
    // attempt still brings the material name.
    if (!add_pin(buffer, opened ? nullptr : material, at, width, height)) {
        pins_overflow();
        return false;
    }
    opened = true;
    return true;
}

// Roads and prefabs are the kinds whose signs are looked up here. Null and other kinds give null,
// which sign_pins tests in its loop condition. The array stays the item's own.
const owner_array_t<sign_item_u>* item_signs(kdop_item_u* item)
{
    if (!item)
        return nullptr;
    if (item->get_type() == KIT_road && unit_class_is_kind_of(item, &core_road_item_u::descriptor))
        return &static_cast<core_road_item_u*>(item)->signs;
    if (item->get_type() == KIT_prefab && unit_class_is_kind_of(item, &core_prefab_item_u::descriptor))
        return &static_cast<core_prefab_item_u*>(item)->signs;
    return nullptr;
}

// The sign must have a model, which the callers check first. With a validity below 1 the world
// placement is brought up to date before its position is read.
vec3_t sign_position(sign_item_u& sign)
{
    placement_node_t* placed = sign.model->get_placement_node();
    if (placed->validity < 1)
        placed->update_world();
    return placed->world_placement.position;
}

}  // namespace

std::string core_editor_u::city_label_markup(float x, float y_down, const char* text)
{
    // Each character is taken as 6 units wide, and half the text's width is taken off to centre
    // it: a 6-letter name at x 400 starts at 382. The label stands 50 units above the point.
    // strlen counts bytes, so a letter of two bytes counts twice.
    const float hshift = x - float(std::strlen(text)) * 0.5f * 6.0f;
    const float vshift = y_down - 50.0f;
    char head[96];
    std::snprintf(head, sizeof head, "<offset hshift=%g vshift=%g><color value=FFFFFFFF>", double(hshift),
                  double(vshift));
    return std::string(head) + text + "<ret>";
}

void core_editor_u::generate_pins(float zoom)
{
    if (!pins_buffer)
        pins_buffer = std::make_unique<zml_buffer_t>(pins_buffer_bytes);
    if (!labels_buffer)
        labels_buffer = std::make_unique<zml_buffer_t>(labels_buffer_bytes);
    // Both buffers are emptied before the camera is tested, so without a camera the pins of the
    // last frame disappear and do not linger.
    pins_buffer->clear();
    labels_buffer->clear();
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera)
        return;
    const uint32_t width = r_draw_context_t::display_width();
    const uint32_t height = r_draw_context_t::display_height();
    zml_reset_state();
    // Without a back buffer (no display yet) the pins are still made; the
    // canvas knows no empty area.
    if (width && height)
        canvas_set_area(true, rect_t{0.0f, float(width), 0.0f, float(height)}, width, height);
    const mat4_t view_projection = current_view_projection(*camera);
    if (in_top_camera()) {
        // At a zoom of 0.1 or more the map's own pins are left out, and the top view gets city
        // labels and the pins of the selection and the pointer.
        if (zoom < 0.1f) {
            node_pins(width, height, view_projection);
            item_pins(width, height, view_projection, -1);
            sign_pins(width, height, view_projection);
            cut_plane_pins(width, height, view_projection);
        }
        item_labels(width, height, view_projection);
    }
    // A full buffer loses these pins without a word: the map's pins already
    // reported it.
    for (const selection_item_t& entry : selection) {
        const node_item_u* node = entry.node.get();
        if (!node)
            continue;
        const projected_t at = project(view_projection, node->position_metres());
        // The small allowance keeps a point whose depth comes out just over 1, such as 1.0005,
        // while 1.01 is left out. These pins bring their own material name, so they do not depend
        // on the batch before them.
        if (at.valid && at.z <= 1.001f)
            (void)add_pin(*pins_buffer, mat_height_sel, at, width, height);
    }
    if (const node_item_u* node = hover_node.get()) {
        const projected_t at = project(view_projection, node->position_metres());
        if (at.valid)
            (void)add_pin(*pins_buffer, mat_node_sel, at, width, height);
    }
    if (sign_item_u* sign = hover_sign.get(); sign && sign->model) {
        const projected_t at = project(view_projection, sign_position(*sign));
        if (at.valid)
            (void)add_pin(*pins_buffer, mat_node_sel, at, width, height);
    }
}

void core_editor_u::node_pins(uint32_t width, uint32_t height, const mat4_t& view_projection)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera || !pins_buffer)
        return;
    // The list is built anew and swapped in at the end, so a segment that has got an item is
    // forgotten and would be reported again if it lost it. The remembered pointers are compared
    // here, not followed.
    std::vector<const segment_t*> itemless;
    const vec3_t cursor = fixed_to_metres(cursor_position);
    node_pin_kind_t previous = pin_none;
    for (segment_t* segment = controller->segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment)) {
        kdop_item_u* item = segment->owner.get();
        if (!item) {
            // Told once while the segment stays without an item: a message
            // every frame would bury the editor.
            if (std::find(itemless_segments.begin(), itemless_segments.end(), segment) == itemless_segments.end())
                log_warning("generate_geometry_pins - NULL item");
            itemless.push_back(segment);
            continue;
        }
        const bool no_traffic = item->get_type() == KIT_road && (item->item_flags & no_traffic_road_flag);
        for (uint32_t n = 0; n < item->get_node_count(); ++n) {
            const node_item_u* node = item->get_node(n);
            if (!node)
                continue;
            const kdop_item_u* forward = node->forward_item.get();
            // A node between two items is reached through both. Its forward item then places the
            // pin and the other item skips it; otherwise two pins would lie in one place.
            if (forward && node->backward_item && forward != item)
                continue;
            const vec3_t p = node->position_metres();
            if (!in_view(camera, p, 0.0f))
                continue;
            node_pin_kind_t kind;
            // The 0.1 below is a squared distance, so with chain_state 1 the nodes within about
            // 0.32 m of the cursor also get the selected pin. That test comes first and wins over
            // the kinds chosen by node flag and traffic.
            const vec3_t d = p - cursor;
            if (node == active_node.get() || (chain_state == 1 && d.x * d.x + d.y * d.y + d.z * d.z < 0.1f))
                kind = pin_sel;
            else if (!(node->flags & 1))
                kind = pin_all;
            else
                kind = no_traffic ? pin_in_nt : pin_in;
            const projected_t at = project(view_projection, p);
            if (!at.valid)
                continue;
            // A pin of the same kind as the last one placed goes without a name. For the kinds in,
            // in, all, in, three names are written.
            if (!add_pin(*pins_buffer, kind == previous ? nullptr : node_pin_material(kind), at, width, height)) {
                pins_overflow();
                break;
            }
            previous = kind;
        }
    }
    itemless_segments.swap(itemless);
}

void core_editor_u::item_pins(uint32_t width, uint32_t height, const mat4_t& view_projection, int32_t kind_filter)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera || !pins_buffer)
        return;
    // Held in 64 bits, -1 differs from every 32-bit unsigned item type, so the first pin placed
    // opens a batch.
    int64_t previous_kind = -1;
    const item_link_list_t& list = controller->visible_items;
    for (auto* entry = list.first(); entry; entry = list.next(entry)) {
        kdop_item_u* item = entry->element.get();
        if (!item || (kind_filter >= 0 && item->get_type() != uint32_t(kind_filter)))
            continue;
        for (uint32_t n = 0; n < item->get_node_count(); ++n) {
            const node_item_u* node = item->get_node(n);
            if (!node || !in_view(camera, node->position_metres(), 0.0f))
                continue;
            const projected_t at = project(view_projection, node->position_metres());
            if (!at.valid)
                continue;
            // A change of item kind opens a new batch although the material is the same: two roads
            // followed by a city give two openers.
            const bool opens = int64_t(item->get_type()) != previous_kind;
            if (!add_pin(*pins_buffer, opens ? mat_node_item : nullptr, at, width, height)) {
                pins_overflow();
                break;
            }
            previous_kind = item->get_type();
        }
    }
}

void core_editor_u::sign_pins(uint32_t width, uint32_t height, const mat4_t& view_projection)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera || !pins_buffer)
        return;
    // One batch runs across all segments: the first sign pin placed opens it.
    bool opened = false;
    for (segment_t* segment = controller->segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment)) {
        const owner_array_t<sign_item_u>* signs = item_signs(segment->owner.get());
        for (uint32_t i = 0; signs && i < signs->count(); ++i) {
            sign_item_u* sign = signs->at(i);
            if (!sign || !sign->model)
                continue;
            const vec3_t p = sign_position(*sign);
            // A sign is tested as a sphere of 1 m, so one whose centre is just outside the view
            // still gets its pin; nodes are tested as points.
            if (!in_view(camera, p, 1.0f))
                continue;
            const projected_t at = project(view_projection, p);
            if (!at.valid)
                continue;
            if (!add_batched_pin(*pins_buffer, mat_node_sign, opened, at, width, height))
                break;
        }
    }
}

void core_editor_u::cut_plane_pins(uint32_t width, uint32_t height, const mat4_t& view_projection)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    if (!camera || !pins_buffer)
        return;
    bool opened = false;
    const item_link_list_t& list = controller->cut_planes;
    for (auto* entry = list.first(); entry; entry = list.next(entry)) {
        kdop_item_u* item = entry->element.get();
        for (uint32_t n = 0; item && n < item->get_node_count(); ++n) {
            const node_item_u* node = item->get_node(n);
            if (!node || !in_view(camera, node->position_metres(), 0.0f))
                continue;
            const projected_t at = project(view_projection, node->position_metres());
            if (!at.valid)
                continue;
            if (!add_batched_pin(*pins_buffer, mat_node_cut, opened, at, width, height))
                break;
        }
    }
}

void core_editor_u::item_labels(uint32_t width, uint32_t height, const mat4_t& view_projection)
{
    core_ctrl_u* controller = map_ctrl.get();
    const core_camera_u* camera = controller ? controller->get_active_camera() : nullptr;
    // The layout buffer is borrowed as scratch space. It is emptied before each label, or earlier
    // text would be copied along with it, and again afterwards so that nothing is left behind.
    zml_buffer_t* shared = zml_layout_buffer();
    if (!camera || !labels_buffer || !shared)
        return;
    const item_link_list_t& list = controller->visible_items;
    for (auto* entry = list.first(); entry; entry = list.next(entry)) {
        kdop_item_u* item = entry->element.get();
        // The editor labels cities only.
        if (!item || item->get_type() != KIT_city || !unit_class_is_kind_of(item, &city_item_u::descriptor))
            continue;
        const city_data_u* city = static_cast<city_item_u*>(item)->city.get();
        // A city is labelled at its first node; one without nodes gets no label.
        const node_item_u* node = item->get_node_count() ? item->get_node(0) : nullptr;
        if (!city || !node || !in_view(camera, node->position_metres(), 0.0f))
            continue;
        const projected_t at = project(view_projection, node->position_metres());
        if (!at.valid)
            continue;
        const float x = (at.x + 1.0f) * 0.5f * float(width);
        // Label offsets count down from the top, so y is flipped here, unlike in add_pin: an at.y
        // of 0.5 on 1080 pixels gives 270.
        const float y_down = (1.0f - at.y) * 0.5f * float(height);
        shared->clear();
        zml_layout(*shared, city_label_markup(x, y_down, city->city_name.c_str()).c_str());
        (void)labels_buffer->append(*shared);
        shared->clear();
    }
}

void core_editor_u::draw_pins()
{
    if (background_mode > 1 || !pins_buffer)
        return;
    if (!pins_pipeline)
        pins_pipeline = std::make_unique<render_pipeline_t>();
    // The pins are kept in back-buffer pixels; the window draws in its own
    // canvas units, so a copy is scaled into those.
    if (!pins_draw_buffer)
        pins_draw_buffer = std::make_unique<zml_buffer_t>(pins_buffer_bytes);
    const uint32_t width = r_draw_context_t::display_width();
    const uint32_t height = r_draw_context_t::display_height();
    // The scaling works on the copy; done in place, a second draw before the next rebuild would
    // scale the same pins again. If the copy fails, the pins are left out and the labels are still
    // drawn.
    if (width && height && pins_draw_buffer->copy_from(*pins_buffer)) {
        // With a virtual width of 960 on 1920 pixels sx is 0.5, and a point at x 1440 goes to 720
        // plus offset_x. The offset applies to x alone.
        const float sx = float(canvas_state.virtual_width) / float(width);
        const float sy = float(canvas_state.virtual_height) / float(height);
        const auto to_canvas = [&](const rect_t& r) {
            return rect_t{r.left * sx + canvas_state.offset_x, r.right * sx + canvas_state.offset_x,
                          r.top * sy, r.bottom * sy};
        };
        pins_draw_buffer->rewind();
        while (zml_item_t* item = pins_draw_buffer->next_item()) {
            item->set_rect(to_canvas(item->rect()));
            item->set_cell(to_canvas(item->cell()));
        }
        zml_draw(*pins_draw_buffer, pins_pipeline.get(), 0.0f, 0.0f);
    }
    zml_reset_state();
    if (in_top_camera() && labels_buffer) {
        zml_draw(*labels_buffer, pins_pipeline.get(), 0.0f, 0.0f);
        zml_reset_state();
    }
    pins_pipeline->flush();
    pins_pipeline->draw();
    // The pipeline object is kept from frame to frame, so it is reset once drawn, ready to be
    // filled again by the next call.
    pins_pipeline->reset();
}

void core_editor_u::update_status()
{
    const node_item_u* node = hover_node.get();
    // The text is written once when the pointer comes onto a node with an item, and not again
    // while a node stays under it. The line is blanked once on leaving, so later messages from
    // show_status are not wiped every frame.
    if (status_shows_item) {
        if (node)
            return;
        status_shows_item = false;
        show_status(" ");
    }
    kdop_item_u* item = node ? node->forward_item.get() : nullptr;
    const core_ctrl_u* controller = map_ctrl.get();
    if (!item || !controller)
        return;
    const int index = int(controller->get_item_index(item));
    char text[160];
    if (item->get_type() == KIT_buildings && unit_class_is_kind_of(item, &buildings_item_u::descriptor)) {
        std::snprintf(text, sizeof text, "Buildings:%d, len:%.2fm", index,
                      double(static_cast<buildings_item_u*>(item)->length));
    } else if (item->get_type() == KIT_road && unit_class_is_kind_of(item, &core_road_item_u::descriptor)) {
        const auto* road = static_cast<core_road_item_u*>(item);
        // A road without a segment is reported with 0 segments.
        const segment_t* segment = road->get_segment();
        std::snprintf(text, sizeof text, "Road:%d, len:%.2fm, segments:%u, stamps:%u", index, double(road->length),
                      segment ? segment->step_count : 0u, road->stamps.count());
    } else {
        const char* name = item->get_type_name();
        std::snprintf(text, sizeof text, "%s:%d", name ? name : "", index);
    }
    status_shows_item = true;
    show_status(text);
}

}  // namespace zarel
