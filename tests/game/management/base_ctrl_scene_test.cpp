// The base controller's part in drawing: the day and night effects of the
// map's segments, the animated packets, the scene's packet arrays, the
// hinge's packets and the hooks that answer for a missing weather.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controller_fixture.h"
#include "game/management/base_ctrl.h"
#include "game/management/hinge_item.h"
#include "game/management/scene_packets.h"
#include "game/world/cargo_data.h"
#include "game/world/resource_server.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/core_environment.h"
#include "model/model_desc.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "render/effect.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "render/render_view.h"
#include "support/model_scene.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// A map item that records what its segment tells it.
class daylight_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(daylight_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_buildings; }
    const char* get_type_name() const override { return "Daylight"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
    void set_daylight(bool day) override { told.push_back(day); }

    std::vector<bool> told;
};

ZL_UNIT_ATTRIBUTES(daylight_item_u, "daylight_item")

namespace {

bool logged_an_error(const test::recording_handler_t& log)
{
    for (const auto& message : log.messages)
        if (message.second == LOG_ERROR)
            return true;
    return false;
}

const packet_array_t* held_array(const model_object_u& model) { return model.packets.array.get(); }

class base_ctrl_scene_test : public test::controller_fixture<base_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        ASSERT_TRUE(create_global_packets());
    }
    void TearDown() override
    {
        destroy_global_packets();
        controller_fixture::TearDown();
    }
};

TEST(day_night_effects, the_kinds_that_change_and_their_names)
{
    const struct {
        uint32_t kind;
        uint32_t at_night, by_day;
    } cases[] = {{14, 0, 0},  {15, 16, 0}, {16, 0, 15}, {17, 18, 0},
                 {18, 0, 17}, {19, 20, 0}, {20, 0, 19}, {21, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(day_night_replacement(c.kind, true), c.at_night) << c.kind;
        EXPECT_EQ(day_night_replacement(c.kind, false), c.by_day) << c.kind;
    }
    EXPECT_STREQ(day_night_effect_name(15), "ryn.building.day.fx");
    EXPECT_STREQ(day_night_effect_name(18), "ryn.building.add.env.night.fx");
    EXPECT_STREQ(day_night_effect_name(20), "ryn.lightmap.night.fx");
    EXPECT_EQ(day_night_effect_name(21), nullptr);
}

// A segment of eight pieces: one effect of each kind 15 to 20, one of
// another kind and one without an effect; each piece its own material.
class day_night_segment_test : public base_ctrl_scene_test {
protected:
    static constexpr uint32_t piece_count = 8;

    void SetUp() override
    {
        base_ctrl_scene_test::SetUp();
        for (uint32_t i = 0; i < 7; ++i) {
            owner_ptr_ret_t<effect_u> made = create_default_unit<effect_u>();
            effects_[i].adopt(made);
            effects_[i]->tag = i < 6 ? first_day_night_effect + i : 3;
            table_[i < 6 ? i : 0] = i < 6 ? effects_[i].get() : table_[0];
        }
        segment_.pieces.set_count(piece_count);
        for (uint32_t i = 0; i < piece_count; ++i) {
            if (i < 7)
                materials_[i].effect.assign(effects_[i].get());
            items_[i].data = &materials_[i];
            items_[i].data_size = sizeof(material_t);
            items_[i].content_class = material_content_class;
            r_proto_t* proto = proto_alloc();
            proto->material = &items_[i];
            segment_.pieces[i].proto = smart_proto_t(proto);
            proto_release_reference(proto);
        }
        owner_ptr_ret_t<daylight_item_u> item = create_default_unit<daylight_item_u>();
        item_.adopt(item);
        segment_.owner.assign(item_.get());
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < piece_count; ++i) {
            segment_.pieces[i].proto.get()->material = nullptr;
            materials_[i].effect.reset();
        }
        segment_.pieces.set_count(0);
        segment_.owner.reset();
        item_.reset();
        for (auto& effect : effects_)
            effect.reset();
        base_ctrl_scene_test::TearDown();
    }
    uint32_t tag_of(uint32_t piece) const
    {
        const effect_u* effect = materials_[piece].effect.get();
        return effect ? effect->tag : 0;
    }

    owner_ptr_t<effect_u> effects_[7];
    effect_u* table_[day_night_effect_count] = {};
    material_t materials_[piece_count];
    c_item_t items_[piece_count];
    segment_t segment_;
    owner_ptr_t<daylight_item_u> item_;
};

