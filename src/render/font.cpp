/*
 * Loads bitmap fonts into item data blocks and draws their characters in batches. font_u::load
 * builds a font_t inside the block, and font_parse reads the file and scales the glyph rectangles
 * by the first material's texture size. font_draw_glyph collects quads in the font's vertex array,
 * and font_flush turns them into one prototype for the pipeline. A full array or a change of
 * material flushes by itself; after the last character the caller has to flush, or the remaining
 * quads stay waiting.
 */
#include "render/font.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/material.h"
#include "render/canvas.h"
#include "render/render_library_guard.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/process.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(font_u, "font")

namespace {

// Two separate triangles without shared vertices, so a full batch of 650 quads takes 3900
// vertices.
constexpr uint32_t vertices_per_quad = 6;

// The size of the material's first texture, which holds the glyph pictures.
bool material_texture_size(c_item_t* item, uint32_t& width, uint32_t& height)
{
    auto* material = static_cast<const material_t*>(item->lock_data());
    if (!material)
        return false;
    // The class is tested first, so get_size is not called on a block that holds some other kind
    // of data.
    const bool known = item->content_class == material_content_class && material->get_size(width, height);
    item->unlock_data();
    return known;
}

font_texture_size_query_t texture_size_query = material_texture_size;

// The font's quads are copied into the buffer: the whole buffer is the range.
const stream_descriptor_t font_vertex_stream = {&p2ct_vertex_layout, nullptr};

}  // namespace

// Without memory the array stays empty; the loader refuses such a font.
font_t::font_t() { vertices.set_count(font_batch_quads * vertices_per_quad); }

int32_t font_t::kerning(uint8_t first, uint8_t second) const
{
    // A character's pairs are searched in order, last_kern included, and the first match wins.
    // With the pairs ('V', -2) and ('W', -1), asking for 'W' steps over one entry and gives -1.
    const font_glyph_t& glyph = glyphs[first];
    if (!glyph.first_kern)
        return 0;
    for (const font_kern_pair_t* pair = glyph.first_kern; pair <= glyph.last_kern; ++pair)
        if (pair->second == second)
            return pair->amount;
    return 0;
}

void font_t::relocate(ptrdiff_t delta)
{
    // These pointers lead into kern_pairs inside the same block, so they shift by the distance the
    // block moved. Null has to stay null, as kerning() takes it to mean no pairs. Another pointer
    // into the font itself would need the same treatment.
    for (font_glyph_t& glyph : glyphs) {
        if (glyph.first_kern)
            glyph.first_kern = reinterpret_cast<font_kern_pair_t*>(reinterpret_cast<char*>(glyph.first_kern) + delta);
        if (glyph.last_kern)
            glyph.last_kern = reinterpret_cast<font_kern_pair_t*>(reinterpret_cast<char*>(glyph.last_kern) + delta);
    }
}

void font_set_texture_size_query(font_texture_size_query_t query)
{
    texture_size_query = query ? query : material_texture_size;
}

bool font_query_texture_size(c_item_t* material, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    return material && texture_size_query(material, width, height) && width && height;
}

bool font_parse(font_t& font, const char* file_name)
{
    std::unique_ptr<file_t> file = fs_open_read(file_name);
    if (!file) {
        log_error("[font parse] can't open %s", file_name);
        return false;
    }
    const uint64_t size = file->get_size();
    if (size >= 0x100000000ull) {
        log_error("[font parse] the file '%s' is bigger than we can handle: size %llu.", file_name,
                  (unsigned long long)size);
        return false;
    }
    // Two bytes more than the file, for the zeros that end the text; the length given to the
    // parser leaves them out.
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(size) + 2]);
    if (!text) {
        log_error("[font parse] failed to allocate read buffer of size %zu.", size_t(size));
        return false;
    }
    if (size && !read_at_position(file.get(), text.get(), size, 0)) {
        log_error("[font parse] error reading %s", file_name);
        return false;
    }
    text[size_t(size)] = text[size_t(size) + 1] = 0;
    const bool parsed = font_parse_text(font, text.get(), size_t(size), file_name);
    text.reset();

    // Glyph rectangles were read in pixels; the first material's texture
    // turns them into texture coordinates.
    if (font.material_count) {
        c_item_t* material = font.materials[0].get();
        if (material->lock_data()) {
            uint32_t width = 0;
            uint32_t height = 0;
            const bool sized = texture_size_query(material, width, height) && width && height;
            for (font_glyph_t& glyph : font.glyphs) {
                if (!sized)
                    break;  // the rectangles stay in pixels
                // Saved first because s0 and t0 are overwritten. A glyph 16 pixels wide at x 32 in
                // a texture 256 wide gets s0 = 32 / 256 = 0.125 and s1 = 48 / 256 = 0.1875.
                const float x = glyph.s0;
                const float y = glyph.t0;
                glyph.s1 = (float(glyph.width) + x) / float(width);
                glyph.s0 = x / float(width);
                glyph.t1 = (float(glyph.height) + y) / float(height);
                glyph.t0 = y / float(height);
            }
            font_select_material(font, 0, nullptr);
            material->unlock_data();
        }
    }
    return parsed;
}

