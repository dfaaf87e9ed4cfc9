// Counting and writing placed plants into batches of pieces: both passes
// split a batch at the same vertex, so the pieces made from the counts hold
// exactly what is written into them.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/vegetation_build.h"
#include "model/model_geom.h"
#include "model/model_template.h"
#include "system/log.h"

namespace zarel {

namespace {

// Plain comparisons: the library's fmin and fmax are calls, and this runs
// for every vertex written.
void grow_box(aabox_t& box, const vec3_t& p)
{
    box.minimum = {std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z)};
    box.maximum = {std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z)};
}

// Values are packed three to a vertex: vertex 2 reads floats 6, 7 and 8. The caller keeps the
// vertex below the mesh's count.
vec3_t read3(const float* values, uint32_t vertex)
{
    return {values[3 * vertex], values[3 * vertex + 1], values[3 * vertex + 2]};
}

}  // namespace

// Looks the material up by pointer and adds a slot the first time it is seen, so plants of one
// material share batches.
uint32_t vegetation_batch_set_t::slot_of(material_u* material)
{
    for (uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i].material.get() == material)
            return i;
    return add_slot(material);
}

// Adds a slot even when the material already has one. It starts with one empty batch because
// count_instance reads batches[current] without checking that it exists.
uint32_t vegetation_batch_set_t::add_slot(material_u* material)
{
    slot_t& slot = slots.emplace_back();
    slot.material.assign(material);
    slot.batches.emplace_back();
    return uint32_t(slots.size() - 1);
}

// Turns the set from counting to writing: each slot goes back to its first batch with nothing
// written and a fresh box. The counts stay, but the place reached in counting is lost, so all
// counting has to come before.
void vegetation_batch_set_t::start_writing()
{
    for (slot_t& slot : slots) {
        slot.current = 0;
        for (batch_t& batch : slot.batches) {
            batch.written_vertices = 0;
            batch.written_indices = 0;
            batch.box = aabox_t{};
        }
    }
}

vegetation_build_t* vegetation_build_of(segment_t& segment)
{
    return dynamic_cast<vegetation_build_t*>(segment.build_data.get());
}

uint32_t vegetation_item_index(const kdop_item_u& item)
{
    const core_ctrl_u* controller = item.controller();
    return controller ? controller->get_item_index(&item) : item.item_index();
}

// Gathers pointers into the model's own arrays, so the mesh is good only while the model keeps
// them. A null model or a piece out of range gives a default mesh.
vegetation_mesh_t vegetation_piece_mesh(model_template_u* model, uint32_t piece)
{
    vegetation_mesh_t mesh;
    if (!model || piece >= model->piece_count || piece >= model->piece_positions.count())
        return mesh;
    mesh.positions = model->piece_positions[piece];
    mesh.normals = model->piece_normals[piece];
    mesh.texcoords = model->piece_texcoords[piece];
    mesh.colours = model->piece_colors[piece];
    mesh.indices = model->piece_indices[piece];
    // A piece without positions or indices draws nothing.
    if (mesh.positions && mesh.indices) {
        mesh.vertex_count = model->piece_vertex_counts[piece];
        mesh.index_count = model->piece_index_counts[piece];
    }
    // A mesh goes whole into one batch, so one above the limit would fit in none. With both counts
    // at 0 it adds nothing when counted, and write_instance returns early for it.
    if (mesh.vertex_count > vegetation_batch_vertex_limit) {
        log_error("[segment] A vegetation piece of %u vertices is larger than a batch: it is left out.",
                  mesh.vertex_count);
        mesh.vertex_count = mesh.index_count = 0;
    }
    mesh.material = model->get_piece_material(piece);
    return mesh;
}

// Entry i is piece first + i of the part, because pieces that draw nothing stay in the list as
// empty meshes. A null model or an unknown part gives an empty list.
std::vector<vegetation_mesh_t> vegetation_part_meshes(model_template_u* model, const char* part)
{
    std::vector<vegetation_mesh_t> meshes;
    const model_geom_u* geometry = model ? model->get_geom() : nullptr;
    const int32_t found = geometry ? geometry->find_part_by_name(part) : -1;
    uint32_t count = 0, first = 0;
    if (found < 0 || !geometry->get_part_pieces(uint32_t(found), count, first))
        return meshes;
    for (uint32_t i = 0; i < count; ++i)
        meshes.push_back(vegetation_piece_mesh(model, first + i));
    return meshes;
}

// The first of the two passes: it sizes the batches that write_instance fills, which must then see
// the same meshes for the slot in the same order.
void count_instance(vegetation_batch_set_t& set, uint32_t slot, uint32_t vertices, uint32_t indices)
{
    vegetation_batch_set_t::slot_t& into = set.slots.at(slot);
    // With room for 3 more vertices, a mesh of 3 fills the batch exactly, while one of 4 opens the
    // next batch and the 3 stay unused.
    if (into.batches[into.current].vertices + vertices > vegetation_batch_vertex_limit) {
        ++into.current;
        into.batches.emplace_back();
    }
    into.batches[into.current].vertices += vertices;
    into.batches[into.current].indices += indices;
}

