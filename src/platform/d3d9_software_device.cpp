// The device of the software Direct3D 9: state kept as given (render and
// sampler states, shaders and their constants, textures, declarations,
// streams), draws checked against the bound buffers and recorded, and the
// journal of what it was asked. Surfaces, textures and copies are
// d3d9_software_surfaces.cpp's.
#include <algorithm>
#include <cstring>

#include "platform/d3d9_software_internal.h"
#include "platform/native_window.h"

namespace zarel::d3d9 {

namespace {

// Returns an object the device goes on holding, so the caller gets a reference of its own and must
// release it. The create methods do not use this: they pass on the object they have just made.
template <typename T>
result_t hand_out(T* object, T** out)
{
    object->add_ref();
    *out = object;
    return result_ok;
}

// Vertices a non-indexed draw of the primitives reads.
uint64_t vertices_of(uint32_t type, uint64_t primitives)
{
    // Without this test an empty strip would count 0 + 1 or 0 + 2 vertices. Three triangles need 9
    // vertices as a list but 5 as a strip or fan. The 64-bit count keeps the multiplication by 3
    // from wrapping.
    if (primitives == 0)
        return 0;
    switch (type) {
    case primitive_point_list: return primitives;
    case primitive_line_list: return primitives * 2;
    case primitive_line_strip: return primitives + 1;
    case primitive_triangle_list: return primitives * 3;
    case primitive_triangle_strip:
    case primitive_triangle_fan: return primitives + 2;
    default: return 0;
    }
}

// The result 0 doubles as "not supported": create_vertex_declaration refuses such elements, so
// streams_cover works only with real sizes.
uint32_t decl_type_bytes(uint8_t type)
{
    switch (type) {
    case decl_type_float1: return 4;
    case decl_type_float2: return 8;
    case decl_type_float3: return 12;
    case decl_type_float4: return 16;
    case decl_type_color:
    case decl_type_ubyte4: return 4;
    default: return 0;
    }
}

// Indexed by the state's number, so the order here must follow the enumeration, and a new state
// needs its name in the same place. Entry 0 is a filler, since set_render_state refuses state 0. A
// list that is too short would leave null pointers at its end.
const char* const render_state_names[render_state_count] = {
    "", "cull_mode", "multisample_antialias", "scissor_test_enable", "clip_plane_enable", "color_write_enable",
    "src_blend", "dest_blend", "alpha_blend_enable", "alpha_test_enable", "alpha_func", "alpha_ref", "z_enable",
    "z_write_enable", "z_func", "depth_bias", "slope_scale_depth_bias", "adaptive_tess_y", "point_size",
    "stencil_enable", "stencil_write_mask", "stencil_func", "stencil_ref", "stencil_mask", "stencil_fail",
    "stencil_z_fail", "stencil_pass",
};

// The same arrangement as render_state_names, with entry 0 again unused.
const char* const sampler_state_names[sampler_state_count] = {
    "", "address_u", "address_v", "address_w", "mag_filter", "min_filter", "mip_filter", "max_anisotropy",
};

const char* primitive_name(uint32_t type)
{
    static const char* const names[] = {"", "point_list", "line_list", "line_strip", "triangle_list",
                                        "triangle_strip", "triangle_fan"};
    return type < std::size(names) ? names[type] : "?";
}

// Gives stream:offset:type:usage with the usage index appended, for example "0:12:float3:normal0"
// for stream 0, offset 12, type 2, usage 3. The "?" entries keep each usage name at its own
// number; numbers past either table also become "?".
std::string element_text(const vertex_element_t& element)
{
    static const char* const types[] = {"float1", "float2", "float3", "float4", "color", "ubyte4"};
    static const char* const usages[] = {"position", "?", "?", "normal", "?", "texcoord", "?", "?", "?", "?",
                                         "color"};
    return std::to_string(element.stream) + ":" + std::to_string(element.offset) + ":" +
           (element.type < std::size(types) ? types[element.type] : "?") + ":" +
           (element.usage < std::size(usages) ? usages[element.usage] : "?") + std::to_string(element.usage_index);
}

// Right and bottom are exclusive, so an empty rectangle writes nothing. Nothing is clipped here:
// the caller must have cut the rectangle to the surface, with no negative edge.
void fill_rect(software_surface_t& surface, const rect_t& rect, const uint8_t* pixel, uint32_t bytes)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* out = surface.row(uint32_t(y)) + size_t(rect.left) * bytes;
        for (int32_t x = rect.left; x < rect.right; ++x, out += bytes)
            std::memcpy(out, pixel, bytes);
    }
}

}  // namespace

