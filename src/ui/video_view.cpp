/*
 * Shows a video stream, and optionally a mask, on one textured quad placed in the window's canvas.
 * After loading, the view makes two prototypes whose buffer callbacks read its own vertex list, so
 * a rebuilt quad reaches both without touching them. A refresh reloads the mask, then rebuilds the
 * quad and opens the stream if it is not the one already playing; a change of screen size only
 * rebuilds. The geometry pass hands over whichever of the two has a material.
 */
#include "ui/video_view.h"

#include <cmath>

#include "media/video_texture.h"
#include "render/canvas.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/render_pipeline.h"
#include "ufs/fs.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

namespace {
const unit_enum_entry_t video_aspect_by_value[] = {{UI_VIDEO_ASPECT_NONE, "none"},
                                             {UI_VIDEO_ASPECT_LEFT, "left"},
                                             {UI_VIDEO_ASPECT_CENTER, "center"},
                                             {UI_VIDEO_ASPECT_RIGHT, "right"}};
// The same entries in alphabetical order of name; a new aspect must go into both tables.
const unit_enum_entry_t video_aspect_by_name[] = {{UI_VIDEO_ASPECT_CENTER, "center"},
                                            {UI_VIDEO_ASPECT_LEFT, "left"},
                                            {UI_VIDEO_ASPECT_NONE, "none"},
                                            {UI_VIDEO_ASPECT_RIGHT, "right"}};
const unit_enum_domain_t video_aspect_domain = {1, 4, video_aspect_by_value, video_aspect_by_name};

// The prototypes read the quad from the view that owns their references.
buffer_range_t video_quad_vertices(const buffer_ref_t& reference)
{
    // The owner is the view given to make_video_quad_proto. The range points straight into its
    // vector, so it holds only until the next build_quad or release_all.
    const auto* view = static_cast<const video_u*>(reference.owner);
    if (!view)
        return {};
    return {view->vertices().data(), uint32_t(view->vertices().size())};
}
buffer_range_t video_quad_indices(const buffer_ref_t&) { return {ui_video_quad_indices, 6}; }

const stream_descriptor_t video_quad_vertex_stream = {&sysmem_vertex_layout, video_quad_vertices};
const stream_descriptor_t video_quad_index_stream = {&index16_layout, video_quad_indices};

constexpr uint32_t video_opaque_white = 0xFFFFFFFFu;

bool video_names_a_file(const string_dyn_t& path) { return *path.c_str() && fs_file_exists(path.c_str()); }

smart_proto_t make_video_quad_proto(video_u* view)
{
    smart_proto_t proto = smart_proto_t::adopt(proto_alloc());
    proto->primitive_type = r_triangle_list;
    proto->vertex_refs.emplace_back(&video_quad_vertex_stream, nullptr, view, nullptr, -1);
    proto->index_refs.emplace_back(&video_quad_index_stream, nullptr, view, nullptr, -1);
    return proto;
}

// The opacity rides in aux 0, which the generic "opacity" uniform reads.
void write_video_opacity(material_u* unit, float a)
{
    // A missing unit, item or lock leaves the opacity as it was; only a lock that succeeded is
    // undone.
    c_item_t* item = unit ? unit->get_item() : nullptr;
    auto* material = item ? static_cast<material_t*>(item->lock_data()) : nullptr;
    if (!material)
        return;
    material->colours[material_colour_aux0] = vec4_t{a, 0.0f, 0.0f, 0.0f};
    item->unlock_data();
}
}  // namespace

// Two triangles sharing the edge 1-2. They rely on build_quad pushing the corners in the order of
// texture coordinates (0,0), (1,0), (0,1), (1,1).
const uint16_t ui_video_quad_indices[6] = {0, 1, 2, 2, 1, 3};

ZL_UNIT_ATTRIBUTES(video_u, "ui::video", ZL_ATTR(video_stream), ZL_ATTR(mask), ZL_ATTR(opacity),
                   ZL_ATTR_ENUM(keep_aspect, video_aspect_domain))

video_u::video_u() = default;

video_u::~video_u() { release_all(); }

// Runs from both destroy_attributes and the destructor, so it must stay harmless when everything
// is already released.
void video_u::release_all()
{
    video_.reset();
    video_material_.reset();
    video_proto_.reset();
    mask_material_.reset();
    mask_proto_.reset();
    vertices_.clear();
    loaded_stream_.clear();
}

void video_u::destroy_attributes()
{
    release_all();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* video_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Turns a percentage into 0 to 1: 50 gives 0.5, 150 gives 1 and -20 gives 0. NaN is tested first
// because both comparisons below are false for it and would let it through.
float video_u::clamped_opacity(float percent)
{
    const float a = percent * 0.01f;
    // A NaN from a file counts as the default, fully opaque.
    if (std::isnan(a))
        return 1.0f;
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

void video_u::init_after_load()
{
    // Both prototypes must exist before the refresh: rebuild binds the video material only when it
    // opens a stream, so a prototype made later would stay without one.
    video_proto_ = make_video_quad_proto(this);
    mask_proto_ = make_video_quad_proto(this);
    refresh(4);
    has_area = !area().is_unset();
}

void video_u::refresh(uint32_t flags)
{
    view_u::refresh(flags);
    if (!(flags & (1 | 4)))
        return;
    load_mask();
    rebuild();
}

void video_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size)
        rebuild();
    view_u::reset_state(flags);
}