TEST_F(day_night_segment_test, night_takes_the_night_kinds_and_day_brings_the_day_kinds_back)
{
    switch_day_night_effects(segment_, true, table_);
    const uint32_t at_night[piece_count] = {16, 16, 18, 18, 20, 20, 3, 0};
    for (uint32_t i = 0; i < piece_count; ++i)
        EXPECT_EQ(tag_of(i), at_night[i]) << i;
    EXPECT_EQ(materials_[6].effect.get(), effects_[6].get());

    switch_day_night_effects(segment_, false, table_);
    const uint32_t by_day[piece_count] = {15, 15, 17, 17, 19, 19, 3, 0};
    for (uint32_t i = 0; i < piece_count; ++i)
        EXPECT_EQ(tag_of(i), by_day[i]) << i;
    EXPECT_EQ(item_->told, (std::vector<bool>{false, true}));
}

// The light map's night effect is not there: its day pieces lose their
// effect, the others change as ever.
TEST_F(day_night_segment_test, a_missing_replacement_leaves_the_piece_without_an_effect)
{
    table_[EFFECT_lightmap_night - first_day_night_effect] = nullptr;
    switch_day_night_effects(segment_, true, table_);
    EXPECT_EQ(materials_[4].effect.get(), nullptr);
    EXPECT_EQ(tag_of(5), 20u);
    EXPECT_EQ(tag_of(0), 16u);
}

// The walk keeps a list of the pieces' materials from one change to the
// next: a material read again into another record since is switched there
// and its old record left alone, and a piece given another prototype in
// place is switched through its new material.
TEST_F(day_night_segment_test, the_walk_follows_a_material_read_again_and_a_piece_made_again)
{
    switch_day_night_effects(segment_, true, table_);
    material_t reread;
    reread.effect.assign(effects_[0].get());
    items_[0].data = &reread;
    c_item_t lamp_item;
    material_t lamp;
    lamp.effect.assign(effects_[4].get());
    lamp_item.data = &lamp;
    lamp_item.data_size = sizeof(material_t);
    lamp_item.content_class = material_content_class;
    // The fixture's prototypes hold their items without a reference.
    segment_.pieces[7].proto.get()->material = nullptr;
    segment_setup_piece_render(segment_, 7, &lamp_item, SEGMENT_PACKETS_default);

    switch_day_night_effects(segment_, false, table_);
    EXPECT_EQ(reread.effect->tag, 15u);
    EXPECT_EQ(tag_of(0), 16u);
    EXPECT_EQ(tag_of(1), 15u);
    switch_day_night_effects(segment_, true, table_);
    EXPECT_EQ(reread.effect->tag, 16u);
    EXPECT_EQ(lamp.effect->tag, 20u);

    items_[0].data = &materials_[0];
    segment_.pieces[7].proto.get()->set_material(nullptr);
    reread.effect.reset();
    lamp.effect.reset();
}

// Without the game's resources the controller finds none of the effects:
// the switch still reaches every piece and tells the item.
TEST_F(day_night_segment_test, the_controller_switches_through_its_own_lookup)
{
    controller_->night = true;
    controller_->switch_segment_materials(&segment_);
    EXPECT_EQ(materials_[0].effect.get(), nullptr);
    EXPECT_EQ(tag_of(1), 16u);
    EXPECT_EQ(tag_of(6), 3u);
    EXPECT_EQ(item_->told, std::vector<bool>{false});
}

// The game's resource server holds the six effects; one whose tag changed
// since the server took it is not used, so its pieces lose their effect.
TEST_F(day_night_segment_test, the_controller_takes_the_effects_its_resource_server_holds)
{
    register_unit_type(bank_, &resource_server_u::descriptor);
    owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
    ASSERT_TRUE(server.get());
    for (uint32_t i = 0; i < resource_server_u::tagged_effect_count; ++i) {
        const uint32_t kind = resource_server_u::tagged_effects[i].tag;
        server.get()->effects[i].assign(effects_[kind - first_day_night_effect].get());
    }
    controller_->resource_server.adopt(server);
    effects_[EFFECT_building_env_night - first_day_night_effect]->tag = 7;
    controller_->night = true;
    controller_->switch_segment_materials(&segment_);
    const uint32_t at_night[piece_count] = {16, 16, 0, 7, 20, 20, 3, 0};
    for (uint32_t i = 0; i < piece_count; ++i)
        EXPECT_EQ(tag_of(i), at_night[i]) << i;
    controller_->night = false;
    controller_->switch_segment_materials(&segment_);
    EXPECT_EQ(tag_of(0), 15u);
    EXPECT_EQ(tag_of(5), 19u);
    EXPECT_EQ(item_->told, (std::vector<bool>{false, true}));
}

