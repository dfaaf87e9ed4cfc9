#include "game/management/activation_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/management/base_ctrl.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "zlcore/zlutils/ufs/mem_file.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// A game controller whose player a test drives.
class activation_test_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(activation_test_ctrl_u, base_ctrl_u)

    activation_player_t* activation_player() const override { return player; }
    activation_player_t* player = nullptr;
};

ZL_UNIT_ATTRIBUTES(activation_test_ctrl_u, "activation_test_ctrl")

namespace {

// The truck and HUD, with every call to the HUD written down.
class fake_player_t : public activation_player_t {
public:
    float frame_time() const override { return 0.1f; }
    vec3_t truck_position() const override { return position; }
    float truck_speed() const override { return speed; }
    bool trailer_ready() const override { return trailer_coupled; }
    void set_ready_to_deliver(bool value) override { ready = value; }
    void request_activation(kdop_item_u*) override { calls.push_back("request"); }
    void close_activation_window() override { calls.push_back("close"); }
    void show_views_401_402() override { calls.push_back("views"); }
    void show_delivery_prompt(bool shown) override { calls.push_back(shown ? "prompt" : "no prompt"); }
    void start_activation() override
    {
        calls.push_back("start");
        kind = parking_activation;
    }
    void end_activation() override { calls.push_back("end"); }
    uint32_t activation_kind() const override { return kind; }

    // Moves the truck and runs one frame of the item.
    std::vector<std::string> at(kdop_item_u& item, float x, float with_speed)
    {
        position = {x, 0.0f, 0.0f};
        speed = with_speed;
        calls.clear();
        item.update();
        return calls;
    }

    vec3_t position{100.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    bool trailer_coupled = true;
    bool ready = false;
    uint32_t kind = 0;
    std::vector<std::string> calls;
};

using calls_t = std::vector<std::string>;

class activation_items_test : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        for (const unit_descriptor_t* d : {&activation_test_ctrl_u::descriptor, &services_item_u::descriptor,
                                           &mission_point_item_u::descriptor, &parking_item_u::descriptor,
                                           &kdop_link_u::descriptor, &node_item_u::descriptor})
            register_unit_type(bank_, d);
        owner_ptr_ret_t<activation_test_ctrl_u> made = create_default_unit<activation_test_ctrl_u>();
        controller_.adopt(made);
        controller_->player = &player_;
    }
    void TearDown() override
    {
        controller_.reset();
        run_deferred_unit_destruction();
        delete system_;
    }

    // An item of the kind on a new node at the origin.
    template <typename T>
    T* item_at_origin(kdop_item_type_t kind)
    {
        owner_ptr_ret_t<kdop_item_u> made = controller_->new_item(kind);
        T* item = dynamic_cast<T*>(controller_->append_item(made));
        const int32_t origin[3] = {0, 0, 0};
        item->attach_nodes(controller_->append_node(origin), nullptr);
        return item;
    }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    owner_ptr_t<activation_test_ctrl_u> controller_;
    fake_player_t player_;
    test::recording_handler_t log_;
};

// Stopping under 4 m opens the activation once; 4 m away closes it, and
// stopping again reopens it. Rolling through at 2.0 opens nothing, but once
// arrived, speeding up keeps it open until 4 m.
TEST_F(activation_items_test, a_gas_station_opens_when_the_truck_stops_and_closes_four_metres_away)
{
    auto* station = item_at_origin<services_item_u>(KIT_services);
    EXPECT_EQ(player_.at(*station, 3.9f, 1.4f), calls_t{"request"});
    EXPECT_TRUE(station->arrived);
    EXPECT_EQ(player_.at(*station, 3.9f, 0.0f), calls_t{});
    EXPECT_EQ(player_.at(*station, 4.0f, 0.0f), (calls_t{"close", "views"}));
    EXPECT_EQ(player_.at(*station, 3.9f, 1.4f), calls_t{"request"});
    EXPECT_EQ(player_.at(*station, 10.0f, 1.4f), (calls_t{"close", "views"}));

    EXPECT_EQ(player_.at(*station, 3.0f, 2.0f), calls_t{});
    EXPECT_EQ(player_.at(*station, 0.5f, 2.0f), calls_t{});
    EXPECT_FALSE(station->arrived);
    EXPECT_EQ(player_.at(*station, 0.5f, 1.0f), calls_t{"request"});
    EXPECT_EQ(player_.at(*station, 2.0f, 9.0f), calls_t{});
    EXPECT_EQ(player_.at(*station, 4.5f, 9.0f), (calls_t{"close", "views"}));

    // Kind 1 is no gas station: the truck arrives, the HUD hears nothing.
    station->item_flags = 1;
    EXPECT_EQ(station->kind(), 1u);
    EXPECT_EQ(player_.at(*station, 1.0f, 0.0f), calls_t{});
    EXPECT_TRUE(station->arrived);
    EXPECT_EQ(player_.at(*station, 5.0f, 0.0f), calls_t{});
}

