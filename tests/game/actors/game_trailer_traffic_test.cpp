// The trailer an AI truck pulls as the game makes it: its models' packets,
// its place on the manager's list, its scene light, and the quiet fallback of
// the traffic's look and variant names.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/actors/game_trailer_traffic.h"
#include "game/actors/game_traffic.h"
#include "game/actors/vehicle.h"
#include "game/management/scene_packets.h"
#include "game/world/cargo_data.h"
#include "game/quiet_map_ctrl.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/world/road_defs.h"
#include "model/model_desc.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/trailer_scene.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "support/recording_device.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

const unit_descriptor_t* const game_types[] = {
    &test::quiet_map_ctrl_u::descriptor, &game_trailer_traffic_u::descriptor, &traffic_u::descriptor,
    &vehicle_u::descriptor,              &cargo_data_u::descriptor,
};

const parameter_packet_u* slot(const model_object_u* model, packet_slot_t index)
{
    return model && model->packets.array ? (*model->packets.array)[index].get() : nullptr;
}

class game_trailer_traffic : public test::trailer_scene {
protected:
    void SetUp() override
    {
        trailer_scene::SetUp();
        game_effects_init();
        create_global_packets();
        for (const unit_descriptor_t* type : game_types)
            module_register_unit_types(registration_step_t{1}, type);
    }
    void TearDown() override
    {
        traffic_.reset();
        if (controller_)
            std::swap(controller_->physics_scene, physics_);
        controller_.reset();
        cargoes_.set_count(0);
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* type : game_types)
            module_register_unit_types(registration_step_t{2}, type);
        destroy_global_packets();
        game_effects_shutdown();
        trailer_scene::TearDown();
    }

    // The traffic of a map whose physics world is the test's, and a cargo
    // whose one trailer item is the test trailer with the wheel model as
    // its load.
    void make_traffic()
    {
        ASSERT_NE(load_trailer(), nullptr);
        put_units("/def/cargo.kul", "cargo_data : cargo.boxes {\n items[]: cargo_load.boxes\n}\n"
                                    "cargo_trailer_item : cargo_load.boxes {\n cargo_model: \"/model/twheel.zmd\"\n"
                                    " cargo_model_look: default\n cargo_model_variant: left\n trailer: trailer.test\n"
                                    " trailer_look: default\n trailer_variant: default\n}\n");
        ASSERT_TRUE(load_filtered_unit_array("/def/cargo.kul", cargoes_));
        controller_.move_assign(create_default_unit<test::quiet_map_ctrl_u>());
        std::swap(controller_->physics_scene, physics_);
        traffic_.move_assign(create_default_unit<traffic_u>());
        traffic_->init(4);
        traffic_->controller = controller_.get();
        mt_random_t::seed(*traffic_->rng, 5);
        truck_.move_assign(create_default_unit<traffic_vehicle_data_u>());
        truck_->attachable = true;
        truck_->cargoes.set_count(1);
        truck_->cargoes[0] = string_dyn_t("cargo.boxes");
    }

    model_object_u* model_of(const char* path)
    {
        resource_tie_t<model_desc_u> desc(load_model_desc(path));
        return desc ? desc->create_object(0, 0, model_packet_map_t{}, false) : nullptr;
    }

    // The record as a spawned truck: four times in five the draw gives it
    // a trailer; the seed's first draws that do are taken.
    traffic_vehicle_t& truck_with_trailer()
    {
        traffic_vehicle_t& truck = traffic_->vehicles[0];
        for (int i = 0; i < 20 && !truck.trailer; ++i) {
            truck.reset();
            truck.vehicle_data.assign(truck_.get());
            traffic_->generate_trailer(truck, true);
        }
        return truck;
    }

    owner_ptr_t<test::quiet_map_ctrl_u> controller_;
    owner_ptr_t<traffic_u> traffic_;
    owner_ptr_t<traffic_vehicle_data_u> truck_;
    owner_array_t<cargo_data_u> cargoes_;
};

