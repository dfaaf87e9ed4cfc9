// The traffic's car mix (the model pool), the car colours and the locators
// a vehicle reads from its models.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/empty_resource_ties.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/vehicle/locator_model.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_inst.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

namespace {

constexpr uint32_t unlimited = traffic_vehicle_data_u::unlimited_count;

// How many records each definition holds.
std::map<uint32_t, uint32_t> records_per_definition(const std::vector<model_pool_object_t>& pool)
{
    std::map<uint32_t, uint32_t> counts;
    for (const model_pool_object_t& record : pool)
        ++counts[record.data_index];
    return counts;
}

}  // namespace

// The fill before its shuffle: limited definitions first, the unlimited
// ones share the rest evenly, the first ones taking the remainder; the
// cases the fill's own rule leaves open have our answers.
TEST(traffic_model_pool, the_fill_gives_each_definition_its_share)
{
    struct case_t {
        const char* what;
        std::vector<uint32_t> allowed;
        std::map<uint32_t, uint32_t> expected;
    };
    const case_t cases[] = {
        {"one limited, one unlimited: per = 97", {2, unlimited}, {{0, 2}, {1, 97}}},
        // per = (99 - 10) / 2 = 44, 88 + 10 = 98, the first unlimited one more.
        {"two unlimited after 10 limited", {unlimited, 10, unlimited}, {{0, 45}, {1, 10}, {2, 44}}},
        {"0 excludes a definition", {0, unlimited, 0}, {{1, 99}}},
        // 5 limited records, then the two take turns over the 94 left.
        {"no unlimited: the limited ones take turns", {3, 0, 2}, {{0, 50}, {2, 49}}},
        {"limited counts of 120 stop at 99", {70, 50, unlimited}, {{0, 70}, {1, 29}}},
        {"a count past the pool", {0xFFFFFFF0u}, {{0, 99}}},
        {"nothing may drive", {0, 0}, {}},
        {"no definitions", {}, {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<model_pool_object_t> pool = core_traffic_u::plan_model_pool(c.allowed);
        EXPECT_EQ(records_per_definition(pool), c.expected);
        EXPECT_EQ(pool.size(), c.expected.empty() ? 0u : 99u);
    }
    // Before the shuffle one definition's records stand together, in
    // definition order.
    const std::vector<model_pool_object_t> pool = core_traffic_u::plan_model_pool({2, unlimited});
    EXPECT_EQ(pool[0].data_index, 0u);
    EXPECT_EQ(pool[1].data_index, 0u);
    EXPECT_EQ(pool[2].data_index, 1u);
    EXPECT_EQ(pool[98].data_index, 1u);
}

class traffic_model_pool_fill : public map_fixture {
    // Installed before SetUp and removed after TearDown, around every
    // definition the test makes.
    empty_resource_ties_t ties;

public:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d : {&test_traffic_u::descriptor, &vehicle_storage_u::descriptor,
                                           &core_vehicle_data_u::descriptor, &traffic_vehicle_data_u::descriptor})
            register_unit_type(bank, d);
        traffic.move_assign(create_default_unit<test_traffic_u>());
        traffic->controller = controller;
        traffic->size_table(100);
    }
    void TearDown() override
    {
        traffic.reset();
        map_fixture::TearDown();
    }

    // The controller's traffic cars with these allowed counts.
    void car_storage(const std::vector<uint32_t>& allowed)
    {
        controller->traffic_car_storage.move_assign(create_default_unit<vehicle_storage_u>());
        vehicle_storage_u* storage = controller->traffic_car_storage.get();
        storage->vehicles.set_count(uint32_t(allowed.size()));
        for (uint32_t i = 0; i < allowed.size(); ++i) {
            owner_ptr_ret_t<traffic_vehicle_data_u> car = create_default_unit<traffic_vehicle_data_u>();
            car.get()->allowed_count = allowed[i];
            storage->vehicles[i].adopt(car);
        }
    }

    owner_ptr_t<test_traffic_u> traffic;
};