// The state sits behind a shared pointer because create_vertex_buffer and create_index_buffer pass
// it on to the buffers they make. The parameters must be final by now: the sizes of the back
// buffer, depth buffer, viewport and scissor all come from them.
software_device_t::software_device_t(const device_adapter_t& adapter, uint32_t adapter_index, uint32_t behaviour,
                                     bool extended, const present_parameters_t& parameters,
                                     const display_mode_ex_t* full_screen_mode)
    : adapter_(adapter), state_(std::make_shared<software_device_state_t>())
{
    label = "device";
    state_->adapter = adapter_index;
    state_->behaviour = behaviour;
    state_->extended = extended;
    state_->parameters = parameters;
    if (full_screen_mode)
        state_->full_screen_mode = *full_screen_mode;
    // Only starting values other than zero are set here; the remaining states keep the zero of the
    // state's initialiser. The depth test starts on only when there is an automatic depth buffer
    // to test against, and 15 enables all four colour channels (1 + 2 + 4 + 8).
    state_->render_states[render_state_cull_mode] = cull_counter_clockwise;
    state_->render_states[render_state_multisample_antialias] = 1;
    state_->render_states[render_state_color_write_enable] = 15;
    state_->render_states[render_state_z_enable] = parameters.enable_auto_depth_stencil ? 1 : 0;
    state_->render_states[render_state_z_write_enable] = 1;
    state_->render_states[render_state_z_func] = cmp_less_equal;
    state_->render_states[render_state_src_blend] = blend_one;
    state_->render_states[render_state_dest_blend] = blend_zero;
    state_->render_states[render_state_alpha_func] = cmp_always;
    state_->render_states[render_state_stencil_func] = cmp_always;
    state_->render_states[render_state_stencil_mask] = 0xFFFFFFFFu;
    state_->render_states[render_state_stencil_write_mask] = 0xFFFFFFFFu;
    for (uint32_t op : {render_state_stencil_fail, render_state_stencil_z_fail, render_state_stencil_pass})
        state_->render_states[op] = stencil_keep;
    for (auto& sampler : state_->sampler_states) {
        sampler[sampler_address_u] = sampler[sampler_address_v] = sampler[sampler_address_w] = address_wrap;
        sampler[sampler_mag_filter] = sampler[sampler_min_filter] = filter_point;
        sampler[sampler_mip_filter] = filter_none;
        sampler[sampler_max_anisotropy] = 1;
    }
    surface_desc_t colour;
    colour.format = parameters.back_buffer_format;
    colour.usage = usage_render_target;
    colour.multisample_type = parameters.multisample_type;
    colour.width = parameters.back_buffer_width;
    colour.height = parameters.back_buffer_height;
    // Two references are kept: the member's own from the creation and one that hold takes for the
    // binding. Binding another target therefore does not destroy the back buffer, and the
    // destructor has to give up both.
    back_buffer_ = new software_surface_t(colour);
    back_buffer_->label = "back_buffer";
    hold(state_->render_targets[0], static_cast<surface_t*>(back_buffer_));
    if (parameters.enable_auto_depth_stencil) {
        // Copied from the colour description so that size and sample type agree; only format and
        // usage differ.
        surface_desc_t depth = colour;
        depth.format = parameters.auto_depth_stencil_format;
        depth.usage = usage_depth_stencil;
        depth_ = new software_surface_t(depth);
        depth_->label = "depth_buffer";
        hold(state_->depth_stencil, static_cast<surface_t*>(depth_));
    }
    state_->viewport.width = colour.width;
    state_->viewport.height = colour.height;
    state_->scissor = whole(colour);
}

software_device_t::~software_device_t()
{
    // Setting a slot to null through hold gives up its reference. The slots must be emptied
    // explicitly because they are plain pointers that release nothing, and the shared state may
    // live on after the device. The casts give the template a typed null.
    hold(state_->declaration, static_cast<vertex_declaration_t*>(nullptr));
    hold(state_->indices, static_cast<index_buffer_t*>(nullptr));
    for (software_stream_t& stream : state_->streams)
        hold(stream.buffer, static_cast<vertex_buffer_t*>(nullptr));
    for (surface_t*& target : state_->render_targets)
        hold(target, static_cast<surface_t*>(nullptr));
    hold(state_->depth_stencil, static_cast<surface_t*>(nullptr));
    hold(state_->vertex_shader, static_cast<vertex_shader_t*>(nullptr));
    hold(state_->pixel_shader, static_cast<pixel_shader_t*>(nullptr));
    for (base_texture_t*& texture : state_->textures)
        hold(texture, static_cast<base_texture_t*>(nullptr));
    // Gives up the members' own references, which are separate from the bindings dropped above.
    if (back_buffer_)
        back_buffer_->release();
    if (depth_)
        depth_->release();
}

