// One windscreen pane seen from the cab: up to 3000 rain or snow drops in
// the pane's own frame (origin at the wiper pivot) that appear, grow
// through four sprite frames, stretch and slide with the airflow, fade and
// are swept away by the wiper; with the vertices and indices of their quads.
// This class draws nothing; the game layer's glass draws its mesh.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/material.h"
#include "render/pct_vertex.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class r_draw_context_t;

struct drop_data_t {
    float x = 0.0f;
    float y = 0.0f;
    // Seconds until the drop may appear.
    float timer = 0.0f;
    // Seconds since it appeared.
    float age = 0.0f;
    bool active = false;
    uint8_t variant = 0;
    uint8_t stage = 0;
    float slide_factor = 0.0f;
    float stretch_factor = 0.0f;
};

class core_interior_glass_u : public unit_t {
    ZL_UNIT_CLASS(core_interior_glass_u, unit_t)

    static constexpr uint32_t max_drops = 3000;
    static constexpr uint32_t random_seed = 1953781;

    enum flag_t : uint8_t { wiper_rising = 0x1, drops_active = 0x2, wiper_moved = 0x4 };

    core_interior_glass_u();

    // Angles in degrees; the margin is the share of the pane height below
    // which no drop appears.
    virtual void init(const vec3_t& pivot, float angle, float pane_width, float pane_height, float pivot_ratio,
                      float lower_margin, float limit_a, float limit_b, float wiper_length);
    virtual void update(float dt);
    virtual void render(r_draw_context_t& view, const placement_t& interior_placement);

    // Rain above 0, snow otherwise; the strength is the absolute value.
    void set_precipitation(float precipitation);
    // Speed in km/h builds the airflow up; the sideways velocity drifts.
    void set_wind(float speed, float sideways_velocity, float dt);
    // The wiper at the angle (radians) sweeps the drops it passed.
    void wipe(float angle);

    // A new random place and size for drop i.
    void respawn(uint32_t i);
    // Drop i shows its last frame and size when it missed stage steps.
    void settle(uint32_t i);

    // Whether the two, both fresh from init, step the same drops when told
    // the same each frame: the same pane, margin, wiper and seed. Where the
    // wiper pivots does not matter to the drops.
    bool steps_like(const core_interior_glass_u& other) const;
    // This pane shows the drops of another that steps like it and is told
    // the same each frame (the cab's panes are): its own step and sweep do
    // nothing, and its mesh, placed at this pane, draws the other's
    // vertices. The other must not show another's drops itself. init undoes
    // the pairing, and so does the other's death.
    void show_drops_of(core_interior_glass_u& other);
    // The pane whose drops this one draws: itself unless paired.
    const core_interior_glass_u& drops_source() const;
    // The mesh to draw this pane with, its buffers reading the drops the pane
    // shows; null before init.
    sysmem_mesh_t* drawn_mesh();

    // The highest drop index a step visits at the current intensity.
    int32_t drop_limit() const;
    // The vertices and indices of the quads; null before init.
    sysmem_mesh_t* mesh() const { return mesh_.get(); }

    bool covered = false;
    float intensity = 0.0f;
    float wind = 0.0f;
    float drift = 0.0f;
    resource_tie_t<material_u> rain_material;
    resource_tie_t<material_u> snow_material;
    vec2_t blade_edge{0.0f, 0.0f};
    vec2_t trailing_edge{0.0f, 0.0f};
    float wiper_lower_limit = 0.0f;
    float wiper_upper_limit = 0.0f;
    float wiper_length_squared = 0.0f;
    float previous_wiper_angle = 0.0f;
    float pane_width = 0.0f;
    float pane_height = 0.0f;
    float x_offset = 0.0f;
    float x_extent = 0.0f;
    float y_offset = 0.0f;
    float y_extent = 0.0f;
    std::vector<drop_data_t> drops;
    uint8_t flags = wiper_rising;
    mt_random_t random;
    placement_t placement;
    int32_t last_drop_count = -1;

private:
    float r01();
    pct_vertex_t* quad(uint32_t i) { return vertices_ + size_t(i) * 4; }
    void set_frame(uint32_t i, uint32_t stage);
    void hide(uint32_t i);
    // Half the quad's width, measured from its lower-left corner.
    float half_size(uint32_t i);
    void rebuild(uint32_t i, float half);
    void move(uint32_t i, float dx, float dy);
    void select_material(bool rain);
    // An inactive drop's delay ran out: a new one is drawn, and it may show up.
    void wait_over(uint32_t i);
    // The shown drops' age ranges, from the oldest: each is stepped as a list.
    enum age_range_t : uint32_t { fading, sliding, stretching, young, age_ranges };
    // Each steps the listed drops of its range; fade_drops is true when one
    // is still shown.
    bool fade_drops(const uint16_t* list, uint32_t count, float dx, float dy);
    void slide_drops(const uint16_t* list, uint32_t count, float dx, float dy);
    void stretch_drops(const uint16_t* list, uint32_t count, float dy);
    void step_young_drops(const uint16_t* list, uint32_t count);

    // Owns the vertices (4 a drop) and indices (6 a drop); the prototype
    // draws them in place.
    std::unique_ptr<sysmem_mesh_t> mesh_;
    // The mesh's vertices, sized once in init.
    pct_vertex_t* vertices_ = nullptr;
    // The step's lists of shown drops by age range, max_drops each.
    std::vector<uint16_t> by_age_;
    // Set by show_drops_of; not copied with a clone.
    link_ptr_t<core_interior_glass_u> drops_of_;
};

}  // namespace zarel
