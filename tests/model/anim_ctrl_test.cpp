// The cargo animation controller on the skinned fixture: "walk" (4 frames of
// 0.5 s) as the idle loop and "wave" (2 frames) as the random one.
#include "model/anim_ctrl.h"

#include <gtest/gtest.h>

#include <string>

#include "gamesup/vehicle/vehicle_unit_types.h"
#include "model/cargo_anim_params.h"
#include "model/model_desc.h"
#include "support/model_scene.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class anim_ctrl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        register_vehicle_unit_types(1);
        model_desc_u* desc = load_model_desc("/model/test/skinned.zmd");
        ASSERT_NE(desc, nullptr);
        object_.assign(desc->create_object(0, 0, model_packet_map_t{}, false));
        ASSERT_NE(object_.get(), nullptr);
        ctrl_ = owner_ptr_t<anim_ctrl_u>(create_default_unit<anim_ctrl_u>());
        ASSERT_NE(ctrl_.get(), nullptr);
        ctrl_->random = [this] { return draw_; };
    }
    void TearDown() override
    {
        ctrl_.reset();
        params_.clear();
        object_.reset();
        run_deferred_unit_destruction();
    }

    // The parameters of a cargo unit file; the controller bound to them.
    void bind(const std::string& units)
    {
        scene_.folder.put("def/cargo.kul", "KulNunit {\n" + units + "}\n");
        ASSERT_TRUE(load_filtered_unit_array("/def/cargo.kul", params_));
        log_.messages.clear();
        ASSERT_TRUE(ctrl_->init(object_.get(), params_));
    }
    // The parameter index each active handle plays, in order.
    std::string playing() const
    {
        std::string out;
        for (uint32_t i = 0; i < ctrl_->active.count(); ++i)
            out += std::to_string(ctrl_->active.at(i)->param_index);
        return out;
    }
    uint32_t slot_of(uint32_t handle) const { return uint32_t(ctrl_->active.at(handle)->slot); }

    test::model_scene_t scene_;
    owner_ptr_t<model_object_u> object_;
    owner_ptr_t<anim_ctrl_u> ctrl_;
    owner_array_t<base_anim_param_u> params_;
    int32_t draw_ = 0;
    test::recording_handler_t log_;
};

constexpr const char* walk = "\"/model/test/skinned_walk.zma\"";
constexpr const char* wave = "\"/model/test/skinned_wave.zma\"";

// Chosen in the first random pass, started in the next update to play one
// cycle, and chosen again right after it ends (the 0 s timer goes in the
// update that makes it). A draw of exactly 1.0 is not below probability 1.
TEST_F(anim_ctrl, a_sure_random_animation_without_delay_plays_again_at_once)
{
    bind(std::string("anim_random : cargo.wave { animation: ") + wave + " }\n");
    ctrl_->update(0.0f);
    EXPECT_EQ(ctrl_->pending.count(), 1u);
    EXPECT_EQ(playing(), "");
    ctrl_->update(0.1f);
    EXPECT_EQ(ctrl_->pending.count(), 0u);
    ASSERT_EQ(playing(), "0");
    // From frame 0 of two, the cycle ends on frame 1.
    const uint32_t slot = slot_of(0);
    EXPECT_EQ(object_->anim_slots[slot].stop_frame, 1);
    ctrl_->update(0.5f);
    EXPECT_EQ(playing(), "0");
    EXPECT_TRUE(object_->get_animation_flags(slot) & anim_paused);
    ctrl_->update(0.1f);
    EXPECT_EQ(playing(), "");
    EXPECT_EQ(ctrl_->timers.count(), 0u);
    EXPECT_EQ(ctrl_->pending.count(), 1u);
    EXPECT_EQ(object_->active_slots.count(), 0u);

    ctrl_->clear();
    draw_ = 32767;
    ASSERT_TRUE(ctrl_->init(object_.get(), params_));
    ctrl_->update(0.0f);
    EXPECT_EQ(ctrl_->pending.count(), 0u);
    EXPECT_EQ(ctrl_->timers.count(), 1u);
    EXPECT_TRUE(log_.messages.empty());
}