// Only the target joins the active list and prompts: within 6 m, below 1.5,
// with no trailer or a coupled one. The prompt and the truck's flag follow
// the three conditions.
TEST_F(activation_items_test, a_mission_point_prompts_only_as_the_target_with_a_coupled_trailer)
{
    auto* point = item_at_origin<mission_point_item_u>(KIT_mission_point);
    point->update_bounds(true);
    point->prepare(false);
    EXPECT_FALSE(point->runtime_flags & IRF_active);
    EXPECT_EQ(player_.at(*point, 1.0f, 0.0f), calls_t{});

    point->target = true;
    point->prepare(false);
    EXPECT_TRUE(point->runtime_flags & IRF_active);
    player_.trailer_coupled = false;
    EXPECT_EQ(player_.at(*point, 5.9f, 0.0f), calls_t{});
    player_.trailer_coupled = true;
    EXPECT_EQ(player_.at(*point, 5.9f, 0.0f), calls_t{"prompt"});
    EXPECT_TRUE(player_.ready);
    EXPECT_EQ(player_.at(*point, 5.0f, 1.0f), calls_t{});
    EXPECT_EQ(player_.at(*point, 5.0f, 1.5f), calls_t{"no prompt"});
    EXPECT_FALSE(player_.ready);
    EXPECT_EQ(player_.at(*point, 1.0f, 0.0f), calls_t{"prompt"});
    player_.trailer_coupled = false;
    EXPECT_EQ(player_.at(*point, 1.0f, 0.0f), calls_t{"no prompt"});
    player_.trailer_coupled = true;
    EXPECT_EQ(player_.at(*point, 1.0f, 0.0f), calls_t{"prompt"});
    EXPECT_EQ(player_.at(*point, 6.0f, 0.0f), calls_t{"no prompt"});
    point->leave_view();
    EXPECT_FALSE(point->runtime_flags & IRF_active);
}

// The parking activation starts within 6 m at a stop and ends 6 m away
// while it is the HUD's; the camera within 250 m makes the item near.
TEST_F(activation_items_test, a_parking_place_starts_and_ends_the_parking_activation)
{
    auto* parking = item_at_origin<parking_item_u>(KIT_parking);
    parking->update_bounds(true);
    EXPECT_EQ(parking->get_node_count(), 1u + parking_item_u::editor_added_nodes);
    EXPECT_EQ(player_.at(*parking, 5.0f, 2.0f), calls_t{});
    EXPECT_EQ(player_.at(*parking, 5.0f, 1.0f), calls_t{"start"});
    EXPECT_TRUE(parking->active);
    player_.kind = 0;
    EXPECT_EQ(player_.at(*parking, 7.0f, 1.0f), calls_t{});
    player_.kind = activation_player_t::parking_activation;
    EXPECT_EQ(player_.at(*parking, 7.0f, 1.0f), calls_t{"end"});
    EXPECT_FALSE(parking->active);
    EXPECT_TRUE(parking->runtime_flags & IRF_near);  // the camera at the origin
    EXPECT_FLOAT_EQ(parking->blink_timer, 0.4f);
}

// The editor's new parking place makes each of its ten extra nodes anew,
// also where a node of the map stands already: a node of another item is
// never taken over.
TEST_F(activation_items_test, a_new_parking_place_makes_its_nodes_where_others_stand)
{
    // Where the first two extra nodes go: 45 m back and 10 m aside for the
    // first, 20 m along x for the second.
    const int32_t first[3] = {(10 - 45) * 256, 0, -10 * 256};
    const int32_t second[3] = {20 * 256, 0, 0};
    node_item_u* taken_first = controller_->append_node(first);
    node_item_u* taken_second = controller_->append_node(second);
    auto* parking = item_at_origin<parking_item_u>(KIT_parking);
    ASSERT_EQ(parking->get_node_count(), 1u + parking_item_u::editor_added_nodes);
    EXPECT_EQ(controller_->nodes.count(), 3u + parking_item_u::editor_added_nodes);
    for (uint32_t i = 1; i < parking->get_node_count(); ++i) {
        const node_item_u* node = parking->get_node(i);
        EXPECT_NE(node, taken_first);
        EXPECT_NE(node, taken_second);
        EXPECT_EQ(node->forward_item.get(), parking);
    }
    EXPECT_EQ(std::vector<int32_t>(parking->get_node(1)->position, parking->get_node(1)->position + 3),
              std::vector<int32_t>(first, first + 3));
    EXPECT_EQ(std::vector<int32_t>(parking->get_node(2)->position, parking->get_node(2)->position + 3),
              std::vector<int32_t>(second, second + 3));
    EXPECT_EQ(taken_first->forward_item.get(), nullptr);
}

uint64_t token_of(const char* text)
{
    token_t token;
    EXPECT_TRUE(token_t::from_string(text, token));
    return token.value;
}