// Three frames of 1.5 s: the phase is 4.5 mod 3 = 1.5, half the period, so
// the scroll stands at 0.5 and the pulse at 0.5 + 0.5 sin(pi) = 0.5.
TEST_F(base_ctrl_scene_test, the_time_packets_scroll_and_pulse_over_three_seconds)
{
    const global_packets_t& g = *global_packets();
    for (int i = 0; i < 3; ++i)
        controller_->animate_time_packets(1.5f);
    EXPECT_FLOAT_EQ(g.animated_texcoordinate->matrix_0.at(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(g.animated_texcoordinate->matrix_1.at(0, 3), 0.5f);
    EXPECT_EQ(g.animated_texcoordinate->matrix_0.at(1, 3), 0.0f);
    EXPECT_NEAR(g.animated_paint->color.w, 0.5f, 1e-6f);
    // A quarter period on (0.75 s): phase 2.25 of 3, sin(1.5 pi) = -1.
    controller_->animate_time_packets(0.75f);
    EXPECT_FLOAT_EQ(g.animated_texcoordinate->matrix_0.at(0, 3), 0.75f);
    EXPECT_NEAR(g.animated_paint->color.w, 0.0f, 1e-6f);
    // The standard packets never move.
    EXPECT_EQ(g.texcoordinate->matrix_0.at(0, 3), 0.0f);
}

TEST(time_phase, wraps_into_the_period_and_ignores_a_period_of_nothing)
{
    const struct {
        float phase, dt, period, value, phase_after;
    } cases[] = {
        {0.0f, 4.5f, 3.0f, 0.5f, 1.5f},   {1.0f, -2.5f, 3.0f, 0.5f, 1.5f},
        {0.0f, 1.5f, -3.0f, -0.5f, 1.5f}, {0.7f, 1.0f, 0.000009f, 0.0f, 0.7f},
    };
    for (const auto& c : cases) {
        float phase = c.phase;
        EXPECT_FLOAT_EQ(advance_phase(phase, c.dt, c.period), c.value) << c.dt << " " << c.period;
        EXPECT_FLOAT_EQ(phase, c.phase_after);
    }
}

// An index from a road look's light number past the two extra lights gets
// the standard array and an error line, not a read past the list.
TEST_F(base_ctrl_scene_test, the_scene_arrays_in_their_places)
{
    const global_packets_t& g = *global_packets();
    log_.messages.clear();
    EXPECT_EQ(controller_->get_standard_packets(), g.standard_packets);
    EXPECT_EQ(controller_->get_unlit_truck_packets(), g.unlit_truck_packets);
    EXPECT_EQ(controller_->get_slave_light_packets(), g.slave_light_packets);
    EXPECT_EQ(controller_->get_animated_packets(), g.animated_packets);
    EXPECT_EQ(controller_->get_identity_camera_packets(), g.identity_camera_packets);
    EXPECT_EQ(controller_->get_camera_packet(), g.main_camera.get());
    EXPECT_EQ(controller_->get_extra_light_packets(0), g.extra_light_packets[0]);
    EXPECT_EQ(controller_->get_extra_light_packets(1), g.extra_light_packets[1]);
    EXPECT_FALSE(logged_an_error(log_));
    EXPECT_EQ(controller_->get_extra_light_packets(2), g.standard_packets);
    EXPECT_TRUE(log_.has("There is no extra scene light 2: the standard light is used.", LOG_ERROR));
}

TEST(base_ctrl_scene_absent, the_arrays_are_null_before_the_scene_packets)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    set_default_unit_system(&system);
    {
        owner_ptr_t<base_ctrl_u> controller;
        owner_ptr_ret_t<base_ctrl_u> made = create_default_unit<base_ctrl_u>();
        controller.adopt(made);
        EXPECT_EQ(controller->get_standard_packets(), nullptr);
        EXPECT_EQ(controller->get_extra_light_packets(0), nullptr);
        EXPECT_EQ(controller->get_camera_packet(), nullptr);
        controller->animate_time_packets(1.0f);
        EXPECT_FLOAT_EQ(controller->scroll_phase[0], 1.0f);
    }
    run_deferred_unit_destruction();
    set_default_unit_system(nullptr);
}

TEST_F(base_ctrl_scene_test, the_weather_hooks_without_a_weather)
{
    EXPECT_EQ(controller_->get_rain_intensity(), 0.0f);
    EXPECT_EQ(controller_->get_fog_density(), 0.0f);
    EXPECT_EQ(controller_->get_shadow_intensity(), 1.0f);
    controller_->set_fog_enabled(1);
    EXPECT_EQ(controller_->get_fog_density(), 0.0f);
}

TEST_F(base_ctrl_scene_test, collision_groups_of_substances_without_a_record)
{
    EXPECT_EQ(controller_->get_substance_collision_group(300), 13u);
    EXPECT_EQ(controller_->get_substance_collision_group(256), 13u);
    EXPECT_EQ(controller_->get_substance_collision_group(7), 13u);
}

TEST(water_effect, the_name_ends_in_water_rfx)
{
    const struct {
        const char* name;
        bool water;
    } cases[] = {{"water.rfx", true},       {"/effect/lake_water.rfx", true}, {"water.rfx2", false},
                 {"ater.rfx", false},       {"", false},                      {nullptr, false},
                 {"water.rfx.water", false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_water_effect_name(c.name), c.water) << (c.name ? c.name : "null");
}

// The models the controller sets up, and the hinge's: a packet array of the
// scene's packets with a model packet of their own.
class scene_model_packets_test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        ASSERT_TRUE(create_global_packets());
        cube_ = load_model_desc("/model/test/cube.zmd");
        ASSERT_NE(cube_, nullptr);
        owner_ptr_ret_t<base_ctrl_u> made = create_default_unit<base_ctrl_u>();
        controller_.adopt(made);
    }
    void TearDown() override
    {
        controller_.reset();
        destroy_global_packets();
    }
    model_object_u* new_model() { return cube_->create_object(0, 0, model_packet_map_t{}, false); }

    test::model_scene_t scene_;
    model_desc_u* cube_ = nullptr;
    owner_ptr_t<base_ctrl_u> controller_;
    test::recording_handler_t log_;
};

