// The view pass of the map controller: the boxes of a view, the walks of the
// trees, the segment pass that keeps, trims, hides and frees the pool's
// segments, the segment cache's drawing and the visible list; the
// reflection cube's pass; light sprites.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/segment/segment_cache.h"
#include "render/draw_context.h"
#include "render/render_view.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// In a perspective view, class k sees this much further per step: class 2 reaches view_range +
// 700.
constexpr float class_depth_step = 350.0f;
// Scales width, height and depth alike about the camera, so the keep pyramid encloses the
// visibility pyramid. An item just past the visible edge is still inside its keep box.
constexpr float keep_box_scale = 1.31f;
constexpr float segment_keep_margin = 160.0f;
// An ownerless segment is freed only this far (squared metres) from the
// view.
constexpr float ownerless_free_distance_squared = 2700.0f;
// The far corners of a cube view lie at one and a half times the distance asked for.
constexpr float cube_depth_scale = 1.5f;
// World heights, not heights relative to the camera.
constexpr float cube_height_range = 500.0f;
constexpr float cube_margin = 6.0f;

float radians(float degrees) { return degrees * 3.14159265358979f / 180.0f; }

// Screen width / height; a view without a display counts as square.
float display_aspect()
{
    // Both sizes are tested before the division. A display of 1500 by 1000 gives 1.5.
    const uint32_t width = r_draw_context_t::display_width();
    const uint32_t height = r_draw_context_t::display_height();
    return width && height ? float(width) / float(height) : 1.0f;
}

// Starts inside out, with lo above hi, so the first point added sets both corners. Read the box
// only after at least one add.
struct point_box_t {
    vec3_t lo{kdop_bounds_t::empty_extent, kdop_bounds_t::empty_extent, kdop_bounds_t::empty_extent};
    vec3_t hi{-kdop_bounds_t::empty_extent, -kdop_bounds_t::empty_extent, -kdop_bounds_t::empty_extent};

    void add(const vec3_t& p)
    {
        vec3_min_assign(lo, p);
        vec3_max_assign(hi, p);
    }
};

// Rotates first and moves after, as the point is given relative to the camera. View space looks
// along -z, so points ahead have a negative z.
vec3_t to_world(const placement_t& camera, const vec3_t& view_point)
{
    return camera.position + quat_rotate_vector(camera.orientation, view_point);
}

// The camera and the four far corners (±w, ±h, -depth) of view space.
kdop_bounds_t pyramid_box(const placement_t& camera, float w, float h, float depth)
{
    point_box_t box;
    box.add(camera.position);
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
            box.add(to_world(camera, {sx * w, sy * h, -depth}));
    // The box follows the world axes, so for a turned camera it covers more than the pyramid
    // itself.
    return kdop_bounds_t::of_box(box.lo, box.hi);
}

kdop_bounds_t cube_box(const vec3_t& centre, float half)
{
    const vec3_t extent{half, half, half};
    return kdop_bounds_t::of_box(centre - extent, centre + extent);
}

}  // namespace