// Appends one piece for each counted batch. A slot's pieces follow one another, so batch b is
// found at first_piece + b: in a segment of 10 pieces, a slot with 3 batches gets pieces 10 to 12
// and the next slot starts at 13. Returns the first new piece, or -1 when nothing was counted.
int32_t vegetation_allocate_pieces(segment_t& segment, vegetation_batch_set_t& set, uint32_t flags)
{
    int32_t first = -1;
    for (vegetation_batch_set_t::slot_t& slot : set.slots) {
        slot.first_piece = -1;
        // A mesh within the limit fits an empty batch, so an empty first batch means the slot
        // counted no vertices. Its first_piece stays -1, which makes the later steps pass it over.
        if (slot.batches.empty() || slot.batches[0].vertices == 0)
            continue;
        for (uint32_t b = 0; b <= slot.current && b < slot.batches.size(); ++b) {
            const uint32_t index = segment.pieces.count();
            segment_data_t* piece = segment_append_piece(segment);
            // Written by write_instance; vegetation_batch_bounds clears what it left.
            if (!piece || !piece->vertices.set_count_for_overwrite(slot.batches[b].vertices) ||
                !piece->indices.set_count_for_overwrite(slot.batches[b].indices))
                ZL_FATAL("Failed to make the vegetation pieces of a segment.");
            piece->flags = flags;
            if (b == 0)
                slot.first_piece = int32_t(index);
            if (first < 0)
                first = int32_t(index);
        }
    }
    // Has to follow the loop, which reads slot.current to know how many batches were counted; this
    // sets it back to 0.
    set.start_writing();
    return first;
}

plant_turn_t plant_turn(const tree_info_t& instance)
{
    // No turn (cos 1, sin 0) unless the heading is above 0.
    if (!(instance.heading > 0.0f))
        return {};
    // Degrees to radians. A heading of 90 gives a cosine of about 0 and a sine of 1, which takes a
    // vertex at (1, 0, 0) to (0, 0, -1).
    const float angle = instance.heading * 0.017453292f;
    return {std::cos(angle), std::sin(angle)};
}

void write_instance(segment_t& segment, vegetation_batch_set_t& set, uint32_t slot, const tree_info_t& instance,
                    const vegetation_mesh_t& mesh)
{
    write_instance(segment, set, slot, instance, mesh, plant_turn(instance));
}

namespace {

// The plant's values the vertex loop reads, held apart from the vertices it
// writes: stores through the output could otherwise be the plant's or the
// mesh's floats, and every vertex would load them again.
struct placed_vertex_source_t {
    const float* __restrict positions;
    const float* __restrict normals;  // null: the plant's own normal
    const uint32_t* __restrict colours;  // null: the plant's own colour
    const float* __restrict texcoords;  // null: 0, 0
    vec3_t position;
    vec3_t normal;
    uint32_t colour;
    float scale;
    float c, s;
};

// One loop for each use of the mesh's normals and texture coordinates, so
// no vertex tests them.
template <bool own_normals, bool textured>
void write_placed_vertices(segment_vertex_t* __restrict out, uint32_t count, const placed_vertex_source_t& in,
                           aabox_t& bounds)
{
    const placed_vertex_source_t src = in;
    // Starts from the batch's box, which already holds the earlier plants, and is stored back once
    // after the loop.
    aabox_t box = bounds;
    for (uint32_t v = 0; v < count; ++v, ++out) {
        const vec3_t at = read3(src.positions, v) * src.scale;
        // Scale, then turn about the y axis, then move; another order would scale or turn the
        // plant's position too. With scale 2, heading 90 and position (10, 0, 5), vertex (1, 0, 0)
        // becomes (2, 0, 0), then (0, 0, -2), then (10, 0, 3).
        const vec3_t position = vec3_t{at.x * src.c + at.z * src.s, at.y, at.z * src.c - at.x * src.s} + src.position;
        out->position = position;
        if constexpr (own_normals) {
            const vec3_t n = read3(src.normals, v);
            // Normals are turned like the positions but neither scaled nor moved, so they keep
            // their length.
            out->normal = {n.x * src.c + n.z * src.s, n.y, n.z * src.c - n.x * src.s};
        } else {
            out->normal = src.normal;
        }
        out->colour = src.colours ? src.colours[v] : src.colour;
        if constexpr (textured) {
            out->u = src.texcoords[2 * v];
            out->v = src.texcoords[2 * v + 1];
        } else {
            out->u = 0.0f;
            out->v = 0.0f;
        }
        grow_box(box, position);
    }
    bounds = box;
}

}  // namespace

