// The model builder of model items: the visual pass (prolog, job 8, render
// set-up and hookups) and the shadow pass (neighbourhood, surface
// collection, job 9 projecting the shadow decal).
#include "gamesup/segment/model_segment_builder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/segment/surface_transition.h"
#include "model/model_template.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/material.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/sphere.h"

namespace zarel {

namespace {

// The values of segment.build_step, shared by both passes. The visual pass sets the first three by
// name, while the shadow pass counts up by one from MODEL_collect, so the order and the lack of
// gaps from there on matter.
enum model_step_t : uint32_t {
    MODEL_start = 0,
    MODEL_wait_for_mesh = 1,
    MODEL_collect = 2,
    MODEL_shadow = 3,
    MODEL_report = 4,
    MODEL_finish = 5,
};

// Shadow pieces stay out of the surfaces and the cube and are drawn only
// through their cache entry.
constexpr uint32_t shadow_piece_flags = SEGP_no_surface | SEGP_not_in_cube | SEGP_never_alone;

// The visual pass's context.
class model_build_data_t : public segment_build_data_t {
public:
    // Set by the prolog, then read by the mesh job and by the finishing step.
    link_ptr_t<model_template_u> model;
    // The "vis" part's range in the model's piece tables: segment piece k is a copy of model piece
    // first_piece + k.
    uint32_t first_piece = 0;
    uint32_t piece_count = 0;
    // One bounding sphere per visible piece in model space; the job scales and turns them.
    array_dyn_t<sphere_t> spheres;
};

// The shadow pass's context.
class model_shadow_data_t : public segment_build_data_t {
public:
    resource_tie_t<material_u> material;
    vec3_t half_size{};
    // Lowest u, lowest v, highest u, highest v of the shadow part's first piece.
    float texture_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Cleared when the settings rule a shadow out, which makes the job return at once, and also
    // after a failed projection.
    bool wanted = true;
    // Set by the job and read in MODEL_report, where the warning is logged.
    bool failed = false;
    // Index of the appended shadow piece in the segment; -1 while there is none, and then no
    // render set-up is made for it.
    int32_t piece = -1;
    vec3_t light_direction{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

uint32_t model_index(const kdop_item_u& item)
{
    // Used to name the item in the log: the controller's index when there is a controller, else
    // the item's own, cut to the low 24 bits.
    const core_ctrl_u* controller = item.controller();
    return (controller ? controller->get_item_index(&item) : item.item_index()) & 0xFFFFFF;
}

model_template_u* model_template_of(model_item_u& item)
{
    core_ctrl_u* controller = item.controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || !item.definition)
        return nullptr;
    // A template without geometry counts as missing, so callers may use get_geom() on the result
    // without another check.
    model_template_u* found = server->get_model_def_template(item.look, item.definition.get());
    return found && found->get_geom() ? found : nullptr;
}

// Zero stays zero, so an axis scaled to nothing also drops out of the normals.
float sign_of(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

// Applies the 3x3 part only, so it serves positions relative to the origin as well as normals. The
// pointer must lead to three consecutive floats.
vec3_t apply(const mat4_t& m, const float* v)
{
    return {m.at(0, 0) * v[0] + m.at(0, 1) * v[1] + m.at(0, 2) * v[2],
            m.at(1, 0) * v[0] + m.at(1, 1) * v[1] + m.at(1, 2) * v[2],
            m.at(2, 0) * v[0] + m.at(2, 1) * v[1] + m.at(2, 2) * v[2]};
}

// The packet is placed from segment.origin, so set_origin has to run before it.
void place_origin(segment_t& segment, const node_item_u& node)
{
    segment.centre = node.position_metres();
    segment.set_origin(node.position);
    if (auto* packet = dynamic_cast<segment_pp_model_u*>(segment.packet.get()))
        packet->place_absolute(segment.origin);
}

// Gathers what the mesh job needs before it is submitted: the template, the piece range, the sized
// piece array and the spheres. Any false return makes the visual start fail.
bool model_data_prolog(segment_t& segment, model_item_u& item, model_build_data_t& data)
{
    model_template_u* model = model_template_of(item);
    if (!model || !item.node)
        return false;
    data.model.assign(model);
    model_geom_u* geom = model->get_geom();
    const int32_t part = geom->find_part_by_name("vis");
    if (part < 0) {
        log_error("Part 'vis' not found in model %s", model->desc_name());
        return false;
    }
    // The sum is taken in 64 bits because a 32-bit one could wrap: 0xFFFFFFFF + 2 would give 1 and
    // pass the test.
    if (!geom->get_part_pieces(uint32_t(part), data.piece_count, data.first_piece) ||
        uint64_t(data.first_piece) + data.piece_count > model->piece_count)
        return false;
    place_origin(segment, *item.node.get());
    // Both arrays get one entry per visible piece; the job fills the pieces later by the same
    // index.
    if (!segment.pieces.set_count(data.piece_count) || !data.spheres.set_count(data.piece_count))
        return false;
    for (uint32_t k = 0; k < data.piece_count; ++k) {
        float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        geom->get_bounding_sphere(int32_t(data.first_piece + k), sphere);
        // The geometry answers four floats, the centre followed by the radius.
        data.spheres[k] = {{sphere[0], sphere[1], sphere[2]}, sphere[3]};
    }
    return true;
}

bool model_visual_start(segment_t& segment, model_item_u& item)
{
    // The old context goes first and the new one is stored only after the prolog succeeds, so a
    // failed start leaves no build data and the step stays at MODEL_start.
    segment.build_data.reset();
    auto data = std::make_unique<model_build_data_t>();
    if (!model_data_prolog(segment, item, *data)) {
        log_error("Model data prolog failed! (%u)", model_index(item));
        return false;
    }
    // The context must be in the segment before the job is submitted, because the job works from
    // it.
    segment.build_data = std::move(data);
    segment.submit_visual_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::model_mesh));
    segment.build_step = MODEL_wait_for_mesh;
    return true;
}

void model_visual_finish(segment_t& segment, model_item_u& item)
{
    auto* data = dynamic_cast<model_build_data_t*>(segment.build_data.get());
    model_template_u* model = data ? data->model.get() : nullptr;
    core_ctrl_u* controller = item.controller();
    // A private segment gets no render set-up, hookups or material switch, but its pieces still
    // get their surface flags below.
    const bool own = !(segment.flags & SEGF_private);
    // Without a context or template the loop doesn't run, and the pass still ends as done.
    for (uint32_t k = 0; model && k < data->piece_count && k < segment.pieces.count(); ++k) {
        const resource_tie_t<material_u> material = model->get_piece_material(data->first_piece + k);
        const material_u* unit = material.get();
        const material_t* record = unit ? unit->material() : nullptr;
        if (own) {
            const uint32_t flags = record ? effect_flags(record->effect.get()) : 0;
            // The effect's flag word decides which set of packets the piece gets; without a
            // controller it is the default set.
            const bool second = controller && controller->effect_test_pass(flags);
            segment_setup_piece_render(segment, int32_t(k), unit ? unit->get_item() : nullptr,
                                       second ? SEGMENT_PACKETS_second : SEGMENT_PACKETS_default);
        }
        // Added to the flags already there, so bits set earlier on the piece survive.
        segment.pieces[k].flags |= model_piece_flags(controller, unit);
    }
    if (own) {
        if (model)
            item.create_hookups(model, item.scale);
        // Runs after every piece has had its render set-up.
        if (controller)
            controller->switch_segment_materials(&segment);
    }
    segment.build_data.reset();
    segment.flags |= SEGF_visual_done;
}

model_shadow_data_t& shadow_data(segment_t& segment)
{
    // Fetches the context that MODEL_collect created. Any other type here means that the steps ran
    // out of order, which is fatal.
    auto* data = dynamic_cast<model_shadow_data_t*>(segment.build_data.get());
    if (!data)
        ZL_FATAL("A model's shadow step runs without its shadow data.");
    return *data;
}

// The shadow part's first piece gives the material and the texture
// rectangle; without it, a shadow size or detail, no shadow is wanted.
void read_shadow_settings(segment_t& segment, model_item_u& item, model_shadow_data_t& shadow)
{
    const model_def_u* definition = item.definition.get();
    core_ctrl_u* controller = item.controller();
    shadow.half_size = definition ? definition->shadow_size : vec3_t{};
    // Light and intensity are copied here so that the shadow job can work from its context without
    // asking the controller.
    if (controller) {
        shadow.light_direction = controller->get_light_direction();
        shadow.intensity = controller->get_shadow_intensity();
    }
    model_template_u* model = model_template_of(item);
    model_geom_u* geom = model ? model->get_geom() : nullptr;
    const int32_t part = geom ? geom->find_part_by_name("shadow") : -1;
    uint32_t count = 0, first = 0;
    // The order of these tests matters: a missing model or geometry leaves the part at -1, so geom
    // is not touched, and the piece range is valid only once get_part_pieces has succeeded.
    if (part < 0 || !definition || !definition->has_shadow || !controller ||
        controller->get_detail_vegetation() == 0 || !geom->get_part_pieces(uint32_t(part), count, first) ||
        count == 0 || first >= model->piece_count) {
        shadow.wanted = false;
        return;
    }
    shadow.material = model->get_piece_material(first);
    // Only the part's first piece is read. Its texture coordinates give the rectangle, while its
    // positions play no role.
    const float* uv = model->piece_texcoords[first];
    const uint32_t vertices = model->piece_vertex_counts[first];
    if (!uv || vertices == 0) {
        shadow.wanted = false;
        return;
    }
    // The rectangle starts as the first vertex's point and widens over the rest: (0.2, 0.5) and
    // (0.8, 0.1) give 0.2, 0.1, 0.8, 0.5.
    shadow.texture_rect[0] = shadow.texture_rect[2] = uv[0];
    shadow.texture_rect[1] = shadow.texture_rect[3] = uv[1];
    for (uint32_t v = 1; v < vertices; ++v) {
        shadow.texture_rect[0] = std::fmin(shadow.texture_rect[0], uv[2 * v]);
        shadow.texture_rect[1] = std::fmin(shadow.texture_rect[1], uv[2 * v + 1]);
        shadow.texture_rect[2] = std::fmax(shadow.texture_rect[2], uv[2 * v]);
        shadow.texture_rect[3] = std::fmax(shadow.texture_rect[3], uv[2 * v + 1]);
    }
    (void)segment;
}

}  // namespace

float model_item_transform(const model_item_u& item, mat4_t& out, mat4_t* rotation)
{
    const vec3_t& s = item.scale;
    // The angles are passed as Y, X, Z, the order of heading, pitch and roll.
    const quat_t q = quat_from_euler_degrees({item.rotation.y, item.rotation.x, item.rotation.z});
    const mat4_t r = quat_to_matrix(q);
    out = r;
    // Scaling the columns applies the scale before the rotation, along the model's own axes: a
    // scale of (2, 1, 1) doubles the first column only.
    for (int row = 0; row < 3; ++row) {
        out.at(row, 0) *= s.x;
        out.at(row, 1) *= s.y;
        out.at(row, 2) *= s.z;
    }
    if (rotation)
        *rotation = r;
    // The length is never less than the largest single factor, so a radius multiplied by it still
    // covers the scaled piece. A scale of (1, 1, 1) already gives about 1.73.
    return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
}

uint32_t model_piece_flags(const core_ctrl_u* controller, uint32_t effect_flags, const char* effect_file)
{
    if (!controller)
        return 0;
    // Tested first, so a piece that matches both tests gets only SEGP_no_surface. The file name
    // may be null; otherwise it must match exactly.
    if (controller->effect_test_model_no_surface(effect_flags) ||
        (effect_file && std::strcmp(effect_file, model_dry_none_effect) == 0))
        return SEGP_no_surface;
    if (controller->effect_test_secondary_projection(effect_flags))
        return SEGP_secondary_projection;
    return 0;
}

uint32_t model_piece_flags(const core_ctrl_u* controller, const material_u* material)
{
    // A missing material or record gives no flags, the same answer as for a missing controller.
    const material_t* record = material ? material->material() : nullptr;
    if (!record)
        return 0;
    return model_piece_flags(controller, effect_flags(record->effect.get()), material_effect_file(material));
}

bool segment_build_model(segment_t& segment, kdop_item_u* item)
{
    auto* model = dynamic_cast<model_item_u*>(item);
    // Each call does at most one step and answers true while waiting as well as when done;
    // SEGF_visual_done is what tells the two apart. False comes only from a failed start.
    switch (segment.build_step) {
    case MODEL_start:
        segment.kind = SEGMENT_model;
        segment.owner.assign(item);
        // An item of the model kind that is no model item has nothing to
        // draw.
        if (!model) {
            segment.flags |= SEGF_visual_done;
            // Skips the mesh job but leaves the step where the visual pass normally ends.
            segment.build_step = MODEL_collect;
            return true;
        }
        return model_visual_start(segment, *model);
    case MODEL_wait_for_mesh:
        // While the job runs the step stays as it is, and the next call looks again. The pieces
        // and the context belong to the job until then.
        if (segment.job_pending())
            return true;
        if (model)
            model_visual_finish(segment, *model);
        else
            segment.build_data.reset();
        // Repeated here for the branch without a model item, which doesn't go through
        // model_visual_finish.
        segment.flags |= SEGF_visual_done;
        segment.build_step = MODEL_collect;
        return true;
    default:
        return true;
    }
}

bool segment_build_model_extras(segment_t& segment, kdop_item_u* item)
{
    auto* model = dynamic_cast<model_item_u*>(item);
    // Without a shadow in the definition the pass is over at once, whatever the step.
    if (!model || !model->definition || !model->definition->has_shadow) {
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
    // Holds every step back while a job is pending, so MODEL_report reads the shadow data only
    // after the job has finished writing it.
    if (segment.job_pending())
        return true;
    switch (segment.build_step) {
    case MODEL_collect: {
        // A missing neighbourhood marks the first visit to this step; later visits only go on with
        // the collection. If the reserve fails it is still missing, so another call starts afresh.
        if (!segment.neighbourhood) {
            // Makes room for the one piece that the shadow job may append.
            if (!segment.pieces.reserve(segment.pieces.count() + 1))
                return false;
            segment.build_data = std::make_unique<model_shadow_data_t>();
            segment.neighbourhood = std::make_unique<segment_neighbourhood_t>(*model, model->definition.get());
        }
        const core_ctrl_u* controller = model->controller();
        // While queue_build_job answers false the step is repeated on the next call. With the
        // vegetation detail at 0 nothing is collected and the pass moves straight on.
        if (controller && controller->get_detail_vegetation() != 0 &&
            !segment.queue_build_job(*segment.neighbourhood))
            return true;
        break;
    }
    case MODEL_shadow:
        // The settings must be read before the job is submitted. The job is submitted even when no
        // shadow is wanted and then returns at once.
        read_shadow_settings(segment, *model, shadow_data(segment));
        segment.submit_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::model_shadow));
        break;
    case MODEL_report: {
        model_shadow_data_t& shadow = shadow_data(segment);
        // A failed projection is only logged; the pass goes on and ends without a shadow piece.
        if (shadow.failed) {
            const vec3_t at = model->node ? model->node->position_metres() : vec3_t{};
            log_warning("Unable to generate shadow geometry for model at <%g, %g, %g>.", double(at.x), double(at.y),
                        double(at.z));
        }
        // The piece index is valid only if the job got as far as appending its piece. Private
        // segments keep the geometry but get no render set-up.
        if (shadow.piece >= 0 && !(segment.flags & SEGF_private)) {
            segment_setup_piece_render(segment, shadow.piece,
                                       shadow.material ? shadow.material->get_item() : nullptr,
                                       SEGMENT_PACKETS_default);
        }
        break;
    }
    case MODEL_finish:
        segment.flags |= SEGF_second_pass_done;
        // The surroundings and the context are freed only here, since the steps before still use
        // them.
        segment.neighbourhood.reset();
        segment.build_data.reset();
        break;
    // Reached before the visual pass has come to MODEL_collect and again after MODEL_finish.
    // Neither case advances the step.
    default:
        return true;
    }
    // Moves on one step per call: 2, 3, 4, 5 and lastly 6, which falls into the default case.
    ++segment.build_step;
    return true;
}