// Each kind has its own count from 1, giving "vb1", "vb2", "ib1". Labels are given whether or not
// a journal is kept, so switching it on late does not shift the numbers.
std::string software_device_t::next_label(const char* kind) { return kind + std::to_string(++made_of_kind_[kind]); }

void software_device_t::write(const journal_line_t& line)
{
    // Tested for each line, so a script can start or stop the journal partway through a device's
    // life.
    if (software_script().journal)
        state_->journal.push_back(line.text());
}

result_t software_device_t::test_cooperative_level()
{
    // The loss is remembered only if someone asks, here or through present, while it is set; a
    // loss set and cleared between two calls goes unnoticed. Once seen, clearing the script's flag
    // changes the answer from lost to not reset.
    if (software_script().device_lost) {
        saw_loss_ = true;
        return error_device_lost;
    }
    return saw_loss_ ? error_device_not_reset : result_ok;
}

result_t software_device_t::get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_get_back_buffer))
        return failure;
    // An index below the back buffer count is accepted, yet each one gives the same surface, since
    // the device makes only one.
    if (!out || swap_chain != 0 || index >= state_->parameters.back_buffer_count)
        return error_invalid_call;
    // The type is named because back_buffer_ has the derived type, and deduction from the two
    // arguments would disagree.
    return hand_out<surface_t>(back_buffer_, out);
}

result_t software_device_t::get_depth_stencil_surface(surface_t** out)
{
    if (!out)
        return error_invalid_call;
    // An empty slot is not an invalid call: it has an answer of its own, here and in
    // get_render_target.
    if (!state_->depth_stencil)
        return error_not_available;
    return hand_out(state_->depth_stencil, out);
}

result_t software_device_t::get_render_target(uint32_t index, surface_t** out)
{
    if (const result_t failure = scripted_failure(call_get_render_target))
        return failure;
    if (!out || index >= std::size(state_->render_targets))
        return error_invalid_call;
    if (!state_->render_targets[index])
        return error_not_available;
    return hand_out(state_->render_targets[index], out);
}

// Target 0 is always set; a depth format is no colour target.
result_t software_device_t::set_render_target(uint32_t index, surface_t* surface)
{
    if (const result_t failure = scripted_failure(call_set_render_target))
        return failure;
    // The index must pass both limits, because a script may claim more targets than the state has
    // slots. The cast assumes that the surface was made by this layer.
    if (index >= adapter_.caps.simultaneous_render_targets || index >= std::size(state_->render_targets) ||
        (index == 0 && !surface) ||
        (surface && !(static_cast<software_surface_t*>(surface)->desc().usage & usage_render_target)))
        return error_invalid_call;
    hold(state_->render_targets[index], surface);
    write(journal_line_t("set_render_target").number(index).object(surface));
    return result_ok;
}

result_t software_device_t::set_depth_stencil_surface(surface_t* surface)
{
    if (const result_t failure = scripted_failure(call_set_depth_stencil_surface))
        return failure;
    // Null is allowed and unbinds the depth buffer, after which clear refuses the depth and
    // stencil flags.
    if (surface && !(static_cast<software_surface_t*>(surface)->desc().usage & usage_depth_stencil))
        return error_invalid_call;
    hold(state_->depth_stencil, surface);
    write(journal_line_t("set_depth_stencil_surface").object(surface));
    return result_ok;
}

result_t software_device_t::create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t, uint32_t pool,
                                                 vertex_buffer_t** out)
{
    if (const result_t failure = scripted_failure(call_create_vertex_buffer))
        return failure;
    // Managed memory cannot be combined with dynamic use, and pools numbered above system memory
    // are refused.
    if (!out || size == 0 || ((usage & usage_dynamic) && pool == pool_managed) || pool > pool_system_memory)
        return error_invalid_call;
    // A size that is too large gets its own code, so a caller can tell lack of memory from a
    // malformed request.
    if (size > largest_allocation)
        return error_out_of_video_memory;
    auto* made = new software_vertex_buffer_t({format_unknown, usage, pool, size}, state_);
    // The label must be set before the journal line is written, because the line names the object
    // by it. The list in the state stores a bare pointer and keeps no buffer alive.
    made->label = next_label("vb");
    state_->buffers.push_back(made);
    write(journal_line_t("create_vertex_buffer").object(made).number(size).word(usage & usage_dynamic ? "dynamic"
                                                                                                      : "static"));
    *out = made;
    return result_ok;
}

