// The pooled geometry of one segment item (road, terrain-only road,
// buildings, prefab or model): its render pieces, its collision data and the
// state of its build.
//
// A segment is built in steps: main-thread steps of its item kind's builder
// (the visual step, the second step, the collision step) alternate with
// build jobs on the worker pool. While a job is queued or running the main
// thread reads only the job's state; releasing, resetting or destroying the
// segment first cancels the job or waits for it.
//
// The steps go through a replaceable builder whose default dispatches on the
// item's kind to the kind builders; the tests put a scripted one in its
// place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/segment/segment_data.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/lists/elist.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class c_item_t;
class core_ctrl_u;
class kdop_item_u;
struct material_t;
class parameter_packet_u;
class physics_shape_t;
class r_draw_context_t;
class segment_build_job_t;
class segment_neighbourhood_t;

enum segment_kind_t : uint32_t {
    SEGMENT_none = 0,  // until the visual step starts
    SEGMENT_road = 1,
    SEGMENT_terrain = 2,
    SEGMENT_buildings = 3,
    SEGMENT_prefab = 4,
    SEGMENT_model = 5,
};

enum segment_flag_t : uint32_t {
    // The pieces take part in the index buffers of their cache entries.
    SEGF_shown = 0x1,
    SEGF_collision = 0x2,  // the collision step succeeded
    // Made outside the pool for a neighbour copy: it tells nobody when it is
    // released and never goes back to a pool.
    SEGF_private = 0x8,
    // The road's crack piece is filled.
    SEGF_cracks = 0x10,
    // The last draw found no piece to draw on its own.
    SEGF_all_cached = 0x20,
    SEGF_scratch = 0x40,
    SEGF_visual_done = 0x80,
    SEGF_second_pass_done = 0x100,
    SEGF_ready = 0x200,
    // The detail pieces are in the cache (the item overlaps the detail box).
    SEGF_detail_cached = 0x400,
    // A collision request builds the segment: its visual jobs go to the
    // high-priority list.
    SEGF_synchronous = 0x800,
    SEGF_physics_boxes = 0x1000,  // the collision boxes are shapes
};

// A piece's material item and the record it held when last read. A walk
// that changes every piece's material (the day and night exchange) reads
// these in a row: the piece's prototype and item are then no chain of loads
// to wait on, and an item whose record moved is read again.
struct segment_material_ref_t {
    c_item_t* item = nullptr;
    material_t* material = nullptr;
};

// The item's material record while it is in memory; null for an item of
// another content or without its data.
material_t* material_record(c_item_t* item);

// What a kind builder keeps between its steps; each builder derives its own.
class segment_build_data_t {
public:
    virtual ~segment_build_data_t() = default;
};

struct segment_t;
using segment_pool_list_t = elist_t<segment_t, 0>;

struct segment_t {
    // Shapes unused by a collision request for longer than this are freed.
    static constexpr uint64_t collision_keep_us = 1500000;

    segment_t();
    // Releases the geometry (see release_geometry), then the rest.
    ~segment_t();
    segment_t(const segment_t&) = delete;
    segment_t& operator=(const segment_t&) = delete;

    // Back to a segment just made, for a rebuild or for reuse: the job
    // cancelled or waited for, every piece, array and owned object gone,
    // the item let go. The model packet stays.
    void reset();
    // One call of each step by the item's kind; false when the step cannot
    // be done.
    bool build_visual(kdop_item_u* item);
    bool build_second_pass(kdop_item_u* item);
    bool build_collision(kdop_item_u* item);
    // No job of its own or of a private neighbour segment is queued or
    // running.
    bool jobs_finished() const;
    // Cancels or waits for the job ("[segment] Performance warning: pending
    // segment task!" when one was pending), tells the controller and the
    // item the pieces go (unless private), and frees the geometry, the
    // collision data, the neighbourhood and the build data.
    void release_geometry();
    // Tells the item and the segment cache when the shown bit changes.
    void set_shown(bool shown);
    // The time of the last collision request.
    void touch(uint64_t now_us) { last_use_us = now_us; }
    // To the front of its pool's list.
    void move_to_front();
    // Used by a collision request within collision_keep_us of now: kept;
    // else its shapes go and the collision is built again at the next
    // request.
    void keep_or_trim(uint64_t now_us);
    // The pieces not held by a cache, placed for the view (the model packet
    // at (origin - view origin) / 256): the joint piece, then every piece
    // with indices and a prototype that no cache draws and the view sees,
    // then the item's own drawing. Once no piece is left to draw on its own
    // the segment is all cached and draws only its joint piece and its
    // item. Without pieces: "Empty segment! (item %d)" and nothing else.
    void draw(r_draw_context_t* view);
    // The reflection cube's view draws the joint piece alone.
    void draw_cube(r_draw_context_t* view);
    // Drops the detail pieces (low flag byte above 63), keeping the order.
    void drop_detail_pieces();
    // The pieces' material list (material_refs), made again when the pieces
    // are not the ones it was made from.
    std::vector<segment_material_ref_t>& current_material_refs()
    {
        return material_refs_pieces == pieces.data() && material_refs_count == pieces.count() ? material_refs
                                                                                              : make_material_refs();
    }
    // Drops the list, for the next walk to make again: whatever gives a
    // piece another prototype in place calls it.
    void forget_material_refs();
    void set_origin(const int32_t position[3]);
    // The map build's data file "/map/<map>/<index>.sbd": the kind as four
    // bytes. False, writing nothing, without pieces; false with a logged
    // line when the file cannot be created or written.
    bool write_data_file(const char* map_name, uint32_t item_index) const;

