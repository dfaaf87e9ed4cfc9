#include "gamesup/vehicle/core_interior_glass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/render_proto.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/scalar.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_interior_glass_u, "core_interior_glass")

namespace {

constexpr float cell = 0.25f;
// Where each stage's quadrant of the 4 x 4 atlas starts.
constexpr float stage_origin[4][2] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.5f}};

// Ages at which a drop steps to its next frame, stretches, slides and fades.
constexpr float stage_1_age = 0.1f;
constexpr float stage_2_age = 0.2f;
constexpr float stage_3_age = 0.3f;
constexpr float stretch_age = 0.4f;
constexpr float slide_age = 0.9f;
constexpr float fade_age = 1.0f;
constexpr float end_age = 3.0f;

uint32_t pack_white(uint8_t alpha)
{
    const uint8_t bytes[4] = {255, 255, 255, alpha};
    uint32_t packed;
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

}  // namespace

core_interior_glass_u::core_interior_glass_u() { mt_random_t::seed(random, random_seed); }

float core_interior_glass_u::r01() { return random_float01(random); }

void core_interior_glass_u::init(const vec3_t& pivot, float angle, float width, float height, float pivot_ratio,
                                 float lower_margin, float limit_a, float limit_b, float wiper_length)
{
    placement.orientation = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, angle * degrees_to_radians);
    placement.position = pivot;
    wiper_lower_limit = std::min(limit_a, limit_b) * degrees_to_radians;
    wiper_upper_limit = std::max(limit_a, limit_b) * degrees_to_radians;
    wiper_length_squared = wiper_length * wiper_length;
    pane_width = width;
    pane_height = height;
    // A pivot far outside the pane (ratio above 1.2) lets drops appear on
    // both sides of it.
    x_offset = -width * pivot_ratio;
    x_extent = pivot_ratio > 1.2f ? std::fabs(x_offset) + width * (2.0f - pivot_ratio) : width - x_offset;
    y_offset = height * lower_margin;
    y_extent = height - y_offset;
    blade_edge = {width, 0.0f};
    trailing_edge = {width, 0.0f};

    // A new mesh draws this pane's own drops again.
    drops_of_.reset();
    mesh_ = std::make_unique<sysmem_mesh_t>();
    mesh_->vertices.assign(size_t(max_drops) * 4, pct_vertex_t{});
    mesh_->indices.resize(size_t(max_drops) * 6);
    vertices_ = mesh_->vertices.data();
    drops.assign(max_drops, drop_data_t{});
    by_age_.assign(size_t(age_ranges) * max_drops, 0);
    for (uint32_t i = 0; i < max_drops; ++i) {
        respawn(i);
        drops[i].timer = r01() * 3.5f;
        drops[i].active = false;
        const auto first = uint16_t(i * 4);
        const uint16_t triangles[6] = {first, uint16_t(first + 1), uint16_t(first + 3),
                                       uint16_t(first + 3), uint16_t(first + 1), uint16_t(first + 2)};
        std::copy(triangles, triangles + 6, mesh_->indices.begin() + ptrdiff_t(i) * 6);
        hide(i);
    }
    rain_material = load_material("/material/environment/blobs_rain.mat");
    snow_material = load_material("/material/environment/blobs_snow.mat");
    select_material(true);
}

void core_interior_glass_u::render(r_draw_context_t&, const placement_t&) {}

bool core_interior_glass_u::steps_like(const core_interior_glass_u& other) const
{
    // Init draws every drop's place from the pane's extents and the same
    // seed, so equal extents give equal drops; the wiper's reach and limits
    // decide every sweep after.
    return get_descriptor() == other.get_descriptor() && mesh_ && other.mesh_ &&
           last_drop_count == -1 && other.last_drop_count == -1 && pane_width == other.pane_width &&
           pane_height == other.pane_height && x_offset == other.x_offset && x_extent == other.x_extent &&
           y_offset == other.y_offset && y_extent == other.y_extent &&
           wiper_lower_limit == other.wiper_lower_limit && wiper_upper_limit == other.wiper_upper_limit &&
           wiper_length_squared == other.wiper_length_squared && rain_material.get() == other.rain_material.get() &&
           snow_material.get() == other.snow_material.get();
}

