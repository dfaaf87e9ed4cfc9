/*
 * Merges decal meshes into one vertex and index array per material and queues each filled batch
 * once per drawing. Adding finds or makes the material's batch, grows its arrays and appends the
 * moved vertices and rebased indices. Drawing prepares the packet array that the prototypes share,
 * queues the batches and sets drawn_; the next add or draw sees that flag and sets the counts back
 * to zero. Adds and the draw that follows them must use the same view origin, because the vertices
 * are stored relative to it.
 */
#include "gamesup/management/decal_batches.h"

#include <cstring>

#include "render/draw_context.h"

namespace zarel {

decal_batch_list_t::~decal_batch_list_t() { clear(); }

decal_batch_t* decal_batch_list_t::batch_for(c_item_t* material)
{
    for (const std::unique_ptr<decal_batch_t>& batch : batches_)
        if (batch->proto()->material == material)
            return batch.get();
    batches_.push_back(std::make_unique<decal_batch_t>(material));
    decal_batch_t* made = batches_.back().get();
    // Every prototype points at this one member array, so a single set_packets() call serves all
    // batches; clear() has to cut these pointers before the array goes.
    made->proto()->packets = &packets_;
    return made;
}

void decal_batch_list_t::begin_drawing()
{
    // Only the first call after a draw resets the counts; further adds of the same drawing append.
    if (!drawn_)
        return;
    drawn_ = false;
    for (const std::unique_ptr<decal_batch_t>& batch : batches_) {
        if (batch->proto()->flags != 0)
            continue;
        batch->requested_vertices = batch->requested_indices = 0;
        batch->vertices_written = batch->indices_written = 0;
        batch->resize_to_requested();
    }
}

void decal_batch_list_t::add(const r_draw_context_t& view, c_item_t* material, const decal_mesh_t& mesh,
                             const int32_t origin[3], const uint8_t colour[4])
{
    begin_drawing();
    const uint32_t count = uint32_t(mesh.vertices.size());
    // Rounds down to whole triangles: 8 indices give 6, and the last two are ignored.
    const uint32_t index_count = uint32_t(mesh.indices.size()) / 3 * 3;
    const auto whole = [&](uint32_t i) {
        return mesh.indices[i] < count && mesh.indices[i + 1] < count && mesh.indices[i + 2] < count;
    };
    // Counted before anything grows, with the same test as the writing loop below, so the
    // requested size equals what is written.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < index_count; i += 3)
        kept += whole(i) ? 3 : 0;
    if (count == 0 || kept == 0)
        return;
    decal_batch_t* batch = batch_for(material);
    // A prototype that failed to bind draws nothing: its arrays are left.
    if (batch->proto()->flags != 0 || batch->vertices_written + count > max_batch_vertices)
        return;
    const uint32_t base = batch->vertices_written;
    const uint32_t first = batch->indices_written;
    batch->requested_vertices = base + count;
    batch->requested_indices = first + kept;
    batch->resize_to_requested();

    // Relative to the view's origin the positions stay exact far from the
    // map's zero point, and every decal of the batch shares one placement.
    vec3_t shift;
    // The subtraction is done in 64 bits because the difference of two 32-bit positions can
    // overflow. Origin 1000256 against view 1000000 gives 256, so a shift of 1.0.
    for (int axis = 0; axis < 3; ++axis)
        (&shift.x)[axis] = float(int64_t(origin[axis]) - int64_t(view.view_origin[axis])) / 256.0f;
    uint32_t packed;
    std::memcpy(&packed, colour, sizeof packed);
    for (uint32_t i = 0; i < count; ++i) {
        const decal_vertex_t& from = mesh.vertices[i];
        segment_vertex_t& to = batch->vertices[base + i];
        to.position = vec3_t{from.position[0], from.position[1], from.position[2]} + shift;
        to.normal = {0.0f, 1.0f, 0.0f};
        to.colour = packed;
        to.u = from.tex_coord[0];
        to.v = from.tex_coord[1];
    }
    uint32_t written = first;
    for (uint32_t i = 0; i < index_count; i += 3) {
        if (!whole(i))
            continue;
        // Mesh indices start at 0 for each decal, so with 4 vertices already in the batch index 2
        // becomes 6. The vertex limit checked above keeps the largest result at 65535, which still
        // fits 16 bits.
        for (uint32_t k = 0; k < 3; ++k)
            batch->indices[written++] = uint16_t(base + mesh.indices[i + k]);
    }
    batch->vertices_written = base + count;
    batch->indices_written = written;
}

void decal_batch_list_t::set_packets(const packet_array_t* world_packets, const int32_t view_origin[3])
{
    if (!model_packet_.get()) {
        owner_ptr_ret_t<segment_pp_model_u> made = create_segment_pp_model();
        model_packet_.adopt(made);
    }
    if (world_packets) {
        packets_ = *world_packets;
    } else {
        packets_.clear();
        packets_.set_count(2);
    }
    // Bounds-checked: a world array without a model slot ends the program.
    packets_[packet_slot_model].assign(model_packet_.get());
    // The vertices are already relative to the view's origin, so that same origin is passed for
    // both arguments.
    if (segment_pp_model_u* packet = model_packet_.get())
        packet->place_for_view(view_origin, view_origin);
}

void decal_batch_list_t::draw(r_draw_context_t& view, const packet_array_t* world_packets)
{
    // Nothing added since the last drawing: nothing of it is drawn again.
    begin_drawing();
    drawn_ = true;
    bool packets_set = false;
    for (const std::unique_ptr<decal_batch_t>& batch : batches_) {
        if (batch->proto()->flags != 0 || batch->indices_written == 0)
            continue;
        // Done at the first batch that has triangles, so a drawing without decals never creates
        // the model packet.
        if (!packets_set) {
            set_packets(world_packets, view.view_origin);
            packets_set = true;
        }
        view.add(batch->proto(), 0.0f);
    }
}

void decal_batch_list_t::clear()
{
    // A prototype a render list still holds outlives its batch, not the
    // packets it pointed at.
    for (const std::unique_ptr<decal_batch_t>& batch : batches_)
        batch->proto()->packets = nullptr;
    batches_.clear();
    packets_.clear();
    model_packet_.reset();
    drawn_ = false;
}

}  // namespace zarel
