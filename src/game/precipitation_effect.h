// What the rain and the snow share: a box of particles that travels with the
// viewer, drawn from one system-memory mesh with the effect's material and a
// model packet of its own, and a generator of its own so that a seeded run
// repeats.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "render/pct_vertex.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

class core_ctrl_u;
class material_u;
class pp_array_t;
class r_draw_context_t;
class rynpp_model_u;
struct placement_t;

class precipitation_effect_t {
public:
    virtual ~precipitation_effect_t();
    precipitation_effect_t(const precipitation_effect_t&) = delete;
    precipitation_effect_t& operator=(const precipitation_effect_t&) = delete;

    // Real seconds, moved through at the next draw.
    // A time that is no number or negative moves nothing.
    virtual void set_frame_time(float dt) { frame_time = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f; }
    // A pass with either flag set (reflections, mirrors) only places the
    // particles where the view is; the main pass moves them. The map
    // answers the no-weather test; without one nothing is covered.
    virtual void draw(r_draw_context_t& view, bool reflection, bool mirrored, const core_ctrl_u* map) = 0;

    // The generator starts from the calendar time; tests and benchmarks seed it.
    void seed(uint32_t value) { mt_random_t::seed(random_, value); }

    // The mesh as it is drawn; the element count is what the draw asks for.
    const pct_vertex_t* vertices() const;
    uint32_t drawn_element_count() const;
    // Where the model packet puts the particles, relative to the view's origin.
    const vec3_t& packet_offset() const { return packet_offset_; }

    float frame_time = 0.0f;

protected:
    precipitation_effect_t(const char* material_name, uint32_t vertex_count);

    float random_fraction() { return random_float01(random_); }
    pct_vertex_t* mesh_vertices();
    // The packet's placement, relative to the view's origin.
    void place(const placement_t& placement);
    // Sets how many vertices the next draw reads and hands the mesh to the
    // view; nothing for none.
    void submit(r_draw_context_t& view, uint32_t vertex_count);

private:
    std::unique_ptr<struct sysmem_mesh_t> mesh_;
    std::shared_ptr<pp_array_t> packets_;
    rynpp_model_u* model_packet_ = nullptr;
    resource_tie_t<material_u> material_;
    mt_random_t random_;
    vec3_t packet_offset_{0.0f, 0.0f, 0.0f};
};

// A count of particles for an intensity: trunc(intensity x capacity), bounded
// by the capacity; none for an intensity that is not above zero or no number.
uint32_t precipitation_count(float intensity, uint32_t capacity);

// The viewer's move of one frame, each axis clamped to [-limit, limit]; a
// move that is no number counts as none.
vec3_t clamp_viewer_move(const vec3_t& move, const vec3_t& limit);

// How many box widths (twice the half extent) a particle moves back to lie
// in the box again: the nearest whole number of widths, so that a move of
// up to a box and a half (the viewer's clamped jump and the fall) still ends
// inside, where counting half extents would leave it beyond the far side.
// Nearly every particle of a frame lies well inside, where the sum cannot
// round up to a whole width: it is answered without the division, with the
// same zero (of the coordinate's sign) that the division gives.
inline float wrap_steps(float coordinate, float half_extent)
{
    if (std::fabs(coordinate) < 0.99f * half_extent)
        return std::copysign(0.0f, coordinate);
    return std::trunc((coordinate + std::copysign(half_extent, coordinate)) / (2.0f * half_extent));
}

}  // namespace zarel
