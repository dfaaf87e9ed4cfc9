#include "gamesup/hookup/flares.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/management/light_sprites.h"
#include "hookup_fixture.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

constexpr float pi = 3.14159265358979f;

// 10 m ahead of the camera; turned by 0 the lamp's -z axis points away from
// the camera, by 180 degrees straight at it.
placement_t lamp_at(float turn_degrees)
{
    placement_t placement;
    placement.position = {0.0f, 0.0f, -10.0f};
    placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, turn_degrees * pi / 180.0f);
    return placement;
}

class flares : public hookup_fixture {
public:
    size_t queued() const { return controller->light_sprites.queued().size(); }
    // Draws the hookup and empties the queue; how many it queued.
    size_t drawn(model_hookup_u& hookup)
    {
        controller->light_sprites.clear();
        hookup.draw(view);
        return queued();
    }
};

// A vehicle lamp is lit by its own bits of what the vehicle publishes; the
// default mask lights it never.
TEST_F(flares, vehicle_lamps_follow_the_published_light_bits)
{
    const struct {
        uint32_t active_flag;
        bool published;
        uint32_t bits;
        size_t drawn;
    } cases[] = {
        {0, true, 0xFFFFFFFF, 0}, {0x4, true, 0x6, 1}, {0x4, true, 0x3, 0}, {0x4, false, 0x4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.active_flag << " bits " << c.bits);
        owner_ptr_t<flare_vehicle_u> flare(new_flare<flare_vehicle_u>());
        flare->active_flag = c.active_flag;
        uint32_t bits = c.bits;
        hookup_map_t map = published();
        if (c.published)
            map.set(&flare_vehicle_u::descriptor, &bits);
        flare->setup_hookup(nullptr, lamp_at(180.0f), map);
        EXPECT_EQ(drawn(*flare.get()), c.drawn);
        // The bits are read when drawn, not when looked up.
        bits = 0;
        EXPECT_EQ(drawn(*flare.get()), 0u);
    }
}

TEST_F(flares, traffic_lights_and_street_lamps)
{
    owner_ptr_t<flare_traffic_light_u> light(new_flare<flare_traffic_light_u>());
    uint32_t state = 2;
    hookup_map_t map = published();
    map.set(&flare_traffic_light_u::descriptor, &state);
    light->setup_hookup(nullptr, lamp_at(180.0f), map);
    EXPECT_EQ(drawn(*light.get()), 0u);  // red, and the default mask is amber
    state = 3;
    EXPECT_EQ(drawn(*light.get()), 1u);
    // At 60 degrees off its axis a traffic light shows the cosine.
    light->setup_hookup(nullptr, lamp_at(120.0f), map);
    EXPECT_EQ(drawn(*light.get()), 1u);

    owner_ptr_t<flare_lamp_u> lamp(new_flare<flare_lamp_u>());
    uint8_t night = 0;
    map.set(&flare_lamp_u::descriptor, &night);
    lamp->setup_hookup(nullptr, lamp_at(0.0f), map);
    EXPECT_EQ(drawn(*lamp.get()), 0u);
    night = 1;
    EXPECT_EQ(drawn(*lamp.get()), 1u);
    // Hung on nothing, the lamp stands at its map position: measured from
    // another view origin (1/256 m) it is seen at the same spot.
    view.view_origin[2] = -5 * 256;
    lamp->draw(view);
    ASSERT_EQ(queued(), 2u);
    EXPECT_FLOAT_EQ(controller->light_sprites.queued()[0].position.z, controller->light_sprites.queued()[1].position.z);
    hookup_map_t empty;
    lamp->update_hookup(empty);
    EXPECT_EQ(drawn(*lamp.get()), 0u);
}