// Every model of the trailer has a packet array of its own (its own model
// packet) whose scene light is the trailer's, which follows the sun; the
// cargo and the wheels included.
TEST_F(game_trailer_traffic, each_model_draws_with_its_own_packets_and_the_trailers_light)
{
    make_traffic();
    traffic_vehicle_t& truck = truck_with_trailer();
    ASSERT_TRUE(truck.trailer);
    auto* trailer = static_cast<game_trailer_traffic_u*>(truck.trailer.get());
    ASSERT_EQ(trailer->get_descriptor(), &game_trailer_traffic_u::descriptor);
    ASSERT_TRUE(trailer->scene_light);
    EXPECT_EQ(trailer->scene_light->master.get(), global_packets()->master_scene_light.get());

    std::vector<const model_object_u*> models = {trailer->chassis_model.get(), trailer->cargo_model.get()};
    ASSERT_EQ(trailer->wheel_models.count(), 4u);
    for (uint32_t i = 0; i < trailer->wheel_models.count(); ++i)
        models.push_back(trailer->wheel_models.at(i));
    std::vector<const parameter_packet_u*> own_packets;
    for (const model_object_u* model : models) {
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->packets.array, nullptr);
        EXPECT_EQ(slot(model, packet_slot_light), trailer->scene_light.get());
        EXPECT_EQ(slot(model, packet_slot_model), model->packets.extra.get());
        EXPECT_EQ(slot(model, packet_slot_camera), global_packets()->main_camera.get());
        // The trailer keeps its own colours.
        EXPECT_EQ(slot(model, packet_slot_paint), global_packets()->paint.get());
        own_packets.push_back(slot(model, packet_slot_model));
    }
    std::sort(own_packets.begin(), own_packets.end());
    EXPECT_EQ(std::adjacent_find(own_packets.begin(), own_packets.end()), own_packets.end());
}

// A physical trailer is on the manager's list while its truck holds it, and
// leaves it with its body and vehicle when the truck's record is reset; one
// that is not physical is never listed.
TEST_F(game_trailer_traffic, a_physical_trailer_is_listed_until_its_truck_is_reset)
{
    make_traffic();
    traffic_vehicle_t& truck = truck_with_trailer();
    ASSERT_TRUE(truck.trailer);
    ASSERT_EQ(traffic_->trailers.size(), 1u);
    EXPECT_EQ(traffic_->trailers[0], truck.trailer.get());
    EXPECT_TRUE(truck.trailer_vehicle);
    EXPECT_EQ(truck.trailer_body.get(), truck.trailer.get());

    truck.reset();
    EXPECT_TRUE(traffic_->trailers.empty());
    EXPECT_FALSE(truck.trailer);
    EXPECT_FALSE(truck.trailer_body);
    EXPECT_FALSE(truck.trailer_vehicle_owned);

    for (int i = 0; i < 20 && !truck.trailer_body; ++i) {
        truck.reset();
        truck.vehicle_data.assign(truck_.get());
        traffic_->generate_trailer(truck, false);
    }
    ASSERT_TRUE(truck.trailer_body);
    EXPECT_TRUE(unit_class_is_kind_of(truck.trailer_body.get(), &game_trailer_actor_u::descriptor));
    EXPECT_FALSE(truck.trailer);
    EXPECT_TRUE(traffic_->trailers.empty());
}

