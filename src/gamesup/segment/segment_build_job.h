// The build job of a segment: the heavy part of one build step (meshing,
// vegetation placement, model and building geometry), run by a worker while
// the main thread goes on drawing.
//
// The main thread makes the job in a builder step, submits it and polls its
// state on later steps; it touches the segment's data again only once the
// state reads done. The job writes only its own segment (and, for the
// surface collection, its neighbourhood's private segments). Its state and
// its cancel flag are the worker job's atomics: the state is read with
// acquire and written done with release, so what the job wrote is seen by
// the main thread that reads done; the cancel flag is the worker job's skip
// flag, which also keeps a queued job from running at all.
#pragma once

#include <cstdint>
#include <span>

#include "system/worker_pool.h"

namespace zarel {

class kdop_item_u;
struct segment_t;

class segment_build_job_t : public worker_job_t {
public:
    enum kind_t : uint32_t {
        road_mesh = 0,
        terrain_mesh = 1,
        prefab_mesh = 2,
        surface_collection = 3,
        vegetation = 4,
        detail_vegetation = 5,
        road_signs = 6,
        prefab_signs = 7,
        model_mesh = 8,
        model_shadow = 9,
        buildings_mesh = 10,
    };
    static constexpr uint32_t last_kind = buildings_mesh;

    // Not submitted yet, for the second step's list. The segment's item and
    // whether it is private are taken now, on the main thread.
    segment_build_job_t(segment_t& segment, uint32_t kind);
    // A job queued or running is cancelled and waited for: a queued one
    // completes without running, a running one stops at its next check.
    ~segment_build_job_t() override;

    // The work of the kind; a kind above the last does nothing.
    void run() override;

    // The main thread wants the job to stop (or never to start).
    bool cancelled() const { return skip.load(std::memory_order_acquire) != 0; }
    // Null when the item was gone when the job was made.
    kdop_item_u* item() const { return item_; }
    bool private_segment() const { return private_segment_; }

    segment_t& segment;
    const uint32_t kind;

private:
    kdop_item_u* const item_;
    const bool private_segment_;
};

// One call of a mesh job, and when it is made (always without a test).
struct segment_job_step_t {
    void (*call)(segment_t& segment);
    bool (*applies)(const segment_build_job_t& job);
};

// The calls of the road, terrain and prefab mesh jobs in their order; none
// for the other kinds.
std::span<const segment_job_step_t> segment_job_sequence(uint32_t kind);
// Makes the calls that apply, in order, and stops as soon as the job's
// cancel flag is seen after a call.
void run_segment_job_sequence(segment_build_job_t& job, std::span<const segment_job_step_t> steps);

// The surface collection: the triangles of the neighbours' private segments
// whose visual step is done, moved by (neighbour origin - own origin) / 256,
// then the segment's own unless it is a model's, into its neighbourhood's
// surfaces. Joint pieces first; pieces without indices or left out of the
// surfaces are skipped.
void segment_collect_surfaces(segment_build_job_t& job);

}  // namespace zarel