// An omnidirectional lamp shows from every side; a directional one not from
// behind, and at 85 degrees off its axis at five times the cosine.
TEST_F(flares, directional_lamps_fade_off_their_axis)
{
    uint8_t night = 1;
    hookup_map_t map = published();
    map.set(&flare_lamp_u::descriptor, &night);
    const struct {
        bool directional;
        float turn_degrees;
        int alpha;  // -1: not queued
    } cases[] = {
        {false, 0.0f, 255},
        {true, 0.0f, -1},
        {true, 180.0f, 255},
        {true, 95.0f, int(5.0f * std::cos(85.0f * pi / 180.0f) * 255.0f + 0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "directional " << c.directional << " turned " << c.turn_degrees);
        owner_ptr_t<flare_lamp_u> lamp(new_flare<flare_lamp_u>());
        lamp->directional_flare = c.directional;
        lamp->setup_hookup(nullptr, lamp_at(c.turn_degrees), map);
        controller->light_sprites.clear();
        lamp->draw(view);
        if (c.alpha < 0) {
            EXPECT_EQ(queued(), 0u);
            continue;
        }
        ASSERT_EQ(queued(), 1u);
        EXPECT_NEAR(controller->light_sprites.queued()[0].alpha, c.alpha, 1);
    }
}

// A hookup hung on an owner is placed from the owner's node.
TEST_F(flares, placed_under_their_owner)
{
    owner_ptr_t<flare_vehicle_u> owner(new_flare<flare_vehicle_u>());
    owner->setup_hookup(nullptr, lamp_at(180.0f), published());
    owner_ptr_t<flare_vehicle_u> flare(new_flare<flare_vehicle_u>());
    flare->active_flag = 1;
    uint32_t bits = 1;
    hookup_map_t map = published();
    map.set(&flare_vehicle_u::descriptor, &bits);
    placement_t offset;
    offset.position = {0.0f, 2.0f, 0.0f};
    flare->setup_hookup(owner.get(), offset, map);
    EXPECT_EQ(flare->node.parent, &owner->node);
    controller->light_sprites.clear();
    flare->draw(view);
    ASSERT_EQ(queued(), 1u);
    // Half way to the camera from (0, 2, -10).
    EXPECT_FLOAT_EQ(controller->light_sprites.queued()[0].position.y, 1.0f);
    // Gone with its hookup, the node leaves the owner's children.
    flare.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(owner->node.first_child, nullptr);
}

// Dark for blink_delay_off, then lit for blink_delay_on, starting dark.
TEST_F(flares, blink_timing_and_desync)
{
    owner_ptr_t<flare_blink_u> blink(new_flare<flare_blink_u>());
    blink->setup_hookup(nullptr, lamp_at(0.0f), published());
    const struct {
        float step;
        bool lit;
    } steps[] = {{0.5f, false}, {0.49f, false}, {0.02f, true}, {0.47f, true}, {0.02f, false}, {0.99f, false}, {0.02f, true}};
    for (const auto& s : steps) {
        blink->advance(s.step);
        EXPECT_EQ(blink->lit, s.lit) << "timer " << blink->blink_timer;
        EXPECT_EQ(drawn(*blink.get()), s.lit ? 1u : 0u);
    }

    // The desync shortens the lit phase by its share of the random draw.
    float (*const previous)() = flare_blink_u::random_unit;
    flare_blink_u::random_unit = [] { return 0.5f; };
    owner_ptr_t<flare_blink_u> drift(new_flare<flare_blink_u>());
    drift->blink_desync = 0.4f;
    drift->setup_hookup(nullptr, lamp_at(0.0f), published());
    drift->advance(1.0f);
    EXPECT_TRUE(drift->lit);
    EXPECT_FLOAT_EQ(drift->blink_timer, 0.2f);
    drift->advance(0.3f);
    EXPECT_FALSE(drift->lit);
    flare_blink_u::random_unit = previous;
}

// Nothing published: the lamp blinks; null published: it stays dark. An
// update resets the timer but not the lit state.
TEST_F(flares, blink_switched_by_what_the_owner_publishes)
{
    owner_ptr_t<flare_blink_u> blink(new_flare<flare_blink_u>());
    hookup_map_t off = published();
    off.set(&flare_blink_u::descriptor, nullptr);
    blink->setup_hookup(nullptr, lamp_at(0.0f), off);
    blink->advance(1.2f);
    EXPECT_TRUE(blink->lit);
    EXPECT_EQ(drawn(*blink.get()), 0u);

    int item = 0;
    hookup_map_t on = published();
    on.set(&flare_blink_u::descriptor, &item);
    blink->update_hookup(on);
    EXPECT_TRUE(blink->lit);
    EXPECT_EQ(blink->blink_timer, 0.0f);
    EXPECT_EQ(drawn(*blink.get()), 1u);
}

// With two maps alive (the menu's and a drive), a lamp works for the map
// whose owner set it up, whichever was made last.
TEST_F(flares, each_flare_lands_in_the_light_sprites_of_its_owners_controller)
{
    owner_ptr_t<test_ctrl_u> newer(create_default_unit<test_ctrl_u>());
    hookup_map_t newer_map;
    publish_hookup_controller(newer_map, newer.get());
    uint32_t bits = 1;
    struct placed_t {
        hookup_map_t map;
        test_ctrl_u* expected;
        test_ctrl_u* other;
    } placed[] = {{published(), controller, newer.get()}, {newer_map, newer.get(), controller}};
    for (placed_t& p : placed) {
        SCOPED_TRACE(p.expected == controller ? "older" : "newer");
        controller->light_sprites.clear();
        newer->light_sprites.clear();
        owner_ptr_t<flare_vehicle_u> flare(new_flare<flare_vehicle_u>());
        flare->active_flag = 1;
        p.map.set(&flare_vehicle_u::descriptor, &bits);
        flare->setup_hookup(nullptr, lamp_at(180.0f), p.map);
        flare->draw(view);
        EXPECT_EQ(p.expected->light_sprites.queued().size(), 1u);
        EXPECT_TRUE(p.other->light_sprites.queued().empty());
    }
    newer->light_sprites.clear();
}

// An owner that publishes no controller gets no flares drawn, rather than
// ones in whichever map happens to be at hand.
TEST_F(flares, without_a_published_controller_nothing_is_queued)
{
    owner_ptr_t<flare_vehicle_u> flare(new_flare<flare_vehicle_u>());
    flare->active_flag = 1;
    uint32_t bits = 1;
    hookup_map_t map;
    map.set(&flare_vehicle_u::descriptor, &bits);
    flare->setup_hookup(nullptr, lamp_at(180.0f), map);
    EXPECT_EQ(drawn(*flare.get()), 0u);
}

// The handler runs on game time: a paused game keeps the lamp as it is.
TEST_F(flares, blink_handler_runs_on_game_time)
{
    owner_ptr_t<flare_blink_u> blink(new_flare<flare_blink_u>());
    blink->setup_hookup(nullptr, lamp_at(0.0f), published());
    frame_clock_advance(0.1);
    for (int frame = 0; frame < 10; ++frame)
        blink->handler();
    EXPECT_TRUE(blink->lit);
    set_game_paused(true);
    for (int frame = 0; frame < 10; ++frame)
        blink->handler();
    EXPECT_TRUE(blink->lit);
    EXPECT_NEAR(blink->blink_timer, 0.0f, 1e-5f);
    set_game_paused(false);
    for (int frame = 0; frame < 5; ++frame)
        blink->handler();
    EXPECT_FALSE(blink->lit);
}

}  // namespace
}  // namespace zarel::test