void core_interior_glass_u::show_drops_of(core_interior_glass_u& other)
{
    if (&other == this || other.drops_of_.get() || !steps_like(other))
        return;
    drops_of_.assign(&other);
}

const core_interior_glass_u& core_interior_glass_u::drops_source() const
{
    const core_interior_glass_u* source = drops_of_.get();
    return source && source->mesh_ ? *source : *this;
}

// The buffers are pointed at the source's arrays at every draw: a source
// made again since has new ones, and one gone has none.
sysmem_mesh_t* core_interior_glass_u::drawn_mesh()
{
    if (!mesh_)
        return nullptr;
    sysmem_mesh_t* shown = drops_source().mesh_.get();
    buffer_refs_set_owner(mesh_->proto->vertex_refs, shown);
    buffer_refs_set_owner(mesh_->proto->index_refs, shown);
    return mesh_.get();
}

void core_interior_glass_u::select_material(bool rain)
{
    if (!mesh_)
        return;
    const resource_tie_t<material_u>& material = rain ? rain_material : snow_material;
    c_item_t* item = material ? material->get_item() : nullptr;
    // A missing material leaves the drops with the one they have.
    if (item && mesh_->proto->material != item)
        mesh_->proto->set_material(item);
}

void core_interior_glass_u::set_precipitation(float precipitation)
{
    intensity = std::fabs(precipitation);
    select_material(precipitation > 0.0f);
}

void core_interior_glass_u::set_wind(float speed, float sideways_velocity, float dt)
{
    if (speed > wind)
        wind = std::min(wind + 0.5f * dt, 0.55f);
    else
        wind = std::max(wind - 0.5f * dt, 0.0f);
    drift = -0.4f * sideways_velocity;
}

void core_interior_glass_u::respawn(uint32_t i)
{
    drop_data_t& drop = drops[i];
    drop.x = r01() * x_extent + x_offset;
    drop.y = r01() * y_extent + y_offset;
    rebuild(i, r01() * 0.006f + 0.006f);
    const uint32_t white = pack_white(255);
    for (int corner = 0; corner < 4; ++corner)
        quad(i)[corner].color = white;
}

void core_interior_glass_u::rebuild(uint32_t i, float half)
{
    const drop_data_t& drop = drops[i];
    pct_vertex_t* v = quad(i);
    const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (int corner = 0; corner < 4; ++corner) {
        v[corner].position[0] = drop.x + corners[corner][0];
        v[corner].position[1] = drop.y + corners[corner][1];
        v[corner].position[2] = 0.0f;
    }
}

float core_interior_glass_u::half_size(uint32_t i) { return drops[i].x - quad(i)[0].position[0]; }

void core_interior_glass_u::move(uint32_t i, float dx, float dy)
{
    pct_vertex_t* v = quad(i);
    for (int corner = 0; corner < 4; ++corner) {
        v[corner].position[0] += dx;
        v[corner].position[1] += dy;
    }
}

void core_interior_glass_u::set_frame(uint32_t i, uint32_t stage)
{
    const uint32_t variant = drops[i].variant;
    const float u = stage_origin[stage][0] + cell * float(variant / 2);
    const float v = stage_origin[stage][1] + cell * float(variant % 2);
    const float coords[4][2] = {{u, v}, {u, v + cell}, {u + cell, v + cell}, {u + cell, v}};
    pct_vertex_t* quad_vertices = quad(i);
    for (int corner = 0; corner < 4; ++corner) {
        quad_vertices[corner].tex_coord[0] = coords[corner][0];
        quad_vertices[corner].tex_coord[1] = coords[corner][1];
    }
}

void core_interior_glass_u::hide(uint32_t i)
{
    pct_vertex_t* v = quad(i);
    for (int corner = 0; corner < 4; ++corner)
        v[corner].tex_coord[0] = v[corner].tex_coord[1] = 0.0f;
}

void core_interior_glass_u::settle(uint32_t i)
{
    const drop_data_t& drop = drops[i];
    if (drop.stage != 3)
        set_frame(i, 3);
    if (drop.stage < 2)
        rebuild(i, half_size(i) * (drop.stage == 1 ? 0.666667f : 0.5f));
}