result_t software_device_t::create_index_buffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool,
                                                index_buffer_t** out)
{
    if (const result_t failure = scripted_failure(call_create_index_buffer))
        return failure;
    // Only the two index formats pass, which lets draw_indexed_primitive take any format other
    // than 32-bit as two bytes an index.
    if (!out || size == 0 || (format != format_index16 && format != format_index32) ||
        ((usage & usage_dynamic) && pool == pool_managed) || pool > pool_system_memory)
        return error_invalid_call;
    if (size > largest_allocation)
        return error_out_of_video_memory;
    auto* made = new software_index_buffer_t({format, usage, pool, size}, state_);
    made->label = next_label("ib");
    state_->buffers.push_back(made);
    write(journal_line_t("create_index_buffer")
              .object(made)
              .number(size)
              .word(format_name(format))
              .word(usage & usage_dynamic ? "dynamic" : "static"));
    *out = made;
    return result_ok;
}

result_t software_device_t::begin_scene()
{
    if (const result_t failure = scripted_failure(call_begin_scene))
        return failure;
    // Scenes do not nest. The flag also gates other calls: draws need it set, present needs it
    // clear.
    if (in_scene_)
        return error_invalid_call;
    in_scene_ = true;
    ++state_->scenes_begun;
    write(journal_line_t("begin_scene"));
    return result_ok;
}

result_t software_device_t::end_scene()
{
    if (const result_t failure = scripted_failure(call_end_scene))
        return failure;
    if (!in_scene_)
        return error_invalid_call;
    in_scene_ = false;
    ++state_->scenes_ended;
    write(journal_line_t("end_scene"));
    return result_ok;
}

result_t software_device_t::clear(uint32_t rect_count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
                                  uint32_t stencil)
{
    if (const result_t failure = scripted_failure(call_clear))
        return failure;
    auto* depth = static_cast<software_surface_t*>(state_->depth_stencil);
    // These checks make the later uses of depth valid: the depth flag without a bound surface ends
    // here, and so does the stencil flag on a format without stencil. At least one of the three
    // flags must be given.
    if ((rect_count && !rects) || ((flags & clear_zbuffer) && !depth) ||
        ((flags & clear_stencil) && (!depth || !format_has_stencil(depth->desc().format))) ||
        !(flags & (clear_target | clear_zbuffer | clear_stencil)) || z < 0.0f || z > 1.0f)
        return error_invalid_call;
    const viewport_t& view = state_->viewport;
    // The viewport bounds a clear, and so does the scissor when enabled. A 640 x 480 viewport at
    // the origin with a scissor of 100, 50 to 700, 200 leaves 100, 50 to 640, 200.
    rect_t area{int32_t(view.x), int32_t(view.y), int32_t(view.x + view.width), int32_t(view.y + view.height)};
    if (state_->render_states[render_state_scissor_test_enable]) {
        const rect_t& cut = state_->scissor;
        area = {std::max(area.left, cut.left), std::max(area.top, cut.top), std::min(area.right, cut.right),
                std::min(area.bottom, cut.bottom)};
    }
    // Each given rectangle is cut to that area; with none given the area itself is cleared.
    // Rectangles that miss the area come out with left >= right or top >= bottom and are skipped
    // in the loop below.
    std::vector<rect_t> areas;
    for (uint32_t i = 0; i < rect_count; ++i)
        areas.push_back({std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                         std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)});
    if (rect_count == 0)
        areas.push_back(area);
    auto* colour = static_cast<software_surface_t*>(state_->render_targets[0]);
    for (rect_t& cut : areas) {
        if (cut.left >= cut.right || cut.top >= cut.bottom)
            continue;
        // Only 32-bit colour targets are filled; the others keep their bytes.
        if ((flags & clear_target) && colour->has_memory() && format_pixel_bytes(colour->desc().format) == 4) {
            // The viewport was checked against the target bound when it was set, and a smaller one
            // may be bound now. Cutting to the surface's own size keeps the fill inside its
            // memory.
            rect_t inside = cut;
            inside.right = std::min(cut.right, int32_t(colour->desc().width));
            inside.bottom = std::min(cut.bottom, int32_t(colour->desc().height));
            uint8_t pixel[4];
            // The colour word is copied as it lies in memory, so on a little-endian machine
            // 0xFF102030 is stored as the bytes 30 20 10 FF.
            std::memcpy(pixel, &color, 4);
            fill_rect(*colour, inside, pixel, 4);
        }
        if ((flags & clear_zbuffer) && depth->has_memory()) {
            // The depth surface is cut separately, as its size may differ from the colour
            // target's.
            rect_t inside = cut;
            inside.right = std::min(cut.right, int32_t(depth->desc().width));
            inside.bottom = std::min(cut.bottom, int32_t(depth->desc().height));
            uint8_t pixel[4] = {};
            const uint32_t bytes = format_pixel_bytes(depth->desc().format);
            // Depth 0 to 1 is scaled to the full integer range and truncated: 0.5 gives 32767 in
            // 16 bits and 8388607 in 24 bits. The larger product is formed in double, because a
            // float has too few digits to hold it exactly in general. The copy takes the low
            // bytes, which come first on a little-endian machine.
            const uint32_t value = bytes == 2 ? uint32_t(z * 0xFFFF) : uint32_t(double(z) * 0xFFFFFF);
            std::memcpy(pixel, &value, bytes);
            fill_rect(*depth, inside, pixel, bytes);
        }
    }
    // Counts accepted calls, including those whose areas were all empty.
    ++state_->clears;
    // The names are joined in a fixed order, for example "target+zbuffer", so equal flags give
    // equal journal lines.
    std::string what;
    for (const auto& [flag, name] : {std::pair{clear_target, "target"}, std::pair{clear_zbuffer, "zbuffer"},
                                     std::pair{clear_stencil, "stencil"}})
        if (flags & flag)
            what += (what.empty() ? "" : "+") + std::string(name);
    write(journal_line_t("clear").word(what).hex(color).real(z).number(stencil));
    return result_ok;
}

