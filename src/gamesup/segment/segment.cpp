/*
 * Drives a segment's build and looks after what the build leaves behind. Each step goes through
 * the current builder, whose default picks the kind builder from the item's type, and may leave a
 * job that job_pending polls and then destroys. A job can write into the pieces, so releasing and
 * resetting both get rid of it before they free anything. Release also tells the controller and
 * the item, while reset tells neither. The material list is tied to the piece array it was made
 * from and is dropped when pieces are freed or moved.
 */
#include "gamesup/segment/segment.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/math/aabox.h"

#include <algorithm>

namespace zarel {

namespace {

// As vec3_min_assign and vec3_max_assign, inline: every vertex of a built
// piece passes here.
void grow_box(aabox_t& box, const vec3_t& point)
{
    box.minimum.x = std::min(box.minimum.x, point.x);
    box.minimum.y = std::min(box.minimum.y, point.y);
    box.minimum.z = std::min(box.minimum.z, point.z);
    box.maximum.x = std::max(box.maximum.x, point.x);
    box.maximum.y = std::max(box.maximum.y, point.y);
    box.maximum.z = std::max(box.maximum.z, point.z);
}

// Pieces with no geometry lie here, where no view looks.
constexpr vec3_t unseen_centre{0.0f, 900000.0f, 0.0f};
// Road items whose look is terrain alone.
constexpr uint32_t road_terrain_only = 0x10000;
// Pieces whose low flag byte is above this are detail pieces.
constexpr uint32_t last_plain_flag_byte = 63;

segment_builder_t default_builder;
// Not null at any time, since set_segment_builder turns a null into the default; the steps
// therefore call through it unchecked.
segment_builder_t* builder = &default_builder;
segment_packet_maker_t packet_maker = nullptr;

// All three steps ask this, so a road item stays with either the terrain builders or the road
// builders for its whole build.
bool road_is_terrain_only(const kdop_item_u* item) { return item->item_flags & road_terrain_only; }

}  // namespace

bool segment_builder_t::build_visual(segment_t& segment, kdop_item_u* item)
{
    switch (item->get_type()) {
    case KIT_buildings:
        return segment_build_buildings(segment, item);
    case KIT_road:
        return road_is_terrain_only(item) ? segment_build_terrain(segment, item) : segment_build_road(segment, item);
    case KIT_prefab:
        return segment_build_prefab(segment, item);
    case KIT_model:
        return segment_build_model(segment, item);
    default:
        segment.flags |= SEGF_visual_done;
        return true;
    }
}

// Buildings have no case of their own here, so their second pass counts as done at the first call.
bool segment_builder_t::build_second_pass(segment_t& segment, kdop_item_u* item)
{
    switch (item->get_type()) {
    case KIT_road:
        return road_is_terrain_only(item) ? segment_build_terrain_extras(segment, item)
                                          : segment_build_road_extras(segment, item);
    case KIT_prefab:
        return segment_build_prefab_extras(segment, item);
    case KIT_model:
        return segment_build_model_extras(segment, item);
    default:
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
}

bool segment_builder_t::build_collision(segment_t& segment, kdop_item_u* item)
{
    switch (item->get_type()) {
    case KIT_buildings:
        return segment_build_buildings_collision(segment, item);
    case KIT_road:
        return road_is_terrain_only(item) ? segment_build_terrain_collision(segment, item)
                                          : segment_build_road_collision(segment, item);
    case KIT_prefab:
        // The terrain only once the model's own collision is there.
        if (!segment_build_prefab_collision(segment, item) || !segment_build_prefab_terrain_collision(segment, item))
            return false;
        // Set only after both parts have succeeded; a call repeated after a false begins with the
        // model's part again.
        segment.flags |= SEGF_collision;
        return true;
    case KIT_model:
        return segment_build_model_collision(segment, item);
    default:
        return true;
    }
}

void set_segment_builder(segment_builder_t* replacement)
{
    builder = replacement ? replacement : &default_builder;
}

segment_builder_t& current_segment_builder() { return *builder; }

void set_segment_packet_maker(segment_packet_maker_t maker) { packet_maker = maker; }

segment_t::segment_t()
{
    if (packet_maker)
        packet = packet_maker();
}

segment_t::~segment_t()
{
    // Release reads the pool and the owner, so it runs while both are intact. The unlink then
    // keeps the pool's list from pointing at a destroyed segment.
    release_geometry();
    links[0].unlink();
}

bool segment_t::build_visual(kdop_item_u* item) { return builder->build_visual(*this, item); }

bool segment_t::build_second_pass(kdop_item_u* item) { return builder->build_second_pass(*this, item); }

bool segment_t::build_collision(kdop_item_u* item) { return builder->build_collision(*this, item); }

bool segment_t::jobs_finished() const
{
    if (job && job->current_state() != JOB_DONE)
        return false;
    if (neighbourhood)
        for (const std::unique_ptr<segment_t>& neighbour : neighbourhood->private_segments)
            if (neighbour->job && neighbour->job->current_state() != JOB_DONE)
                return false;
    return true;
}

void segment_t::submit_visual_job(std::unique_ptr<segment_build_job_t> visual)
{
    // Must be set before submit_job, which submits at once.
    visual->priority = visual_job_priority();
    submit_job(std::move(visual));
}

void segment_t::submit_job(std::unique_ptr<segment_build_job_t> submitted)
{
    job = std::move(submitted);
    if (job)
        job->submit();
}

bool segment_t::job_pending()
{
    if (!job)
        return false;
    if (job->current_state() != JOB_DONE)
        return true;
    job.reset();
    return false;
}

// Leaves a finished job in place for job_pending to destroy, and goes down into the private
// neighbours, which may have jobs of their own.
void segment_t::wait_for_job()
{
    if (job && job->current_state() != JOB_DONE)
        job->wait();
    if (neighbourhood)
        for (const std::unique_ptr<segment_t>& neighbour : neighbourhood->private_segments)
            neighbour->wait_for_job();
}

// The job goes before anything it may be writing: the pieces, the arrays
// and the neighbourhood whose private segments the surface collection reads.
void segment_t::release_geometry()
{
    if (job) {
        // The state only decides the warning; the reset below does the cancelling or waiting.
        if (job->current_state() != JOB_DONE)
            log_warning("[segment] Performance warning: pending segment task!");
        job.reset();
    }
    kdop_item_u* item = owner.get();
    if (!(flags & SEGF_private)) {
        // The cache of the map the segment serves: its pool's, or for a
        // segment in no pool its item's.
        if (core_ctrl_u* controller = pool ? pool : item ? item->controller() : nullptr)
            controller->uncache_segment(this);
    }
    free_pieces_and_collision();
    // The bits of the finished visual and second steps stay set here; reset() is what clears them.
    flags &= ~(SEGF_collision | SEGF_physics_boxes);
    if (!(flags & SEGF_private) && item)
        item->leave_view();
    neighbourhood.reset();
    build_data.reset();
}

void segment_t::free_pieces_and_collision()
{
    left_detail_cells.clear();
    right_detail_cells.clear();
    pieces.clear();
    // A new piece array could get the old address and the same count, and current_material_refs
    // would then take the stale list for a current one.
    forget_material_refs();
    joint_piece.reset();
    collision_pieces.clear();
    collision_boxes.clear();
    shapes.clear();
}

// Tells neither the cache nor the item, unlike release_geometry. Clearing the flags also drops
// SEGF_private and SEGF_shown without a call to set_shown. The pool, its list link and the packet
// are kept.
void segment_t::reset()
{
    // Cancelled or waited for by its destructor, before what it writes goes.
    job.reset();
    neighbourhood.reset();
    last_use_us = 0;
    flags = 0;
    kind = SEGMENT_none;
    owner.reset();
    centre = {};
    origin[0] = origin[1] = origin[2] = 0;
    origin_metres = {};
    free_pieces_and_collision();
    first_terrain_piece = -1;
    terrain_piece_count = 0;
    kerb_piece = -1;
    median_piece = -1;
    step_count = 0;
    build_data.reset();
    build_step = 0;
}

// The bit changes even when the owner is gone; only the notices need the item. An unchanged state
// returns early, so nobody is told twice.
void segment_t::set_shown(bool shown)
{
    if (bool(flags & SEGF_shown) == shown)
        return;
    if (shown)
        flags |= SEGF_shown;
    else
        flags &= ~SEGF_shown;
    kdop_item_u* item = owner.get();
    if (!item)
        return;
    item->on_segment_shown(shown);
    core_ctrl_u* controller = pool ? pool : item->controller();
    if (controller)
        if (segment_cache_u* cache = controller->segment_cache.get())
            cache->request_item(item);
}

void segment_t::move_to_front()
{
    if (pool)
        pool->touch_segment(*this);
}

// The first test also keeps the unsigned subtraction from wrapping. With a stamp of 1000000, a
// call at 2500000 keeps the shapes and one at 2500001 frees them.
void segment_t::keep_or_trim(uint64_t now_us)
{
    // A clock behind the stamp counts as no time gone.
    if (now_us <= last_use_us || now_us - last_use_us <= collision_keep_us)
        return;
    // Only the shapes go; collision_pieces and collision_boxes stay.
    shapes.clear();
    flags &= ~(SEGF_collision | SEGF_physics_boxes);
}

// Closes the gaps in place. Indices such as kerb_piece and median_piece are not renumbered, so
// they hold only while no detail piece comes before the piece they name.
void segment_t::drop_detail_pieces()
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pieces.count(); ++i) {
        // Only the low byte counts: flags of 0x13F (63) are kept and 0x140 (64) are dropped.
        if ((pieces[i].flags & 0xFF) > last_plain_flag_byte)
            continue;
        if (kept != i)
            pieces[kept] = std::move(pieces[i]);
        ++kept;
    }
    pieces.set_count(kept);
    forget_material_refs();
}

