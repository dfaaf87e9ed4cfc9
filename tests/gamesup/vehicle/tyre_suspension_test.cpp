// The suspension curves and the tyre model, pinned by values worked out by
// hand from their formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/vehicle/physics_friction.h"
#include "gamesup/vehicle/physics_suspension.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The curves are checked on an unscaled suspension, then on one scaled for a load; the scales are
// applied by the caller, as spring() and damper() are multiplied by them here.
TEST(physics_suspension, spring_and_damper_curves)
{
    const physics_suspension_t suspension;
    // Compression in metres against force: extension (-0.01) gives nothing, the curve joins its
    // 10000 ceiling at 0.155 without a jump, and NaN must come out as zero force.
    const struct {
        float x, force, tolerance;
    } springs[] = {{0.0f, 0.0f, 0.0f},          {0.075f, 3438.896f, 0.01f}, {0.1f, 3937.924f, 0.01f},
                   {0.15499f, 9994.24f, 0.05f}, {0.155f, 10000.0f, 0.0f},   {-0.01f, 0.0f, 0.0f},
                   {1.0f, 10000.0f, 0.0f},      {NAN, 0.0f, 0.0f}};
    for (const auto& c : springs)
        EXPECT_NEAR(suspension.spring(c.x), c.force, c.tolerance) << c.x;
    // Compressing and extending have different ceilings, 1400 and -600, held beyond 0.6 m/s. Below
    // that the values fit 1 - (1 - v / 0.6)^2: at 0.1 this is 0.3056, times 1400 gives 427.78.
    const struct {
        float v, force;
    } dampers[] = {{0.6f, 1400.0f},  {-0.6f, -600.0f}, {0.3f, 1050.0f}, {-0.3f, -450.0f},
                   {0.1f, 427.78f},  {2.0f, 1400.0f},  {-2.0f, -600.0f}, {0.0f, 0.0f}};
    for (const auto& c : dampers)
        EXPECT_NEAR(suspension.damper(c.v), c.force, 0.01f) << c.v;

    // Scaled for a load, the wheel carries it at rest.
    physics_suspension_t wheel;
    wheel.scale_for_load(5000.0f);
    EXPECT_NEAR(wheel.spring(wheel.rest_compression) * wheel.spring_scale, 5000.0f, 0.01f);
    // At 0.6 m/s the unscaled damper gives 1400, so the scale has to be 5000 / 1400, about 3.571.
    EXPECT_NEAR(wheel.damper(0.6f) * wheel.damper_scale, 5000.0f, 0.01f);
    // Both compressions start equal, so a difference taken between them is zero at first.
    EXPECT_EQ(wheel.compression, 0.075f);
    EXPECT_EQ(wheel.previous_compression, 0.075f);
}

class physics_friction : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        tyre_.move_assign(create_default_unit<physics_friction_u>());
        ASSERT_TRUE(tyre_);
        // With this radius a wheel rolling at 10 m/s spins at 20 rad/s, the pair used by the tests
        // below.
        tyre_->radius = 0.5f;
        tyre_->step_length = 1.0f / 60.0f;
        tyre_->inertia = 125.0f;
    }

    static void expect_near(float actual, float expected, const char* what)
    {
        // A thousandth of the expected value, plus a small floor so that an expected zero still
        // has a tolerance.
        const float tolerance = std::fabs(expected) * 1e-3f + 1e-6f;
        EXPECT_NEAR(actual, expected, tolerance) << what;
    }

    owner_ptr_t<physics_friction_u> tyre_;
    const friction_surface_t surface_{};
};

TEST_F(physics_friction, a_new_tyre_has_its_defaults)
{
    // A second unit is needed because SetUp has already overwritten the radius, step length and
    // inertia of tyre_.
    owner_ptr_t<physics_friction_u> fresh(create_default_unit<physics_friction_u>());
    EXPECT_EQ(fresh->radius, 0.59f);
    EXPECT_EQ(fresh->step_length, 0.39f);
    EXPECT_EQ(fresh->inertia, 0.0f);
    EXPECT_EQ(fresh->deflection_x, 0.0f);
    EXPECT_EQ(surface_.kinetic_x, 0.75f);
    EXPECT_EQ(surface_.kinetic_y, 0.79f);
    EXPECT_EQ(surface_.static_x, 1.24f);
    EXPECT_EQ(surface_.static_y, 1.18f);
}