// The trailer's light follows the truck's rule by the road under itself:
// before its first ground probe by its truck's road (into the tunnel's light
// with the truck), after it by its own (still the sun's while the truck is
// already in the tunnel).
TEST_F(game_trailer_traffic, the_trailers_light_follows_the_road_under_it)
{
    make_traffic();
    module_register_unit_types(registration_step_t{1}, &road_look_u::descriptor);
    traffic_vehicle_t& truck = truck_with_trailer();
    ASSERT_TRUE(truck.trailer);
    auto* trailer = static_cast<game_trailer_traffic_u*>(truck.trailer.get());
    truck.model.assign(model_of("/model/twheel.zmd"));
    ASSERT_TRUE(truck.model);
    truck.scene_light_packet.move_assign(create_vehicle_scene_light());
    truck.speed = 50.0f / 3.6f;
    traffic_->frame_dt = 0.125f;
    const global_packets_t& globals = *global_packets();

    owner_ptr_t<road_look_u> tunnel_look, open_look;
    tunnel_look.move_assign(create_default_unit<road_look_u>());
    tunnel_look->scene_light = 1;
    open_look.move_assign(create_default_unit<road_look_u>());
    open_look->scene_light = 0;
    owner_ptr_t<core_road_item_u> tunnel, open_road;
    tunnel.move_assign(create_default_unit<core_road_item_u>());
    open_road.move_assign(create_default_unit<core_road_item_u>());
    ASSERT_TRUE(tunnel && open_road);
    tunnel->look.assign(tunnel_look.get());
    open_road->look.assign(open_look.get());
    truck.current_item.assign(tunnel.get());

    const struct {
        const char* what;
        core_road_item_u* under_trailer;
        bool into_tunnel;
    } cases[] = {{"not probed yet", nullptr, true}, {"on the open road", open_road.get(), false},
                 {"in the tunnel", tunnel.get(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        truck.scene_light_packet.move_assign(create_vehicle_scene_light());
        trailer->scene_light.move_assign(create_vehicle_scene_light());
        trailer->ground_item.assign(c.under_trailer);
        traffic_->update_scene_light(truck);
        EXPECT_EQ(truck.scene_light_packet->blend_target.get(), globals.extra_scene_lights[0].get());
        EXPECT_EQ(trailer->scene_light->blending, c.into_tunnel);
        if (c.into_tunnel) {
            EXPECT_EQ(trailer->scene_light->blend_target.get(), globals.extra_scene_lights[0].get());
            EXPECT_FLOAT_EQ(trailer->scene_light->blend_duration, 0.5f);
        } else {
            EXPECT_EQ(trailer->scene_light->master.get(), globals.master_scene_light.get());
        }
    }
    trailer->ground_item.reset();
    truck.current_item.reset();
    truck.reset();
    module_register_unit_types(registration_step_t{2}, &road_look_u::descriptor);
}

// The traffic falls back to the model's first look and variant for a name
// the model lacks without a line at every spawn; the model's own lookup
// says the name unless asked to be quiet.
TEST_F(game_trailer_traffic, an_unknown_look_builds_the_first_quietly)
{
    make_traffic();
    resource_tie_t<model_desc_u> desc(load_model_desc("/model/trailer.zmd"));
    ASSERT_TRUE(desc);
    owner_ptr_t<traffic_vehicle_data_u> car;
    car.move_assign(create_default_unit<traffic_vehicle_data_u>());
    car->model = desc;
    token_t::from_string("dusk", car->look);
    token_t::from_string("half", car->variant);
    traffic_vehicle_t& record = traffic_->vehicles[1];
    record.vehicle_data.assign(car.get());

    test::recording_handler_t log;
    traffic_->set_up_vehicle(record, 0, false);
    // Built with the first look and variant rather than refused.
    EXPECT_TRUE(record.model);
    EXPECT_FALSE(log.has_prefix("[model] Unknown"));

    EXPECT_EQ(desc->find_look(car->look, name_report_t::quiet), -1);
    EXPECT_EQ(desc->find_variant(car->variant, name_report_t::quiet), -1);
    EXPECT_FALSE(log.has_prefix("[model] Unknown"));
    EXPECT_EQ(desc->find_look(car->look), -1);
    EXPECT_TRUE(log.has("[model] Unknown look name 'dusk' on model '/model/trailer.zmd'", LOG_ERROR));
    record.reset();
}

}  // namespace
}  // namespace zarel
