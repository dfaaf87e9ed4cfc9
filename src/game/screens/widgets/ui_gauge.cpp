/*
 * Draws a needle picture as one textured quad, turned about a pivot to an angle that follows a
 * value. init_after_load makes the prototype and must run before anything is drawn; refresh loads
 * the material and takes the picture's size. The setters only store numbers. Each visible
 * geometry_pass then steps current_angle towards target_angle, rebuilds the four corners and
 * queues the prototype, whose streams read those corners straight from the gauge.
 */
#include "game/screens/widgets/ui_gauge.h"

#include <algorithm>
#include <cmath>

#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "system/frame_clock.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_gauge_u, "ui_gauge", ZL_ATTR(min), ZL_ATTR(max), ZL_ATTR(value), ZL_ATTR(range),
                   ZL_ATTR(material), ZL_ATTR(xref_pos), ZL_ATTR(yref_pos), ZL_ATTR(off_x), ZL_ATTR(off_y),
                   ZL_ATTR(smooth_move))

namespace {

// Two triangles sharing the edge 1-2; they rely on build_quad's corner order of top left, top
// right, bottom left, bottom right.
const uint16_t gauge_quad_indices[6] = {0, 1, 2, 2, 1, 3};

// The prototype reads the quad from the gauge that owns its references, so
// a frame rewrites four vertices and fills no buffer.
buffer_range_t gauge_quad_vertices(const buffer_ref_t& reference)
{
    // The owner is the gauge that init_after_load put into the reference, so the cast holds only
    // for references made there.
    const auto* gauge = static_cast<const ui_gauge_u*>(reference.owner);
    if (!gauge)
        return {};
    return {gauge->vertices().data(), uint32_t(gauge->vertices().size())};
}
buffer_range_t gauge_quad_index_range(const buffer_ref_t&) { return {gauge_quad_indices, 6}; }

const stream_descriptor_t gauge_vertex_stream = {&sysmem_vertex_layout, gauge_quad_vertices};
const stream_descriptor_t gauge_index_stream = {&index16_layout, gauge_quad_index_range};

// Below 0 gives 0 first, then above the bound gives the bound; a NaN (which
// neither test catches) gives 0 as well.
float clamp_from_zero(float wanted, float bound)
{
    if (!(wanted >= 0.0f))
        return 0.0f;
    return wanted > bound ? bound : wanted;
}

}  // namespace

ui_gauge_u::ui_gauge_u()
{
    for (pct_vertex_t& corner : quad)
        corner.color = color;
}

ui_gauge_u::~ui_gauge_u() = default;

void ui_gauge_u::destroy_attributes()
{
    material_tie.reset();
    proto.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* ui_gauge_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_gauge_u::init_after_load()
{
    proto = smart_proto_t::adopt(proto_alloc());
    proto->primitive_type = r_triangle_list;
    proto->vertex_refs.emplace_back(&gauge_vertex_stream, nullptr, this, nullptr, -1);
    proto->index_refs.emplace_back(&gauge_index_stream, nullptr, this, nullptr, -1);
    // Flag 4 loads the material, which is handed to the prototype, so the prototype has to exist
    // by now.
    refresh(4);
    has_area = !area().is_unset();
}

void ui_gauge_u::refresh(uint32_t flags)
{
    if (flags & 4)
        load_needle_material();
    if (c_item_t* item = material_tie ? material_tie.get()->get_item() : nullptr) {
        const auto* data = static_cast<const material_t*>(item->lock_data());
        uint32_t w = 0;
        uint32_t h = 0;
        // Without data or with a zero side the previous size stays, so the quad keeps its last
        // usable dimensions.
        if (data && data->get_size(w, h) && w > 0 && h > 0) {
            image_width = w;
            image_height = h;
        }
        // Only a lock that returned data is paired with an unlock.
        if (data)
            item->unlock_data();
        uv_offset[0] = 0.0f;
        uv_offset[1] = 0.0f;
    }
    view_u::refresh(flags);
}

// A material that is not there leaves the gauge invisible, as a needle
// without its picture would only be a white bar.
void ui_gauge_u::load_needle_material()
{
    material_tie.reset();
    if (material.c_str()[0] && fs_file_exists(material.c_str()))
        material_tie = load_material(material.c_str());
    if (r_proto_t* p = proto.get())
        p->set_material(material_tie ? material_tie.get()->get_item() : nullptr);
}

// Returns the angle it replaces; a wanted 400 is stored as 360.
float ui_gauge_u::set_min(float angle)
{
    const float previous = min;
    min = clamp_from_zero(angle, 360.0f);
    return previous;
}

float ui_gauge_u::set_max(float angle)
{
    const float previous = max;
    max = clamp_from_zero(angle, 360.0f);
    return previous;
}

float ui_gauge_u::set_value(float wanted)
{
    const float previous = value;
    // The bound is the range at this moment, and set_range does not clamp a stored value again, so
    // set the range first.
    value = clamp_from_zero(wanted, range);
    return previous;
}

float ui_gauge_u::set_value_now(float wanted)
{
    const float previous = set_value(wanted);
    // Stays set until the next step_angle, so a gauge that is hidden now still jumps when it is
    // next drawn.
    snap = true;
    return previous;
}

float ui_gauge_u::set_range(float wanted)
{
    const float previous = range;
    range = wanted;
    return previous;
}

void ui_gauge_u::set_color(uint32_t rgba) { color = rgba; }

// Maps the value linearly from 0..range onto min..max. With min 45, max 315, range 100 and value
// 50 it gives 45 + 0.5 * 270 = 180. A max below min turns the needle the other way.
float ui_gauge_u::target_angle() const
{
    const float low = std::isfinite(min) ? min : 0.0f;
    // A range of 0 (or a broken one from a file) would divide into a NaN.
    if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(value) || !std::isfinite(max))
        return low;
    return low + value / range * (max - low);
}

