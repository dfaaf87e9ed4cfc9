#include "render/debug_lines.h"

#include <algorithm>
#include <new>

#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "system/log.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/arrays/array_local.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// One block holds the header and its 4090 vertices, so a page never grows
// and never copies.
struct line_page_t {
    line_page_t* next = nullptr;
    array_local_t<gfx_line_vertex_t, lines_page_vertices> vertices;
};

// The page being drawn; the line stream's range function answers it.
struct line_range_t {
    const gfx_line_vertex_t* vertices = nullptr;
    uint32_t count = 0;
};

buffer_range_t line_stream_range(const buffer_ref_t& reference)
{
    const auto* range = static_cast<const line_range_t*>(reference.detail);
    if (!range)
        return {};
    return {range->vertices, range->count};
}

const stream_descriptor_t line_stream = {&line_vertex_layout, &line_stream_range};

// What lives from lines_init to lines_shutdown.
struct lines_module_t {
    render_batch_t batch;
    smart_proto_t proto;
    // Slot 0 the camera, slot 1 the model; the prototype points here.
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
    link_ptr_t<pp_camera_u> camera;
    link_ptr_t<pp_model_identity_u> model;
};

// Plain pointers and counts: lines may be added before lines_init and after
// lines_shutdown, and the page list needs no start-up.
line_page_t* first_page = nullptr;
line_page_t* last_page = nullptr;
uint32_t page_count = 0;
// Set when the page bound turned lines away, so that the error is logged
// once until the next draw instead of once per call.
bool overflow_reported = false;
line_range_t drawn_range;
lines_module_t* module = nullptr;

constexpr const char* lines_source = "lines/lines";
constexpr unsigned line_effect_fatal_line = 331;

[[noreturn]] void line_effect_missing()
{
    fatal_report(lines_source, line_effect_fatal_line, __PRETTY_FUNCTION__, "Can not create the line effect!");
}

void free_pages()
{
    for (line_page_t* page = first_page; page;) {
        line_page_t* next = page->next;
        delete page;
        page = next;
    }
    first_page = last_page = nullptr;
    page_count = 0;
}

// A page with room, or null when the bound or the allocator refuses one
// (logged).
line_page_t* page_with_room()
{
    if (last_page && last_page->vertices.count() < lines_page_vertices)
        return last_page;
    if (page_count >= lines_max_pages) {
        if (!overflow_reported)
            log_error("[line] More than %u pages of lines wait to be drawn; new lines are dropped until the next draw.",
                      lines_max_pages);
        overflow_reported = true;
        return nullptr;
    }
    auto* page = new (std::nothrow) line_page_t;
    if (!page) {
        log_error("[line] Failed to allocate page for line vertices.");
        return nullptr;
    }
    if (last_page)
        last_page->next = page;
    else
        first_page = page;
    last_page = page;
    ++page_count;
    return page;
}

// The material whose effect draws vertex colours over the scene.
c_item_t* make_line_material()
{
    resource_tie_t<material_u> tie = create_material();
    if (!tie.get())
        line_effect_missing();
    c_item_t* item = tie.get()->get_item();
    auto* material = static_cast<material_t*>(item->lock_data());
    effect_u* effect = material ? effect_manager_get("dry.vcol.over.fx") : nullptr;
    if (!effect || !effect->is_live()) {
        if (material)
            item->unlock_data();
        line_effect_missing();
    }
    material->effect.assign(effect);
    item->unlock_data();
    // The prototype takes its own reference; the tie's goes with it here.
    item->add_reference();
    return item;
}

}  // namespace