void font_select_material(font_t& font, uint32_t index, render_pipeline_t* pipeline)
{
    if (!font.material_count) {
        log_error("font: No materials defined!");
        return;
    }
    if (index >= font.material_count) {
        log_error("font: Material index %u too high, falling back to 0!", index);
        index = 0;
    }
    c_item_t* material = font.materials[index].get();
    // Waiting quads are drawn with current_material, so they have to go out before it changes.
    if (material != font.current_material)
        font_flush(font, pipeline);
    font.current_material = material;
}

c_item_t* font_get_material(font_t& font, uint32_t index)
{
    if (!font.material_count) {
        log_error("font: No materials defined!");
        return nullptr;
    }
    if (index >= font.material_count) {
        log_error("font: Material index %u too high!", index);
        return nullptr;
    }
    return font.materials[index].get();
}

void font_draw_glyph(font_t& font, uint32_t index, render_pipeline_t* pipeline, const float position[4],
                     const float texture[4], uint32_t color)
{
    font_select_material(font, index, pipeline);
    const float x0 = position[0], x1 = position[1], y0 = position[2], y1 = position[3];
    const float s0 = texture[0], s1 = texture[1], t0 = texture[2], t1 = texture[3];
    const p2ct_vertex_t quad[vertices_per_quad] = {
        {x0, y1, color, s0, t1}, {x0, y0, color, s0, t0}, {x1, y0, color, s1, t0},
        {x0, y1, color, s0, t1}, {x1, y0, color, s1, t0}, {x1, y1, color, s1, t1},
    };
    // Computed after font_select_material, which may have flushed and reset quad_count. With 649
    // quads waiting, the new one fills vertices 3894 to 3899, the last six, and the flush below
    // empties the array.
    const uint32_t first = font.quad_count * vertices_per_quad;
    for (uint32_t i = 0; i < vertices_per_quad; ++i)
        font.vertices[first + i] = quad[i];
    if (++font.quad_count == font_batch_quads)
        font_flush(font, pipeline);
}

void proto_add_vertex_buffer(r_proto_t* proto, const buffer_ref_t& reference)
{
    proto->vertex_refs.push_back(reference);
}

// The quads go on as one prototype drawing a system-memory copy, so the
// array is free for the next run at once.
void font_flush(font_t& font, render_pipeline_t* pipeline)
{
    const uint32_t quads = font.quad_count;
    // Reset before the checks, so quads that cannot be drawn are dropped and the array has room
    // again.
    font.quad_count = 0;
    if (!pipeline || !quads || !font.current_material)
        return;
    r_proto_t* proto = proto_alloc();
    if (!proto)
        return;
    proto->set_material(font.current_material);
    proto->primitive_type = r_triangle_list;
    // The camera packet is fetched here, not when a glyph is added, so a caller that changes it
    // should flush first.
    proto->packets = canvas_get_camera_packet();
    const uint32_t count = quads * vertices_per_quad;
    r_buffer_t* buffer = r_buffer_create(count * uint32_t(sizeof(p2ct_vertex_t)), r_buffer_sysmem);
    if (buffer) {
        proto_add_vertex_buffer(proto, buffer_ref_t(&font_vertex_stream, buffer, nullptr, nullptr, int32_t(count)));
        proto->element_count_override = int32_t(count);
        proto->first_element = 0;
        std::memcpy(buffer->data, font.vertices.data(), count * sizeof(p2ct_vertex_t));
        pipeline->add(proto);
    }
    proto_release_reference(proto);
}

void font_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    bound->content_class = int32_t(font_content_class);
    owner_ = render_library_guard();
    vprocess::add_dependant_chain(owner_);
}

void font_u::unbind_item(c_item_t* bound)
{
    // Undoes bind_item in reverse order, with the owner stored there, while the base class is
    // still bound.
    vprocess::release_dependant_chain(owner_);
    owner_ = nullptr;
    resource_unit_u::unbind_item(bound);
}

// The block stays pinned for the whole parse: the material items it loads
// may allocate, and an unpinned block could be evicted or moved under it.
bool font_u::load()
{
    if (!item)
        return false;
    void* block = item->alloc_data(uint32_t(sizeof(font_t)));
    if (!block)
        return false;
    auto* font = new (block) font_t;
    // A vertex count of zero means the constructor got no memory; font_draw_glyph writes to the
    // array without checking.
    const bool parsed = font->vertices.count() && font_parse(*font, item->name().c_str());
    if (parsed) {
        item->unlock_data();
        return true;
    }
    // The font was built by placement new, so its destructor is called by hand, and before the
    // block is freed.
    font->~font_t();
    item->unlock_data();
    item->manager->free_item_data(item);
    return false;
}

void font_u::unload()
{
    // Without valid data there is no font_t to destroy. The base call comes last because the
    // destructor still needs the block.
    if (item && item->data && item->has_flag(item_memory_valid))
        static_cast<font_t*>(item->data)->~font_t();
    resource_unit_u::unload();
}

void font_u::after_move(void* old_address, void* new_address)
{
    static_cast<font_t*>(new_address)->relocate(static_cast<char*>(new_address) - static_cast<char*>(old_address));
}

}  // namespace zarel
