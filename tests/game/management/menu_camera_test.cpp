// The menu's camera: its flight along the location's points, the showroom
// camera's glide, and the clear weather the menu picks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/management/menu_camera_path.h"
#include "game/management/menu_ctrl.h"
#include "game/management/showroom_camera.h"
#include "game/weather.h"
#include "game/weather_defs.h"
#include "render/resource_unit_tie.h"
#include "support/temp_folder.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float tolerance = 1e-4f;

void expect_near(const vec3_t& got, const vec3_t& want)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Both name one rotation: q and -q turn alike.
void expect_same_rotation(const quat_t& got, const quat_t& want)
{
    const float dot = got.w * want.w + got.x * want.x + got.y * want.y + got.z * want.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

quat_t heading_degrees(float degrees) { return quat_from_euler_degrees(vec3_t{degrees, 0.0f, 0.0f}); }

menu_camera_path_t path_of(const std::vector<vec3_t>& positions, const std::vector<vec3_t>& directions, float speed)
{
    menu_camera_path_t path;
    path.build(positions.data(), uint32_t(positions.size()), directions.data(), uint32_t(directions.size()), speed,
               "location.test");
    return path;
}

const vec3_t ahead{0.0f, 0.0f, -1.0f};

TEST(menu_camera_path, one_point_stands_still_and_two_fly_back_and_forth)
{
    menu_camera_path_t still = path_of({{1, 2, 3}}, {ahead}, 10.0f);
    EXPECT_EQ(still.index, -1);
    expect_near(still.advance(5.0f).position, {1, 2, 3});

    // 20 m apart at 10 m/s: 2 s a segment. After 5 s the camera has gone
    // there and back and is 1 s (halfway) into the third segment.
    menu_camera_path_t loop = path_of({{0, 0, 0}, {20, 0, 0}}, {ahead, ahead}, 10.0f);
    ASSERT_EQ(loop.index, 0);
    expect_near(loop.advance(1.0f).position, {10, 0, 0});
    expect_near(loop.advance(2.0f).position, {10, 0, 0});
    EXPECT_EQ(loop.index, 1);  // on its way back
    menu_camera_path_t five = path_of({{0, 0, 0}, {20, 0, 0}}, {ahead, ahead}, 10.0f);
    expect_near(five.advance(5.0f).position, {10, 0, 0});
    EXPECT_EQ(five.index, 0);
    EXPECT_NEAR(five.time, 1.0f, tolerance);
}

// Halfway between two headings the camera looks between them: the blend
// of the rotations, normalised.
TEST(menu_camera_path, the_rotation_blends_halfway_between_the_directions)
{
    // Heading 0 looks along -z, heading 90 along -x.
    menu_camera_path_t path = path_of({{0, 0, 0}, {20, 0, 0}}, {ahead, {-1, 0, 0}}, 10.0f);
    expect_same_rotation(path.points[0].orientation, heading_degrees(0.0f));
    expect_same_rotation(path.points[1].orientation, heading_degrees(90.0f));
    const placement_t half = path.advance(1.0f);
    expect_same_rotation(half.orientation, heading_degrees(45.0f));
}

// A point's rotation turns the camera's forward axis onto its direction,
// with no roll; a direction without length looks ahead.
TEST(menu_camera_path, a_points_rotation_looks_along_its_direction)
{
    for (const vec3_t direction : {vec3_t{30, -7, 25}, vec3_t{-22, -9, -30}, vec3_t{0, 0, -1}, vec3_t{1, 0, 0}}) {
        const quat_t rotation = menu_camera_path_t::rotation_of_direction(direction);
        expect_near(quat_rotate_vector(rotation, ahead), direction * (1.0f / vec3_length(direction)));
        EXPECT_NEAR(quat_rotate_vector(rotation, vec3_t{1, 0, 0}).y, 0.0f, tolerance);
    }
    expect_same_rotation(menu_camera_path_t::rotation_of_direction(vec3_t{0, 0, 0}), quat_t{});
}

// Coinciding points are one point; a speed that is not above 0 holds the
// camera at its first point; a frame of any length ends.
TEST(menu_camera_path, coinciding_points_and_bad_speeds)
{
    struct case_t {
        std::vector<vec3_t> positions;
        float speed;
        size_t points;
        vec3_t after_3s;
    };
    const case_t cases[] = {
        {{{0, 0, 0}, {0, 0, 0}, {30, 0, 0}}, 10.0f, 2, {30, 0, 0}},
        {{{0, 0, 0}, {30, 0, 0}, {30, 0, 0}, {0, 0, 0}}, 10.0f, 2, {30, 0, 0}},
        {{{5, 0, 0}, {5, 0, 0}}, 10.0f, 1, {5, 0, 0}},
        {{{0, 0, 0}, {30, 0, 0}}, 0.0f, 2, {0, 0, 0}},
        {{{0, 0, 0}, {30, 0, 0}}, -10.0f, 2, {0, 0, 0}},
        {{{0, 0, 0}, {30, 0, 0}}, NAN, 2, {0, 0, 0}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.positions.size() << " positions at speed " << c.speed);
        menu_camera_path_t path = path_of(c.positions, std::vector<vec3_t>(c.positions.size(), ahead), c.speed);
        EXPECT_EQ(path.points.size(), c.points);
        expect_near(path.advance(3.0f).position, c.after_3s);
    }
    menu_camera_path_t path = path_of({{0, 0, 0}, {0.01f, 0, 0}}, {ahead, ahead}, 10.0f);
    const placement_t far = path.advance(1e9f);
    EXPECT_TRUE(std::isfinite(far.position.x));
}

// Fewer directions than positions: only the positions that have one, and a
// line that names the location.
TEST(menu_camera_path, positions_without_directions_are_left_out)
{
    test::recording_handler_t log;
    menu_camera_path_t path = path_of({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {ahead, ahead}, 10.0f);
    EXPECT_EQ(path.points.size(), 2u);
    EXPECT_TRUE(log.has_prefix("The location 'location.test' has 3 menu camera positions but 2 directions"));
    menu_camera_path_t none = path_of({{0, 0, 0}}, {}, 10.0f);
    EXPECT_TRUE(none.points.empty());
    expect_near(none.current().position, {0, 0, 0});
}

class showroom_camera_test : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &showroom_camera_u::descriptor);
        camera_.move_assign(create_default_unit<showroom_camera_u>());
        ASSERT_TRUE(camera_);
    }
    void TearDown() override
    {
        camera_.reset();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system_;
    }
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    owner_ptr_t<showroom_camera_u> camera_;
};