void lines_init()
{
    if (!module)
        module = new lines_module_t;
    module->batch.clear();
    token_t blend;
    token_t::from_string("blend", blend);
    module->batch.add_pass(blend, false);

    module->proto = smart_proto_t::adopt(proto_alloc());
    r_proto_t* proto = module->proto.get();
    proto->primitive_type = r_line_list;
    proto->vertex_refs.emplace_back(&line_stream, r_null_buffer(), nullptr, &drawn_range, -1);

    c_item_t* material = make_line_material();
    proto->set_material(material);
    material->release_reference();

    unit_system_t* system = get_default_unit_system();
    module->camera.assign(static_cast<pp_camera_u*>(unit_system_t::create_unit(system, &pp_camera_u::descriptor)));
    module->model.assign(
        static_cast<pp_model_identity_u*>(unit_system_t::create_unit(system, &pp_model_identity_u::descriptor)));
    module->packets.clear();
    module->packets.set_count(2);
    module->packets[0].assign(module->camera.get());
    module->packets[1].assign(module->model.get());
    proto->packets = &module->packets;
}

// Lines still waiting are freed as well: nothing can draw them any more.
void lines_shutdown()
{
    free_pages();
    overflow_reported = false;
    if (!module)
        return;
    module->batch.clear();
    module->proto.reset();
    module->packets.clear();
    module->camera.reset();
    module->model.reset();
    delete module;
    module = nullptr;
}

void lines_add(const float* points, uint32_t count, uint32_t color, const mat4_t* matrix)
{
    if (!points || count < 2)
        return;
    // 64 bits: a polyline of more than 2^31 points still counts right.
    uint64_t remaining = 2 * (uint64_t(count) - 1);
    uint32_t point = 0;
    while (remaining > 0) {
        line_page_t* page = page_with_room();
        if (!page)
            return;
        const uint32_t start = page->vertices.count();
        // Pages fill in whole segments: the room is always even.
        const auto k = uint32_t(std::min<uint64_t>(lines_page_vertices - start, remaining));
        page->vertices.set_count(start + k);
        gfx_line_vertex_t* out = page->vertices.data() + start;
        for (uint32_t s = 0; s < k / 2; ++s, ++point) {
            const float* a = points + size_t(point) * 3;
            const float* b = a + 3;
            out[2 * s] = {a[0], a[1], a[2], color};
            out[2 * s + 1] = {b[0], b[1], b[2], color};
        }
        if (matrix)
            math_kernels.mat4_transform_points(out, out, matrix, k, sizeof(gfx_line_vertex_t),
                                               sizeof(gfx_line_vertex_t));
        remaining -= k;
    }
}

void lines_add_segment(const float* a, const float* b, uint32_t color, const mat4_t* matrix)
{
    const float points[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    lines_add(points, 2, color, matrix);
}

void lines_set_camera(pp_camera_u* camera)
{
    if (!module || module->packets.count() == 0)
        return;
    module->packets[0].assign(camera ? static_cast<parameter_packet_u*>(camera)
                                     : static_cast<parameter_packet_u*>(module->camera.get()));
}

void lines_draw()
{
    if (module && module->proto.get()) {
        for (line_page_t* page = first_page; page; page = page->next) {
            drawn_range = {page->vertices.data(), page->vertices.count()};
            module->batch.add(module->proto.get());
            module->batch.draw();
            module->batch.reset();
        }
        drawn_range = {};
    }
    free_pages();
    overflow_reported = false;
}

uint32_t lines_page_count() { return page_count; }

uint32_t lines_vertex_count()
{
    uint32_t total = 0;
    for (const line_page_t* page = first_page; page; page = page->next)
        total += page->vertices.count();
    return total;
}

gfx_line_vertex_t lines_vertex(uint32_t index)
{
    for (const line_page_t* page = first_page; page; page = page->next) {
        if (index < page->vertices.count())
            return page->vertices[index];
        index -= page->vertices.count();
    }
    ZL_FATAL("Line vertex outside the waiting lines.");
}

const pp_camera_u* lines_camera()
{
    if (!module || module->packets.count() == 0)
        return nullptr;
    return static_cast<const pp_camera_u*>(module->packets[0].get());
}

}  // namespace zarel