TEST_F(scene_model_packets_test, a_light_number_picks_the_extra_light_of_the_one_before)
{
    const global_packets_t& g = *global_packets();
    const struct {
        uint32_t light;
        const parameter_packet_u* in_light_slot;
        bool logged;
    } cases[] = {{0, g.master_scene_light.get(), false},
                 {1, g.extra_scene_lights[0].get(), false},
                 {2, g.extra_scene_lights[1].get(), false},
                 {3, g.master_scene_light.get(), true}};
    for (const auto& c : cases) {
        log_.messages.clear();
        model_object_u* model = new_model();
        ASSERT_NE(model, nullptr);
        controller_->setup_model_packets(model, c.light);
        ASSERT_NE(model->packets.array, nullptr);
        const packet_array_t& packets = *model->packets.array;
        EXPECT_EQ(packets[packet_slot_light].get(), c.in_light_slot) << c.light;
        EXPECT_EQ(packets[packet_slot_camera].get(), g.main_camera.get());
        EXPECT_EQ(packets[packet_slot_model].get(), model->packets.extra.get());
        EXPECT_TRUE(unit_class_is_kind_of(model->packets.extra.get(), &rynpp_model_u::descriptor));
        EXPECT_EQ(logged_an_error(log_), c.logged) << c.light;
        destroy_unit(model);
    }
}