// A 2 s glide from (0,0,0) heading 0 to (10,4,0) heading 90: halfway at
// 1 s (s = 3/4 - 2/8 = 0.5), there at 2 s and resting there after.
TEST_F(showroom_camera_test, a_glide_is_halfway_at_half_its_time_and_there_at_its_end)
{
    showroom_camera_u& camera = *camera_.get();
    camera.move(placement_t{{0, 0, 0}, heading_degrees(0.0f)}, placement_t{{10, 4, 0}, heading_degrees(90.0f)}, 2.0f);
    camera.update(0.0f);
    expect_near(camera.get_placement().position, {0, 0, 0});
    camera.update(1.0f);
    expect_near(camera.get_placement().position, {5, 2, 0});
    expect_same_rotation(camera.get_placement().orientation, heading_degrees(45.0f));
    EXPECT_TRUE(camera.moving);
    camera.update(1.0f);
    EXPECT_FALSE(camera.moving);
    expect_near(camera.get_placement().position, {10, 4, 0});
    expect_same_rotation(camera.get_placement().orientation, heading_degrees(90.0f));
    camera.update(1.0f);
    expect_near(camera.get_placement().position, {10, 4, 0});
    EXPECT_NEAR(showroom_camera_u::ease(0.25f), 0.15625f, 1e-6f);
}

// A glide of no time arrives at once, with no time passed and numbers
// that stay numbers.
TEST_F(showroom_camera_test, a_glide_of_no_time_arrives_at_once)
{
    showroom_camera_u& camera = *camera_.get();
    for (const float seconds : {0.0f, -1.0f, NAN}) {
        camera.move(placement_t{{0, 0, 0}, quat_t{}}, placement_t{{3, 0, 0}, heading_degrees(30.0f)}, seconds);
        camera.update(0.0f);
        EXPECT_FALSE(camera.moving);
        expect_near(camera.get_placement().position, {3, 0, 0});
        expect_same_rotation(camera.get_placement().orientation, heading_degrees(30.0f));
    }
}

// Profiles of one whole-day slot each, foggy or clear at 11:00.
class menu_weather : public test::unit_file_fixture {
protected:
    menu_weather() : unit_file_fixture(weather_unit_types()) {}

    const weather_flow_u* flow_of(const std::vector<float>& fog)
    {
        std::string units = "weather_flow : .flow {\n";
        for (size_t i = 0; i < fog.size(); ++i)
            units += " profiles[]: .p" + std::to_string(i) + "\n";
        units += "}\n";
        for (size_t i = 0; i < fog.size(); ++i) {
            const std::string n = std::to_string(i);
            units += "weather_profile : .p" + n + " {\n wstates[]: .s" + n + "\n}\n";
            units += "weather_profile_state : .s" + n + " {\n duration: 1440\n states[]: .w" + n + "\n}\n";
            units += "weather_state : .w" + n + " {\n fog_density: " + std::to_string(fog[i]) + "\n}\n";
        }
        put_units("/flow.kul", units);
        flow_.reset();
        run_deferred_unit_destruction();
        owner_ptr_ret_t<weather_flow_u> read = load_unit_tree<weather_flow_u>("/flow.kul");
        flow_.adopt(read);
        return flow_.get();
    }
    void TearDown() override
    {
        flow_.reset();
        unit_file_fixture::TearDown();
    }
    owner_ptr_t<weather_flow_u> flow_;
    // Weather states tie their sky texture.
    resource_tie_installer_t ties_;
};

// No profile clear: the first. One clear: that one, whatever rand gives.
// Two clear: rand() x 2 >> 15 chooses between them.
TEST_F(menu_weather, the_menu_takes_a_profile_clear_at_eleven)
{
    const weather_flow_u* foggy = flow_of({0.05f, 0.5f});
    ASSERT_NE(foggy, nullptr);
    EXPECT_EQ(pick_clear_weather_profile(*foggy), 0u);
    const weather_flow_u* one = flow_of({0.05f, 0.02f, 0.01f});
    ASSERT_NE(one, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pick_clear_weather_profile(*one), 2u);
    const weather_flow_u* two = flow_of({0.0f, 0.5f, 0.005f});
    ASSERT_NE(two, nullptr);
    rand_seed(7);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back((uint32_t(rand()) * 2u) >> 15 ? 2u : 0u);
    rand_seed(7);
    for (const uint32_t want : expected)
        EXPECT_EQ(pick_clear_weather_profile(*two), want);
}

}  // namespace
}  // namespace zarel
