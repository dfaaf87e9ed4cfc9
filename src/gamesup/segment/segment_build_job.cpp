/*
 * Runs the heavy build work of one segment on a worker. The job's kind picks either a table of
 * calls, made in order with a look at the cancel flag after each, or a single builder function.
 * Surface collection gathers the triangles of the neighbours' private copies, then the segment's
 * own, into the neighbourhood's surfaces. Before that, queue_build_job has to be called
 * repeatedly: it drops neighbours that lost a node, has the copies of the others built a step at a
 * time, and submits the collection once nothing is left to build.
 */
#include "gamesup/segment/segment_build_job.h"

#include <memory>

#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr int32_t second_step_list = 2;

// Asked when the sequence reaches the step, not when the job is made, so it sees a
// first_terrain_piece set by the calls before it.
bool has_terrain(const segment_build_job_t& job) { return job.segment.first_terrain_piece != -1; }
bool not_private(const segment_build_job_t& job) { return !job.private_segment(); }
void bounds_of_all_pieces(segment_t& segment) { segment_compute_piece_bounds(segment, -1); }

// The bounds come last, after the calls that may still add or change pieces.
constexpr segment_job_step_t road_mesh_steps[] = {
    {segment_build_terrain_indices, nullptr},
    {road_build_surface, nullptr},
    {road_build_kerbs, nullptr},
    {road_build_lines, nullptr},
    {segment_build_terrain_mesh, has_terrain},
    {segment_copy_terrain_vertices, has_terrain},
    {railing_build_meshes, nullptr},
    {bounds_of_all_pieces, not_private},
};

constexpr segment_job_step_t terrain_mesh_steps[] = {
    {segment_build_terrain_indices, nullptr},
    {segment_build_terrain_mesh, nullptr},
    {segment_copy_terrain_vertices, nullptr},
    {railing_build_meshes, nullptr},
    {bounds_of_all_pieces, not_private},
};

constexpr segment_job_step_t prefab_mesh_steps[] = {
    {prefab_build_model_pieces, nullptr},
    {prefab_build_terrain, nullptr},
};

// The piece's triangles join the surfaces, its positions first moved by the
// offset when one is given.
void collect_piece(triangle_heap_t& surfaces, segment_data_t& piece, const vec3_t* offset)
{
    // The move is made in the piece itself, not in a copy, so collecting the same piece twice with
    // an offset would shift it twice.
    if (offset)
        for (segment_vertex_t& vertex : piece.vertices)
            vertex.position = vertex.position + *offset;
    // The adapter steps by a whole vertex to pick out the positions. An empty piece gives null, as
    // it has no element 0 whose address could be taken.
    const array_adapter_t<vec3_t> positions(piece.vertices.count() ? &piece.vertices[0].position : nullptr,
                                            sizeof(segment_vertex_t), piece.vertices.count());
    const array_adapter_t<uint16_t> indices(piece.indices.data(), piece.indices.count());
    surfaces.add_subheap(positions, indices);
}

void collect_segment(triangle_heap_t& surfaces, segment_t& segment, const vec3_t* offset)
{
    // The joint piece goes in without the index and flag tests that the other pieces must pass.
    if (segment.joint_piece)
        collect_piece(surfaces, *segment.joint_piece, offset);
    for (segment_data_t& piece : segment.pieces)
        if (piece.indices.count() != 0 && !(piece.flags & SEGP_no_surface))
            collect_piece(surfaces, piece, offset);
}

// Metres from one fixed-point origin to another; the difference is taken in
// 64 bits, so origins far apart do not wrap.
vec3_t origin_offset(const int32_t* to, const int32_t* from)
{
    // Origins count in 1/256 metre: 768 against 256 differs by 512 and gives 2.0. Subtracting
    // before the change to float keeps the small difference of two large origins exact.
    const auto axis = [&](int i) { return float(int64_t(to[i]) - int64_t(from[i])) / 256.0f; };
    return {axis(0), axis(1), axis(2)};
}

bool lost_a_node(const kdop_item_u& copy)
{
    for (uint32_t i = 0; i < copy.get_node_count(); ++i) {
        const node_item_u* node = copy.get_node(i);
        if (!node || !node->is_live())
            return true;
    }
    return false;
}

}  // namespace

segment_build_job_t::segment_build_job_t(segment_t& segment, uint32_t kind)
    : segment(segment), kind(kind), item_(segment.owner.get()), private_segment_(segment.flags & SEGF_private)
{
    priority = second_step_list;
}

segment_build_job_t::~segment_build_job_t()
{
    // The wait belongs in this destructor, not in the base's: a running job still uses item_ and
    // the segment reference, which are gone once this body has ended. The release store pairs with
    // the acquire load in cancelled().
    const uint8_t state = current_state();
    if (state != JOB_IDLE && state != JOB_DONE) {
        skip.store(1, std::memory_order_release);
        wait();
    }
}