// Sets the boxes that the later steps of a map pass test against, one per view class. A
// perspective view sets three kinds of box; an orthographic view sets the visibility boxes alone.
void core_ctrl_u::compute_view_boxes(const r_draw_context_t& view)
{
    const placement_t& camera = view.camera;
    if (view.is_perspective()) {
        const float t_scale = std::tan(radians(view.get_fov_horizontal()) * 0.5f);
        const float aspect = display_aspect();
        for (uint32_t k = 0; k < view_class_count; ++k) {
            const float depth = view_range + class_depth_step * float(k);
            const float t = depth * t_scale;
            // With a 90 degree field, a depth of 400 and an aspect of 1.5, t is 400, w is 600 and
            // h is 300.
            const float w = t * aspect;
            const float h = 0.75f * t;
            visibility_boxes[k] = pyramid_box(camera, w, h, depth);
            keep_boxes[k] = pyramid_box(camera, w * keep_box_scale, h * keep_box_scale, depth * keep_box_scale);
            const float side = std::max(w, h);
            // A cube around the camera position that takes no account of its direction, so turning
            // on the spot moves no segment out of it. A depth of 400 with a larger side of 600
            // gives a half size of about 721 + 160 = 881.
            segment_keep_boxes[k] =
                cube_box(camera.position, std::sqrt(depth * depth + side * side) + segment_keep_margin);
        }
    } else {
        const float w = view.get_half_width();
        const float h = view.get_half_height();
        for (uint32_t k = 0; k < view_class_count; ++k) {
            // Class 0 takes view_range itself; the others take multiples of the step but never
            // less than view_range. With a range of 600, classes 0, 1 and 2 reach 600, 700 and
            // 1050.
            const float depth = k == 0 ? view_range : std::max(view_range, class_depth_step * float(k + 1));
            point_box_t box;
            for (const float z : {0.0f, -depth})
                for (const float sx : {-1.0f, 1.0f})
                    for (const float sy : {-1.0f, 1.0f})
                        box.add(to_world(camera, {sx * w, sy * h, z}));
            visibility_boxes[k] = kdop_bounds_t::of_box(box.lo, box.hi);
        }
    }
    // Class 0 is the shortest reach in either projection.
    near_view_box = visibility_boxes[0];
}

// The boxes come first because the steps after them test against them. The walks and the segment
// pass then settle what is shown, and drawing from the cache, the visible list and the decals
// follows.
void core_ctrl_u::render_map(r_draw_context_t& view)
{
    compute_view_boxes(view);
    if (const kdop_bounds_t* root = tree(2).root()) {
        cut_planes.clear();
        cut_plane_visitor_t visitor(*this);
        walk(visitor, root);
    }
    // While visibility_counter is not zero this walk is left out, but items already in
    // visible_items are still handled by draw_visible_items below.
    if (const kdop_bounds_t* root = tree(1).root(); root && visibility_counter == 0) {
        visibility_visitor_t visitor(*this);
        walk(visitor, root);
    }
    // Only with an editor, and whatever the visibility counter says.
    if (const kdop_bounds_t* root = tree(3).root(); root && get_editor()) {
        visibility_visitor_t visitor(*this);
        walk(visitor, root);
    }
    if (const kdop_bounds_t* root = tree(0).root()) {
        segment_prepare_visitor_t visitor(*this, view.camera.position,
                                          quat_rotate_vector(view.camera.orientation, vec3_t{0.0f, 0.0f, -1.0f}));
        walk(visitor, root);
        // Goes over the whole segment pool rather than the tree, so it also reaches segments whose
        // items the walk did not meet.
        run_segment_pass(view);
    }
    cache_drawn = false;
    if (segment_cache) {
        // Refilled after the segment pass, which may have requested items from the cache, and
        // before the cache draws.
        segment_cache->refill_buffers();
        cache_drawn = segment_cache->render_items(&view);
    }
    draw_visible_items(view);
    // Comes after the visible items have drawn, so decals they laid go out with this view.
    decal_batches.draw(view, get_world_packets());
}

// Says whether a segment may leave the pool. A collision segment may not, and one whose jobs are
// still running waits for a later pass even when it is far enough away.
bool core_ctrl_u::segment_freeable(const segment_t& segment, const vec3_t& view_position) const
{
    if (segment.flags & SEGF_collision)
        return false;
    const kdop_item_u* item = segment.owner.get();
    bool freeable;
    // An owner that is no longer live counts as no owner. The limit is a squared distance, so 2700
    // means about 52 metres from the segment's centre.
    if (!item || !item->is_live())
        freeable = vec3_distance_squared(view_position, segment.centre) > ownerless_free_distance_squared;
    else
        freeable = !kdop_bounds_t::overlap(item->bounds, segment_keep_boxes[item->get_view_class()]);
    return freeable && segment.jobs_finished();
}