void segment_job_model_mesh(segment_t& segment, kdop_item_u* item, segment_build_data_t* build_data)
{
    auto* model_item = dynamic_cast<model_item_u*>(item);
    auto* data = dynamic_cast<model_build_data_t*>(build_data);
    model_template_u* model = data ? data->model.get() : nullptr;
    // The segment's pieces were sized by the prolog but are left unfilled in this case.
    if (!model_item || !model)
        return;
    mat4_t m, r;
    const float scale_length = model_item_transform(*model_item, m, &r);
    const vec3_t& s = model_item->scale;
    // True for an odd number of negative factors: (-1, 1, 1) mirrors, while (-1, -1, 1) is only a
    // half turn.
    const bool mirrored = s.x * s.y * s.z < 0.0f;
    // Normals take the rotation and the sign of each factor but not its size, so they keep their
    // length. With a scale of (-2, 1, 1) the normal (1, 0, 0) becomes (-1, 0, 0) before it is
    // turned.
    mat4_t normal = r;
    const float signs[3] = {sign_of(s.x), sign_of(s.y), sign_of(s.z)};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            normal.at(row, column) *= signs[column];

    for (uint32_t k = 0; k < data->piece_count && k < segment.pieces.count(); ++k) {
        const uint32_t source = data->first_piece + k;
        segment_data_t& piece = segment.pieces[k];
        const uint32_t vertices = model->piece_vertex_counts[source];
        const uint32_t indices = model->piece_index_counts[source];
        // If either array can't be sized, both are emptied so that no piece has indices without
        // vertices, and the other pieces are still built.
        if (!piece.vertices.set_count(vertices) || !piece.indices.set_count(indices)) {
            piece.vertices.set_count(0);
            piece.indices.set_count(0);
            continue;
        }
        const float* positions = model->piece_positions[source];
        const float* normals = model->piece_normals[source];
        const float* uv = model->piece_texcoords[source];
        const uint32_t* colours = model->piece_colors[source];
        // A stream that the model lacks gets a default: zero position, normal and texture
        // coordinates, and opaque white for the colour.
        for (uint32_t v = 0; v < vertices; ++v) {
            segment_vertex_t& out = piece.vertices[v];
            out.position = positions ? apply(m, positions + 3 * v) : vec3_t{};
            out.normal = normals ? apply(normal, normals + 3 * v) : vec3_t{};
            out.colour = colours ? colours[v] : 0xFFFFFFFFu;
            out.u = uv ? uv[2 * v] : 0.0f;
            out.v = uv ? uv[2 * v + 1] : 0.0f;
        }
        const uint16_t* source_indices = model->piece_indices[source];
        // Without source indices each entry is 0, which gives triangles without area.
        for (uint32_t i = 0; i < indices; ++i)
            piece.indices[i] = source_indices ? source_indices[i] : 0;
        // A mirrored model turns inside out unless each triangle (a, b, c)
        // is written (c, b, a).
        for (uint32_t t = 0; mirrored && t + 2 < indices; t += 3)
            std::swap(piece.indices[t], piece.indices[t + 2]);
        if (k < data->spheres.count()) {
            const sphere_t& sphere = data->spheres[k];
            // The centre goes through the same matrix as the vertices, so it stays relative to the
            // segment's origin.
            piece.centre = apply(m, &sphere.centre.x);
            // Errs on the large side: an even scale of 2 has length 3.46, so radius 1 becomes 3.46
            // where 2 would do.
            piece.radius = sphere.radius * scale_length;
        }
    }
}