TEST_F(physics_friction, forces_and_spin_by_hand)
{
    // The x deflection goes with the lateral force, y with the longitudinal. A positive
    // longitudinal force spins the wheel up: locked, 7162.415 * 0.5 / 125 / 60 gives 0.4775 rad/s.
    // From rest, torque alone would give 1000 / 125 / 60 = 0.13333, and the small negative force
    // takes it down to 0.13329.
    const struct {
        const char* name;
        vec3_t velocity;
        float w, torque;
        float zx, zy, w_new, longitudinal, lateral;
    } cases[] = {
        {"rolling", {0, 0, -10}, 20, 0, 0, 0, 20, 0, 0},
        {"locked", {0, 0, -10}, 0, 0, -0.01766201f, 0, 0.4774943f, 7162.415f, 0},
        {"side slip", {1, 0, -10}, 20, 0, 0, 0.01035497f, 20, 0, -4151.986f},
        {"torque from rest", {0, 0, 0}, 0, 1000, 0, 0, 0.1332889f, -0.6664f, 0},
    };
    for (const auto& c : cases) {
        // Deflections persist in the tyre between steps, so each case must start from zero.
        tyre_->deflection_x = tyre_->deflection_y = 0.0f;
        float w = c.w;
        const friction_forces_t forces = tyre_->step(surface_, c.velocity, 5000.0f, 0.0f, c.torque, w, true);
        expect_near(w, c.w_new, c.name);
        expect_near(forces.longitudinal, c.longitudinal, c.name);
        expect_near(forces.lateral, c.lateral, c.name);
        expect_near(tyre_->deflection_y, c.zy, c.name);
        // Rows with zx at 0 leave the x deflection unchecked except for being finite.
        if (c.zx != 0.0f)
            expect_near(tyre_->deflection_x, c.zx, c.name);
        EXPECT_TRUE(std::isfinite(tyre_->deflection_x) && std::isfinite(tyre_->deflection_y)) << c.name;
    }
}

// No contact: the deflections reset, the spin stays, no force.
TEST_F(physics_friction, without_contact_only_the_bristles_reset)
{
    // Nonzero deflections make the reset visible, and the torque passed below shows that it is
    // ignored without contact.
    tyre_->deflection_x = 0.3f;
    tyre_->deflection_y = -0.2f;
    float w = 7.0f;
    const friction_forces_t forces = tyre_->step(surface_, {1, 0, -10}, 5000.0f, 0.0f, 1000.0f, w, false);
    EXPECT_EQ(w, 7.0f);
    EXPECT_EQ(forces.longitudinal, 0.0f);
    EXPECT_EQ(forces.lateral, 0.0f);
    EXPECT_EQ(tyre_->deflection_x, 0.0f);
    EXPECT_EQ(tyre_->deflection_y, 0.0f);
}

// A surface read with no kinetic friction, and a wheel spun far beyond any
// road speed: no NaN reaches the forces, the spin or the bristles.
TEST_F(physics_friction, no_grip_and_wild_spin_stay_finite)
{
    friction_surface_t slick = surface_;
    // Zero in this one coefficient is enough to drop both forces and leave the spin alone, despite
    // the torque.
    slick.kinetic_x = 0.0f;
    float w = 20.0f;
    friction_forces_t forces = tyre_->step(slick, {1, 0, -10}, 5000.0f, 0.0f, 1000.0f, w, true);
    EXPECT_EQ(forces.longitudinal, 0.0f);
    EXPECT_EQ(forces.lateral, 0.0f);
    EXPECT_EQ(w, 20.0f);
    friction_surface_t even = surface_;
    // Equal static and kinetic values leave no difference between the two grips.
    even.static_x = even.kinetic_x;
    even.static_y = even.kinetic_y;
    w = 1e6f;
    forces = tyre_->step(even, {0, 0, -10}, 5000.0f, 0.0f, 0.0f, w, true);
    EXPECT_TRUE(std::isfinite(forces.longitudinal) && std::isfinite(w));
    EXPECT_TRUE(std::isfinite(tyre_->deflection_x));
}

// Steering turns the ground velocity into the wheel's frame: a wheel
// turned 90 degrees sees a sideways velocity as rolling.
TEST_F(physics_friction, steering_turns_the_velocity_into_the_wheel)
{
    float straight_w = 20.0f;
    tyre_->step(surface_, {0, 0, -10}, 5000.0f, 0.0f, 0.0f, straight_w, true);
    const float straight_y = tyre_->deflection_y;
    // Without this the second step would start from the bristles the first one left.
    tyre_->deflection_x = tyre_->deflection_y = 0.0f;
    float w = 20.0f;
    // The fourth argument is the steering angle in degrees.
    tyre_->step(surface_, {-10, 0, 0}, 5000.0f, 90.0f, 0.0f, w, true);
    EXPECT_NEAR(w, straight_w, 1e-3f);
    EXPECT_NEAR(tyre_->deflection_y, straight_y, 1e-4f);
}

}  // namespace
}  // namespace zarel
