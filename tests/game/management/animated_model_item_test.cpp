// Animated model items: the skinned fixture's two-frame wave as the
// animation, a truck the test moves, and the map record read from bytes.
#include "game/management/animated_model_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/management/activation_item.h"
#include "game/management/base_ctrl.h"
#include "game/management/scene_packets.h"
#include "gamesup/hookup/game_time.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "model/model_object.h"
#include "support/model_scene.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {

// A game controller whose truck the test puts where it wants.
class animated_test_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(animated_test_ctrl_u, base_ctrl_u)

    activation_player_t* activation_player() const override { return player; }
    activation_player_t* player = nullptr;
};

ZL_UNIT_ATTRIBUTES(animated_test_ctrl_u, "animated_test_ctrl")

namespace {

class truck_at_t : public activation_player_t {
public:
    float frame_time() const override { return 0.0f; }
    vec3_t truck_position() const override { return position; }
    float truck_speed() const override { return 0.0f; }
    bool trailer_ready() const override { return true; }
    void set_ready_to_deliver(bool) override {}
    void request_activation(kdop_item_u*) override {}
    void close_activation_window() override {}
    void show_views_401_402() override {}
    void show_delivery_prompt(bool) override {}
    void start_activation() override {}
    void end_activation() override {}
    uint32_t activation_kind() const override { return 0; }

    vec3_t position{0.0f, 0.0f, 1000.0f};
};

class animated_model_items : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        ASSERT_TRUE(create_global_packets());
        for (const unit_descriptor_t* d : {&animated_test_ctrl_u::descriptor, &animated_model_item_u::descriptor,
                                           &node_item_u::descriptor, &animated_model_data_u::descriptor})
            module_register_unit_types(registration_step_t{1}, d);
        scene_.folder.put("def/anim.kul",
                          "KulNunit {\n"
                          "animated_model_data : anim_model.gate {\n name: \"gate\"\n"
                          " model: \"/model/test/skinned.zmd\"\n animation: \"/model/test/skinned_wave.zma\"\n"
                          " trigger_distance_sq: 100\n one_shot: true\n}\n"
                          "animated_model_data : anim_model.wave {\n name: \"wave\"\n"
                          " model: \"/model/test/skinned.zmd\"\n animation: \"/model/test/skinned_wave.zma\"\n"
                          " trigger_distance_sq: 100\n}\n"
                          "animated_model_data : anim_model.broken {\n name: \"broken\"\n"
                          " model: \"/model/test/headless.zmd\"\n}\n"
                          "}\n");
        // A descriptor whose geometry is missing: no instance can be made.
        scene_.folder.put("model/test/headless.zmd", read_fixture("model/test/skinned.zmd"));
        ASSERT_TRUE(load_filtered_unit_array("/def/anim.kul", definitions_));
        ASSERT_EQ(definitions_.count(), 3u);
        owner_ptr_ret_t<animated_test_ctrl_u> made = create_default_unit<animated_test_ctrl_u>();
        controller_.adopt(made);
        controller_->player = &truck_;
        log_.messages.clear();
    }
    void TearDown() override
    {
        set_game_paused(false);
        controller_.reset();
        definitions_.clear();
        run_deferred_unit_destruction();
        destroy_global_packets();
        for (const unit_descriptor_t* d : {&animated_test_ctrl_u::descriptor, &animated_model_item_u::descriptor,
                                           &node_item_u::descriptor, &animated_model_data_u::descriptor})
            module_register_unit_types(registration_step_t{2}, d);
    }
    std::string read_fixture(const std::string& name) const
    {
        return test::read_text_file(scene_.folder.path() + "/" + name);
    }

    // An item of the definition with its model node at the origin and a
    // trigger node at each z (metres) along -z.
    animated_model_item_u* item(uint32_t definition, std::initializer_list<float> triggers)
    {
        owner_ptr_ret_t<kdop_item_u> made = controller_->new_item(KIT_animated_model);
        auto* added = dynamic_cast<animated_model_item_u*>(controller_->append_item(made));
        added->definition.assign(definitions_.at(definition));
        added->nodes.set_count(uint32_t(1 + triggers.size()));
        const int32_t origin[3] = {0, 0, 0};
        added->nodes[0].assign(controller_->append_node(origin));
        uint32_t i = 1;
        for (float z : triggers) {
            const int32_t at[3] = {0, 0, metres_to_fixed(z)};
            added->nodes[i++].assign(controller_->append_node(at));
        }
        added->update_bounds(true);
        return added;
    }
    static bool resting(const animated_model_item_u& item)
    {
        return item.model->get_animation_flags(uint32_t(item.animation_slot)) & anim_paused;
    }
    // Frames of 0.1 s until the animation rests again (at most 10 s).
    static void play_out(animated_model_item_u& item)
    {
        for (int frame = 0; frame < 100 && !resting(item); ++frame) {
            frame_clock_advance(0.1);
            item.update();
        }
        ASSERT_TRUE(resting(item));
    }

    test::model_scene_t scene_;
    owner_array_t<animated_model_data_u> definitions_;
    owner_ptr_t<animated_test_ctrl_u> controller_;
    truck_at_t truck_;
    test::recording_handler_t log_;
};