// A hinge's model gets a model packet and a scene light of its own (a
// follower of the sun); a second set-up replaces the list the hinge held.
TEST_F(scene_model_packets_test, the_hinge_owns_a_list_with_its_own_model_packet_and_scene_light)
{
    const global_packets_t& g = *global_packets();
    owner_ptr_t<hinge_item_u> hinge;
    owner_ptr_ret_t<hinge_item_u> made = create_default_unit<hinge_item_u>();
    hinge.adopt(made);
    hinge->setup_pp();
    EXPECT_EQ(hinge->packets, nullptr);

    hinge->model.assign(new_model());
    hinge->setup_pp();
    ASSERT_NE(hinge->packets, nullptr);
    const pp_array_t& first = *hinge->packets;
    EXPECT_EQ(held_array(*hinge->model.get()), static_cast<const packet_array_t*>(hinge->packets.get()));
    EXPECT_EQ(first[packet_slot_model].get(), hinge->model->packets.extra.get());
    const auto* light = static_cast<const pp_scene_light_u*>(first[packet_slot_light].get());
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light, g.master_scene_light.get());
    EXPECT_EQ(light->master.get(), g.master_scene_light.get());
    EXPECT_EQ(first[packet_slot_camera].get(), g.main_camera.get());
    EXPECT_EQ(first[packet_slot_fog].get(), g.fog.get());
    EXPECT_EQ(first[packet_slot_time].get(), g.time.get());

    const pp_array_t* before = hinge->packets.get();
    hinge->setup_pp();
    EXPECT_NE(hinge->packets.get(), before);
    EXPECT_EQ(held_array(*hinge->model.get()), static_cast<const packet_array_t*>(hinge->packets.get()));
    hinge.reset();
    run_deferred_unit_destruction();
}

// One instance for each look of a definition's model and low-detail model;
// for trucks and cars, one for each cargo model and trailer of the cargo
// units their `cargoes` name, in the cargo's look. A name that is no cargo,
// a definition without models, an item without models and the trailers'
// own `cargoes` make nothing.
TEST_F(scene_model_packets_test, warming_makes_one_instance_for_each_look_and_each_cargo_model)
{
    model_desc_u* looks = load_model_desc("/model/test/looks.zmd");
    ASSERT_NE(looks, nullptr);
    ASSERT_EQ(looks->get_look_count(), 2u);
    ASSERT_EQ(cube_->get_look_count(), 1u);
    const auto token_of = [](const char* text) {
        token_t token;
        EXPECT_TRUE(token_t::from_string(text, token)) << text;
        return token;
    };
    // What the controller's creation logged is not the warming's.
    log_.messages.clear();

    owner_ptr_t<core_vehicle_data_u> hauled_trailer;
    owner_ptr_ret_t<trailer_vehicle_data_u> made_trailer = create_default_unit<trailer_vehicle_data_u>();
    hauled_trailer.adopt(made_trailer);
    hauled_trailer->model.assign(looks);
    ASSERT_TRUE(register_unit_name(true, "trailer.hauled", hauled_trailer->name_node));
    owner_ptr_t<cargo_data_u> cargo;
    owner_ptr_ret_t<cargo_data_u> made_cargo = create_default_unit<cargo_data_u>();
    cargo.adopt(made_cargo);
    ASSERT_TRUE(register_unit_name(true, "cargo.warm", cargo->name_node));
    owner_ptr_ret_t<cargo_item_u> on_truck = create_default_unit<cargo_item_u>();
    on_truck.get()->cargo_model.assign(cube_);
    cargo->truck_cargo.adopt(on_truck);
    ASSERT_TRUE(cargo->items.set_count(2));
    owner_ptr_ret_t<cargo_trailer_item_u> with_trailer = create_default_unit<cargo_trailer_item_u>();
    with_trailer.get()->cargo_model.assign(looks);
    with_trailer.get()->cargo_model_look = token_of("night");
    with_trailer.get()->trailer.assign(hauled_trailer.get());
    with_trailer.get()->trailer_look = token_of("day");
    cargo->items[0].adopt(with_trailer);
    owner_ptr_ret_t<cargo_trailer_item_u> bare = create_default_unit<cargo_trailer_item_u>();
    cargo->items[1].adopt(bare);

    struct definition_t {
        model_desc_u* model;
        model_desc_u* lod;
        std::initializer_list<const char*> cargoes;
    };
    const auto storage_of = [](std::initializer_list<definition_t> definitions) {
        owner_ptr_ret_t<vehicle_storage_u> storage = create_default_unit<vehicle_storage_u>();
        for (const definition_t& d : definitions) {
            owner_ptr_ret_t<traffic_vehicle_data_u> vehicle = create_default_unit<traffic_vehicle_data_u>();
            vehicle.get()->model.assign(d.model);
            vehicle.get()->lod.assign(d.lod);
            for (const char* name : d.cargoes) {
                array_dyn_t<string_dyn_t>& cargoes = vehicle.get()->cargoes;
                const uint32_t n = cargoes.count();
                cargoes.set_count(n + 1);
                cargoes[n].assign_cstr(name);
            }
            owner_array_t<core_vehicle_data_u>& vehicles = storage.get()->vehicles;
            const uint32_t n = vehicles.count();
            vehicles.set_count(n + 1);
            owner_ptr_ret_t<core_vehicle_data_u> held(static_cast<core_vehicle_data_u*>(vehicle.take()));
            vehicles[n].adopt(held);
        }
        return storage;
    };
    EXPECT_EQ(controller_->precache_traffic_models(), 0u);
    // Car: 2 looks + 1 lod look; trailer: 1 look; the cargo: the truck's
    // crate, the item's model and its trailer's model, once for each car or
    // truck that names it.
    owner_ptr_ret_t<vehicle_storage_u> cars =
        storage_of({{looks, cube_, {"cargo.warm", "cargo.nowhere"}}, {nullptr, nullptr, {}}});
    controller_->traffic_car_storage.adopt(cars);
    owner_ptr_ret_t<vehicle_storage_u> trailers = storage_of({{cube_, nullptr, {"cargo.warm"}}});
    controller_->traffic_trailer_storage.adopt(trailers);
    owner_ptr_ret_t<vehicle_storage_u> trucks = create_default_unit<vehicle_storage_u>();
    controller_->traffic_truck_storage.adopt(trucks);
    EXPECT_EQ(controller_->precache_traffic_models(), 4u + 3u);
    owner_ptr_ret_t<vehicle_storage_u> more_trucks = storage_of({{nullptr, nullptr, {"cargo.warm", "trailer.hauled"}}});
    controller_->traffic_truck_storage.reset();
    controller_->traffic_truck_storage.adopt(more_trucks);
    EXPECT_EQ(controller_->precache_traffic_models(), 4u + 3u + 3u);
    EXPECT_FALSE(logged_an_error(log_));
    controller_->traffic_car_storage.reset();
    controller_->traffic_truck_storage.reset();
    controller_->traffic_trailer_storage.reset();
    cargo.reset();
    hauled_trailer.reset();
    run_deferred_unit_destruction();
}

