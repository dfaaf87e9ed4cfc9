// The windscreen drops of one pane: how many may show, how they sink and
// climb, grow, stretch, fade and go, their delays, the wiper's sweep, and
// strengths the drop array cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gamesup/vehicle/core_interior_glass.h"
#include "gamesup/world/world_fixture.h"
#include "render/render_proto.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The drops' step by the plainest means, as the rules read: every drop up to
// the count in turn, its age deciding what it does, on a second glass's
// public state and its own generator. The glass's step is shaped for speed;
// it must leave every drop and vertex as this one does.
class plain_drops {
public:
    explicit plain_drops(core_interior_glass_u& glass) : g_(glass) {}

    void step(float dt)
    {
        if (!g_.covered && g_.intensity != 0.0f)
            g_.flags |= core_interior_glass_u::drops_active;
        else if (!(g_.flags & core_interior_glass_u::drops_active))
            return;
        const float dy = dt * (g_.wind - 0.22f) * 0.06f;
        const float dx = g_.drift * dy;
        const int32_t n = g_.drop_limit();
        const bool same = n == g_.last_drop_count;
        g_.last_drop_count = n;
        bool met_active = false;
        for (uint32_t i = 0; i < core_interior_glass_u::max_drops; ++i) {
            drop_data_t& drop = g_.drops[i];
            if (int32_t(i) > n) {
                if (same)
                    break;
                if (drop.active) {
                    hide(i);
                    drop.timer = 0.0f;
                    met_active = true;
                }
                continue;
            }
            if (drop.active)
                age(i, dt, dx, dy);
            else
                wait(i, dt);
            met_active = met_active || drop.active;
        }
        if (!met_active)
            g_.flags &= uint8_t(~core_interior_glass_u::drops_active);
        if (g_.flags & core_interior_glass_u::wiper_moved)
            g_.flags &= uint8_t(~core_interior_glass_u::wiper_moved);
        else
            g_.previous_wiper_angle = g_.wiper_lower_limit;
    }

private:
    pct_vertex_t* quad(uint32_t i) { return &g_.mesh()->vertices[size_t(i) * 4]; }
    float r01() { return random_float01(g_.random); }
    static uint32_t white(uint8_t alpha)
    {
        const uint8_t bytes[4] = {255, 255, 255, alpha};
        uint32_t packed;
        std::memcpy(&packed, bytes, 4);
        return packed;
    }
    void hide(uint32_t i)
    {
        for (int k = 0; k < 4; ++k)
            quad(i)[k].tex_coord[0] = quad(i)[k].tex_coord[1] = 0.0f;
    }
    void frame(uint32_t i, uint32_t stage)
    {
        static constexpr float origin[4][2] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.5f}};
        const uint32_t variant = g_.drops[i].variant;
        const float u = origin[stage][0] + 0.25f * float(variant / 2);
        const float v = origin[stage][1] + 0.25f * float(variant % 2);
        const float coords[4][2] = {{u, v}, {u, v + 0.25f}, {u + 0.25f, v + 0.25f}, {u + 0.25f, v}};
        for (int k = 0; k < 4; ++k) {
            quad(i)[k].tex_coord[0] = coords[k][0];
            quad(i)[k].tex_coord[1] = coords[k][1];
        }
    }
    void resize(uint32_t i, float factor)
    {
        const drop_data_t& drop = g_.drops[i];
        const float half = (drop.x - quad(i)[0].position[0]) * factor;
        const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
        for (int k = 0; k < 4; ++k) {
            quad(i)[k].position[0] = drop.x + corners[k][0];
            quad(i)[k].position[1] = drop.y + corners[k][1];
            quad(i)[k].position[2] = 0.0f;
        }
    }
    void shift(uint32_t i, float dx, float dy)
    {
        for (int k = 0; k < 4; ++k) {
            quad(i)[k].position[0] += dx;
            quad(i)[k].position[1] += dy;
        }
    }
    void wait(uint32_t i, float dt)
    {
        drop_data_t& drop = g_.drops[i];
        drop.timer -= dt;
        if (drop.timer > 0.0f)
            return;
        drop.timer = r01() * 2.3f;
        if (g_.intensity < 0.98f)
            drop.timer += r01() * (1.0f - g_.intensity) * 7.0f;
        if (g_.flags & core_interior_glass_u::wiper_moved)
            drop.timer *= 2.0f;
        if (g_.covered || g_.intensity == 0.0f)
            return;
        drop.active = true;
        g_.respawn(i);
        drop.age = 0.0f;
        drop.variant = uint8_t((uint64_t(mt_random_t::next(g_.random)) * 4) >> 32);
        drop.stage = 0;
        drop.slide_factor = r01() * 6.0f + 0.5f;
        drop.stretch_factor = r01() * 2.0f + 1.5f;
        frame(i, 0);
    }
    void age(uint32_t i, float dt, float dx, float dy)
    {
        drop_data_t& drop = g_.drops[i];
        drop.age += dt;
        drop.y += dy;
        drop.x += dx;
        if (drop.y < g_.y_offset || drop.y > g_.pane_height) {
            drop.active = false;
            hide(i);
            return;
        }
        const float a = drop.age;
        if (a >= 0.1f && a < 0.2f && drop.stage == 0) {
            drop.stage = 1;
            frame(i, 1);
            resize(i, 0.75f);
        } else if (a >= 0.2f && a < 0.3f && drop.stage == 1) {
            drop.stage = 2;
            frame(i, 2);
            resize(i, 0.666667f);
        } else if (a >= 0.3f && a < 0.4f && drop.stage == 2) {
            drop.stage = 3;
            frame(i, 3);
        } else if (a >= 0.4f && a < 0.9f) {
            g_.settle(i);
            const float lower = dy > 0.0f ? dy : dy * drop.stretch_factor;
            const float upper = dy > 0.0f ? dy * drop.stretch_factor : dy;
            quad(i)[0].position[1] += lower;
            quad(i)[3].position[1] += lower;
            quad(i)[1].position[1] += upper;
            quad(i)[2].position[1] += upper;
        } else if (a >= 0.9f && a <= 1.0f) {
            g_.settle(i);
            shift(i, dx, dy);
        } else if (a > 1.0f) {
            if (a >= 3.0f) {
                drop.active = false;
                drop.timer = 0.0f;
                hide(i);
            }
            const uint32_t colour = white(uint8_t(std::clamp(int((3.0f - a) * 0.5f * 255.0f), 0, 255)));
            for (int k = 0; k < 4; ++k)
                quad(i)[k].color = colour;
            shift(i, drop.slide_factor * dx, drop.slide_factor * dy);
        }
    }

    core_interior_glass_u& g_;
};