// The second pass: adds the placed mesh behind what the slot's current batch already holds. It
// needs vegetation_allocate_pieces to have run; a slot that got no pieces, or an empty mesh,
// writes nothing.
void write_instance(segment_t& segment, vegetation_batch_set_t& set, uint32_t slot, const tree_info_t& instance,
                    const vegetation_mesh_t& mesh, const plant_turn_t& turn)
{
    vegetation_batch_set_t::slot_t& into = set.slots.at(slot);
    if (into.first_piece < 0 || mesh.vertex_count == 0)
        return;
    // The same test as in count_instance, here on the vertices written so far, so the same meshes
    // in the same order change batch at the same places.
    if (into.batches[into.current].written_vertices + mesh.vertex_count > vegetation_batch_vertex_limit)
        ++into.current;
    vegetation_batch_set_t::batch_t& batch = into.batches.at(into.current);
    segment_data_t& piece = segment.pieces[uint32_t(into.first_piece) + into.current];
    const uint32_t base = batch.written_vertices;
    const uint32_t vertex_count = mesh.vertex_count, index_count = mesh.index_count;
    // Writes that no longer match the counts end here, before anything is stored past the piece's
    // arrays.
    if (base + vertex_count > piece.vertices.count() || batch.written_indices + index_count > piece.indices.count())
        ZL_FATAL("Index outside array boundaries.");
    const placed_vertex_source_t source{mesh.positions,
                                        instance.own_normals ? mesh.normals : nullptr,
                                        instance.own_colours ? mesh.colours : nullptr,
                                        mesh.texcoords,
                                        instance.position,
                                        instance.normal,
                                        instance.colour,
                                        instance.scale,
                                        turn.cosine,
                                        turn.sine};
    segment_vertex_t* out = piece.vertices.data() + base;
    // The choice rests on the pointer, so an instance with own_normals set still gets its single
    // normal when the mesh has none.
    if (source.normals)
        source.texcoords ? write_placed_vertices<true, true>(out, vertex_count, source, batch.box)
                         : write_placed_vertices<true, false>(out, vertex_count, source, batch.box);
    else
        source.texcoords ? write_placed_vertices<false, true>(out, vertex_count, source, batch.box)
                         : write_placed_vertices<false, false>(out, vertex_count, source, batch.box);
    const uint16_t* __restrict indices = mesh.indices;
    uint16_t* __restrict written = piece.indices.data() + batch.written_indices;
    for (uint32_t i = 0; i < index_count; ++i) {
        // An index past the piece's vertices would point into another plant.
        const uint16_t index = indices[i] < vertex_count ? indices[i] : 0;
        // Indices count from the start of the piece: with 300 vertices before this plant, index 5
        // becomes 305. The cast loses nothing as long as the batch limit keeps the sum within 16
        // bits.
        written[i] = uint16_t(base + index);
    }
    batch.written_vertices += vertex_count;
    batch.written_indices += index_count;
}

// Runs after the last write_instance, since it clears everything behind the written vertices and
// indices and takes the spheres from boxes the writes have grown.
void vegetation_batch_bounds(segment_t& segment, const vegetation_batch_set_t& set)
{
    for (const vegetation_batch_set_t::slot_t& slot : set.slots) {
        if (slot.first_piece < 0)
            continue;
        // The pieces were made unwritten: whatever the writes did not reach
        // reads as a cleared vertex or index, as from a cleared array.
        for (uint32_t b = 0; b < slot.batches.size(); ++b) {
            const uint32_t index = uint32_t(slot.first_piece) + b;
            if (index >= segment.pieces.count())
                break;
            segment_data_t& piece = segment.pieces[index];
            const vegetation_batch_set_t::batch_t& batch = slot.batches[b];
            std::fill(piece.vertices.begin() + std::min(batch.written_vertices, piece.vertices.count()),
                      piece.vertices.end(), segment_vertex_t{});
            std::fill(piece.indices.begin() + std::min(batch.written_indices, piece.indices.count()),
                      piece.indices.end(), uint16_t(0));
        }
        for (uint32_t b = 0; b < slot.batches.size() && b <= slot.current; ++b) {
            // This box was never grown, so the piece keeps the centre and radius it has.
            if (slot.batches[b].written_vertices == 0)
                continue;
            const sphere_t sphere = aabox_t::bounding_sphere(slot.batches[b].box);
            segment_data_t& piece = segment.pieces[uint32_t(slot.first_piece) + b];
            piece.centre = sphere.centre;
            piece.radius = sphere.radius;
        }
    }
}

// Sets up each piece that has vertices, with one material for all batches of a slot; a slot
// without a material hands on null.
void vegetation_batch_materials(segment_t& segment, const vegetation_batch_set_t& set)
{
    for (const vegetation_batch_set_t::slot_t& slot : set.slots) {
        if (slot.first_piece < 0)
            continue;
        for (uint32_t b = 0; b < slot.batches.size(); ++b) {
            const uint32_t index = uint32_t(slot.first_piece) + b;
            if (index >= segment.pieces.count() || segment.pieces[index].vertices.count() == 0)
                continue;
            segment_setup_piece_render(segment, int32_t(index), slot.material ? slot.material->get_item() : nullptr,
                                       SEGMENT_PACKETS_default);
        }
    }
}

}  // namespace zarel