// Within the render target 0 bound now.
result_t software_device_t::set_viewport(const viewport_t& viewport)
{
    if (const result_t failure = scripted_failure(call_set_viewport))
        return failure;
    // The sums are made in 64 bits, since an x of 0xFFFFFFFF with a width of 2 would otherwise
    // wrap to 1 and pass. Target 0 can be used without a null test because set_render_target
    // refuses to empty it.
    const surface_desc_t& target = static_cast<software_surface_t*>(state_->render_targets[0])->desc();
    if (viewport.width == 0 || viewport.height == 0 || uint64_t(viewport.x) + viewport.width > target.width ||
        uint64_t(viewport.y) + viewport.height > target.height || viewport.min_z < 0.0f || viewport.max_z > 1.0f ||
        viewport.min_z > viewport.max_z)
        return error_invalid_call;
    state_->viewport = viewport;
    write(journal_line_t("set_viewport")
              .number(viewport.x)
              .number(viewport.y)
              .number(viewport.width)
              .number(viewport.height)
              .real(viewport.min_z)
              .real(viewport.max_z));
    return result_ok;
}

result_t software_device_t::set_scissor_rect(const rect_t& rect)
{
    if (const result_t failure = scripted_failure(call_set_scissor_rect))
        return failure;
    // An empty rectangle is accepted, and the target's size is not consulted; clear does its own
    // cutting.
    if (rect.left > rect.right || rect.top > rect.bottom)
        return error_invalid_call;
    state_->scissor = rect;
    write(journal_line_t("set_scissor_rect").rect(&rect));
    return result_ok;
}

result_t software_device_t::set_render_state(uint32_t state, uint32_t value)
{
    if (const result_t failure = scripted_failure(call_set_render_state))
        return failure;
    // The range test comes before the store and the name lookup, both of which use the state as an
    // index. A refused state keeps its earlier value, which get_render_state goes on reporting.
    // The value itself is stored unchecked.
    const std::vector<uint32_t>& refused = software_script().refused_render_states;
    if (state == 0 || state >= render_state_count || std::find(refused.begin(), refused.end(), state) != refused.end())
        return error_invalid_call;
    state_->render_states[state] = value;
    write(journal_line_t("set_render_state").word(render_state_names[state]).number(value));
    return result_ok;
}

result_t software_device_t::get_render_state(uint32_t state, uint32_t* value)
{
    if (!value || state == 0 || state >= render_state_count)
        return error_invalid_call;
    *value = state_->render_states[state];
    return result_ok;
}

result_t software_device_t::set_clip_plane(uint32_t index, const float plane[4])
{
    if (const result_t failure = scripted_failure(call_set_clip_plane))
        return failure;
    if (index >= max_clip_planes || !plane)
        return error_invalid_call;
    // The size is taken from the destination because the parameter, though written as an array, is
    // only a pointer.
    std::memcpy(state_->clip_planes[index], plane, sizeof(state_->clip_planes[index]));
    write(journal_line_t("set_clip_plane").number(index).real(plane[0]).real(plane[1]).real(plane[2]).real(plane[3]));
    return result_ok;
}

result_t software_device_t::create_vertex_declaration(const vertex_element_t* elements, vertex_declaration_t** out)
{
    if (const result_t failure = scripted_failure(call_create_vertex_declaration))
        return failure;
    if (!elements || !out)
        return error_invalid_call;
    // The caller must close the list with an end_stream element, which is looked for before the
    // stream number is checked. Up to 64 elements are taken; a 65th that is not the end is
    // refused, which also stops a list that was never closed. Checking the stream number here lets
    // streams_cover use it as an index.
    std::vector<vertex_element_t> list;
    for (; elements->stream != end_stream; ++elements) {
        if (elements->stream >= max_streams || decl_type_bytes(elements->type) == 0 || elements->method != 0 ||
            list.size() >= 64)
            return error_invalid_call;
        list.push_back(*elements);
    }
    auto* made = new software_declaration_t(list);
    made->label = next_label("decl");
    // The journal line spells out the elements after the label, so two recordings differ when a
    // layout does, even if the labels agree.
    journal_line_t line("create_vertex_declaration");
    line.object(made);
    for (const vertex_element_t& element : list)
        line.word(element_text(element));
    write(line);
    *out = made;
    return result_ok;
}

