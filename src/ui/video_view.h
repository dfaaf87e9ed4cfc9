// A video stream shown inside a view's rectangle. The stream's decoder keeps
// the picture as three plane textures (Y, U, V), which a material with the
// "yuv2rgb" effect turns into colour over one quad; an optional mask
// material is drawn over the same quad first. The view draws in its window's
// geometry pass through two prototypes that read the quad from the view.
// It can narrow the quad to keep the picture's proportions on a screen whose
// aspect differs from the UI reference's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/material.h"
#include "render/pct_vertex.h"
#include "render/render_proto.h"
#include "ui/ui_view.h"

namespace zarel {
class video_texture_t;
}

namespace zarel::ui {

// The video's own numbering (a window's keep_aspect numbers "center" 1).
enum ui_video_aspect_t : int32_t {
    UI_VIDEO_ASPECT_NONE = 0,
    UI_VIDEO_ASPECT_LEFT = 1,
    UI_VIDEO_ASPECT_CENTER = 2,
    UI_VIDEO_ASPECT_RIGHT = 3,
};

// The two triangles of the quad: top left, top right, bottom left, then
// bottom left, top right, bottom right.
extern const uint16_t ui_video_quad_indices[6];

class video_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(video_u, view_u)
    video_u();
    ~video_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    // 0x80000000 (a new screen or reference size) builds the quad again.
    void reset_state(uint32_t flags) override;
    // 0x1 and 0x4 take the keys again: the mask, the quad, the stream, the
    // opacity.
    void refresh(uint32_t flags) override;

    const std::vector<pct_vertex_t>& vertices() const { return vertices_; }
    video_texture_t* video() const { return video_.get(); }
    c_item_t* video_material() const { return video_material_ ? video_material_.get()->get_item() : nullptr; }
    c_item_t* mask_material() const { return mask_material_ ? mask_material_.get()->get_item() : nullptr; }
    r_proto_t* video_proto() const { return video_proto_.get(); }
    r_proto_t* mask_proto() const { return mask_proto_.get(); }
    // The opacity the material carries, 0 to 1.
    static float clamped_opacity(float percent);

    // Keys.
    string_dyn_t video_stream;
    string_dyn_t mask;
    float opacity = 100.0f;
    int32_t keep_aspect = UI_VIDEO_ASPECT_NONE;

private:
    void load_mask();
    void rebuild();
    void build_quad();
    void release_all();

    std::vector<pct_vertex_t> vertices_;
    std::unique_ptr<video_texture_t> video_;
    resource_tie_t<material_u> video_material_;
    smart_proto_t video_proto_;
    std::string loaded_stream_;
    resource_tie_t<material_u> mask_material_;
    smart_proto_t mask_proto_;
};

}  // namespace zarel::ui