void ui_gauge_u::step_angle(float dt)
{
    const float t = target_angle();
    // A current angle that is not finite could never be stepped back to a usable one, so it takes
    // the target at once.
    if (snap || !smooth_move || !std::isfinite(current_angle)) {
        current_angle = t;
        snap = false;
        return;
    }
    // The largest turn for this frame; min and max below stop it at the target. From 10 towards 12
    // with a turn of 5, the needle lands on 12 and does not swing past.
    const float turn = turn_rate * dt;
    if (t > current_angle)
        current_angle = std::min(current_angle + turn, t);
    else
        current_angle = std::max(current_angle - turn, t);
}

// Corners about the pivot (one image pixel is one UI unit), turned clockwise
// by the angle, then moved to the pivot's place in the view.
void ui_gauge_u::build_quad()
{
    const float w = float(image_width);
    const float h = float(image_height);
    const float x = float(xref_pos);
    const float y = float(yref_pos);
    // The pivot is counted from the picture's top left, rightward and down, while y here grows
    // upward. A 16 by 64 picture with its pivot at 8, 56 spans x from -8 to 8 and y from 56 down
    // to -8.
    const vec3_t corners[4] = {{-x, y, 0.0f}, {w - x, y, 0.0f}, {-x, y - h, 0.0f}, {w - x, y - h, 0.0f}};
    const quat_t turn = quat_from_euler_degrees({0.0f, 0.0f, -current_angle});
    // The pivot sits at the view's centre, moved by off_x and off_y.
    const float pivot_x = coords_l + std::fabs(coords_l - coords_r) * 0.5f + float(off_x);
    const float pivot_y = coords_b + std::fabs(coords_b - coords_t) * 0.5f + float(off_y);
    const float u = uv_offset[0];
    const float v = uv_offset[1];
    const float uv[4][2] = {{u, v}, {u + 1.0f, v}, {u, v + 1.0f}, {u + 1.0f, v + 1.0f}};
    for (size_t i = 0; i < 4; ++i) {
        const vec3_t turned = quat_rotate_vector(turn, corners[i]);
        quad[i].position[0] = turned.x + pivot_x;
        quad[i].position[1] = turned.y + pivot_y;
        quad[i].position[2] = turned.z;
        quad[i].color = color;
        quad[i].tex_coord[0] = uv[i][0];
        quad[i].tex_coord[1] = uv[i][1];
    }
}

void ui_gauge_u::geometry_pass(render_pipeline_t* pipeline)
{
    r_proto_t* p = proto.get();
    if (!material_tie || !p || !is_visible())
        return;
    // The camera packet is fetched once and then kept by the prototype.
    if (!p->packets)
        p->packets = canvas_get_camera_packet();
    // The angle has to be stepped before build_quad reads it. A gauge that returned early above
    // does not move, so its needle resumes from where it was last drawn.
    step_angle(float(clamped_frame_time()));
    build_quad();
    if (pipeline)
        pipeline->add(p);
}

}  // namespace zarel
