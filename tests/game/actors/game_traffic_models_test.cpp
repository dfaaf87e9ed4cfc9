// The game's traffic vehicles as the manager makes them: the definition a
// spawn takes, the cargo and trailer of a truck, the paint, and the shadow
// and headlight decals and wheels the drawing places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../unit_file_fixture.h"
#include "game/actors/game_traffic.h"
#include "game/actors/vehicle.h"
#include "game/management/scene_light.h"
#include "game/world/cargo_data.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/game_effect_packets.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "support/recording_physics.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float half_turns = 3.14159265f;  // pi

quat_t tilted(float degrees, const vec3_t& axis) { return quat_from_axis_angle(axis, degrees * half_turns / 180.0f); }

vec3_t position_of(const pct_vertex_t& vertex) { return {vertex.position[0], vertex.position[1], vertex.position[2]}; }

class game_traffic_models : public test::unit_file_fixture {
protected:
    game_traffic_models()
        : unit_file_fixture({&traffic_u::descriptor, &car_colors_u::descriptor, &core_vehicle_data_u::descriptor,
                             &traffic_vehicle_data_u::descriptor, &cargo_data_u::descriptor,
                             &cargo_item_u::descriptor, &cargo_trailer_item_u::descriptor,
                             &core_vehicle_u::descriptor, &vehicle_u::descriptor, &rynpp_paint_u::descriptor,
                             &rynpp_scene_light_u::descriptor, &pp_scene_light_u::descriptor})
    {
    }

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        owner_ptr_ret_t<traffic_u> made = create_default_unit<traffic_u>();
        traffic.adopt(made);
        traffic->init(10);
        mt_random_t::seed(*traffic->rng, 7);
        mt_random_t::seed(*traffic->rng2, 11);
    }
    void TearDown() override
    {
        traffic.reset();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }

    traffic_vehicle_t& record(uint32_t i = 0) { return traffic->vehicles[i]; }

    owner_ptr_t<traffic_u> traffic;
};

// The truck choice takes its fraction from the seeded generator: half of the
// outer-lane spawns take a truck while fewer than eight trailers drive, and
// none from eight on or on an inner lane. The delay before the models is
// 0.11 s either way.
TEST_F(game_traffic_models, outer_lane_spawns_take_a_truck_half_the_time_below_eight_trailers)
{
    owner_ptr_t<traffic_vehicle_data_u> truck;
    truck.move_assign(create_default_unit<traffic_vehicle_data_u>());
    truck->speed = 72.0f;  // km/h
    traffic->truck_picks.assign(4, link_ptr_t<traffic_vehicle_data_u>());
    for (link_ptr_t<traffic_vehicle_data_u>& pick : traffic->truck_picks)
        pick.assign(truck.get());
    const struct {
        bool outer_lane;
        uint32_t trailers;
        int least;
        int most;
    } cases[] = {{true, 7, 160, 240}, {true, 8, 0, 0}, {true, 20, 0, 0}, {false, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outer_lane << " " << c.trailers);
        traffic->trailer_count = c.trailers;
        int trucks = 0;
        for (int i = 0; i < 400; ++i) {
            record().vehicle_data.reset();
            record().model_delay = 0.0f;
            traffic->choose_model_instance(record(), c.outer_lane);
            trucks += record().vehicle_data.get() == truck.get();
            EXPECT_FLOAT_EQ(record().model_delay, 0.11f);
        }
        EXPECT_GE(trucks, c.least);
        EXPECT_LE(trucks, c.most);
    }
    EXPECT_FLOAT_EQ(record().cruise_speed, 20.0f);
}

// An unknown cargo is said by name and leaves the truck bare; a cargo with
// a truck cargo and no trailer items loads the truck and adds no trailer.
// About one truck in five gets nothing before the list is read.
TEST_F(game_traffic_models, a_truck_takes_its_cargo_by_name_or_says_it_is_missing)
{
    put_units("/cargo.kul", "cargo_data : cargo.bare {\n truck_cargo: .load\n}\ncargo_item : .load {\n}\n");
    owner_array_t<cargo_data_u> cargoes;
    ASSERT_TRUE(load_filtered_unit_array("/cargo.kul", cargoes));
    ASSERT_EQ(cargoes.count(), 1u);
    const cargo_item_u* load = cargoes.at(0)->truck_cargo.get();
    ASSERT_NE(load, nullptr);

    owner_ptr_t<traffic_vehicle_data_u> truck;
    truck.move_assign(create_default_unit<traffic_vehicle_data_u>());
    truck->attachable = true;
    const struct {
        const char* cargo;
        bool found;
    } cases[] = {{"cargo.missing", false}, {"cargo.bare", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cargo);
        truck->cargoes.set_count(1);
        truck->cargoes[0] = string_dyn_t(c.cargo);
        log_.messages.clear();
        int loaded = 0;
        const int runs = 200;
        for (int i = 0; i < runs; ++i) {
            record().reset();
            record().vehicle_data.assign(truck.get());
            traffic->generate_trailer(record(), true);
            loaded += record().truck_cargo.get() != nullptr;
            if (record().truck_cargo)
                EXPECT_EQ(record().truck_cargo.get(), load);
            EXPECT_FALSE(record().trailer);
            EXPECT_FALSE(record().trailer_vehicle);
        }
        const int said = int(std::count_if(log_.messages.begin(), log_.messages.end(), [&](const auto& m) {
            return m.first == std::string("[traffic_u] Cargo not found! (") + c.cargo + ")" && m.second == LOG_ERROR;
        }));
        const int reached = c.found ? loaded : said;
        EXPECT_GT(reached, runs * 7 / 10);
        EXPECT_LT(reached, runs * 9 / 10);
        EXPECT_EQ(c.found ? said : loaded, 0);
    }
    EXPECT_TRUE(traffic->trailers.empty());
}