int32_t core_interior_glass_u::drop_limit() const
{
    // At full strength the count would name drop 3000 of 3000; a strength
    // that is no number or beyond any count is capped too.
    const float count = intensity * float(max_drops);
    if (!(count > 0.0f))
        return 0;
    return int32_t(std::min(count, float(max_drops - 1)));
}

void core_interior_glass_u::wait_over(uint32_t i)
{
    drop_data_t& drop = drops[i];
    drop.timer = r01() * 2.3f;
    if (intensity < 0.98f)
        drop.timer += r01() * (1.0f - intensity) * 7.0f;
    if (flags & wiper_moved)
        drop.timer *= 2.0f;
    if (covered || intensity == 0.0f)
        return;
    drop.active = true;
    respawn(i);
    drop.age = 0.0f;
    drop.variant = uint8_t((uint64_t(mt_random_t::next(random)) * 4) >> 32);
    drop.stage = 0;
    drop.slide_factor = r01() * 6.0f + 0.5f;
    drop.stretch_factor = r01() * 2.0f + 1.5f;
    set_frame(i, 0);
}

// The shown drops' ages interleave at random, and each age range takes a
// different step: a branch on the age in one loop over them all is hard to
// predict. So the step sorts the shown drops by age range first, without a
// branch, and then steps each range's list in a loop of its own. A drop's
// step reads nothing another's changes, and new drops are drawn during the
// sort in the drops' order, so the outcome is that of one pass in order.

bool core_interior_glass_u::fade_drops(const uint16_t* list, uint32_t count, float dx, float dy)
{
    bool any_left = false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = list[k];
        drop_data_t& drop = drops[i];
        pct_vertex_t* v = quad(i);
        const float a = drop.age;
        bool alive = true;
        if (a >= end_age) [[unlikely]] {
            drop.active = false;
            drop.timer = 0.0f;
            hide(i);
            alive = false;
        }
        // The conversion truncates as trunc does; the clamp makes an age past
        // the end 0.
        const int alpha = std::clamp(int((end_age - a) * 0.5f * 255.0f), 0, 255);
        const uint32_t colour = pack_white(uint8_t(alpha));
        const float sx = drop.slide_factor * dx;
        const float sy = drop.slide_factor * dy;
        for (int corner = 0; corner < 4; ++corner) {
            v[corner].color = colour;
            v[corner].position[0] += sx;
            v[corner].position[1] += sy;
        }
        any_left |= alive;
    }
    return any_left;
}

void core_interior_glass_u::slide_drops(const uint16_t* list, uint32_t count, float dx, float dy)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = list[k];
        if (drops[i].stage != 3) [[unlikely]]
            settle(i);
        move(i, dx, dy);
    }
}

void core_interior_glass_u::stretch_drops(const uint16_t* list, uint32_t count, float dy)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = list[k];
        const drop_data_t& drop = drops[i];
        if (drop.stage != 3) [[unlikely]]
            settle(i);
        // The quad stretches along its travel: the trailing side lags.
        const float lower = dy > 0.0f ? dy : dy * drop.stretch_factor;
        const float upper = dy > 0.0f ? dy * drop.stretch_factor : dy;
        pct_vertex_t* v = quad(i);
        v[0].position[1] += lower;
        v[3].position[1] += lower;
        v[1].position[1] += upper;
        v[2].position[1] += upper;
    }
}

void core_interior_glass_u::step_young_drops(const uint16_t* list, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = list[k];
        drop_data_t& drop = drops[i];
        const float a = drop.age;
        if (a >= stage_1_age && a < stage_2_age && drop.stage == 0) {
            drop.stage = 1;
            set_frame(i, 1);
            rebuild(i, half_size(i) * 0.75f);
        } else if (a >= stage_2_age && a < stage_3_age && drop.stage == 1) {
            drop.stage = 2;
            set_frame(i, 2);
            rebuild(i, half_size(i) * 0.666667f);
        } else if (a >= stage_3_age && a < stretch_age && drop.stage == 2) {
            drop.stage = 3;
            set_frame(i, 3);
        }
    }
}