// Shown segments are drawn or sent back; the others may be freed. Both changes are collected first
// and applied after the loop, because the walk reads its next link from the segment it stands on.
void core_ctrl_u::run_segment_pass(r_draw_context_t& view)
{
    // Read once, so all collision segments in the pass are trimmed against the same time.
    const uint64_t now = prepare_clock();
    std::vector<segment_t*> returning;
    std::vector<segment_t*> freeing;
    for (segment_t* segment = segment_pool.first(); segment; segment = segment_pool_list_t::next_of(segment)) {
        if (segment->flags & SEGF_collision)
            segment->keep_or_trim(now);
        if (segment->flags & SEGF_shown) {
            const kdop_item_u* item = segment->owner.get();
            if (!item || is_outside_keep_box(item->bounds, item->get_view_class()))
                returning.push_back(segment);
            else
                segment->draw(&view);
        } else if (freeing.size() < segment_release_batch && segment_freeable(*segment, view.camera_position)) {
            freeing.push_back(segment);
        }
    }
    for (segment_t* segment : returning) {
        // The flag is cleared only after the loop, so a segment sent back now can be freed in the
        // next pass at the earliest. Without an owner, clearing the flag is all that happens.
        segment->flags &= ~SEGF_shown;
        if (kdop_item_u* item = segment->owner.get()) {
            item->on_segment_shown(false);
            if (segment_cache)
                segment_cache->request_item(item);
        }
    }
    for (segment_t* segment : freeing)
        free_segment(segment);
}

// An item leaves in two passes. The first finds it culled or outside its keep box, marks it
// IRF_leaving and does not draw it; the next calls leave_view and drops it. IRF_near is tested
// before both, so a near item is drawn even if marked.
void core_ctrl_u::draw_visible_items(r_draw_context_t& view)
{
    for (auto* entry = visible_items.first(); entry;) {
        // Read before the body, as the body may erase the entry.
        auto* next = visible_items.next(entry);
        kdop_item_u* item = entry->element.get();
        if (!item) {
            visible_items.erase(entry);
        } else if (item->runtime_flags & IRF_near) {
            item->draw(&view);
        } else if (item->runtime_flags & IRF_leaving) {
            item->leave_view();
            // Cleared together so that an item coming back later does not start out as leaving or
            // culled.
            item->runtime_flags &= ~(IRF_visible | IRF_leaving | IRF_culled);
            visible_items.erase(entry);
        } else if ((item->runtime_flags & IRF_culled) || is_outside_keep_box(item->bounds, item->get_view_class())) {
            item->runtime_flags |= IRF_leaving;
        } else {
            item->draw(&view);
        }
        entry = next;
    }
}

// The mirror gets a full map pass, so the shared view boxes are overwritten with those of the
// mirror's camera.
void core_ctrl_u::draw_mirror_scene(render_view_t&, r_draw_context_t& context) { render_map(context); }