// A map of the three records: a services item on node 1, a mission point
// "depot_a" without a node (index -1) and a parking "lot" on nodes 0 and 2.
test::record_bytes_t activation_map(uint32_t parking_count, const char* point_name = "depot_a")
{
    test::record_bytes_t map;
    map.u32(609).u64(base_ctrl_u::game_id).u32(0).u32(3).u32(3);
    const auto header = [&map](uint32_t kind) {
        map.u32(kind).f32s({-5, -5, -5, -5, -5, 5, 5, 5, 5, 5}).u32(0).u8(3);
    };
    header(KIT_services);
    map.u32(1);
    header(KIT_mission_point);
    map.u64(point_name ? token_of(point_name) : 0).u32(0xFFFFFFFF);
    header(KIT_parking);
    map.u64(token_of("lot")).u32(parking_count).u32(0).u32(2);
    for (uint32_t i = 0; i < 3; ++i)
        map.i32(int32_t(i) * 2560).i32(0).i32(0).f32s({0, 0, -1}).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0);
    map.f32s({1, 2, 3, 0, 0, 1, 0}).u32(core_ctrl_u::map_end_marker);
    return map;
}

// Read and saved again, the bytes are the same; a second copy read beside
// the first takes the nodes after the first's, and its link name is taken
// already.
TEST_F(activation_items_test, the_three_records_load_link_and_save_the_same_bytes)
{
    const test::record_bytes_t map = activation_map(2);
    auto in = map.file();
    ASSERT_TRUE(controller_->load_map(in.get(), nullptr));
    ASSERT_EQ(controller_->items.count(), 3u);
    auto* station = dynamic_cast<services_item_u*>(controller_->items.at(0));
    auto* point = dynamic_cast<mission_point_item_u*>(controller_->items.at(1));
    auto* parking = dynamic_cast<parking_item_u*>(controller_->items.at(2));
    ASSERT_TRUE(station && point && parking);
    EXPECT_EQ(station->node.get(), controller_->nodes.at(1));
    EXPECT_EQ(point->node.get(), nullptr);
    ASSERT_EQ(parking->get_node_count(), 2u);
    EXPECT_EQ(parking->get_node(1), controller_->nodes.at(2));
    EXPECT_EQ(std::string(point->get_type_name()), "Mission Point");
    const auto* link = dynamic_cast<kdop_link_u*>(find_unit_by_name("kdop_link.depot_a"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->item.get(), point);
    const auto* parking_link = dynamic_cast<kdop_link_u*>(find_unit_by_name("kdop_link.parking.lot"));
    ASSERT_NE(parking_link, nullptr);
    EXPECT_EQ(parking_link->item.get(), parking);
    EXPECT_FALSE(log_.has_prefix("Unable to set"));

    mem_file_t out;
    ASSERT_TRUE(controller_->save_map(&out));
    EXPECT_EQ(test::file_bytes(out), map.bytes);

    auto again = map.file();
    ASSERT_TRUE(controller_->load_map(again.get(), nullptr));
    ASSERT_EQ(controller_->items.count(), 6u);
    const auto* second_parking = dynamic_cast<parking_item_u*>(controller_->items.at(5));
    EXPECT_EQ(second_parking->get_node(0), controller_->nodes.at(3));
    EXPECT_EQ(dynamic_cast<services_item_u*>(controller_->items.at(3))->node.get(), controller_->nodes.at(4));
    EXPECT_TRUE(log_.has("Unable to set the mission_point link name: kdop_link.depot_a", LOG_ERROR));
    EXPECT_TRUE(log_.has("Unable to set the parking link name: kdop_link.parking.lot", LOG_ERROR));
}

// A name token of 0 makes no link; a parking count the file's bytes cannot
// hold, or a node index past the file's nodes, fails the map's load.
TEST_F(activation_items_test, a_nameless_point_has_no_link_and_a_broken_parking_record_fails_the_map)
{
    const test::record_bytes_t nameless_map = activation_map(2, nullptr);
    auto nameless = nameless_map.file();
    ASSERT_TRUE(controller_->load_map(nameless.get(), nullptr));
    EXPECT_EQ(static_cast<mission_point_item_u*>(controller_->items.at(1))->link.get(), nullptr);
    controller_->clear_map();

    const test::record_bytes_t huge_map = activation_map(0x40000000);
    auto huge = huge_map.file();
    EXPECT_FALSE(controller_->load_map(huge.get(), nullptr));
    EXPECT_TRUE(log_.has_prefix("[map] A parking item's 1073741824 nodes cannot fit in the"));
    EXPECT_EQ(controller_->items.count(), 0u);

    test::record_bytes_t wrong_node = activation_map(2);
    // The parking's second node index (the last u32 before the nodes).
    const size_t at = wrong_node.bytes.size() - 4 - 28 - 3 * 36 - 4;
    wrong_node.bytes[at] = 7;
    auto broken = wrong_node.file();
    EXPECT_FALSE(controller_->load_map(broken.get(), nullptr));
}

TEST_F(activation_items_test, the_abstract_item_refuses_to_be_cloned)
{
    auto* station = item_at_origin<services_item_u>(KIT_services);
    EXPECT_DEATH(static_cast<activation_item_u*>(station)->activation_item_u::clone(),
                 "Can not clone instance of abstract class activation_item_u.");
}

}  // namespace
}  // namespace zarel