void core_interior_glass_u::update(float dt)
{
    if (!mesh_ || &drops_source() != this)
        return;
    if (!covered && intensity != 0.0f)
        flags |= drops_active;
    else if (!(flags & drops_active))
        return;
    const float dy = dt * (wind - 0.22f) * 0.06f;
    const float dx = drift * dy;
    const int32_t n = drop_limit();
    const bool same = n == last_drop_count;
    last_drop_count = n;

    const float low = y_offset;
    const float high = pane_height;
    drop_data_t* const all = drops.data();
    static_assert(max_drops <= UINT16_MAX + 1u, "the lists hold drop indices in 16 bits");
    uint16_t* lists[age_ranges];
    uint32_t counts[age_ranges] = {};
    for (uint32_t r = 0; r < age_ranges; ++r)
        lists[r] = by_age_.data() + size_t(r) * max_drops;
    bool met_active = false;
    // Drops 0..n step (n is below max_drops); a waiting drop's delay runs
    // down here, and only one whose delay ran out is handed on.
    const auto shown = uint32_t(n) + 1;
    for (uint32_t i = 0; i < shown; ++i) {
        drop_data_t& drop = all[i];
        if (drop.active) {
            drop.age += dt;
            drop.y += dy;
            drop.x += dx;
            if (drop.y < low || drop.y > high) [[unlikely]] {
                drop.active = false;
                hide(i);
                continue;
            }
            const float a = drop.age;
            const uint32_t range = young - uint32_t(a >= stretch_age) - uint32_t(a >= slide_age) -
                                   uint32_t(a > fade_age);
            lists[range][counts[range]++] = uint16_t(i);
            continue;
        }
        drop.timer -= dt;
        if (drop.timer > 0.0f)
            continue;
        wait_over(i);
        met_active |= drop.active;
    }
    // Only a fading drop may go; the others stay shown.
    met_active |= counts[sliding] + counts[stretching] + counts[young] != 0;
    met_active |= fade_drops(lists[fading], counts[fading], dx, dy);
    slide_drops(lists[sliding], counts[sliding], dx, dy);
    stretch_drops(lists[stretching], counts[stretching], dy);
    step_young_drops(lists[young], counts[young]);
    // Drops above the count are hidden; they stay marked active. With the
    // count unchanged they were hidden by an earlier step.
    if (!same) {
        for (uint32_t i = shown; i < max_drops; ++i) {
            drop_data_t& drop = all[i];
            if (drop.active) {
                hide(i);
                drop.timer = 0.0f;
                met_active = true;
            }
        }
    }
    if (!met_active)
        flags &= uint8_t(~drops_active);
    if (flags & wiper_moved)
        flags &= uint8_t(~wiper_moved);
    else
        previous_wiper_angle = wiper_lower_limit;
}

void core_interior_glass_u::wipe(float angle)
{
    if (&drops_source() != this)
        return;
    const bool rising = previous_wiper_angle <= angle;
    flags = rising ? uint8_t(flags | wiper_rising) : uint8_t(flags & ~wiper_rising);
    blade_edge = {pane_width * std::cos(angle), pane_height * std::sin(angle)};
    const float trailing =
        std::clamp(rising ? angle - 0.6f : angle + 0.6f, wiper_lower_limit, std::max(wiper_lower_limit, wiper_upper_limit));
    trailing_edge = {pane_width * std::cos(trailing), pane_height * std::sin(trailing)};
    if (mesh_ && blade_edge.y != 0.0f && trailing_edge.y != 0.0f) {
        const float t = blade_edge.x / blade_edge.y;
        const float m = trailing_edge.x / trailing_edge.y;
        const bool l = pane_width > 0.0f ? rising : !rising;
        const float low = l ? t : m;
        const float high = l ? m : t;
        for (uint32_t i = 0; i < max_drops; ++i) {
            drop_data_t& drop = drops[i];
            if (low * drop.y <= drop.x && drop.x <= high * drop.y &&
                drop.x * drop.x + drop.y * drop.y < wiper_length_squared) {
                // The timer stays: the drop shows up again after the delay
                // drawn at its last appearance.
                drop.active = false;
                hide(i);
            }
        }
    }
    flags |= wiper_moved;
    previous_wiper_angle = angle;
}

}  // namespace zarel