void segment_job_model_shadow(segment_t& segment)
{
    auto* shadow = dynamic_cast<model_shadow_data_t*>(segment.build_data.get());
    // Leaves the piece index at -1 and the failure mark unset, so the report step neither warns
    // nor sets anything up.
    if (!shadow || !shadow->wanted)
        return;
    decal_projection_t box;
    box.mode = DECAL_cast;
    box.half_size = shadow->half_size;
    // Only the light's heading is used; pitch and roll stay zero, so the box turns about the
    // vertical axis alone.
    const float heading = direction_to_euler_radians(shadow->light_direction).x;
    box.rotation = quat_from_euler_radians({heading, 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i)
        box.texture_rect[i] = shadow->texture_rect[i];
    decal_mesh_t mesh;
    current_projected_decal_builder().build(box, segment, mesh);
    // An empty result counts as a failure, which is how the warning in the report step comes
    // about.
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        shadow->failed = true;
        shadow->wanted = false;
        return;
    }
    segment_data_t* piece = segment_append_piece(segment);
    if (!piece || !piece->vertices.set_count(uint32_t(mesh.vertices.size())) ||
        !piece->indices.set_count(uint32_t(mesh.indices.size()))) {
        // Takes the appended piece off again if its arrays couldn't be sized, so no half-built
        // piece stays in the segment.
        if (piece)
            segment.pieces.set_count(segment.pieces.count() - 1);
        shadow->failed = true;
        shadow->wanted = false;
        return;
    }
    // The appended piece is the last one, so its index is the count less one.
    shadow->piece = int32_t(segment.pieces.count() - 1);
    piece->flags = shadow_piece_flags;
    // Turns the intensity into one byte, cutting the fraction: 1.0 gives 255, and 0.5 gives 127.
    const uint32_t alpha = uint32_t(std::trunc(shadow->intensity * 255.0f)) & 0xFF;
    for (uint32_t v = 0; v < mesh.vertices.size(); ++v) {
        const decal_vertex_t& in = mesh.vertices[v];
        segment_vertex_t& out = piece->vertices[v];
        out.position = {in.position[0], in.position[1], in.position[2]};
        out.normal = {0.0f, 1.0f, 0.0f};
        // The strength sits in the top byte over white: an alpha of 127 gives 0x7FFFFFFF.
        out.colour = alpha << 24 | 0xFFFFFFu;
        out.u = in.tex_coord[0];
        out.v = in.tex_coord[1];
    }
    for (uint32_t i = 0; i < mesh.indices.size(); ++i)
        piece->indices[i] = mesh.indices[i];
    // Vertex 0 exists because an empty mesh has returned above, and the bounds grow from it.
    vec3_t low = piece->vertices[0].position, high = low;
    for (const segment_vertex_t& vertex : piece->vertices) {
        low = {std::fmin(low.x, vertex.position.x), std::fmin(low.y, vertex.position.y),
               std::fmin(low.z, vertex.position.z)};
        high = {std::fmax(high.x, vertex.position.x), std::fmax(high.y, vertex.position.y),
                std::fmax(high.z, vertex.position.z)};
    }
    // The sphere goes round the bounding box: a flat shadow of 2 by 2 has half sizes (1, 0, 1) and
    // a radius of about 1.41.
    piece->centre = (low + high) * 0.5f;
    const vec3_t half = (high - low) * 0.5f;
    piece->radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
}

}  // namespace zarel