// A mirror sees the scene from its own eye, left and right exchanged: the
// scene's camera packet holds the eye's view matrix with its first row
// negated, the view turns its winding round, and the sky goes into the
// view's far layer, drawn behind the map.
TEST_F(scene_model_packets_test, a_mirror_sees_the_sky_from_its_eye_turned_left_for_right)
{
    controller_->environment.move_assign(create_default_unit<core_environment_u>());
    ASSERT_NE(controller_->environment.get(), nullptr);
    controller_->environment->sky_background.assign(new_model());
    mirror_view_t view;
    view.set_viewport_size(64.0f, 32.0f);
    render_view_pipeline_t pipeline(view);
    frustum_draw_context_t context;
    context.pipeline = &pipeline;
    // 1000 m east of the map's zero point, turned a radian about the vertical.
    const int32_t cells[3] = {256000, 0, 0};
    const placement_t eye{{0.5f, 2.0f, 3.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.0f)};
    context.camera = placement_t{{1000.5f, 2.0f, 3.0f}, eye.orientation};
    context.placement = eye;
    context.camera_position = context.camera.position;
    for (int axis = 0; axis < 3; ++axis)
        context.view_origin[axis] = cells[axis];

    controller_->draw_mirror_scene(view, context);
    EXPECT_TRUE(view.view.mirrored);
    EXPECT_GT(view.layer_batch(1).prototype_count(), 0u);
    EXPECT_EQ(view.current_layer(), 0u);
    const global_packets_t& g = *global_packets();
    const mat4_t mirrored = g.main_camera->matrix;
    set_scene_camera_packets(cells, eye, false);
    const mat4_t& plain = g.main_camera->matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(mirrored.at(r, c), r == 0 ? -plain.at(r, c) : plain.at(r, c)) << r << " " << c;
    view.reset();
}

}  // namespace
}  // namespace zarel