material_t* material_record(c_item_t* item)
{
    if (!item || !item->data || item->data_size < sizeof(material_t) || item->content_class != material_content_class)
        return nullptr;
    return static_cast<material_t*>(item->data);
}

// Pieces without a prototype or material are skipped, so a position in the list is no piece index.
// An item without a readable record is still listed, with a null material, so that a later walk
// can try it again.
std::vector<segment_material_ref_t>& segment_t::make_material_refs()
{
    material_refs.clear();
    for (uint32_t i = 0; i < pieces.count(); ++i) {
        const r_proto_t* proto = pieces[i].proto.get();
        if (c_item_t* item = proto ? proto->material : nullptr)
            material_refs.push_back({item, material_record(item)});
    }
    material_refs_pieces = pieces.data();
    material_refs_count = pieces.count();
    return material_refs;
}

void segment_t::forget_material_refs()
{
    material_refs.clear();
    material_refs_pieces = nullptr;
    material_refs_count = 0;
}

void segment_t::set_origin(const int32_t position[3])
{
    for (int axis = 0; axis < 3; ++axis)
        origin[axis] = position[axis];
    // Kept in step with the fixed-point origin: 512 becomes 2 metres.
    origin_metres = fixed_to_metres(origin);
}

// A negative `piece` means all of them; any other value must be below the piece count, as it is
// used unchecked.
void segment_compute_piece_bounds(segment_t& segment, int32_t piece)
{
    const uint32_t first = piece < 0 ? 0 : uint32_t(piece);
    const uint32_t end = piece < 0 ? segment.pieces.count() : first + 1;
    for (uint32_t i = first; i < end; ++i) {
        segment_data_t& data = segment.pieces[i];
        if (data.indices.count() == 0 || !data.proto.get()) {
            data.centre = unseen_centre;
            data.radius = 0.0f;
            continue;
        }
        // A fresh box for each piece, so that no piece's bounds take in the vertices of the one
        // before.
        aabox_t box;
        for (const segment_vertex_t& vertex : data.vertices)
            grow_box(box, vertex.position);
        const sphere_t sphere = aabox_t::bounding_sphere(box);
        data.centre = sphere.centre;
        data.radius = sphere.radius;
    }
}

}  // namespace zarel