// The first prepare makes the model, paused at frame 0; the trigger node 40
// m out fires only within 10 m of it, and a running animation is never
// restarted. A one-shot item then never plays again, even once it left the
// view and came back; a repeating one plays again once it rests.
TEST_F(animated_model_items, one_shot_plays_once_and_a_repeating_one_after_each_rest)
{
    for (const bool one_shot : {true, false}) {
        animated_model_item_u* barrier = item(one_shot ? 0 : 1, {-40.0f});
        barrier->prepare(false);
        ASSERT_NE(barrier->model.get(), nullptr);
        ASSERT_GE(barrier->animation_slot, 0);
        EXPECT_TRUE(resting(*barrier));
        EXPECT_EQ(barrier->model->get_animation_frame(uint32_t(barrier->animation_slot)), 0u);
        EXPECT_TRUE(barrier->runtime_flags & IRF_active);

        truck_.position = {0.0f, 0.0f, -29.9f};  // 10.1 m from the trigger node
        barrier->prepare(false);
        EXPECT_TRUE(resting(*barrier));
        truck_.position = {0.0f, 0.0f, -31.0f};
        barrier->prepare(false);
        EXPECT_FALSE(resting(*barrier)) << one_shot;
        EXPECT_EQ(barrier->played, one_shot);
        frame_clock_advance(0.01);
        barrier->update();
        const uint32_t played = barrier->model->get_animation_frames_played(uint32_t(barrier->animation_slot));
        barrier->prepare(false);
        EXPECT_EQ(barrier->model->get_animation_frames_played(uint32_t(barrier->animation_slot)), played);

        play_out(*barrier);
        EXPECT_EQ(barrier->model->get_animation_frame(uint32_t(barrier->animation_slot)), 1u) << "the last frame";
        barrier->prepare(false);
        EXPECT_EQ(resting(*barrier), one_shot);
        barrier->leave_view();
        EXPECT_EQ(barrier->model.get(), nullptr);
        EXPECT_EQ(barrier->animation_slot, -1);
        barrier->prepare(false);
        barrier->prepare(false);
        EXPECT_EQ(resting(*barrier), one_shot);
        truck_.position = {0.0f, 0.0f, 1000.0f};
    }
}

// Node 0 is never a trigger, and without a truck nothing triggers.
TEST_F(animated_model_items, only_trigger_nodes_trigger_and_only_with_a_truck)
{
    animated_model_item_u* lone = item(1, {});
    truck_.position = {0.0f, 0.0f, 0.0f};
    lone->prepare(false);
    lone->prepare(false);
    EXPECT_TRUE(resting(*lone));

    animated_model_item_u* waiting = item(1, {0.0f});
    controller_->player = nullptr;
    waiting->prepare(false);
    waiting->prepare(false);
    EXPECT_TRUE(resting(*waiting));
    controller_->player = &truck_;
    waiting->prepare(false);
    EXPECT_FALSE(resting(*waiting));
}