result_t software_device_t::set_vertex_declaration(vertex_declaration_t* declaration)
{
    if (const result_t failure = scripted_failure(call_set_vertex_declaration))
        return failure;
    // Null clears the binding; draws are then refused until a declaration is set.
    hold(state_->declaration, declaration);
    write(journal_line_t("set_vertex_declaration").object(declaration));
    return result_ok;
}

result_t software_device_t::set_stream_source(uint32_t stream, vertex_buffer_t* buffer, uint32_t offset,
                                              uint32_t stride)
{
    if (const result_t failure = scripted_failure(call_set_stream_source))
        return failure;
    if (stream >= max_streams)
        return error_invalid_call;
    // Offset, stride and buffer are stored without being checked against each other. Whether they
    // suffice depends on the declaration and on the vertices read, so streams_cover decides that
    // at each draw.
    software_stream_t& slot = state_->streams[stream];
    hold(slot.buffer, buffer);
    slot.offset = offset;
    slot.stride = stride;
    write(journal_line_t("set_stream_source").number(stream).object(buffer).number(offset).number(stride));
    return result_ok;
}

result_t software_device_t::set_indices(index_buffer_t* buffer)
{
    if (const result_t failure = scripted_failure(call_set_indices))
        return failure;
    // Null is accepted here too; draw_indexed_primitive refuses to run without an index buffer.
    hold(state_->indices, buffer);
    write(journal_line_t("set_indices").object(buffer));
    return result_ok;
}

result_t software_device_t::create_vertex_shader(const void* tokens, uint32_t size, vertex_shader_t** out)
{
    if (const result_t failure = scripted_failure(call_create_vertex_shader))
        return failure;
    // 0xFFFE is the upper half of the version token that opens a vertex shader; pixel shaders open
    // with 0xFFFF. The adapter's capability goes along as the version to check against.
    if (!out || !shader_tokens_valid(tokens, size, 0xFFFE, adapter_.caps.vertex_shader_version))
        return error_invalid_call;
    const auto* bytes = static_cast<const uint8_t*>(tokens);
    // The shader gets its own copy of the bytes, so the caller may free the tokens once this
    // returns.
    auto* made = new software_vertex_shader_t(std::vector<uint8_t>(bytes, bytes + size));
    made->label = next_label("vs");
    write(journal_line_t("create_vertex_shader").object(made).number(size));
    *out = made;
    return result_ok;
}

result_t software_device_t::create_pixel_shader(const void* tokens, uint32_t size, pixel_shader_t** out)
{
    if (const result_t failure = scripted_failure(call_create_pixel_shader))
        return failure;
    if (!out || !shader_tokens_valid(tokens, size, 0xFFFF, adapter_.caps.pixel_shader_version))
        return error_invalid_call;
    const auto* bytes = static_cast<const uint8_t*>(tokens);
    auto* made = new software_pixel_shader_t(std::vector<uint8_t>(bytes, bytes + size));
    made->label = next_label("ps");
    write(journal_line_t("create_pixel_shader").object(made).number(size));
    *out = made;
    return result_ok;
}

result_t software_device_t::set_vertex_shader(vertex_shader_t* shader)
{
    if (const result_t failure = scripted_failure(call_set_vertex_shader))
        return failure;
    hold(state_->vertex_shader, shader);
    write(journal_line_t("set_vertex_shader").object(shader));
    return result_ok;
}

result_t software_device_t::set_pixel_shader(pixel_shader_t* shader)
{
    if (const result_t failure = scripted_failure(call_set_pixel_shader))
        return failure;
    hold(state_->pixel_shader, shader);
    write(journal_line_t("set_pixel_shader").object(shader));
    return result_ok;
}

// The journal gives each register on a line of its own.
result_t software_device_t::set_constants(software_call_t call, const char* name,
                                          float (&store)[max_float_constants][4], uint32_t start,
                                          const float* values, uint32_t count)
{
    if (const result_t failure = scripted_failure(call))
        return failure;
    // A count of 0 is accepted even without values. The sum is made in 64 bits, so a large start
    // cannot wrap around into the valid range; start + count may equal the number of registers but
    // not exceed it.
    if ((count && !values) || uint64_t(start) + count > max_float_constants)
        return error_invalid_call;
    // Each register is four floats. The copy is skipped for a count of 0, when values may be null.
    if (count)
        std::memcpy(store[start], values, size_t(count) * 4 * sizeof(float));
    write(journal_line_t(name).number(start).number(count));
    // With start 10 and count 2 the lines are headed "  c10" and "  c11", and the second takes
    // values[4] to values[7].
    for (uint32_t i = 0; i < count; ++i)
        write(journal_line_t("  c" + std::to_string(start + i))
                  .real(values[4 * i])
                  .real(values[4 * i + 1])
                  .real(values[4 * i + 2])
                  .real(values[4 * i + 3]));
    return result_ok;
}