class interior_glass : public test::world_fixture {
protected:
    // A pane 1 x 1 with the pivot at its middle, the wiper 0..90 degrees
    // and 0.8 long.
    core_interior_glass_u& make_glass(float pivot_ratio = 1.0f)
    {
        glass_ = create_default_unit<core_interior_glass_u>();
        glass_->init({0.0f, 0.0f, 0.0f}, 10.0f, 1.0f, 1.0f, pivot_ratio, 0.0f, 0.0f, 90.0f, 0.8f);
        return *glass_.get();
    }
    // Every drop up to the count shows up in one step of no time.
    static void show_all(core_interior_glass_u& glass)
    {
        for (drop_data_t& drop : glass.drops)
            drop.timer = 0.0f;
        glass.update(0.0f);
    }
    static const pct_vertex_t* quad(const core_interior_glass_u& glass, uint32_t i)
    {
        return &glass.mesh()->vertices[size_t(i) * 4];
    }
    static bool hidden(const core_interior_glass_u& glass, uint32_t i)
    {
        for (int corner = 0; corner < 4; ++corner)
            if (quad(glass, i)[corner].tex_coord[0] != 0.0f || quad(glass, i)[corner].tex_coord[1] != 0.0f)
                return false;
        return true;
    }
    static float half_size(const core_interior_glass_u& glass, uint32_t i)
    {
        return glass.drops[i].x - quad(glass, i)[0].position[0];
    }
    static uint8_t alpha(const core_interior_glass_u& glass, uint32_t i)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &quad(glass, i)[0].color, 4);
        return bytes[3];
    }
    static uint32_t active_count(const core_interior_glass_u& glass, uint32_t from, uint32_t to)
    {
        uint32_t count = 0;
        for (uint32_t i = from; i <= to; ++i)
            count += glass.drops[i].active ? 1u : 0u;
        return count;
    }

    owner_ptr_t<core_interior_glass_u> glass_;
};

