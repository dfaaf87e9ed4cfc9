// The parked cars on a drive's controller whose day, vegetation detail and
// player position the test sets, with one car definition of our model
// fixtures (the cube's body, the looks model as its low-detail model): the
// chance table, the player's distance, an empty storage, the drawing by
// distance and the light modes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/game_actor_fixture.h"
#include "game/actors/game_traffic.h"
#include "game/actors/parked_car.h"
#include "game/actors/showroom_units.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_light.h"
#include "game/management/scene_packets.h"
#include "game/world/cargo_data.h"
#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "render/render_pipeline.h"
#include "gamesup/vehicle/locator_model.h"
#include "support/locator_model_source.h"
#include "support/model_world.h"
#include "support/open_draw_context.h"
#include "support/recording_physics.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A drive reduced to what a parked car asks of it.
class parking_drive_u : public game_ctrl_u {
    ZL_UNIT_CLASS(parking_drive_u, game_ctrl_u)

    vec3_t get_player_position() const override { return player; }
    int32_t get_detail_vegetation() const override { return detail_vegetation; }

    vec3_t player{1000.0f, 0.0f, 0.0f};
    int32_t detail_vegetation = 2;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(parking_drive_u, "test_parking_drive")

namespace {

class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    uint32_t added = 0;
};

class parked_cars : public test::game_actor_fixture {
protected:
    static constexpr const unit_descriptor_t* parking_types[] = {
        &traffic_u::descriptor,       &parking_drive_u::descriptor, &parked_car_u::descriptor,
        &car_colors_u::descriptor,    &vehicle_storage_u::descriptor,
        &showroom_data_u::descriptor, &driver_data_u::descriptor,
    };

    void SetUp() override
    {
        game_actor_fixture::SetUp();
        game_effects_init();
        create_global_packets();
        for (const unit_descriptor_t* type : parking_types)
            module_register_unit_types(registration_step_t{1}, type);
        ASSERT_TRUE(test::make_model_fixtures(scene_.folder.path()));
        drive_.move_assign(create_default_unit<parking_drive_u>());
        ASSERT_TRUE(drive_);
        drive_->traffic.move_assign(create_default_unit<traffic_u>());
        drive_->traffic->controller = drive_.get();
        drive_->traffic->init(4);
        mt_random_t::seed(*drive_->traffic->rng, 5);
        rand_seed(3);

        owner_ptr_t<unit_base_t> car(create_default_unit<traffic_vehicle_data_u>().take());
        car_ = static_cast<traffic_vehicle_data_u*>(car.get());
        car_->model.assign(load_model_desc("/model/test/cube.zmd"));
        car_->lod.assign(load_model_desc("/model/test/looks.zmd"));
        ASSERT_TRUE(car_->model.get());
        drive_->traffic_car_storage.move_assign(create_default_unit<vehicle_storage_u>());
        drive_->traffic_car_storage->vehicles.append_move(drive_->traffic_car_storage->vehicles.count() - 1,
                                                          std::move(car));
        drive_->traffic_truck_storage.move_assign(create_default_unit<vehicle_storage_u>());
        publish_hookup_controller(map_, drive_.get());
    }
    void TearDown() override
    {
        parked_.reset();
        drive_.reset();
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* type : parking_types)
            module_register_unit_types(registration_step_t{2}, type);
        destroy_global_packets();
        game_effects_shutdown();
        game_actor_fixture::TearDown();
    }

    // A fresh hookup at the locator (which stands 0.2 m below where the
    // vehicle is set down).
    parked_car_u& park(bool truck, bool always_visible, const vec3_t& at = {0.0f, 0.0f, 0.0f})
    {
        parked_.move_assign(create_default_unit<parked_car_u>());
        parked_->truck_model = truck;
        parked_->always_visible = always_visible;
        parked_->setup_hookup(nullptr, placement_t{at, quat_t{}}, map_);
        return *parked_.get();
    }

    owner_ptr_t<parking_drive_u> drive_;
    traffic_vehicle_data_u* car_ = nullptr;
    owner_ptr_t<parked_car_u> parked_;
    hookup_map_t map_;
};