// The shuffle keeps every record and mixes them; the same seed gives the
// same mix.
TEST_F(traffic_model_pool_fill, the_shuffle_mixes_the_records_from_the_seed)
{
    car_storage({2, unlimited, 10, unlimited});
    const std::vector<model_pool_object_t> plan = core_traffic_u::plan_model_pool({2, unlimited, 10, unlimited});
    mt_random_t::seed(*traffic->rng, 99);
    traffic->fill_model_pool();
    ASSERT_EQ(traffic->model_pool.size(), 99u);
    EXPECT_EQ(records_per_definition(traffic->model_pool), records_per_definition(plan));
    uint32_t moved = 0;
    for (uint32_t i = 0; i < 99; ++i)
        moved += traffic->model_pool[i].data_index != plan[i].data_index ? 1 : 0;
    EXPECT_GT(moved, 30u);

    const std::vector<model_pool_object_t> first = traffic->model_pool;
    mt_random_t::seed(*traffic->rng, 99);
    traffic->fill_model_pool();
    for (uint32_t i = 0; i < 99; ++i)
        EXPECT_EQ(traffic->model_pool[i].data_index, first[i].data_index) << i;
    EXPECT_EQ(traffic->pool_data_index(98), first[98].data_index);
    EXPECT_EQ(traffic->pool_data_index(99), model_pool_object_t::unset);
}

// With no car that may drive the pool stays empty, one error line says so,
// and the spawn attempt makes nothing.
TEST_F(traffic_model_pool_fill, no_usable_car_stops_spawning_with_one_line)
{
    for (const std::vector<uint32_t>& allowed : {std::vector<uint32_t>{0, 0}, std::vector<uint32_t>{}}) {
        car_storage(allowed);
        log.messages.clear();
        traffic->fill_model_pool();
        EXPECT_TRUE(traffic->model_pool.empty());
        uint32_t errors = 0;
        for (const auto& [text, level] : log.messages)
            errors += level == LOG_ERROR ? 1 : 0;
        EXPECT_EQ(errors, 1u);
        EXPECT_TRUE(log.has_prefix("[Traffic] No traffic car may drive"));
        EXPECT_EQ(traffic->try_spawn(), core_traffic_u::none);
    }
}

class traffic_locators : public world_fixture {
protected:
    // A traffic car of the body model with the front wheel model.
    traffic_vehicle_data_u* car(const std::string& body, const std::string& wheel)
    {
        return load_tree<traffic_vehicle_data_u>("/vehicle/ai/car.kul", "traffic_vehicle_data : car.test {\n model: \"/model/" +
                                                                            body + ".zmd\"\n fwheel_model: \"/model/" +
                                                                            wheel + ".zmd\"\n}\n");
    }
};