void video_u::load_mask()
{
    // Unlike the video, a mask whose path is emptied or missing is dropped at once, from the view
    // and from its prototype.
    r_proto_t* proto = mask_proto_.get();
    if (!video_names_a_file(mask)) {
        mask_material_.reset();
        if (proto)
            proto->set_material(nullptr);
        return;
    }
    mask_material_ = load_material(mask.c_str());
    if (!proto)
        return;
    proto->set_material(mask_material_ ? mask_material_.get()->get_item() : nullptr);
    proto->packets = canvas_get_camera_packet();
}

// The quad in the window's canvas, narrowed to the reference proportions
// when the screen's differ (a screen narrower than the reference widens it).
void video_u::build_quad()
{
    vertices_.clear();
    // The window's keep-aspect offset places the quad where its mark-up is.
    const ui_rect_t rect = absolute_rect();
    float x0 = rect.left;
    float x1 = rect.right;
    const ui_globals_t& globals = ui_globals();
    if (keep_aspect != UI_VIDEO_ASPECT_NONE && globals.viewport_width > 0 &&
        std::fabs(globals.viewport_aspect - globals.reference_aspect) > 0.1f) {
        // With a reference aspect of 4/3 on a 1920 by 1080 viewport, t is 0.75, so a quad from 0
        // to 800 loses f = 200: left gives 0 to 600, center 100 to 700, right 200 to 800. When t
        // exceeds 1, f is negative and the same sums widen the quad.
        const float t = float(globals.viewport_height) * globals.reference_aspect / float(globals.viewport_width);
        const float f = std::fabs(coords_l - coords_r) * (1.0f - t);
        if (keep_aspect == UI_VIDEO_ASPECT_LEFT) {
            x1 -= f;
        } else if (keep_aspect == UI_VIDEO_ASPECT_CENTER) {
            x0 += f * 0.5f;
            x1 -= f * 0.5f;
        } else {
            x0 += f;
        }
    }
    vertices_.push_back({{x0, coords_t, 0.0f}, video_opaque_white, {0.0f, 0.0f}});
    vertices_.push_back({{x1, coords_t, 0.0f}, video_opaque_white, {1.0f, 0.0f}});
    vertices_.push_back({{x0, coords_b, 0.0f}, video_opaque_white, {0.0f, 1.0f}});
    vertices_.push_back({{x1, coords_b, 0.0f}, video_opaque_white, {1.0f, 1.0f}});
}

void video_u::rebuild()
{
    // Comes before every early return because the mask draws from these vertices too, even with no
    // video.
    build_quad();
    // An emptied or missing stream keeps the video that plays.
    if (!video_names_a_file(video_stream))
        return;
    const float a = clamped_opacity(opacity);
    // The same stream is not opened again, so a refresh or a new screen size updates only the
    // opacity and leaves the playing video alone.
    if (video_ && loaded_stream_ == video_stream.c_str()) {
        write_video_opacity(video_material_.get(), a);
        return;
    }
    // The old video, its material and the binding all go before the new stream is tried. If that
    // fails, geometry_pass finds no material and adds no video, and the empty video_ defeats the
    // check above next time, whatever loaded_stream_ still says.
    video_.reset();
    video_material_.reset();
    if (r_proto_t* proto = video_proto_.get())
        proto->set_material(nullptr);
    auto made = std::make_unique<video_texture_t>(video_stream.c_str());
    // A stream that does not open has no planes; the next rebuild tries again.
    if (!made->y_texture() || !made->u_texture() || !made->v_texture())
        return;
    video_ = std::move(made);
    loaded_stream_ = video_stream.c_str();
    video_material_ = create_material();
    c_item_t* item = video_material_ ? video_material_.get()->get_item() : nullptr;
    if (auto* material = item ? static_cast<material_t*>(item->lock_data()) : nullptr) {
        material->effect.assign(effect_manager_get("yuv2rgb"));
        c_item_t* const planes[3] = {video_->y_texture(), video_->u_texture(), video_->v_texture()};
        const char* const names[3] = {"y_plane", "u_plane", "v_plane"};
        // Plane and name share an index, so the two arrays must stay in the same order.
        for (uint32_t i = 0; i < 3; ++i) {
            material->textures[i].assign(planes[i]);
            material->texture_names[i].assign_at(mstring_t::all_chars, names[i], 0, 0);
        }
        item->unlock_data();
    }
    // Locks the item itself, hence its place after the unlock above.
    write_video_opacity(video_material_.get(), a);
    if (r_proto_t* proto = video_proto_.get()) {
        proto->packets = canvas_get_camera_packet();
        proto->set_material(item);
    }
}

void video_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (!pipeline || !is_visible())
        return;
    // The mask goes into the pipeline ahead of the video.
    if (mask_material_ && mask_proto_.get())
        pipeline->add(mask_proto_.get());
    if (video_material_ && video_proto_.get())
        pipeline->add(video_proto_.get());
}

}  // namespace zarel::ui
