// Bitmap fonts (.font text files): per character code the picture's rectangle
// in the texture of the font's first material and how it is placed, two line
// metrics, up to 16 materials and kerning pairs. The item's data block is the
// parsed font_t; it also batches drawn characters into render prototypes, one
// per run of quads with the same material.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/p2ct_vertex.h"
#include "render/resource_unit.h"
#include "system/resource_item.h"
#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

class render_pipeline_t;
class vprocess;
struct buffer_ref_t;
struct r_proto_t;


struct font_kern_pair_t {
    uint8_t second;
    int8_t amount;
};

struct font_glyph_t {
    float s0, s1, t0, t1;
    uint16_t width, height;
    int16_t x_offset, y_offset, advance;
    // Into the owning font's kerning table; a character's pairs are the
    // consecutive entries first to last. Both null without pairs.
    font_kern_pair_t* first_kern;
    font_kern_pair_t* last_kern;
    uint8_t defined;
};

constexpr uint32_t font_material_slots = 16;
constexpr uint32_t font_kern_capacity = 1024;
constexpr uint32_t font_batch_quads = 650;
constexpr uint32_t font_content_class = 5;

struct font_t {
    // Room for a full batch; sized once and never grown.
    font_t();
    ~font_t() = default;
    font_t(const font_t&) = delete;
    font_t& operator=(const font_t&) = delete;

    array_dyn_t<p2ct_vertex_t> vertices;
    c_item_ptr_t materials[font_material_slots];
    uint32_t material_count = 0;
    // One of materials[]; holds no reference of its own.
    c_item_t* current_material = nullptr;
    font_glyph_t glyphs[256] = {};
    font_kern_pair_t kern_pairs[font_kern_capacity] = {};
    uint32_t kern_count = 0;
    uint32_t quad_count = 0;
    uint8_t vertical_span = 0;
    int8_t line_spacing = 0;

    // The kerning between `first` and the `second` that follows it; 0 when
    // the pair is not listed.
    int32_t kerning(uint8_t first, uint8_t second) const;
    // The font moved by `delta` bytes (its data block was compacted): the
    // glyphs' kerning pointers follow it.
    void relocate(ptrdiff_t delta);
};

// Where the pixel size of a material's texture 0 comes from; the material
// resource answers it once it is registered. The default knows no size, so
// glyph rectangles stay in pixels.
using font_texture_size_query_t = bool (*)(c_item_t* material, uint32_t& width, uint32_t& height);
void font_set_texture_size_query(font_texture_size_query_t query);
// Asks the installed query; false when it knows no size (or a zero one).
bool font_query_texture_size(c_item_t* material, uint32_t& width, uint32_t& height);

// Parses the text into a freshly built font; the file name is only used in
// messages. Image lines fetch their material items through the current
// memory manager.
bool font_parse_text(font_t& font, const char* text, size_t length, const char* file_name);
// Reads and parses a .font file, then turns the glyph rectangles into texture
// coordinates of materials[0]'s texture.
bool font_parse(font_t& font, const char* file_name);

void font_select_material(font_t& font, uint32_t index, render_pipeline_t* pipeline);
c_item_t* font_get_material(font_t& font, uint32_t index);
// Rectangles are {x0, x1, y0, y1} and {s0, s1, t0, t1}.
void font_draw_glyph(font_t& font, uint32_t index, render_pipeline_t* pipeline, const float position[4],
                     const float texture[4], uint32_t color);
void font_flush(font_t& font, render_pipeline_t* pipeline);

void proto_add_vertex_buffer(r_proto_t* proto, const buffer_ref_t& reference);

class font_u : public resource_unit_u {
    ZL_UNIT_CLASS(font_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
    void unload() override;
    void after_move(void* old_address, void* new_address) override;

private:
    vprocess* owner_ = nullptr;
};

}  // namespace zarel