TEST(parked_car_chance, by_day_night_kind_and_vegetation_detail)
{
    const struct {
        bool truck;
        bool day;
        int32_t detail;
        float chance;
    } cases[] = {
        {true, true, 2, 0.85f},   {true, false, 2, 0.4f},  {false, true, 2, 0.4f},  {false, false, 2, 0.85f},
        {true, true, 1, 0.68f},   {true, false, 1, 0.32f}, {false, true, 1, 0.32f}, {false, false, 1, 0.68f},
        {true, true, 0, 0.425f},  {true, false, 0, 0.2f},  {false, true, 0, 0.2f},  {false, false, 0, 0.425f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(parked_car_u::placement_chance(c.truck, c.day, c.detail), c.chance)
            << c.truck << " " << c.day << " " << c.detail;
}

TEST_F(parked_cars, keys_default_and_the_vehicle_stands_raised_on_the_locator)
{
    parked_car_u& car = park(false, true, {5.0f, 1.0f, -3.0f});
    EXPECT_TRUE(car.low_poly_only);
    EXPECT_FLOAT_EQ(car.actor_min_distance, 20.0f);
    ASSERT_TRUE(car.has_vehicle());
    EXPECT_EQ(car.vehicle->vehicle_data.get(), car_);
    EXPECT_NEAR(car.vehicle->physics_position.y, 1.2f, 1e-5f);
    EXPECT_NEAR(car.vehicle->physics_position.x, 5.0f, 1e-5f);
    // Low-poly only: no wheels, no body.
    EXPECT_TRUE(car.vehicle->wheel_models.empty());
    EXPECT_FALSE(car.vehicle->body);
}

// Always visible skips the draw, not the player's distance: 19.9 m away
// nothing stands, 20 m away the vehicle does.
TEST_F(parked_cars, always_visible_still_keeps_away_from_the_player)
{
    for (const auto& [distance, stands] : {std::pair{19.9f, false}, std::pair{20.0f, true}}) {
        drive_->player = {distance, 0.2f, 0.0f};
        EXPECT_EQ(park(false, true).has_vehicle(), stands) << distance;
    }
}

// A truck by night at vegetation detail 0 stands at one hookup in five.
TEST_F(parked_cars, the_draw_follows_the_chance)
{
    drive_->night = true;
    drive_->detail_vegetation = 0;
    // The truck storage holds a definition of the same model.
    owner_ptr_t<unit_base_t> truck(create_default_unit<traffic_vehicle_data_u>().take());
    static_cast<traffic_vehicle_data_u*>(truck.get())->model.assign(car_->model.get());
    drive_->traffic_truck_storage->vehicles.append_move(drive_->traffic_truck_storage->vehicles.count() - 1,
                                                        std::move(truck));
    const int runs = 500;
    int stood = 0;
    for (int i = 0; i < runs; ++i)
        stood += park(true, false).has_vehicle();
    EXPECT_NEAR(double(stood) / runs, 0.2, 0.05);
}

// An empty storage leaves the place empty, said in the log, for the kind the
// hookup asks for; the car storage still serves a car.
TEST_F(parked_cars, an_empty_storage_parks_nothing)
{
    log_.messages.clear();
    EXPECT_FALSE(park(true, true).has_vehicle());
    ASSERT_FALSE(log_.messages.empty());
    EXPECT_NE(log_.messages.back().first.find("no traffic trucks"), std::string::npos);
    drive_->traffic_car_storage->vehicles.clear();
    EXPECT_FALSE(park(false, true).has_vehicle());
    // Nothing to draw either.
    test::open_draw_context_t view;
    counting_pipeline_t pipeline;
    view.pipeline = &pipeline;
    parked_->draw(view);
    EXPECT_EQ(pipeline.added, 0u);
}

// Nothing beyond 200 m, the low-detail model beyond 40 m, the body with its
// wheels nearer; each drawn one casts its shadow.
TEST_F(parked_cars, drawing_by_distance)
{
    const vec3_t wheels[4] = {{-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}, {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}};
    car_->fwheel_model.assign(load_model_desc("/model/test/cube.zmd"));
    car_->rwheel_model.assign(load_model_desc("/model/test/cube.zmd"));
    const struct {
        float distance;
        uint32_t shadows;
        bool body;
        bool far_model;
    } cases[] = {{250.0f, 0, false, false}, {100.0f, 1, false, true}, {30.0f, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        parked_car_u& car = park(false, true, {c.distance, -0.2f, 0.0f});
        car.low_poly_only = false;
        car.update_hookup(map_);
        ASSERT_TRUE(car.has_vehicle());
        // No physics world here: the vehicle stands where it was placed.
        parked_vehicle_t& record = *car.vehicle;
        record.wheel_positions.assign(wheels, wheels + 4);
        record.wheel_count = 4;
        record.size = {1.8f, 1.4f, 4.2f};
        drive_->traffic->set_up_vehicle(record, 0, true);
        ASSERT_EQ(record.wheel_models.size(), 4u);
        auto* body = static_cast<model_object_u*>(record.model.get());
        auto* far_model = static_cast<model_object_u*>(record.low_detail_model.get());
        ASSERT_NE(far_model, nullptr);
        const vec3_t away{-100.0f, -100.0f, -100.0f};
        for (model_object_u* model : {body, far_model, static_cast<model_object_u*>(record.wheel_models[0].get())})
            model->node.set_world_placement(placement_t{away, quat_t{}});

        drive_->traffic->clear_decals();
        test::open_draw_context_t view;
        counting_pipeline_t pipeline;
        view.pipeline = &pipeline;
        car.draw(view);
        const auto placed = [&](model_object_u* model) {
            return std::fabs(model->node.world_placement.position.x - c.distance) < 1.0f;
        };
        EXPECT_EQ(drive_->traffic->shadow_batch.vertex_count() / 4, c.shadows);
        EXPECT_EQ(placed(body), c.body);
        EXPECT_EQ(placed(far_model), c.far_model);
        EXPECT_EQ(placed(static_cast<model_object_u*>(record.wheel_models[0].get())), c.body);
        EXPECT_EQ(pipeline.added > 0, c.shadows > 0);
    }
}

// Day: the traffic's light as it is; night: brighter and less shiny.
TEST_F(parked_cars, light_modes)
{
    parked_car_u& car = park(false, true);
    ASSERT_TRUE(car.has_vehicle());
    pp_scene_light_u& light = *car.vehicle->scene_light_packet.get();
    for (const auto& [day, intensity, specular] :
         {std::tuple{false, 1.5f, 0.6666667f}, std::tuple{true, 1.0f, 1.0f}}) {
        car.set_light_mode(day);
        EXPECT_FLOAT_EQ(light.light_intensity, intensity);
        EXPECT_FLOAT_EQ(light.specular_factor, specular);
    }
}

// Only a drive parks: under another controller (the editor, the menu) the
// locator stays empty.
TEST_F(parked_cars, nothing_stands_outside_a_drive)
{
    hookup_map_t none;
    parked_.move_assign(create_default_unit<parked_car_u>());
    parked_->always_visible = true;
    parked_->setup_hookup(nullptr, placement_t{}, none);
    EXPECT_FALSE(parked_->has_vehicle());
}

// Without low_poly_only the vehicle stands as a physical body: under
// gravity, body_height above the locator point (raised 0.2 m), turned as the
// locator, awake, with a wheel body at each of its model's wheel locators.
// Until it rests the handler asks the map's collision around it; once it
// rests it is put to sleep, its wheels with it, and nothing more is asked.
class parked_cars_physical : public parked_cars {
protected:
    void SetUp() override
    {
        parked_cars::SetUp();
        drive_->physics_scene = physics_.create_scene(1.0f);
        ASSERT_TRUE(drive_->physics_scene);
        const test::locator_model_source_t source = test::locator_model_source(
            "/model/test/cube.mat", {{"wheel_f_0", {-0.8f, 0.3f, -1.3f}}, {"wheel_f_1", {0.8f, 0.3f, -1.3f}},
                                     {"wheel_r_0", {-0.8f, 0.3f, 1.3f}},  {"wheel_r_1", {0.8f, 0.3f, 1.3f}}});
        ASSERT_TRUE(scene_.put_model("parked", source.desc, source.geom));
        car_->model.assign(load_model_desc("/model/parked.zmd"));
        ASSERT_TRUE(car_->model.get());
    }
    void TearDown() override
    {
        parked_.reset();
        if (drive_)
            drive_->physics_scene.reset();
        parked_cars::TearDown();
    }
    static test::recording_actor_t& recorded(physics_actor_dynamic_t* actor)
    {
        return static_cast<test::recording_actor_t&>(*actor);
    }

    test::recording_server_t physics_;
};

TEST_F(parked_cars_physical, a_standing_body_on_its_wheels_settles_to_sleep)
{
    const quat_t turned = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    parked_.move_assign(create_default_unit<parked_car_u>());
    parked_->always_visible = true;
    parked_->low_poly_only = false;
    parked_->setup_hookup(nullptr, placement_t{{40.0f, 2.0f, 10.0f}, turned}, map_);
    parked_car_u& car = *parked_.get();
    ASSERT_TRUE(car.has_vehicle());
    parked_vehicle_t& record = *car.vehicle;
    ASSERT_TRUE(record.body);
    test::recording_actor_t& body = recorded(record.body.get());
    EXPECT_TRUE(body.gravity);
    EXPECT_FALSE(body.sleeping);
    const vec3_t stand{40.0f, 2.2f, 10.0f};
    const placement_t placed = record.body->placement();
    EXPECT_NEAR(placed.position.x, stand.x, 1e-4f);
    EXPECT_NEAR(placed.position.y, stand.y + core_traffic_u::body_height, 1e-4f);
    EXPECT_NEAR(placed.position.z, stand.z, 1e-4f);
    EXPECT_GT(vec3_t::dot(quat_rotate_vector(placed.orientation, {0.0f, 0.0f, -1.0f}), {-1.0f, 0.0f, 0.0f}), 0.999f);
    // The wheels at the locators, turned with the vehicle: the front left
    // one (-0.8, 0.3, -1.3) lies at -x and -z after the quarter turn.
    ASSERT_EQ(record.wheel_actors.size(), 4u);
    EXPECT_EQ(record.wheel_joints.size(), 4u);
    const vec3_t front_left = record.wheel_actors[0]->placement().position;
    EXPECT_NEAR(front_left.x, stand.x - 1.3f, 1e-3f);
    EXPECT_NEAR(front_left.y, stand.y + 0.3f, 1e-3f);
    EXPECT_NEAR(front_left.z, stand.z + 0.8f, 1e-3f);
    // No trailer for a car that cannot pull one.
    EXPECT_FALSE(record.trailer_body);

    // Still falling: the collision around it is asked for, frame after
    // frame, and it stays awake.
    body.velocity = {0.0f, -0.5f, 0.0f};
    for (int frame = 0; frame < 2; ++frame) {
        drive_->collision_areas.clear();
        car.handler();
        ASSERT_EQ(drive_->collision_areas.size(), 1u) << frame;
        EXPECT_NEAR(drive_->collision_areas[0].centre.x, placed.position.x, 1e-4f);
        EXPECT_FALSE(body.sleeping);
    }
    // Resting (slow and barely turning): asleep with its wheels.
    body.velocity = {0.05f, 0.01f, 0.0f};
    body.spin = {0.0f, 0.01f, 0.0f};
    drive_->collision_areas.clear();
    car.handler();
    EXPECT_TRUE(drive_->collision_areas.empty());
    EXPECT_TRUE(body.sleeping);
    for (const auto& wheel : record.wheel_actors)
        EXPECT_TRUE(recorded(wheel.get()).sleeping);
    car.handler();
    EXPECT_TRUE(drive_->collision_areas.empty());
}

// A truck that can pull a trailer stands with a non-physical one of its
// cargo hooked behind it: the trailer turned as the truck, its hook at the
// truck's "hook_t" locator, coupled to the truck's body; never on the
// traffic's list of physical trailers. With no_trailer it stands alone.
TEST_F(parked_cars_physical, a_truck_stands_with_its_trailer_hooked_behind_it)
{
    module_register_unit_types(registration_step_t{1}, &cargo_data_u::descriptor);
    const auto put = [&](const std::string& name, const test::locators_t& locators,
                         const std::vector<std::string>& variants) {
        const test::locator_model_source_t source =
            test::locator_model_source("/model/test/cube.mat", locators, {}, {}, variants);
        ASSERT_TRUE(scene_.put_model(name, source.desc, source.geom));
    };
    put("parked_truck",
        {{"wheel_f_0", {-1.0f, 0.5f, -3.0f}}, {"wheel_f_1", {1.0f, 0.5f, -3.0f}},
         {"wheel_r_0", {-1.0f, 0.5f, 2.0f}},  {"wheel_r_1", {1.0f, 0.5f, 2.0f}},
         {"hook_t", {0.0f, 1.2f, 2.5f}}},
        {"default"});
    put("trailer",
        {{"hook", {0.0f, 2.1f, -5.0f}},     {"cargo", {0.0f, 3.2f, 0.0f}},
         {"wheel_r_0", {-1.0f, 0.5f, 4.0f}}, {"wheel_r_1", {1.0f, 0.5f, 4.0f}},
         {"wheel_r_2", {-1.0f, 0.5f, 5.5f}}, {"wheel_r_3", {1.0f, 0.5f, 5.5f}}},
        {"default"});
    put("twheel", {{"bb", {0.2f, 0.5f, 0.1f}}}, {"left", "right"});
    test::put_box_collision(scene_, "/model/trailer.zmc", 2.7f, {2.4f, 1.0f, 11.0f});
    put_units("/vehicle/trailers.kul",
              "trailer_vehicle_data : trailer.test {\n name: \"Trailer\"\n model: \"/model/trailer.zmd\"\n"
              " rwheel_model: \"/model/twheel.zmd\"\n fwheel_model: \"/model/twheel.zmd\"\n"
              " collision: \"/model/trailer.zmc\"\n}\n");
    owner_ptr_t<vehicle_storage_u> trailers;
    trailers.move_assign(create_default_unit<vehicle_storage_u>());
    ASSERT_TRUE(trailers->load_file("/vehicle/trailers.kul", &trailer_vehicle_data_u::descriptor));
    ASSERT_EQ(trailers->vehicles.count(), 1u);
    put_units("/def/cargo.kul", "cargo_data : cargo.boxes {\n items[]: cargo_load.boxes\n}\n"
                                "cargo_trailer_item : cargo_load.boxes {\n trailer: trailer.test\n"
                                " trailer_look: default\n trailer_variant: default\n}\n");
    owner_array_t<cargo_data_u> cargoes;
    ASSERT_TRUE(load_filtered_unit_array("/def/cargo.kul", cargoes));
    car_->model.assign(load_model_desc("/model/parked_truck.zmd"));
    car_->fwheel_model.assign(load_model_desc("/model/twheel.zmd"));
    car_->rwheel_model.assign(load_model_desc("/model/twheel.zmd"));
    car_->attachable = true;
    car_->cargoes.set_count(1);
    car_->cargoes[0] = string_dyn_t("cargo.boxes");

    const quat_t turned = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 0.7f);
    const placement_t locator{{30.0f, 0.0f, -20.0f}, turned};
    for (const bool no_trailer : {false, true}) {
        SCOPED_TRACE(no_trailer);
        parked_.move_assign(create_default_unit<parked_car_u>());
        parked_->always_visible = true;
        parked_->low_poly_only = false;
        parked_->no_trailer = no_trailer;
        parked_->setup_hookup(nullptr, locator, map_);
        // Four times in five the traffic's draw gives a cargo a trailer.
        for (int i = 0; i < 20 && !parked_->vehicle->trailer_body; ++i)
            parked_->update_hookup(map_);
        parked_vehicle_t& record = *parked_->vehicle;
        ASSERT_TRUE(parked_->has_vehicle());
        ASSERT_TRUE(record.body);
        EXPECT_TRUE(drive_->traffic->trailers.empty());
        EXPECT_FALSE(record.trailer);
        if (no_trailer) {
            EXPECT_FALSE(record.trailer_body);
            continue;
        }
        ASSERT_TRUE(record.trailer_body);
        physics_trailer_u& trailer = *record.trailer_body.get();
        EXPECT_TRUE(unit_class_is_kind_of(&trailer, &game_trailer_actor_u::descriptor));
        EXPECT_TRUE(trailer.is_attached());
        const vec3_t stand = locator.position + vec3_t{0.0f, parked_car_u::locator_lift, 0.0f};
        const vec3_t hitch = stand + quat_rotate_vector(turned, record.hitch_offset);
        EXPECT_NEAR(record.hitch_offset.z, 2.5f, 1e-4f);
        const vec3_t hook = physics_trailer_hook_position(trailer);
        EXPECT_NEAR(hook.x, hitch.x, 1e-3f);
        EXPECT_NEAR(hook.y, hitch.y, 1e-3f);
        EXPECT_NEAR(hook.z, hitch.z, 1e-3f);
        const vec3_t back = quat_rotate_vector(trailer.get_placement().orientation, {0.0f, 0.0f, 1.0f});
        EXPECT_GT(vec3_t::dot(back, quat_rotate_vector(turned, {0.0f, 0.0f, 1.0f})), 0.9999f);
        // Behind the truck, not in front of it.
        EXPECT_GT(vec3_t::dot(trailer.get_placement().position - stand, back), 0.0f);
    }
    parked_.reset();
    cargoes.clear();
    trailers.reset();
    module_register_unit_types(registration_step_t{2}, &cargo_data_u::descriptor);
}

// Low-poly only: no body, and the handler asks for nothing.
TEST_F(parked_cars_physical, a_low_poly_vehicle_has_no_body_to_settle)
{
    parked_car_u& car = park(false, true, {40.0f, 0.0f, 0.0f});
    ASSERT_TRUE(car.has_vehicle());
    EXPECT_FALSE(car.vehicle->body);
    EXPECT_TRUE(car.vehicle->wheel_actors.empty());
    drive_->collision_areas.clear();
    car.handler();
    EXPECT_TRUE(drive_->collision_areas.empty());
}

// The showroom's truck: both its model objects stand at the hookup's world
// placement, under the owner's node; a missing second model is no fault.
TEST_F(parked_cars, the_showroom_vehicle_places_its_two_models)
{
    owner_ptr_t<showroom_vehicle_u> showroom;
    showroom.move_assign(create_default_unit<showroom_vehicle_u>());
    ASSERT_TRUE(showroom);
    resource_tie_t<model_desc_u> cube(load_model_desc("/model/test/cube.zmd"));
    ASSERT_TRUE(cube);
    for (owner_ptr_t<model_object_u>& model : showroom->models)
        model.assign(cube->create_object(0, 0, model_packet_map_t{}, false));
    ASSERT_TRUE(showroom->models[0] && showroom->models[1]);
    // The owner (the showroom building's hookup node) stands 100 m east.
    owner_ptr_t<parked_car_u> building;
    building.move_assign(create_default_unit<parked_car_u>());
    attach_hookup_node(building->node, nullptr, placement_t{{100.0f, 0.0f, 0.0f}, quat_t{}});
    const quat_t turned = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 0.5f);
    showroom->setup_hookup(building.get(), placement_t{{2.0f, 0.5f, -3.0f}, turned}, hookup_map_t{});
    for (owner_ptr_t<model_object_u>& model : showroom->models) {
        const placement_t& at = model->node.update_world()->world_placement;
        EXPECT_NEAR(at.position.x, 102.0f, 1e-4f);
        EXPECT_NEAR(at.position.y, 0.5f, 1e-4f);
        EXPECT_NEAR(at.position.z, -3.0f, 1e-4f);
        EXPECT_GT(vec3_t::dot(quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f}),
                              quat_rotate_vector(turned, {0.0f, 0.0f, -1.0f})),
                  0.9999f);
    }
    // The owner moves: the next update follows it.
    attach_hookup_node(building->node, nullptr, placement_t{{-50.0f, 0.0f, 0.0f}, quat_t{}});
    showroom->models[1].reset();
    showroom->update_hookup(hookup_map_t{});
    EXPECT_NEAR(showroom->models[0]->node.update_world()->world_placement.position.x, -48.0f, 1e-4f);
    showroom.reset();
    building.reset();
}

