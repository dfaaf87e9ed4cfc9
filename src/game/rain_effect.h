// The rain of the weather: a thousand thin streaks falling through a box of
// 20 m around the viewer, and two looped sounds, the inside one heard from
// the cab and the outside one everywhere else. Streaks inside a no-weather
// area are hidden far below the box, and the sound falls silent while the
// viewer stands in one.
#pragma once

#include <array>
#include <cstdint>

#include "game/precipitation_effect.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class precipitation_u;
class sound_u;

class rain_effect_t : public precipitation_effect_t {
public:
    static constexpr const char* material_name = "/material/environment/rain.mat";
    static constexpr const char* inside_sound_name = "/sound/environment/rain_inside.ogg";
    static constexpr const char* outside_sound_name = "/sound/environment/rain.ogg";
    // Rain this light or lighter is no rain.
    static constexpr float audible_intensity = 0.01f;
    static constexpr int32_t sound_group = 10;
    static constexpr uint32_t streak_count = 1000;
    static constexpr uint32_t vertex_count = 3 * streak_count;
    static constexpr float half_extent = 10.0f;
    // m/s along the fall direction.
    static constexpr float fall_speed = 120.0f;
    // How far below its place a covered streak waits.
    static constexpr float hidden_depth = 10000.0f;

    // The streaks made from the generator's first draws; both sounds silent.
    explicit rain_effect_t(uint32_t seed_value);
    rain_effect_t();
    ~rain_effect_t() override;

    // The unit's intensity takes effect: the sounds start or stop with the
    // rain, the streaks drawn follow the intensity and the wind gets a new
    // slant. The box starts at the camera.
    void apply(const precipitation_u& unit, const vec3_t& camera);
    void apply(float unit_intensity, const vec3_t& camera);
    void draw(r_draw_context_t& view, bool reflection, bool mirrored, const core_ctrl_u* map) override;
    // The streaks fall for dt seconds and move by the viewer's displacement,
    // then wrap back into the box; the map's no-weather areas hide them.
    void step(float dt, const vec3_t& displacement, const core_ctrl_u* map);

    // The camera moved into the cab (or out of it): with rain and the viewer
    // in the open the sound of the new place starts, the other one stops.
    void set_interior_view(bool inside);
    // The sound of the current place plays in the open and stops under cover.
    void switch_sound(bool covered);
    // Both sounds into the group: heard only while it is the active one.
    void set_sound_group(int32_t group);

    static bool is_playing(const sound_u* sound);
    uint32_t vertices_to_draw() const { return vertices_to_draw_; }
    const pct_vertex_t& vertex(uint32_t index) const { return vertices()[index]; }

    float intensity = 0.0f;
    bool interior_view = false;
    bool viewer_covered = false;
    vec3_t fall_direction{0.0f, -1.0f, 0.0f};
    vec3_t last_viewer{0.0f, 0.0f, 0.0f};
    // The viewer the streaks are relative to (world).
    vec3_t packet_position{0.0f, 0.0f, 0.0f};
    std::array<bool, streak_count> covered{};
    owner_ptr_t<sound_u> inside_sound;
    owner_ptr_t<sound_u> outside_sound;

private:
    void make_streaks();

    uint32_t vertices_to_draw_ = vertex_count;
};

}  // namespace zarel