// The idle loop finishes its cycle and pauses before the random animation
// starts; it is not restarted while the random one waits or plays, and comes
// back (from its time offset) once the random one has ended; the random one
// then waits its delay.
TEST_F(anim_ctrl, a_random_animation_lets_the_idle_loop_it_interrupts_finish_first)
{
    bind(std::string("anim_idle : cargo.walk { animation: ") + walk + "\n time_offset: 0.5 }\n" +
         "anim_random : cargo.wave { animation: " + wave +
         "\n repeat_min_delay: 5\n interrupt_anim_ref[]: \"walk\" }\n");
    ctrl_->update(0.0f);
    ASSERT_EQ(playing(), "0");
    const uint32_t walk_slot = slot_of(0);
    // Started a frame in; the stop frame ends the running cycle.
    EXPECT_EQ(object_->get_animation_frame(walk_slot), 1u);
    EXPECT_EQ(ctrl_->pending.count(), 1u);
    EXPECT_EQ(object_->anim_slots[walk_slot].stop_frame, 3);
    for (int i = 0; i < 2; ++i) {
        ctrl_->update(0.5f);
        EXPECT_EQ(ctrl_->pending.count(), 1u) << i;
    }
    EXPECT_TRUE(object_->get_animation_flags(walk_slot) & anim_paused);
    ctrl_->update(0.1f);
    ASSERT_EQ(playing(), "1");
    EXPECT_EQ(ctrl_->pending.count(), 0u);
    ctrl_->update(0.5f);
    EXPECT_EQ(playing(), "1");
    ctrl_->update(0.1f);
    ASSERT_EQ(playing(), "0");
    ASSERT_EQ(ctrl_->timers.count(), 1u);
    EXPECT_NEAR(ctrl_->timers.at(0)->remaining, 4.9f, 1e-5f);
    EXPECT_EQ(object_->get_animation_frame(slot_of(0)), 1u);
    EXPECT_EQ(object_->anim_slots[slot_of(0)].stop_frame, -1);
    EXPECT_TRUE(log_.messages.empty());
}

// A name that matches no parameter is warned of once, when binding; a
// probability of 0 is never chosen; a second binding is refused and keeps
// the first.
TEST_F(anim_ctrl, unknown_references_impossible_draws_and_a_second_binding)
{
    bind(std::string("anim_idle : cargo.walk { animation: ") + walk + " }\n" +
         "anim_random : cargo.never { animation: " + wave +
         "\n probability: 0\n interrupt_anim_ref[]: \"trot\"\n interrupt_anim_ref[]: \"walk\" }\n");
    ASSERT_EQ(log_.messages.size(), 1u);
    EXPECT_TRUE(log_.has("Animation parameter 'trot' referenced by random animation parameter 'cargo.never' not found!",
                         LOG_WARNING));
    const auto* never = static_cast<const anim_random_u*>(ctrl_->params.at(1));
    ASSERT_EQ(never->interrupt_indices.count(), 1u);
    EXPECT_EQ(never->interrupt_indices[0], 0u);

    // The lowest draw is still not below 0.
    for (int i = 0; i < 20; ++i)
        ctrl_->update(0.1f);
    EXPECT_EQ(playing(), "0");
    EXPECT_EQ(ctrl_->pending.count(), 0u);
    EXPECT_EQ(log_.messages.size(), 1u);

    owner_ptr_t<model_object_u> other(load_model_desc("/model/test/skinned.zmd")->create_object(0, 0, {}, false));
    owner_array_t<base_anim_param_u> none;
    EXPECT_FALSE(ctrl_->init(other.get(), none));
    EXPECT_TRUE(log_.has("Cargo animation controller already inited for model '/model/test/skinned.zmd'!", LOG_ERROR));
    EXPECT_EQ(ctrl_->model.get(), object_.get());
    EXPECT_EQ(ctrl_->params.count(), 2u);
    // Clearing stops what it started.
    ctrl_->clear();
    EXPECT_EQ(object_->active_slots.count(), 0u);
}

// Animations that cannot be started are warned of and tried again: the
// idle one at every pass, the random one whenever it is chosen.
TEST_F(anim_ctrl, animations_that_cannot_start_are_warned_of_and_tried_again)
{
    bind("anim_idle : cargo.stand { }\nanim_random : cargo.kick { }\n");
    ctrl_->update(0.1f);
    EXPECT_TRUE(log_.has("Idle animation 'cargo.stand' could not be started for model '/model/test/skinned.zmd'.",
                         LOG_WARNING));
    EXPECT_EQ(ctrl_->pending.count(), 1u);
    ctrl_->update(0.1f);
    EXPECT_TRUE(log_.has("Random animation 'cargo.kick' could not be started for model '/model/test/skinned.zmd'.",
                         LOG_WARNING));
    EXPECT_EQ(playing(), "");
    EXPECT_EQ(ctrl_->timers.count(), 0u);
    // Chosen again in the same update's random pass.
    EXPECT_EQ(ctrl_->pending.count(), 1u);
    EXPECT_EQ(log_.messages.size(), 3u);
}

}  // namespace
}  // namespace zarel