TEST_F(interior_glass, starts_hidden_with_two_triangles_a_drop)
{
    core_interior_glass_u& glass = make_glass();
    ASSERT_EQ(glass.drops.size(), 3000u);
    ASSERT_EQ(glass.mesh()->vertices.size(), 12000u);
    ASSERT_EQ(glass.mesh()->indices.size(), 18000u);
    const uint16_t expected[6] = {28, 29, 31, 31, 29, 30};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(glass.mesh()->indices[42 + k], expected[k]);
    EXPECT_EQ(glass.mesh()->indices[17999], 11998);
    for (uint32_t i : {0u, 1500u, 2999u}) {
        EXPECT_TRUE(hidden(glass, i));
        EXPECT_FALSE(glass.drops[i].active);
        EXPECT_GE(glass.drops[i].timer, 0.0f);
        EXPECT_LT(glass.drops[i].timer, 3.5f);
        // Quads run lower-left, upper-left, upper-right, lower-right.
        const pct_vertex_t* v = quad(glass, i);
        EXPECT_LT(v[0].position[1], v[1].position[1]);
        EXPECT_LT(v[1].position[0], v[2].position[0]);
        EXPECT_FLOAT_EQ(v[3].position[1], v[0].position[1]);
        const float half = half_size(glass, i);
        EXPECT_GE(half, 0.006f - 1e-6f);
        EXPECT_LT(half, 0.012f + 1e-6f);
    }
    // Radians inside, the angle about x outside.
    EXPECT_NEAR(glass.wiper_upper_limit, 1.5707964f, 1e-5f);
    EXPECT_FLOAT_EQ(glass.wiper_length_squared, 0.64f);
    EXPECT_FLOAT_EQ(glass.x_offset, -1.0f);
    EXPECT_FLOAT_EQ(glass.x_extent, 2.0f);
}

// A pivot beyond 1.2 widths from the pane's edge spreads the drops across.
TEST_F(interior_glass, the_drop_area_follows_the_pivot_ratio)
{
    struct row_t {
        float ratio, x_offset, x_extent;
    };
    for (const row_t& row : {row_t{0.5f, -0.5f, 1.5f}, row_t{1.2f, -1.2f, 2.2f}, row_t{1.5f, -1.5f, 2.0f}}) {
        SCOPED_TRACE(row.ratio);
        core_interior_glass_u& glass = make_glass(row.ratio);
        EXPECT_FLOAT_EQ(glass.x_offset, row.x_offset);
        EXPECT_FLOAT_EQ(glass.x_extent, row.x_extent);
    }
}

// The strength sets the last drop a step visits; full strength would name
// drop 3000 of 3000, and a strength that is no number shows none.
TEST_F(interior_glass, the_strength_limits_the_drops)
{
    core_interior_glass_u& glass = make_glass();
    glass.wind = 0.22f;  // no travel: no drop leaves the pane
    glass.set_precipitation(0.5f);
    show_all(glass);
    EXPECT_EQ(glass.drop_limit(), 1500);
    EXPECT_EQ(active_count(glass, 0, 1500), 1501u);
    EXPECT_EQ(active_count(glass, 1501, 2999), 0u);

    glass.set_precipitation(0.25f);
    glass.update(0.01f);
    EXPECT_EQ(glass.drop_limit(), 750);
    for (uint32_t i = 751; i <= 1500; ++i) {
        ASSERT_TRUE(hidden(glass, i)) << i;
        ASSERT_EQ(glass.drops[i].timer, 0.0f) << i;
    }
    // Hidden above the count, they stay marked active.
    EXPECT_EQ(active_count(glass, 751, 1500), 750u);
    EXPECT_FALSE(hidden(glass, 750));

    // With the count unchanged a step stops after drop n: a drop above it
    // keeps its sprite.
    glass.drops[1000].timer = 5.0f;
    glass.update(0.01f);
    EXPECT_EQ(glass.drops[1000].timer, 5.0f);

    struct row_t {
        float strength;
        int32_t limit;
    };
    for (const row_t& row : {row_t{1.0f, 2999}, row_t{1.5f, 2999}, row_t{1e30f, 2999},
                             row_t{std::numeric_limits<float>::infinity(), 2999},
                             row_t{std::numeric_limits<float>::quiet_NaN(), 0}, row_t{-0.5f, 1500}}) {
        SCOPED_TRACE(row.strength);
        glass.set_precipitation(row.strength);
        EXPECT_EQ(glass.drop_limit(), row.limit);
        show_all(glass);
        glass.update(0.5f);
    }
    glass.set_precipitation(1.0f);
    show_all(glass);
    EXPECT_TRUE(glass.drops[2999].active);
}