// The paint is the drawn colour of the table; a colour the table does not
// hold (no colour file, an empty one) paints the car white instead of
// ending the game.
TEST_F(game_traffic_models, the_paint_comes_from_the_colour_table_or_is_white)
{
    owner_ptr_t<traffic_vehicle_data_u> car;
    car.move_assign(create_default_unit<traffic_vehicle_data_u>());
    record().vehicle_data.assign(car.get());

    ASSERT_FALSE(traffic->car_colors);
    traffic->set_up_vehicle(record(), 0, true);
    ASSERT_TRUE(record().paint_packet);
    EXPECT_TRUE(record().paint_packet->use_color);
    EXPECT_EQ(record().paint_packet->color.x, 1.0f);
    EXPECT_EQ(record().paint_packet->color.y, 1.0f);
    EXPECT_EQ(record().paint_packet->color.w, 1.0f);
    EXPECT_TRUE(record().scene_light_packet);

    put_units("/def/car_colors.kul", "car_colors : .c {\n color[]: (255, 0, 51)\n color[]: (0, 127.5, 255)\n}\n");
    traffic->init(10);
    ASSERT_TRUE(traffic->car_colors);
    traffic->set_up_vehicle(record(), 1, true);
    EXPECT_FLOAT_EQ(record().paint_packet->color.y, 0.5f);
    EXPECT_FLOAT_EQ(record().paint_packet->color.z, 1.0f);
    traffic->set_up_vehicle(record(), 2, true);
    EXPECT_EQ(record().paint_packet->color.y, 1.0f);

    // The reset lets go of everything the game gave the record.
    record().reset();
    EXPECT_FALSE(record().paint_packet);
    EXPECT_FALSE(record().scene_light_packet);
    EXPECT_EQ(record().traffic, traffic.get());
}