// Bounds of node 0 widened by 5 m; the near flag; the editor's removal of
// nodes; a definition whose model cannot be made.
TEST_F(animated_model_items, bounds_near_flag_and_a_model_that_cannot_be_made)
{
    animated_model_item_u* barrier = item(0, {-40.0f});
    EXPECT_FLOAT_EQ(barrier->bounds.minima[0], -5.0f);
    EXPECT_FLOAT_EQ(barrier->bounds.maxima[0], 5.0f);
    barrier->set_near(true, nullptr);
    EXPECT_EQ(barrier->runtime_flags & IRF_near, IRF_near);
    barrier->set_near(false, nullptr);
    EXPECT_EQ(barrier->runtime_flags & IRF_near, 0u);

    // The editor keeps the model's node and one trigger.
    animated_model_item_u* three = item(1, {-10.0f, -20.0f});
    EXPECT_TRUE(three->remove_last_node());
    EXPECT_EQ(three->get_node_count(), 2u);
    EXPECT_FALSE(three->remove_last_node());
    EXPECT_EQ(three->get_node_count(), 2u);

    animated_model_item_u* broken = item(2, {-40.0f});
    log_.messages.clear();
    broken->prepare(false);
    EXPECT_EQ(broken->model.get(), nullptr);
    EXPECT_TRUE(log_.has("Unable to create the model object for the broken", LOG_ERROR));
}

// A map of one animated model record on nodes 1 and none (-1), with the
// definition's token, then two nodes.
test::record_bytes_t animated_map(const char* model, uint32_t node_count)
{
    test::record_bytes_t map;
    map.u32(609).u64(base_ctrl_u::game_id).u32(0).u32(2).u32(1);
    map.u32(KIT_animated_model).f32s({-5, -5, -5, -5, -5, 5, 5, 5, 5, 5}).u32(0).u8(3);
    map.u64(model ? test::token_value(model) : 0).u32(node_count).u32(1).u32(0xFFFFFFFF);
    for (uint32_t i = 0; i < 2; ++i)
        map.i32(int32_t(i) * 2560).i32(0).i32(0).f32s({0, 0, -1}).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0);
    map.f32s({1, 2, 3, 0, 0, 1, 0}).u32(core_ctrl_u::map_end_marker);
    return map;
}

// Read and saved again the bytes are the same; a second copy takes the
// nodes after the first's. Without a definition the item is saved with a
// token of 0 and reads back without a model.
TEST_F(animated_model_items, the_record_reads_with_a_node_base_and_saves_the_same_bytes)
{
    const test::record_bytes_t map = animated_map("gate", 2);
    auto in = map.file();
    ASSERT_TRUE(controller_->load_map(in.get(), nullptr));
    auto* first = dynamic_cast<animated_model_item_u*>(controller_->items.at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->definition.get(), definitions_.at(0));
    ASSERT_EQ(first->get_node_count(), 2u);
    EXPECT_EQ(first->get_node(0), controller_->nodes.at(1));
    EXPECT_EQ(first->get_node(1), nullptr);
    EXPECT_STREQ(first->get_type_name(), "Animated Model");
    mem_file_t out;
    ASSERT_TRUE(controller_->save_map(&out));
    EXPECT_EQ(test::file_bytes(out), map.bytes);

    auto again = map.file();
    ASSERT_TRUE(controller_->load_map(again.get(), nullptr));
    EXPECT_EQ(controller_->items.at(1)->get_node(0), controller_->nodes.at(3));

    controller_->clear_map();
    auto reread = map.file();
    ASSERT_TRUE(controller_->load_map(reread.get(), nullptr));
    static_cast<animated_model_item_u*>(controller_->items.at(0))->definition.reset();
    mem_file_t without;
    ASSERT_TRUE(controller_->save_map(&without));
    EXPECT_EQ(test::file_bytes(without), animated_map(nullptr, 2).bytes);
    controller_->clear_map();
    log_.messages.clear();
    const test::record_bytes_t nameless_map = animated_map(nullptr, 2);
    auto nameless = nameless_map.file();
    ASSERT_TRUE(controller_->load_map(nameless.get(), nullptr));
    auto* bare = static_cast<animated_model_item_u*>(controller_->items.at(0));
    EXPECT_EQ(bare->definition.get(), nullptr);
    bare->prepare(false);
    EXPECT_EQ(bare->model.get(), nullptr);
    EXPECT_FALSE(log_.has_prefix("Cannot find given model"));
    EXPECT_FALSE(log_.has_prefix("Unable to create the model object"));
}