void segment_build_job_t::run()
{
    if (cancelled())
        return;
    switch (kind) {
    case road_mesh:
    case terrain_mesh:
    case prefab_mesh:
        run_segment_job_sequence(*this, segment_job_sequence(kind));
        break;
    case surface_collection:
        segment_collect_surfaces(*this);
        break;
    case vegetation:
        vegetation_build(segment, item_, segment.neighbourhood.get());
        break;
    case detail_vegetation:
        detail_vegetation_build(segment, item_);
        break;
    case road_signs:
        road_build_signs(item_, segment.neighbourhood.get());
        break;
    case prefab_signs:
        prefab_build_signs(item_, segment.neighbourhood.get());
        break;
    case model_mesh:
        segment_job_model_mesh(segment, item_, segment.build_data.get());
        break;
    case model_shadow:
        segment_job_model_shadow(segment);
        break;
    case buildings_mesh:
        segment_job_buildings_mesh(segment, item_, segment.build_data.get());
        break;
    default:
        break;
    }
}

std::span<const segment_job_step_t> segment_job_sequence(uint32_t kind)
{
    switch (kind) {
    case segment_build_job_t::road_mesh:
        return road_mesh_steps;
    case segment_build_job_t::terrain_mesh:
        return terrain_mesh_steps;
    case segment_build_job_t::prefab_mesh:
        return prefab_mesh_steps;
    default:
        return {};
    }
}

// A cancelled job leaves its pieces half built: its segment is always
// released or reset afterwards.
void run_segment_job_sequence(segment_build_job_t& job, std::span<const segment_job_step_t> steps)
{
    for (const segment_job_step_t& step : steps) {
        if (step.applies && !step.applies(job))
            continue;
        step.call(job.segment);
        // The flag is looked at between calls, so a cancelled job still finishes the call it is
        // in, and the destructor may wait that long.
        if (job.cancelled())
            return;
    }
}

// Only private segments are ever moved: a pooled segment's pieces are its
// own item's and no other job may write them.
void segment_collect_surfaces(segment_build_job_t& job)
{
    segment_t& segment = job.segment;
    segment_neighbourhood_t* around = segment.neighbourhood.get();
    if (!around)
        return;
    for (uint32_t i = 0; i < around->neighbours.count(); ++i) {
        if (job.cancelled())
            return;
        const kdop_item_u* copy = around->neighbours.at(i);
        segment_t* neighbour = copy ? copy->get_segment() : nullptr;
        // Comparing with the whole mask asks for both flags; a neighbour with just one of them is
        // passed over.
        if (!neighbour || (neighbour->flags & (SEGF_visual_done | SEGF_private)) != (SEGF_visual_done | SEGF_private))
            continue;
        const vec3_t offset = origin_offset(neighbour->origin, segment.origin);
        collect_segment(around->surfaces, *neighbour, &offset);
    }
    if (job.cancelled())
        return;
    if (segment.kind != SEGMENT_model)
        collect_segment(around->surfaces, segment, nullptr);
}

// Each call builds at most one neighbour's visual step, so that the frame
// pays for one step and the job never waits inside a worker.
bool segment_t::queue_build_job(segment_neighbourhood_t& with)
{
    // The job finds its surfaces through segment.neighbourhood, so walking another neighbourhood
    // here would prepare copies that the collection does not read.
    if (&with != neighbourhood.get())
        ZL_FATAL("A segment's surfaces are collected into its own neighbourhood only.");
    for (uint32_t i = 0; i < with.neighbours.count();) {
        kdop_item_u* copy = with.neighbours.at(i);
        if (!copy || lost_a_node(*copy)) {
            // The index stays, because after the drop another neighbour may sit at i; the loop
            // header has no increment for this reason.
            with.drop_neighbour(i);
            continue;
        }
        // A copy that cannot hold a segment has no surfaces to give.
        if (!unit_class_is_kind_of(copy, &kdop_segment_item_u::descriptor)) {
            ++i;
            continue;
        }
        auto* neighbour_item = static_cast<kdop_segment_item_u*>(copy);
        if (!neighbour_item->segment) {
            // False means that the collection is not queued yet and the caller has to come again.
            // The next call walks from index 0 and passes the copies already done.
            with.add_private_segment(*neighbour_item)->build_visual(copy);
            return false;
        }
        segment_t& neighbour = *neighbour_item->segment;
        // When build_visual answers false the walk goes on, so one neighbour that cannot be built
        // does not hold up the rest; without SEGF_visual_done the collection skips it.
        if (!(neighbour.flags & SEGF_visual_done) && neighbour.build_visual(copy))
            return false;
        ++i;
    }
    auto collection = std::make_unique<segment_build_job_t>(*this, segment_build_job_t::surface_collection);
    collection->priority = second_step_list;
    submit_job(std::move(collection));
    return true;
}

}  // namespace zarel