    // The job becomes the segment's (the one before destroyed) and is
    // submitted on the list its priority names.
    void submit_job(std::unique_ptr<segment_build_job_t> submitted);
    // A visual step's job goes to the high-priority list while a collision
    // request waits for it.
    int32_t visual_job_priority() const { return flags & SEGF_synchronous ? 1 : 2; }
    // A visual step's job, submitted at that priority.
    void submit_visual_job(std::unique_ptr<segment_build_job_t> visual);
    // True while the job is queued or running; a job that is done is
    // destroyed and the step may go on.
    bool job_pending();
    // Returns once the job (if any) and its private neighbours' jobs are
    // done: a loop that must finish the build now runs a job no worker has
    // taken yet itself.
    void wait_for_job();
    // The surface collection's job once every neighbour's visual step has
    // ended; false while a neighbour still builds (call again later).
    bool queue_build_job(segment_neighbourhood_t& with);

    elist_node_t<segment_t> links[1];  // the pool's list
    uint64_t last_use_us = 0;
    uint32_t flags = 0;
    uint32_t kind = SEGMENT_none;
    // The item the segment is built for; null once it is gone.
    link_ptr_t<kdop_item_u> owner;
    // Metres, world: where the discard test measures from once the item is
    // gone.
    vec3_t centre{};
    int32_t origin[3] = {0, 0, 0};  // 1/256 m: every vertex is relative to it
    vec3_t origin_metres{};
    array_dyn_t<segment_data_t> pieces;
    // The material of every piece that has one, in piece order, made by the
    // first walk after the pieces were made (current_material_refs). It
    // belongs to the pieces it was made from: their array and count.
    std::vector<segment_material_ref_t> material_refs;
    const segment_data_t* material_refs_pieces = nullptr;
    uint32_t material_refs_count = 0;
    // Never cached: drawn with the segment and in the cube view.
    std::unique_ptr<segment_data_t> joint_piece;
    std::unique_ptr<segment_build_job_t> job;
    int32_t first_terrain_piece = -1;
    uint32_t terrain_piece_count = 0;
    int32_t kerb_piece = -1;
    int32_t median_piece = -1;
    uint32_t step_count = 0;
    array_dyn_t<segment_col_data_t> collision_pieces;
    array_dyn_t<segment_collision_box_t> collision_boxes;
    array_dyn_t<uint32_t> left_detail_cells;
    array_dyn_t<uint32_t> right_detail_cells;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    std::unique_ptr<segment_neighbourhood_t> neighbourhood;
    std::unique_ptr<segment_build_data_t> build_data;
    // The segment's model packet: kept for its whole life, reset or not.
    link_ptr_t<parameter_packet_u> packet;
    uint32_t build_step = 0;

    // The controller whose pool holds the segment, while it does: the
    // segment goes back to that pool and to no other. Null for a segment in
    // no pool (scratch, private, kept spare for reuse).
    core_ctrl_u* pool = nullptr;
    // The pool's day and night generation the segment's materials follow.
    uint32_t material_generation = 0;

private:
    void free_pieces_and_collision();
    std::vector<segment_material_ref_t>& make_material_refs();
};

// The sphere of each piece (or of the one given) around its vertices, for
// pieces with indices and a prototype; far below the map with radius 0 for
// the others, where no view sees them.
void segment_compute_piece_bounds(segment_t& segment, int32_t piece = -1);

// The segment's model packet at its construction, made by the packet class
// that installs its maker; none until one does.
using segment_packet_maker_t = link_ptr_t<parameter_packet_u> (*)();
void set_segment_packet_maker(segment_packet_maker_t maker);

// The steps that fill a segment. The default dispatches on the item's kind
// to the kind builders; any other kind has no steps to take and is done at
// once.
class segment_builder_t {
public:
    virtual ~segment_builder_t() = default;
    virtual bool build_visual(segment_t& segment, kdop_item_u* item);
    virtual bool build_second_pass(segment_t& segment, kdop_item_u* item);
    virtual bool build_collision(segment_t& segment, kdop_item_u* item);
};

// The builder the segments use; null puts the default back. The caller keeps
// the builder alive while it is set.
void set_segment_builder(segment_builder_t* builder);
segment_builder_t& current_segment_builder();

}  // namespace zarel