// A model with two front and two rear wheels, the hook and a wheel of
// radius 0.45; one with none of them; a wheel whose "bb" gives a radius of 0.
TEST_F(traffic_locators, six_wheel_positions_the_radius_and_the_hitch)
{
    put_model_with_locators(scene_, "sedan",
                            {{"wheel_f_0", {-0.8f, 0.3f, -1.4f}},
                             {"wheel_f_1", {0.8f, 0.3f, -1.4f}},
                             {"wheel_r_0", {-0.8f, 0.3f, 1.3f}},
                             {"wheel_r_1", {0.8f, 0.3f, 1.3f}},
                             {"hook_t", {0.0f, 0.5f, 2.2f}}});
    put_model_with_locators(scene_, "bare", {});
    put_model_with_locators(scene_, "wheel", {{"bb", {0.2f, 0.3f, 0.45f}}});
    put_model_with_locators(scene_, "flat_wheel", {{"bb", {0.2f, 0.3f, 0.0f}}});

    struct case_t {
        const char* what;
        const char* body;
        const char* wheel;
        uint32_t wheels;
        float radius;
        vec3_t hitch;
        const char* line;
    };
    const case_t cases[] = {
        {"complete", "sedan", "wheel", 4, 0.45f, {0.0f, 0.5f, 2.2f}, nullptr},
        {"no locators at all", "bare", "bare", 0, 1.0f, {0.0f, 0.0f, 0.0f}, "Unable to find wheel bb locator."},
        {"a wheel of radius 0", "sedan", "flat_wheel", 4, 1.0f, {0.0f, 0.5f, 2.2f},
         "[Traffic] The wheel model /model/flat_wheel.zmd has a bb locator with a radius of 0: 1 is used."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        log_.messages.clear();
        core_traffic_vehicle_t vehicle;
        vehicle.vehicle_data.assign(car(c.body, c.wheel));
        vehicle.hitch_offset = {9.0f, 9.0f, 9.0f};
        vehicle.find_wheel_locators();
        EXPECT_EQ(vehicle.wheel_count, c.wheels);
        ASSERT_EQ(vehicle.wheel_positions.size(), 6u);
        for (uint32_t i = c.wheels; i < 6; ++i) {
            EXPECT_EQ(vehicle.wheel_positions[i].x, 0.0f);
            EXPECT_EQ(vehicle.wheel_positions[i].y, -1.0f);
            EXPECT_EQ(vehicle.wheel_positions[i].z, 0.0f);
        }
        if (c.wheels == 4) {
            EXPECT_FLOAT_EQ(vehicle.wheel_positions[1].x, 0.8f);
            EXPECT_FLOAT_EQ(vehicle.wheel_positions[2].z, 1.3f);
        }
        EXPECT_FLOAT_EQ(vehicle.wheel_radius, c.radius);
        EXPECT_FLOAT_EQ(vehicle.hitch_offset.y, c.hitch.y);
        EXPECT_FLOAT_EQ(vehicle.hitch_offset.z, c.hitch.z);
        if (c.line)
            EXPECT_TRUE(log_.has(c.line, LOG_ERROR)) << c.line;
        else
            EXPECT_TRUE(log_.messages.empty());
        vehicle.vehicle_data.reset();
    }
}

// The lights word shows and hides the model's light parts, only those of
// the bits asked for, and only on a live model.
TEST_F(traffic_locators, light_parts_follow_the_lights_word)
{
    put_model_with_locators(scene_, "lit", {}, {}, {"head_light", "brake_light", "blinker_l", "blinker_r"});
    put_model_with_locators(scene_, "wheel", {{"bb", {0.2f, 0.3f, 0.45f}}});
    traffic_vehicle_data_u* data = car("lit", "wheel");
    ASSERT_TRUE(data && data->model.get());
    core_traffic_vehicle_t vehicle;
    vehicle.vehicle_data.assign(data);
    vehicle.lights = core_traffic_vehicle_t::light_head;
    vehicle.show_light_parts();

    vehicle.model.assign(data->model.get()->create_inst(0, 0, true));
    model_inst_u* model = vehicle.model.get();
    ASSERT_NE(model, nullptr);
    const auto visible = [model](const char* part) {
        return model->is_part_visible(uint32_t(model->get_geom()->find_part_by_name(part)));
    };
    for (uint32_t p = 0; p < model->part_flags.count(); ++p)
        model->part_flags[p] &= ~model_part_visible;
    vehicle.lights = core_traffic_vehicle_t::light_head | core_traffic_vehicle_t::light_left_blinker;
    vehicle.show_light_parts(core_traffic_vehicle_t::light_head | core_traffic_vehicle_t::light_brake);
    EXPECT_TRUE(visible("head_light"));
    EXPECT_FALSE(visible("brake_light"));
    // Not asked for: the left blinker waits for its own change.
    EXPECT_FALSE(visible("blinker_l"));
    vehicle.lights = core_traffic_vehicle_t::light_right_blinker;
    vehicle.show_light_parts();
    EXPECT_FALSE(visible("head_light"));
    EXPECT_FALSE(visible("blinker_l"));
    EXPECT_TRUE(visible("blinker_r"));
    vehicle.model.reset();
    vehicle.vehicle_data.reset();
}

// 0 to 255 in the file, 0 to 1 in memory; without colours, white.
TEST_F(traffic_locators, car_colours_are_divided_by_255_and_white_without_any)
{
    const car_colors_u* colors =
        load_tree<car_colors_u>(car_colors_u::path, "car_colors : .c {\n color[]: (255, 128, 0)\n}\n");
    ASSERT_NE(colors, nullptr);
    const vec3_t paint = car_colors_u::paint_of(colors, 0);
    EXPECT_FLOAT_EQ(paint.x, 1.0f);
    EXPECT_NEAR(paint.y, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(paint.z, 0.0f);

    log_.messages.clear();
    const car_colors_u* none = load_tree<car_colors_u>(car_colors_u::path, "car_colors : .c {\n}\n");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(log_.has_prefix("[Traffic] /def/car_colors.kul has no colours"));
    mt_random_t generator;
    mt_random_t::seed(generator, 5);
    for (const car_colors_u* table : {none, static_cast<const car_colors_u*>(nullptr)}) {
        EXPECT_EQ(car_colors_u::draw_index(table, generator), 0u);
        const vec3_t white = car_colors_u::paint_of(table, 0);
        EXPECT_EQ(white.x + white.y + white.z, 3.0f);
    }
}

}  // namespace zarel::test
