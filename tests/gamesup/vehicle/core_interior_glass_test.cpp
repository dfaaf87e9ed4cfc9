// The windscreen drops of one pane: how many may show, how they sink and
// climb, grow, stretch, fade and go, their delays, the wiper's sweep, and
// strengths the drop array cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gamesup/vehicle/core_interior_glass.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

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

}  // namespace
}  // namespace zarel