// The showroom's settings and the driver names read back as written.
TEST_F(parked_cars, showroom_and_driver_units_round_trip)
{
    put_units("/showroom.kul",
              "showroom_data : showroom.main {\n intro_length: 6\n camera_speed: 0.25\n near_plane: 0.5\n"
              " far_plane: 400\n}\ndriver_data : driver.names {\n name[]: \"Aino\"\n name[]: \"Bram\"\n}\n");
    owner_array_t<unit_t> units;
    ASSERT_TRUE(load_filtered_unit_array("/showroom.kul", units));
    ASSERT_EQ(units.count(), 2u);
    const auto* showroom = dynamic_cast<const showroom_data_u*>(units.at(0));
    const auto* drivers = dynamic_cast<const driver_data_u*>(units.at(1));
    ASSERT_NE(showroom, nullptr);
    ASSERT_NE(drivers, nullptr);
    EXPECT_FLOAT_EQ(showroom->intro_length, 6.0f);
    EXPECT_FLOAT_EQ(showroom->camera_speed, 0.25f);
    EXPECT_FLOAT_EQ(showroom->near_plane, 0.5f);
    EXPECT_FLOAT_EQ(showroom->far_plane, 400.0f);
    ASSERT_EQ(drivers->name.count(), 2u);
    EXPECT_STREQ(drivers->name[1].c_str(), "Bram");
}

}  // namespace
}  // namespace zarel