// Upright and gently leaning vehicles cast a shadow; one on its side, on
// its roof or leaning 50 degrees either way casts none.
TEST_F(game_traffic_models, only_a_vehicle_near_upright_casts_a_shadow)
{
    record().size = {2.0f, 1.5f, 4.0f};
    const struct {
        const char* name;
        quat_t orientation;
        bool shadow;
    } cases[] = {
        {"upright", quat_t{}, true},
        {"rolled 40", tilted(40.0f, {0, 0, 1}), true},
        {"rolled 50", tilted(50.0f, {0, 0, 1}), false},
        {"pitched 50", tilted(50.0f, {1, 0, 0}), false},
        {"on its side", tilted(88.0f, {0, 0, 1}), false},
        {"on its roof", tilted(180.0f, {0, 0, 1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        traffic->clear_decals();
        traffic->add_shadow_decal(record(), placement_t{{0.0f, 0.0f, 0.0f}, c.orientation});
        EXPECT_EQ(traffic->shadow_batch.vertex_count(), c.shadow ? 4u : 0u);
    }
}

// Each shadow is the box's footprint in the quad's corner order, and each
// quad's indices (0, 1, 2, 2, 1, 3) follow the vertices before it.
TEST_F(game_traffic_models, shadows_lie_under_the_box_and_index_their_own_corners)
{
    record().size = {2.0f, 1.5f, 4.0f};
    traffic->clear_decals();
    traffic->add_shadow_decal(record(), placement_t{{10.0f, 1.0f, 20.0f}, quat_t{}});
    traffic->add_shadow_decal(record(), placement_t{{0.0f, 0.0f, 0.0f}, tilted(90.0f, {0, 1, 0})});
    const std::vector<pct_vertex_t>& v = traffic->shadow_batch.mesh->vertices;
    ASSERT_EQ(v.size(), 8u);
    const vec3_t expected[4] = {{9, 1, 18}, {11, 1, 18}, {9, 1, 22}, {11, 1, 22}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(vec3_t::length(position_of(v[i]) - expected[i]), 0.0f, 1e-5f) << i;
        EXPECT_EQ(v[i].tex_coord[0], uv[i][0]);
        EXPECT_EQ(v[i].tex_coord[1], uv[i][1]);
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    }
    // Turned a quarter about the vertical, the length lies along x.
    EXPECT_NEAR(std::fabs(v[4].position[0]), 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[4].position[2]), 1.0f, 1e-5f);
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_EQ(traffic->shadow_batch.mesh->indices, indices);
}

// The light pool lies on the road ahead: 8 m wide from the front bumper to
// 20 m beyond, 0.15 m up.
TEST_F(game_traffic_models, the_headlight_pool_lies_eight_by_twenty_metres_ahead_of_the_bumper)
{
    traffic_vehicle_t& car = record();
    car.size = {2.0f, 1.5f, 4.0f};
    car.physics_position = {10.0f, 0.0f, 20.0f};
    traffic->clear_decals();
    traffic->add_headlight_decal(car);
    const std::vector<pct_vertex_t>& v = traffic->light_batch.mesh->vertices;
    ASSERT_EQ(v.size(), 4u);
    const vec3_t expected[4] = {{6, 0.15f, -2}, {14, 0.15f, -2}, {6, 0.15f, 18}, {14, 0.15f, 18}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(vec3_t::length(position_of(v[i]) - expected[i]), 0.0f, 1e-5f) << i;
        EXPECT_EQ(v[i].tex_coord[0], uv[i][0]);
        EXPECT_EQ(v[i].tex_coord[1], uv[i][1]);
    }

    // Heading east (turned -90 degrees about y), the pool lies east of it.
    car.physics_rotation = tilted(-90.0f, {0, 1, 0});
    traffic->clear_decals();
    traffic->add_headlight_decal(car);
    vec3_t centre{0.0f, 0.0f, 0.0f};
    for (const pct_vertex_t& vertex : traffic->light_batch.mesh->vertices)
        centre = centre + position_of(vertex) * 0.25f;
    EXPECT_NEAR(centre.x, 22.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 20.0f, 1e-4f);
}

// Overturned cars with their lights on add light pools but no shadows: the
// light batch indexes only its own vertices, whatever the shadow batch
// holds.
TEST_F(game_traffic_models, more_headlights_than_shadows_index_only_their_own_quads)
{
    traffic->clear_decals();
    for (uint32_t i = 0; i < 4; ++i) {
        traffic_vehicle_t& car = record(i);
        car.size = {2.0f, 1.5f, 4.0f};
        car.physics_position = {float(i) * 5.0f, 0.0f, 0.0f};
        const quat_t lying = i == 0 ? quat_t{} : tilted(90.0f, {0, 0, 1});
        traffic->add_shadow_decal(car, placement_t{car.physics_position, lying});
        traffic->add_headlight_decal(car);
    }
    EXPECT_EQ(traffic->shadow_batch.index_count(), 6u);
    EXPECT_EQ(traffic->light_batch.index_count(), 24u);
    ASSERT_EQ(traffic->light_batch.vertex_count(), 16u);
    for (const uint16_t index : traffic->light_batch.mesh->indices)
        EXPECT_LT(index, 16u);
    EXPECT_EQ(traffic->light_batch.mesh->indices[18], 12u);
}

// A wreck with six wheels draws its fifth and sixth wheels with the third
// and fourth physics wheels, moved back by the axle spacing; a driving car
// places each wheel at its locator. Every wheel turns back by wheel_angle.
TEST_F(game_traffic_models, a_wrecks_extra_wheels_follow_the_last_two_physics_wheels)
{
    test::physics_record_t events;
    traffic_vehicle_t& car = record();
    car.wheel_positions = {{-1, 0, -2}, {1, 0, -2}, {-1, 0, 2}, {1, 0, 2}, {-1, 0, 3.5f}, {1, 0, 3.5f}};
    car.wheel_models.resize(6);
    for (int i = 0; i < 4; ++i) {
        auto wheel = std::make_unique<test::recording_actor_t>(events, "w" + std::to_string(i));
        wheel->set_placement(placement_t{{100.0f + float(i), 0.0f, 0.0f}, quat_t{}});
        car.wheel_actors.push_back(std::move(wheel));
    }
    car.wheel_angle = 30.0f;
    const placement_t at{{50.0f, 0.0f, 50.0f}, quat_t{}};

    car.mode = core_traffic_vehicle_t::mode_driving;
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(vec3_t::length(traffic->wheel_placement(car, at, i).position - (at.position + car.wheel_positions[i])),
                    0.0f, 1e-5f)
            << i;

    car.mode = core_traffic_vehicle_t::mode_crashed;
    const float expected_x[6] = {100, 101, 102, 103, 102, 103};
    for (uint32_t i = 0; i < 6; ++i) {
        const placement_t wheel = traffic->wheel_placement(car, at, i);
        EXPECT_FLOAT_EQ(wheel.position.x, expected_x[i]) << i;
        EXPECT_FLOAT_EQ(wheel.position.z, i < 4 ? 0.0f : 1.5f) << i;
        const vec3_t forward = quat_rotate_vector(wheel.orientation, {0.0f, 0.0f, -1.0f});
        EXPECT_NEAR(forward.y, std::sin(-30.0f * half_turns / 180.0f), 1e-5f) << i;
    }
}

}  // namespace
}  // namespace zarel