// Standing still drops sink; at speed the airflow lifts them; it builds up
// in 1.1 s and the sideways velocity drifts them.
TEST_F(interior_glass, drops_sink_climb_and_drift)
{
    core_interior_glass_u& glass = make_glass();
    glass.set_precipitation(1.0f);
    show_all(glass);
    struct row_t {
        float wind, dy_per_second;
    };
    for (const row_t& row : {row_t{0.0f, -0.0132f}, row_t{0.55f, 0.0198f}}) {
        SCOPED_TRACE(row.wind);
        glass.wind = row.wind;
        glass.drift = 0.5f;
        drop_data_t& drop = glass.drops[7];
        drop.active = true;
        drop.age = 0.5f;
        drop.y = 0.5f;
        drop.x = 0.1f;
        glass.update(1.0f);
        EXPECT_NEAR(drop.y, 0.5f + row.dy_per_second, 1e-6f);
        EXPECT_NEAR(drop.x, 0.1f + 0.5f * row.dy_per_second, 1e-6f);
    }
    glass.wind = 0.0f;
    glass.set_wind(60.0f, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(glass.wind, 0.25f);
    EXPECT_FLOAT_EQ(glass.drift, -0.8f);
    glass.set_wind(60.0f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(glass.wind, 0.5f);
    glass.set_wind(60.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(glass.wind, 0.55f);
    glass.set_wind(0.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(glass.wind, 0.0f);
}

// A drop's life: four frames, half its size from 0.2 s, stretching, the
// fade from 1 s and the end at 3 s.
TEST_F(interior_glass, a_drop_grows_stretches_fades_and_goes)
{
    core_interior_glass_u& glass = make_glass();
    glass.set_precipitation(1.0f);
    glass.wind = 0.22f;  // no travel: the drop stays on the pane
    glass.drops[0].timer = 0.0f;
    glass.update(0.0f);
    drop_data_t& drop = glass.drops[0];
    ASSERT_TRUE(drop.active);
    const float start = half_size(glass, 0);
    const float u = 0.5f + 0.25f * float(drop.variant / 2);
    const float v = 0.5f + 0.25f * float(drop.variant % 2);
    EXPECT_FLOAT_EQ(quad(glass, 0)[0].tex_coord[0], u);
    EXPECT_FLOAT_EQ(quad(glass, 0)[1].tex_coord[1], v + 0.25f);
    EXPECT_FLOAT_EQ(quad(glass, 0)[2].tex_coord[0], u + 0.25f);
    EXPECT_GE(drop.slide_factor, 0.5f);
    EXPECT_LT(drop.stretch_factor, 3.5f);

    struct row_t {
        float dt;
        uint8_t stage;
        float size;   // of the starting half size; 0: not checked
        uint8_t alpha;
        bool active;
    };
    const row_t rows[] = {
        {0.15f, 1, 0.75f, 255, true}, {0.1f, 2, 0.5f, 255, true}, {0.1f, 3, 0.5f, 255, true},
        {0.2f, 3, 0.5f, 255, true},   {0.95f, 3, 0.0f, 191, true}, {1.6f, 3, 0.0f, 0, false},
    };
    for (const row_t& row : rows) {
        glass.update(row.dt);
        SCOPED_TRACE(drop.age);
        EXPECT_EQ(drop.stage, row.stage);
        if (row.size > 0.0f) {
            EXPECT_NEAR(half_size(glass, 0), start * row.size, 1e-6f);
        }
        EXPECT_EQ(alpha(glass, 0), row.alpha);
        EXPECT_EQ(drop.active, row.active);
    }
    EXPECT_TRUE(hidden(glass, 0));
    EXPECT_EQ(drop.timer, 0.0f);
}

// A long frame skips the steps: the drop shows its last frame at half size
// while its stage stays.
TEST_F(interior_glass, a_long_frame_settles_the_drop)
{
    core_interior_glass_u& glass = make_glass();
    glass.set_precipitation(1.0f);
    glass.wind = 0.22f;
    glass.drops[0].timer = 0.0f;
    glass.update(0.0f);
    const float start = half_size(glass, 0);
    glass.update(0.5f);
    const drop_data_t& drop = glass.drops[0];
    EXPECT_EQ(drop.stage, 0);
    EXPECT_NEAR(half_size(glass, 0), start * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(quad(glass, 0)[0].tex_coord[0], 0.25f * float(drop.variant / 2));
    EXPECT_FLOAT_EQ(quad(glass, 0)[0].tex_coord[1], 0.5f + 0.25f * float(drop.variant % 2));
}

// New delays: up to 2.3 s at full strength, longer when weaker, doubled
// while the wiper moves.
TEST_F(interior_glass, new_delays_follow_strength_and_wiper)
{
    struct row_t {
        float strength;
        bool wiping;
        float above, below;
    };
    for (const row_t& row : {row_t{0.98f, false, 2.2f, 2.3f}, row_t{0.5f, false, 2.4f, 5.8f},
                             row_t{0.98f, true, 4.4f, 4.6f}}) {
        SCOPED_TRACE(testing::Message() << row.strength << " wiping " << row.wiping);
        core_interior_glass_u& glass = make_glass();
        glass.set_precipitation(row.strength);
        if (row.wiping)
            glass.wipe(0.0f);
        show_all(glass);
        float longest = 0.0f;
        for (int32_t i = 0; i <= glass.drop_limit(); ++i)
            longest = std::max(longest, glass.drops[size_t(i)].timer);
        EXPECT_GT(longest, row.above);
        EXPECT_LT(longest, row.below);
    }
}

// On a square pane a wiper up to 1 rad clears the wedge from 0.4 to 1 rad
// within its length, drops shown or waiting alike, and keeps their delays.
TEST_F(interior_glass, the_wiper_clears_its_wedge)
{
    core_interior_glass_u& glass = make_glass();
    glass.set_precipitation(1.0f);
    show_all(glass);
    std::vector<float> timers;
    for (const drop_data_t& drop : glass.drops)
        timers.push_back(drop.timer);
    glass.wipe(0.0f);
    EXPECT_EQ(active_count(glass, 0, 2999), 3000u);
    glass.wipe(1.0f);
    EXPECT_NEAR(glass.trailing_edge.y, std::sin(0.4f), 1e-6f);
    uint32_t cleared = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        const drop_data_t& drop = glass.drops[i];
        const float angle = std::atan2(drop.y, drop.x);
        const float reach = std::hypot(drop.x, drop.y);
        if (std::fabs(angle - 0.4f) < 1e-4f || std::fabs(angle - 1.0f) < 1e-4f || std::fabs(reach - 0.8f) < 1e-4f)
            continue;
        const bool inside = angle > 0.4f && angle < 1.0f && reach < 0.8f;
        ASSERT_EQ(drop.active, !inside) << i;
        ASSERT_EQ(hidden(glass, i), inside) << i;
        ASSERT_EQ(drop.timer, timers[i]) << i;
        cleared += inside ? 1u : 0u;
    }
    EXPECT_GT(cleared, 100u);
    // The wiper moved in this frame: the angle is kept; a frame without a
    // wipe returns it to the rest.
    glass.update(0.01f);
    EXPECT_FLOAT_EQ(glass.previous_wiper_angle, 1.0f);
    glass.update(0.01f);
    EXPECT_FLOAT_EQ(glass.previous_wiper_angle, 0.0f);
}

// Snow runs the same simulation; none appear at 0 or under a roof, while
// those shown keep ageing.
TEST_F(interior_glass, snow_nothing_and_covered)
{
    core_interior_glass_u& rain = make_glass();
    rain.set_precipitation(0.5f);
    show_all(rain);
    owner_ptr_t<core_interior_glass_u> kept(std::move(glass_));
    core_interior_glass_u& snow = make_glass();
    snow.set_precipitation(-0.5f);
    show_all(snow);
    EXPECT_EQ(std::memcmp(rain.mesh()->vertices.data(), snow.mesh()->vertices.data(), 12000 * sizeof(pct_vertex_t)),
              0);

    core_interior_glass_u& dry = make_glass();
    dry.set_precipitation(0.0f);
    show_all(dry);
    EXPECT_EQ(active_count(dry, 0, 2999), 0u);

    core_interior_glass_u& roof = make_glass();
    roof.set_precipitation(1.0f);
    roof.drops[0].timer = 0.0f;
    roof.update(0.0f);
    ASSERT_TRUE(roof.drops[0].active);
    roof.covered = true;
    roof.wind = 0.22f;
    show_all(roof);
    EXPECT_EQ(active_count(roof, 0, 2999), 1u);
    roof.update(0.5f);
    EXPECT_FLOAT_EQ(roof.drops[0].age, 0.5f);
    EXPECT_NE(roof.flags & core_interior_glass_u::drops_active, 0);
}

// Drives of a few seconds each, the glass and the plain step side by side on
// two panes made alike: after every frame each drop and every vertex is the
// same bit for bit (sizes, frames, stretch, slide, fade, delays, the hiding
// above a falling count, long frames that skip stages, a roof, the wiper).
TEST_F(interior_glass, every_frame_matches_the_plain_step)
{
    struct row_t {
        const char* drive;
        float strength, later_strength;  // the strength from the second half on
        float wind, drift;
        int long_frame_every;  // a frame of 0.13 s every this many; 0: none
        bool roof_in_second_half, wiping;
    };
    const row_t rows[] = {
        {"rain 0.3 standing", 0.3f, 0.3f, 0.0f, 0.0f, 0, false, false},
        {"heavy rain at speed, drifting", 0.99f, 0.99f, 0.55f, 0.4f, 0, false, false},
        {"stalls skip stages", 0.6f, 0.6f, 0.1f, -0.2f, 7, false, false},
        {"the count falls", 0.8f, 0.2f, 0.0f, 0.1f, 0, false, false},
        {"the count rises", 0.2f, 0.7f, 0.3f, 0.0f, 11, false, false},
        {"snow, then a roof", -0.5f, -0.5f, 0.0f, 0.0f, 0, true, false},
        {"the wiper sweeps", 1.0f, 0.4f, 0.22f, 0.0f, 0, false, true},
        {"it stops", 0.5f, 0.0f, 0.0f, 0.0f, 0, false, false},
    };
    constexpr int frames = 360;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.drive);
        owner_ptr_t<core_interior_glass_u> fast = create_default_unit<core_interior_glass_u>();
        owner_ptr_t<core_interior_glass_u> plain = create_default_unit<core_interior_glass_u>();
        for (core_interior_glass_u* glass : {fast.get(), plain.get()})
            glass->init({0.0f, 0.0f, 0.0f}, -20.0f, 1.0f, 0.9f, 0.5f, 0.0f, 0.0f, 150.0f, 0.75f);
        plain_drops reference(*plain.get());
        float wiper = 0.0f;
        float sweep = 0.08f;
        uint32_t most_shown = 0;
        for (int f = 0; f < frames; ++f) {
            const bool later = f >= frames / 2;
            const float dt = row.long_frame_every && f % row.long_frame_every == 0 ? 0.13f : 1.0f / 60.0f;
            if (row.wiping) {
                wiper += sweep;
                if (wiper > 2.6f || wiper < 0.0f)
                    sweep = -sweep;
            }
            for (core_interior_glass_u* glass : {fast.get(), plain.get()}) {
                glass->set_precipitation(later ? row.later_strength : row.strength);
                glass->covered = row.roof_in_second_half && later;
                glass->wind = row.wind;
                glass->drift = row.drift;
                if (row.wiping)
                    glass->wipe(wiper);
            }
            fast->update(dt);
            reference.step(dt);
            ASSERT_EQ(fast->flags, plain->flags) << "frame " << f;
            ASSERT_EQ(fast->previous_wiper_angle, plain->previous_wiper_angle) << "frame " << f;
            uint32_t shown = 0;
            for (uint32_t i = 0; i < core_interior_glass_u::max_drops; ++i) {
                const drop_data_t& a = fast->drops[i];
                const drop_data_t& b = plain->drops[i];
                shown += a.active ? 1u : 0u;
                ASSERT_TRUE(a.active == b.active && a.variant == b.variant && a.stage == b.stage &&
                            std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 &&
                            std::memcmp(&a.timer, &b.timer, 4) == 0 && std::memcmp(&a.age, &b.age, 4) == 0 &&
                            a.slide_factor == b.slide_factor && a.stretch_factor == b.stretch_factor)
                    << "frame " << f << " drop " << i;
            }
            ASSERT_EQ(std::memcmp(fast->mesh()->vertices.data(), plain->mesh()->vertices.data(),
                                  fast->mesh()->vertices.size() * sizeof(pct_vertex_t)),
                      0)
                << "frame " << f;
            most_shown = std::max(most_shown, shown);
        }
        // Drops showed: the panes compared were not empty ones.
        EXPECT_GT(most_shown, 100u);
    }
}

// Panes made alike step the same drops: a pane paired with the first steps
// and sweeps nothing of its own, and its mesh draws the first's vertices,
// which are the ones it would have stepped on its own. Unlike panes, a
// stepped one and one that shows another's drops are not paired.
TEST_F(interior_glass, a_pane_made_alike_draws_the_first_ones_drops)
{
    auto make = [](const vec3_t& pivot, float width, float wiper_length) {
        owner_ptr_t<core_interior_glass_u> glass = create_default_unit<core_interior_glass_u>();
        glass->init(pivot, -20.0f, width, 0.9f, 0.5f, 0.0f, 0.0f, 150.0f, wiper_length);
        return glass;
    };
    owner_ptr_t<core_interior_glass_u> first = make({-0.5f, 1.0f, 0.0f}, 1.0f, 0.75f);
    owner_ptr_t<core_interior_glass_u> paired = make({0.5f, 1.0f, 0.0f}, 1.0f, 0.75f);
    owner_ptr_t<core_interior_glass_u> alone = make({0.5f, 1.0f, 0.0f}, 1.0f, 0.75f);
    struct unlike_t {
        float width, wiper_length;
    };
    for (const unlike_t unlike : {unlike_t{1.1f, 0.75f}, unlike_t{1.0f, 0.7f}}) {
        owner_ptr_t<core_interior_glass_u> other = make({0.5f, 1.0f, 0.0f}, unlike.width, unlike.wiper_length);
        EXPECT_FALSE(other->steps_like(*first.get())) << unlike.width;
        other->show_drops_of(*first.get());
        EXPECT_EQ(&other->drops_source(), other.get()) << unlike.width;
    }
    paired->show_drops_of(*first.get());
    ASSERT_EQ(&paired->drops_source(), first.get());
    sysmem_mesh_t* drawn = paired->drawn_mesh();
    ASSERT_EQ(drawn, paired->mesh());
    EXPECT_EQ(drawn->proto->vertex_refs[0].range().data, first->mesh()->vertices.data());
    EXPECT_EQ(drawn->proto->index_refs[0].range().data, first->mesh()->indices.data());
    // A pane that shows another's drops lends none.
    alone->show_drops_of(*paired.get());
    EXPECT_EQ(&alone->drops_source(), alone.get());

    float wiper = 0.0f;
    float sweep = 0.08f;
    for (int f = 0; f < 240; ++f) {
        const float dt = 1.0f / 60.0f;
        wiper += sweep;
        if (wiper > 2.6f || wiper < 0.0f)
            sweep = -sweep;
        for (core_interior_glass_u* glass : {first.get(), paired.get(), alone.get()}) {
            glass->set_precipitation(0.6f);
            glass->set_wind(80.0f, 1.0f, dt);
            glass->wipe(wiper);
            glass->update(dt);
        }
    }
    EXPECT_EQ(paired->last_drop_count, -1);
    EXPECT_EQ(paired->previous_wiper_angle, 0.0f);
    EXPECT_NE(first->flags & core_interior_glass_u::drops_active, 0);
    EXPECT_EQ(std::memcmp(first->mesh()->vertices.data(), alone->mesh()->vertices.data(),
                          first->mesh()->vertices.size() * sizeof(pct_vertex_t)),
              0);
    // Once stepped, a pane is no longer like a fresh one.
    owner_ptr_t<core_interior_glass_u> fresh = make({0.5f, 1.0f, 0.0f}, 1.0f, 0.75f);
    EXPECT_FALSE(fresh->steps_like(*alone.get()));
    // The pane draws whatever arrays the first holds now; once the first is
    // gone, its own.
    first->init({-0.5f, 1.0f, 0.0f}, -20.0f, 1.0f, 0.9f, 0.5f, 0.0f, 0.0f, 150.0f, 0.75f);
    EXPECT_EQ(paired->drawn_mesh()->proto->vertex_refs[0].range().data, first->mesh()->vertices.data());
    first.reset();
    EXPECT_EQ(&paired->drops_source(), paired.get());
    EXPECT_EQ(paired->drawn_mesh()->proto->vertex_refs[0].range().data, paired->mesh()->vertices.data());
}

}  // namespace
}  // namespace zarel