result_t software_device_t::set_vertex_shader_constant_f(uint32_t start, const float* values, uint32_t count)
{
    return set_constants(call_set_vertex_shader_constant_f, "set_vertex_shader_constant_f", state_->vertex_constants,
                         start, values, count);
}

result_t software_device_t::set_pixel_shader_constant_f(uint32_t start, const float* values, uint32_t count)
{
    return set_constants(call_set_pixel_shader_constant_f, "set_pixel_shader_constant_f", state_->pixel_constants,
                         start, values, count);
}

// Textures of system memory cannot be sampled.
result_t software_device_t::set_texture(uint32_t stage, base_texture_t* texture)
{
    if (const result_t failure = scripted_failure(call_set_texture))
        return failure;
    if (stage >= max_samplers)
        return error_invalid_call;
    if (texture) {
        // The pool is read from the top level, which stands for the whole texture; a texture
        // without one is refused as well.
        const software_surface_t* top = texture_level(texture, 0, 0);
        if (!top || top->desc().pool == pool_system_memory)
            return error_invalid_call;
    } else {
        // Counts each accepted call with null, even if the stage was already empty.
        ++state_->texture_unsets;
    }
    hold(state_->textures[stage], texture);
    write(journal_line_t("set_texture").number(stage).object(texture));
    return result_ok;
}

result_t software_device_t::set_sampler_state(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (const result_t failure = scripted_failure(call_set_sampler_state))
        return failure;
    // State 0 is refused, so the empty first entry of sampler_state_names is never printed. The
    // value is stored as given.
    if (sampler >= max_samplers || state == 0 || state >= sampler_state_count)
        return error_invalid_call;
    state_->sampler_states[sampler][state] = value;
    write(journal_line_t("set_sampler_state").number(sampler).word(sampler_state_names[state]).number(value));
    return result_ok;
}

result_t software_device_t::get_sampler_state(uint32_t sampler, uint32_t state, uint32_t* value)
{
    if (!value || sampler >= max_samplers || state == 0 || state >= sampler_state_count)
        return error_invalid_call;
    *value = state_->sampler_states[sampler][state];
    return result_ok;
}

// Tells whether each element the declaration names can be read for count vertices from first on.
// Streams the declaration does not mention are ignored, bound or not.
bool software_device_t::streams_cover(uint64_t first, uint64_t count) const
{
    auto* declaration = static_cast<software_declaration_t*>(state_->declaration);
    if (!declaration)
        return false;
    // Placed after the declaration test, so that even a draw of nothing needs a declaration,
    // though no buffers.
    if (count == 0)
        return true;
    for (const vertex_element_t& element : declaration->elements()) {
        const software_stream_t& stream = state_->streams[element.stream];
        if (!stream.buffer)
            return false;
        const auto& buffer = *static_cast<software_vertex_buffer_t*>(stream.buffer);
        // Only the last vertex needs checking, as it reaches furthest. Three vertices from 0 with
        // stride 24 and a float3 at offset 12 end at 2 * 24 + 12 + 12 = 72, so a 72-byte buffer is
        // just enough. The stream's own offset is added to that.
        const uint64_t end = stream.offset + (first + count - 1) * stream.stride + element.offset +
                             decl_type_bytes(element.type);
        if (end > buffer.desc().size)
            return false;
    }
    return true;
}

// Copies the bindings as they are at this moment, without taking references. The index buffer is
// left null; draw_indexed_primitive fills it in, so a plain draw does not record one that merely
// happens to be bound.
software_draw_t software_device_t::bound_draw() const
{
    software_draw_t draw;
    draw.declaration = state_->declaration;
    std::copy(std::begin(state_->streams), std::end(state_->streams), draw.streams);
    draw.vertex_shader = state_->vertex_shader;
    draw.pixel_shader = state_->pixel_shader;
    std::copy(std::begin(state_->textures), std::end(state_->textures), draw.textures);
    return draw;
}

