// The pooled geometry of one segment item (road, terrain, buildings, prefab
// or model): its render pieces, its collision data and its build steps.
//
// Stand-in: the builders of the segment geometry are not here yet. The
// default builder completes every step at once without geometry, so the map
// items can walk a segment through its states (visual step, second pass,
// ready, shown, collision) exactly as they will with the real builders.
// Another builder can be put in its place (the tests script theirs).
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/collections/lists/elist.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_ctrl_u;
class kdop_item_u;
class parameter_packet_u;
class r_draw_context_t;
class worker_job_t;
struct r_proto_t;

enum segment_kind_t : uint32_t {
    SEGMENT_none = 0,
    SEGMENT_road = 1,
    SEGMENT_terrain = 2,
    SEGMENT_buildings = 3,
    SEGMENT_prefab = 4,
    SEGMENT_model = 5,
};

enum segment_flag_t : uint32_t {
    SEGF_shown = 0x1,
    SEGF_collision = 0x2,         // the segment holds collision data
    SEGF_detached = 0x8,          // not given back by its owner, who is not told on release
    SEGF_drawn = 0x20,            // drawn at least once
    SEGF_scratch = 0x40,
    SEGF_visual_done = 0x80,
    SEGF_second_pass_done = 0x100,
    SEGF_ready = 0x200,
    SEGF_pieces_changed = 0x400,  // since the pieces were cached
    SEGF_synchronous = 0x800,     // a synchronous build is running
    SEGF_physics_boxes = 0x1000,
};

enum segment_piece_flag_t : uint32_t {
    SEGP_skip = 0x1,
    SEGP_secondary_projection = 0x4,
};

struct segment_piece_t {
    r_proto_t* proto = nullptr;
    vec3_t centre_offset{};  // from the segment's origin, metres
    float radius = 0.0f;
    uint32_t flags = 0;
    uint32_t part_class = 0;
    // Set once the piece's render data is finished.
    const void* render_data = nullptr;
};

struct segment_t;
// links[0] threads a pool's least-recently-used list, links[1] the
// process-wide list of segments that hold collision data.
using segment_pool_list_t = elist_t<segment_t, 0>;
using segment_collision_list_t = elist_t<segment_t, 1>;

struct segment_t {
    // Segments unused this long lose their collision data.
    static constexpr uint64_t collision_keep_us = 1500000;

    explicit segment_t(bool pooled = false);
    // Waits for or cancels a build job that is still running.
    ~segment_t();
    segment_t(const segment_t&) = delete;
    segment_t& operator=(const segment_t&) = delete;

    // Clears the segment for reuse: geometry, jobs, owner link, flags.
    void reset();
    // One visual step by the item's kind; sets visual done when complete.
    // False when the item has no segment geometry of its own.
    bool build_visual(kdop_item_u* item);
    // One second-pass step; sets second pass done when complete.
    void build_second_pass(kdop_item_u* item);
    // The item's collision data, at once; sets collision.
    bool build_collision(kdop_item_u* item);
    void create_collision_boxes();
    bool jobs_finished() const;
    // Frees geometry, render and collision data; unless detached, tells the
    // owner it left the view.
    void release_geometry();
    // Tells the owner and the segment cache when the shown bit changes.
    void set_shown(bool shown);
    // Used now: stamped, and moved to the front of its pool's list.
    void touch();
    void touch_at(uint64_t time_us);
    // Used within collision_keep_us of now: kept at the front of the
    // collision list; else its collision data goes.
    void keep_or_trim(uint64_t now_us);
    void draw(r_draw_context_t* view);
    // Drops the pieces of part classes above the limit, keeping the order.
    void drop_pieces_above_class(uint32_t limit);

    static segment_collision_list_t& collision_list();

    link_ptr_t<kdop_item_u> owner;
    uint32_t kind = SEGMENT_none;
    int32_t origin[3] = {0, 0, 0};
    vec3_t centre{};
    array_dyn_t<segment_piece_t> pieces;
    segment_piece_t extra_piece;
    bool has_extra_piece = false;
    link_ptr_t<parameter_packet_u> packet;
    // Temporary copies of the neighbouring items a build looks at (roads,
    // prefabs, models that place decals), owned until the segment is reset.
    owner_array_t<kdop_item_u> neighbours;
    uint64_t last_use_us = 0;
    uint32_t flags = 0;
    const bool pooled;
    // The controller whose pool holds the segment, while it does: the
    // segment goes back to that pool and to no other. Null for a segment in
    // no pool (a scratch segment, one freed for reuse).
    core_ctrl_u* pool = nullptr;
    // The pool's day and night generation the segment's materials follow.
    uint32_t material_generation = 0;
    elist_node_t<segment_t> links[2];
    // The build job the builder submitted last, owned by the builder; the
    // segment waits for or cancels it before its geometry goes.
    worker_job_t* job = nullptr;

private:
    // Waits for or cancels the build job, frees what the segment holds; the
    // owner is not told.
    void free_geometry();
};

// The steps that fill a segment by its item. The base completes each step at
// once and builds nothing.
class segment_builder_t {
public:
    virtual ~segment_builder_t() = default;
    // The segment's kind is set already. False when the step cannot be done.
    virtual bool build_visual(segment_t& segment, kdop_item_u* item);
    virtual void build_second_pass(segment_t& segment, kdop_item_u* item);
    virtual bool build_collision(segment_t& segment, kdop_item_u* item);
};

// The builder the segments use; null puts the default back. The caller keeps
// the builder alive while it is set.
void set_segment_builder(segment_builder_t* builder);
segment_builder_t& current_segment_builder();

}  // namespace zarel