// Draws one view of the cube with a query box of its own instead of the per-class boxes. Pool
// segments and visible items that overlap the box are drawn; no segment is freed and no visible
// item is dropped here.
void core_ctrl_u::render_cube_view(r_draw_context_t& view, float distance, float fov_degrees)
{
    // With a 90 degree field and a distance of 100, the half width is 150; an aspect of 1.5 makes
    // the half height 100.
    const float o = std::tan(radians(fov_degrees) * 0.5f) * cube_depth_scale * distance;
    const float ratio = 1.0f / display_aspect();
    point_box_t box;
    box.add(view.camera.position);
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
            box.add(to_world(view.camera, {sx * o, sy * o * ratio, -cube_depth_scale * distance}));
    // Replaces the height found from the corners, so the camera's pitch does not limit the box
    // vertically.
    box.lo.y = -cube_height_range;
    box.hi.y = cube_height_range;
    kdop_bounds_t query = kdop_bounds_t::of_box(box.lo, box.hi);
    kdop_bounds_t::widen(query, cube_margin);

    // Made on the first cube view and kept. Later views only clear them, which keeps their memory
    // for reuse.
    if (!cube_segments_) {
        cube_segments_ = std::make_unique<std::vector<segment_t*>>();
        cube_items_ = std::make_unique<std::vector<kdop_item_u*>>();
    }
    if (const kdop_bounds_t* root = tree(1).root(); root && visibility_counter == 0) {
        cube_view_visitor_t visitor(*this, query);
        walk(visitor, root);
    }
    cube_segments_->clear();
    cube_items_->clear();
    if (const kdop_bounds_t* root = tree(0).root()) {
        // Raised for this walk only. A return between the two tests would leave the main cache
        // suspended for later map passes.
        if (segment_cache)
            segment_cache->suspended = true;
        prepare_all_visitor_t visitor(*this, query);
        walk(visitor, root);
        if (segment_cache)
            segment_cache->suspended = false;
    }
    for (segment_t* segment = segment_pool.first(); segment; segment = segment_pool_list_t::next_of(segment)) {
        kdop_item_u* item = segment->owner.get();
        if (!item || !kdop_bounds_t::overlap(item->bounds, query))
            continue;
        // Only a ready segment goes to the cube cache and the joint piece list, but its item is
        // listed for drawing either way.
        if (segment->flags & SEGF_ready) {
            if (segment_cache_cube)
                segment_cache_cube->cache_segment(segment);
            if (segment->joint_piece)
                cube_segments_->push_back(segment);
        }
        cube_items_->push_back(item);
    }
    if (segment_cache_cube) {
        // Must follow the loop above, which hands the cache its segments, and come before
        // render_items.
        segment_cache_cube->refill_buffers();
        segment_cache_cube->notify_items_for_view(&view);
        segment_cache_cube->render_items(&view);
    }
    for (segment_t* segment : *cube_segments_)
        segment->draw_cube(&view);
    for (kdop_item_u* item : *cube_items_)
        item->draw(&view);
    for (auto* entry = visible_items.first(); entry; entry = visible_items.next(entry)) {
        kdop_item_u* item = entry->element.get();
        if (item && kdop_bounds_t::overlap(item->bounds, query)) {
            // An item seen by the cube gets its leaving mark taken off, so the next map pass can
            // at most mark it again instead of dropping it at once.
            item->runtime_flags &= ~IRF_leaving;
            item->draw(&view);
        }
    }
    // The decals the items laid belong to this view, not to the next.
    decal_batches.draw(view, get_world_packets());
}

// Takes items out of both caches before their segments lose the detail pieces, so neither cache
// goes on with pieces that are gone. Ownerless segments drop theirs too. Projected textures are
// not told; they find the change through piece_current in their own update.
void core_ctrl_u::refresh_cached_segments()
{
    for (segment_t* segment = segment_pool.first(); segment; segment = segment_pool_list_t::next_of(segment)) {
        if (kdop_item_u* item = segment->owner.get()) {
            if (segment_cache)
                segment_cache->uncache_item(item, true);
            if (segment_cache_cube)
                segment_cache_cube->uncache_item(item, true);
        }
        segment->drop_detail_pieces();
    }
}

void core_ctrl_u::add_light_sprite(const r_draw_context_t& view, model_template_u* model,
                                   const placement_t& placement, uint32_t kind, float intensity, uint32_t colour)
{
    // Only sprites of the view space kind use the view space packets; every other kind uses the
    // world packets.
    light_sprites.add(view, model, placement, kind, intensity, colour,
                      kind == LIGHT_SPRITE_view_space ? get_view_space_packets() : get_world_packets());
}

void core_ctrl_u::draw_light_sprites(r_draw_context_t& view, bool mirror, float scale)
{
    light_sprites.draw(view, mirror, scale);
}

}  // namespace zarel