result_t software_device_t::draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count)
{
    if (const result_t failure = scripted_failure(call_draw_primitive))
        return failure;
    // All checks come before anything is recorded, so a refused draw leaves neither a record nor a
    // journal line.
    if (type < primitive_point_list || type > primitive_triangle_fan || !in_scene_ ||
        !streams_cover(start_vertex, vertices_of(type, primitive_count)))
        return error_invalid_call;
    software_draw_t draw = bound_draw();
    draw.type = type;
    draw.start = start_vertex;
    draw.primitive_count = primitive_count;
    state_->draws.push_back(draw);
    write(journal_line_t("draw_primitive").word(primitive_name(type)).number(start_vertex).number(primitive_count));
    return result_ok;
}

// Every index read must fall in min_index .. min_index + vertex_count - 1, as
// the caller promised; the vertices of that range must be in the streams.
result_t software_device_t::draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                                   uint32_t vertex_count, uint32_t start_index,
                                                   uint32_t primitive_count)
{
    if (const result_t failure = scripted_failure(call_draw_indexed_primitive))
        return failure;
    auto* indices = static_cast<software_index_buffer_t*>(state_->indices);
    if (type < primitive_point_list || type > primitive_triangle_fan || !in_scene_ || !indices)
        return error_invalid_call;
    const uint32_t index_size = indices->desc().format == format_index32 ? 4 : 2;
    const uint64_t count = vertices_of(type, primitive_count);
    // The byte range is checked before any index is read: start 6 with 6 indices of two bytes
    // needs a 24-byte buffer.
    if ((uint64_t(start_index) + count) * index_size > indices->desc().size)
        return error_invalid_call;
    for (uint64_t i = 0; i < count; ++i) {
        // Zeroed first because a 16-bit index fills only two of the four bytes, the low ones on a
        // little-endian machine.
        uint32_t index = 0;
        std::memcpy(&index, indices->bytes() + (start_index + i) * index_size, index_size);
        // Testing the lower bound first keeps the subtraction from wrapping, and comparing the
        // difference avoids a sum that could overflow. With min_index 4 and vertex_count 4, the
        // indices 4 to 7 pass.
        if (index < min_index || index - min_index >= vertex_count)
            return error_invalid_call;
    }
    // The base may be negative as long as the first vertex is not: base -4 with min_index 4 starts
    // at vertex 0, base -5 would start at -1 and is refused. Signed 64-bit arithmetic keeps both
    // cases exact.
    const int64_t first = int64_t(base_vertex) + min_index;
    if (count && (first < 0 || !streams_cover(uint64_t(first), vertex_count)))
        return error_invalid_call;
    // A draw of no primitives skips streams_cover, so the declaration it would have demanded is
    // tested here, in line with draw_primitive.
    if (!count && !state_->declaration)
        return error_invalid_call;
    software_draw_t draw = bound_draw();
    draw.indexed = true;
    draw.type = type;
    draw.base_vertex = base_vertex;
    draw.min_index = min_index;
    draw.vertex_count = vertex_count;
    draw.start = start_index;
    draw.primitive_count = primitive_count;
    draw.indices = state_->indices;
    state_->draws.push_back(draw);
    // The base vertex is journalled as an unsigned number, so a negative base shows up as a very
    // large one.
    write(journal_line_t("draw_indexed_primitive")
              .word(primitive_name(type))
              .number(uint32_t(base_vertex))
              .number(min_index)
              .number(vertex_count)
              .number(start_index)
              .number(primitive_count));
    return result_ok;
}

result_t software_device_t::set_gamma_ramp(uint32_t swap_chain, uint32_t flags, const gamma_ramp_t& ramp)
{
    if (const result_t failure = scripted_failure(call_set_gamma_ramp))
        return failure;
    // Only the one swap chain and no flags are accepted. The ramp is kept in the state and counted
    // in gamma_sets, without a journal line.
    if (swap_chain != 0 || flags != 0)
        return error_invalid_call;
    state_->gamma = ramp;
    ++state_->gamma_sets;
    return result_ok;
}

result_t software_device_t::present(const rect_t*, const rect_t*, native_window_t*, const void*)
{
    // The loss is tested before the scripted failure, so it wins if both are set. It is noted as
    // in test_cooperative_level, which then reports that a reset is due once the loss is over.
    if (software_script().device_lost) {
        saw_loss_ = true;
        return error_device_lost;
    }
    if (const result_t failure = scripted_failure(call_present))
        return failure;
    // The scene must have been ended first. The rectangles, window and region are unnamed and have
    // no effect.
    if (in_scene_)
        return error_invalid_call;
    ++state_->presents;
    write(journal_line_t("present"));
    return result_ok;
}

const software_device_state_t* software_device_state(device_t* device)
{
    // The dynamic cast recognises this layer's devices by their real type and gives null for a
    // null pointer as well. The state returned is still the device's: the caller does not own it
    // and sees later calls change it.
    auto* own = dynamic_cast<software_device_t*>(device);
    return own ? &own->state() : nullptr;
}

}  // namespace zarel::d3d9
