// The snow of the weather: up to two thousand flakes tumbling through a
// box of 15 x 8 x 15 m around the viewer, drawn as squares turned towards
// the eye. The flakes move in ten groups whose wobbles sum to nothing, so
// the snow as a whole falls straight while each group drifts; a group now
// and then takes the next wobble.
#pragma once

#include <array>
#include <cstdint>

#include "game/precipitation_effect.h"

namespace zarel {

class snow_u;

class snow_effect_t : public precipitation_effect_t {
public:
    static constexpr const char* material_name = "/material/environment/snow.mat";
    static constexpr uint32_t flake_capacity = 2000;
    static constexpr uint32_t vertices_per_flake = 6;
    static constexpr uint32_t group_count = 10;
    static constexpr vec3_t half_extents{7.5f, 4.0f, 7.5f};
    // m/s.
    static constexpr float fall_speed = 1.9f;
    // The chance per step that one group takes the next wobble.
    static constexpr float group_change_chance = 0.1f;
    static constexpr float hidden_depth = 10000.0f;

    struct flake_t {
        // Relative to the viewer.
        vec3_t position{0.0f, 0.0f, 0.0f};
        // Degrees.
        float angle = 0.0f;
        float half_size = 0.0f;
        bool covered = false;
    };

    explicit snow_effect_t(uint32_t seed_value);
    snow_effect_t();
    ~snow_effect_t() override;

    // The unit's intensity and colour take effect; the box starts at the
    // camera.
    void apply(const snow_u& unit, const vec3_t& camera);
    void apply(float unit_intensity, const vec4_t& colour, const vec3_t& camera);
    void draw(r_draw_context_t& view, bool reflection, bool mirrored, const core_ctrl_u* map) override;
    void step(float dt, const vec3_t& displacement, const core_ctrl_u* map);

    uint32_t active_flakes() const { return active_flakes_; }
    // Red in the first byte, alpha in the last.
    uint32_t packed_colour() const { return packed_colour_; }

    float intensity = 0.0f;
    vec3_t fall_direction{0.0f, -1.0f, 0.0f};
    vec3_t last_viewer{0.0f, 0.0f, 0.0f};
    vec3_t viewer{0.0f, 0.0f, 0.0f};
    std::array<flake_t, flake_capacity> flakes;
    std::array<vec3_t, group_count> jitter{};
    // Degrees per second.
    std::array<float, group_count> spin_speed{};
    std::array<int32_t, group_count> group_index{};
    uint32_t cursor = 0;
    std::array<vec3_t, group_count> group_move{};
    std::array<float, group_count> group_spin{};

private:
    void make_flakes();

    uint32_t active_flakes_ = 0;
    uint32_t packed_colour_ = 0xFFFFFFFFu;
};

// A colour on 0-255 packed red first: each component clamped, then cut to a
// byte; a component that is no number counts as 0.
uint32_t pack_snow_colour(const vec4_t& colour);

}  // namespace zarel