// A name no definition has: the line and no model. A node count the bytes
// left cannot hold, or a node index past the file's nodes, fails the map.
TEST_F(animated_model_items, an_unknown_model_loads_bare_and_broken_records_fail_the_map)
{
    const test::record_bytes_t unknown_map = animated_map("nosuch", 2);
    auto unknown = unknown_map.file();
    ASSERT_TRUE(controller_->load_map(unknown.get(), nullptr));
    EXPECT_TRUE(log_.has("Cannot find given model nosuch", LOG_ERROR));
    EXPECT_EQ(static_cast<animated_model_item_u*>(controller_->items.at(0))->definition.get(), nullptr);
    controller_->clear_map();

    for (const uint32_t count : {0x40000000u, 0xFFFFFFFFu}) {
        const test::record_bytes_t huge_map = animated_map("gate", count);
        auto huge = huge_map.file();
        EXPECT_FALSE(controller_->load_map(huge.get(), nullptr)) << count;
        EXPECT_EQ(controller_->items.count(), 0u);
    }
    EXPECT_TRUE(log_.has_prefix("[map] An animated model item's 1073741824 nodes cannot fit in the"));

    test::record_bytes_t wrong_node = animated_map("gate", 2);
    // The first node index: after the token and the count.
    const size_t at = 4 + 8 + 4 + 4 + 4 + 4 + 45 + 8 + 4;
    wrong_node.bytes[at] = 7;
    auto broken = wrong_node.file();
    EXPECT_FALSE(controller_->load_map(broken.get(), nullptr));
}

// The editor's new item makes its trigger node 10 m ahead of the start
// node anew, also where a node of the map stands already.
TEST_F(animated_model_items, a_new_item_makes_its_trigger_node_where_another_stands)
{
    const int32_t origin[3] = {0, 0, 0};
    const int32_t ahead[3] = {0, 0, -10 * 256};
    node_item_u* start = controller_->append_node(origin);
    node_item_u* taken = controller_->append_node(ahead);
    owner_ptr_ret_t<kdop_item_u> made = controller_->new_item(KIT_animated_model);
    auto* added = dynamic_cast<animated_model_item_u*>(controller_->append_item(made));
    ASSERT_NE(added, nullptr);
    added->attach_nodes(start, nullptr);
    ASSERT_EQ(added->get_node_count(), 2u);
    EXPECT_EQ(controller_->nodes.count(), 3u);
    const node_item_u* trigger = added->get_node(1);
    EXPECT_NE(trigger, taken);
    EXPECT_EQ(trigger, controller_->nodes.at(2));
    EXPECT_EQ(std::vector<int32_t>(trigger->position, trigger->position + 3), std::vector<int32_t>(ahead, ahead + 3));
    EXPECT_EQ(trigger->forward_item.get(), added);
    EXPECT_EQ(taken->forward_item.get(), nullptr);
}

}  // namespace
}  // namespace zarel
