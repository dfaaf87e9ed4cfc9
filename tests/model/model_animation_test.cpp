/*
 * Checks how a model instance plays, fades and blends animations and how the result moves its
 * vertices. Starting an animation takes a slot, advancing the slot moves its frame, clock and
 * fade, and update_pose turns the active slots into bone matrices and skinned positions. The tests
 * drive these steps mostly on a two-bone arm, against frames and coordinates worked out
 * beforehand. Where a test writes a slot field directly after the pose was built, it marks the
 * pose stale so that the next update_pose sees the change. The fixture makes a new instance for
 * each test, so slot numbers start again at 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_inst.h"
#include "support/model_scene.h"

namespace zarel {
namespace {

// Tolerance for values that went through float arithmetic; values a slot merely stores, such as a
// weight of 0.75, are compared exactly.
constexpr float eps = 1e-4f;

class model_animation : public testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        // The last argument asks for a rigid instance; false gives one that is posed and skinned.
        inst_ = load_model_desc("/model/test/skinned.zmd")->create_inst(0, 0, false);
        ASSERT_NE(inst_, nullptr);
        idle_ = load_model_anim("/model/test/skinned_idle.zma");
        wave_ = load_model_anim("/model/test/skinned_wave.zma");
        walk_ = load_model_anim("/model/test/skinned_walk.zma");
        ASSERT_TRUE(idle_ && wave_ && walk_);
    }
    void TearDown() override { destroy_unit(inst_); }

    // The reference is to the live slot, so a write through it changes playback without marking
    // the pose stale. The -1 of a refused start would become index 4294967295 here, so the result
    // of start_animation needs a check first.
    model_inst_u::anim_state_t& slot(int32_t index) { return inst_->anim_slots[uint32_t(index)]; }
    // Skinned position of a vertex of the only piece.
    vec3_t position(uint32_t vertex)
    {
        // Posing comes first so that the floats read below belong to the current slots. There are
        // three floats to a vertex: vertex 5 starts at float 15.
        inst_->update_pose();
        const float* p = inst_->piece_positions[0] + 3 * vertex;
        return {p[0], p[1], p[2]};
    }
    void expect_position(uint32_t vertex, vec3_t expected, const std::string& what)
    {
        const vec3_t p = position(vertex);
        EXPECT_NEAR(p.x, expected.x, eps) << what;
        EXPECT_NEAR(p.y, expected.y, eps) << what;
        EXPECT_NEAR(p.z, expected.z, eps) << what;
    }

    test::model_scene_t scene_;
    model_inst_u* inst_ = nullptr;

public:
    // These are public because a test table holds pointers to them written as
    // &model_animation::idle_. A test is a derived class, and C++ does not let it form such a
    // pointer to a protected member through the base class name.
    model_anim_u* idle_ = nullptr;
    model_anim_u* wave_ = nullptr;
    model_anim_u* walk_ = nullptr;
};

// A slot starts with the table's values, is listed by priority and holds
// the animation; stopping frees it for the next start.
TEST_F(model_animation, slots_start_and_stop)
{
    // The refused start must not use up a slot: the next one still gets index 0.
    EXPECT_EQ(inst_->start_animation(nullptr, 1.0f), -1);
    const int32_t a = inst_->start_animation(wave_, 0.75f);
    ASSERT_EQ(a, 0);
    const auto& s = slot(a);
    EXPECT_TRUE(s.in_use);
    EXPECT_EQ(s.flags, uint32_t(anim_play_frames));
    EXPECT_EQ(s.weight, 0.75f);
    EXPECT_EQ(s.blend, 1.0f);
    EXPECT_EQ(s.stop_frame, -1);
    // A playing slot keeps one fix on the animation's item. Stopping must give it back, which the
    // count of 0 for the walk checks further down.
    EXPECT_EQ(wave_->get_item()->fix_count, 1);
    EXPECT_EQ(inst_->get_animation_frame_count(a), 2u);
    EXPECT_EQ(inst_->get_animation_length(a), 1.0f);

    // Slot a is alone in the list when its priority rises, so the order shows in the later starts:
    // b and c go in front of it, and between themselves, with equal priority, keep the order they
    // were started in.
    slot(a).priority = 5;
    const int32_t b = inst_->start_animation(walk_, 1.0f);
    const int32_t c = inst_->start_animation(idle_, 1.0f);
    ASSERT_EQ(inst_->active_slots.count(), 3u);
    EXPECT_EQ(inst_->active_slots[0], uint32_t(b));
    EXPECT_EQ(inst_->active_slots[1], uint32_t(c));
    EXPECT_EQ(inst_->active_slots[2], uint32_t(a));

    inst_->stop_animation(uint32_t(b));
    EXPECT_FALSE(slot(b).in_use);
    EXPECT_EQ(walk_->get_item()->fix_count, 0);
    EXPECT_EQ(inst_->active_slots.count(), 2u);
    // The hole left by b is filled before a new slot is added, so an index kept after a stop may
    // later mean another animation.
    EXPECT_EQ(inst_->start_animation(walk_, 1.0f), b);
    EXPECT_EQ(inst_->pause_animation(uint32_t(a)) & anim_paused, uint32_t(anim_paused));
    EXPECT_EQ(inst_->resume_animation(uint32_t(a)) & anim_paused, 0u);
}

// An animation whose channels name bones the geometry lacks, or that has
// no frames, is refused on that geometry with a message.
TEST_F(model_animation, animations_that_do_not_fit_are_refused)
{
    // The model has bones 0 and 1, so channel bone 2 is the first index out of range.
    const struct {
        const char* name;
        std::vector<float> durations;
        std::vector<uint8_t> bones;
        const char* why;
    } cases[] = {
        {"/model/far.zma", {0.5f}, {0, 2}, "a channel names a bone the model does not have"},
        {"/model/empty.zma", {}, {0}, "it has no frames"},
    };
    for (const auto& c : cases) {
        model_anim_source_t source;
        source.durations = c.durations;
        source.channel_bones = c.bones;
        // The source holds one key for each channel of each frame: 1 x 2 = 2 keys in the first
        // case, 0 x 1 = 0 in the second.
        source.keys.resize(c.durations.size() * c.bones.size());
        std::vector<uint8_t> bytes;
        std::string error;
        // Writing and loading both accept these animations. The refusal has to come from
        // start_animation, where animation and geometry first meet.
        ASSERT_TRUE(write_model_anim(source, bytes, error)) << error;
        scene_.put(c.name, bytes);
        model_anim_u* animation = load_model_anim(c.name);
        ASSERT_NE(animation, nullptr) << c.name;
        test::recording_handler_t log;
        EXPECT_EQ(inst_->start_animation(animation, 1.0f), -1) << c.name;
        EXPECT_TRUE(log.has(std::string("[model] Animation '") + c.name +
                                "' cannot be played on model '/model/test/skinned.zmd': " + c.why + ".",
                            LOG_ERROR))
            << c.name;
        // A refusal must leave nothing behind: no fix on the animation and no entry in the active
        // list.
        EXPECT_EQ(animation->get_item()->fix_count, 0);
        EXPECT_EQ(inst_->active_slots.count(), 0u);
    }
}

// Frames, wrap, stop frames and the frame jump, each from a fresh slot.
TEST_F(model_animation, frames_wrap_and_stop)
{
    enum setup_t { none, jump_2, jump_0_stop_last, finish_on_last, stop_at_minus_1_later, jump_7, jump_minus_1 };
    const struct {
        const char* what;
        model_anim_u* model_animation::*animation;
        // Seconds advanced before the setup, so that a jump or stop frame can also be tried in the
        // middle of a cycle or after a wrap.
        float before;  // advanced before the setup
        setup_t setup;
        float seconds;
        bool running;
        uint32_t frame;
        // Counts on through the wraps, so the frame is this number modulo the frame count. With
        // more than one frame, a wrap goes from the last frame to frame 1 and passes over frame 0,
        // which is still counted. For the walk at 2.1 s, frames 0 to 3 fill 2.0 s, then played
        // goes from 3 to 5 and the frame is 5 % 4 = 1.
        uint32_t played;
    } cases[] = {
        {"one frame wraps to 0", &model_animation::idle_, 0, none, 1.2f, true, 0, 2},
        {"two frames wrap to 1", &model_animation::wave_, 0, none, 1.1f, true, 1, 3},
        {"four frames wrap to 1", &model_animation::walk_, 0, none, 2.1f, true, 1, 5},
        {"a jump holds its frame", &model_animation::walk_, 0.7f, jump_2, 5.0f, false, 2, 2},
        {"frame 0, stop at -1: once through", &model_animation::walk_, 0, jump_0_stop_last, 9.0f, false, 3, 3},
        {"finishing on the last frame", &model_animation::walk_, 1.6f, finish_on_last, 9.0f, false, 3, 7},
        {"stop at -1 after a cycle", &model_animation::walk_, 2.1f, stop_at_minus_1_later, 9.0f, false, 3, 7},
        {"a jump past the end wraps", &model_animation::walk_, 0, jump_7, 0.1f, false, 3, 3},
        {"a negative jump wraps", &model_animation::walk_, 1.2f, jump_minus_1, 0.1f, false, 3, 3},
    };
    for (const auto& c : cases) {
        const int32_t i = inst_->start_animation(this->*c.animation, 1.0f);
        ASSERT_GE(i, 0) << c.what;
        if (c.before > 0)
            inst_->advance_animation_state(uint32_t(i), c.before);
        switch (c.setup) {
        case none: break;
        case jump_2: EXPECT_EQ(inst_->set_animation_frame(uint32_t(i), 2), 2) << c.what; break;
        case jump_0_stop_last:
            // The order matters: a jump makes its frame the stop, so on its own this would hold
            // frame 0. The stop frame set afterwards replaces that hold, and -1 counts from the
            // end: frame 3 of four.
            inst_->set_animation_frame(uint32_t(i), 0);
            EXPECT_EQ(inst_->set_animation_stop_frame(uint32_t(i), -1), 3) << c.what;
            break;
        case finish_on_last:
            ASSERT_EQ(inst_->get_animation_frame(uint32_t(i)), 3u) << c.what;
            // The slot already stands on the last frame, so the cycle to finish is the next one: 3
            // + 4 = 7 in played frames.
            inst_->finish_animation_cycle(uint32_t(i));
            EXPECT_EQ(slot(i).stop_frame, 7) << c.what;
            break;
        case stop_at_minus_1_later:
            ASSERT_EQ(inst_->get_animation_frames_played(uint32_t(i)), 5u) << c.what;
            // Stop frames are kept on the scale of played frames. With 5 played, the last frame of
            // the running cycle is 4 + 3 = 7, not 3, which has already gone by.
            EXPECT_EQ(inst_->set_animation_stop_frame(uint32_t(i), -1), 7) << c.what;
            break;
        case jump_7: EXPECT_EQ(inst_->set_animation_frame(uint32_t(i), 7), 3) << c.what; break;
        case jump_minus_1: EXPECT_EQ(inst_->set_animation_frame(uint32_t(i), -1), 3) << c.what; break;
        }
        EXPECT_EQ(inst_->advance_animation_state(uint32_t(i), c.seconds), c.running) << c.what;
        EXPECT_EQ(inst_->get_animation_frame(uint32_t(i)), c.frame) << c.what;
        EXPECT_EQ(inst_->get_animation_frames_played(uint32_t(i)), c.played) << c.what;
        EXPECT_EQ((inst_->get_animation_flags(uint32_t(i)) & anim_paused) != 0, !c.running) << c.what;
        // The return value and the paused flag must agree: a slot that reports false is paused.
        if (!c.running) {
            // A finished slot stays paused where it stopped.
            EXPECT_FALSE(inst_->advance_animation_state(uint32_t(i), 1.0f)) << c.what;
            EXPECT_EQ(inst_->get_animation_frame(uint32_t(i)), c.frame) << c.what;
        }
        // Frees the slot so that the next row starts from the default values again.
        inst_->stop_animation(uint32_t(i));
    }
}

// Fades with the time left over after a fade: each row is one advance of a
// fresh slot of the two-frame animation.
TEST_F(model_animation, fades_use_their_time)
{
    const uint32_t fade_in = anim_fade_in_first, play = anim_play_frames;
    const struct {
        const char* what;
        uint32_t flags;
        // Rates are blend per second, and a fade out needs a negative one. From 0 to 1 at rate 2
        // takes 0.5 s.
        float blend, target, in_rate, out_rate;
        int32_t stop;
        float seconds;
        bool running;
        // Pending time is what the advance could not use because the slot finished: 0.75 s less a
        // fade of 0.5 s leaves 0.25 s. When frames may play after the fade, the same 0.25 s goes
        // into frame_time instead. At a fade-out stop on frame 1, 0.5 s go to frame 0 and the
        // other 0.25 s at rate -2 bring the blend to 0.5.
        float blend_after, pending, frame_time;
        uint32_t frame, state;
    } cases[] = {
        {"fade in, done with time left", fade_in, 0, 1, 2, 1, -1, 0.75f, false, 1, 0.25f, 0, 0, anim_fading_in},
        {"fade in, short of the target", fade_in, 0, 1, 2, 1, -1, 0.25f, true, 0.5f, 0, 0, 0, anim_fading_in},
        {"fade in to 0.5", fade_in, 0.25f, 0.5f, 1, 1, -1, 0.5f, false, 0.5f, 0.25f, 0, 0, anim_fading_in},
        {"fade in, then play", fade_in | play | anim_hold_while_fading_in, 0, 1, 2, 1, -1, 0.75f, true, 1, 0, 0.25f,
         0, anim_playing},
        {"fade in while playing", fade_in | play, 0, 1, 1, 1, -1, 0.3f, true, 0.3f, 0, 0.3f, 0,
         anim_playing | anim_fading_in},
        {"fade in while playing, done", fade_in | play, 0, 1, 1, 1, -1, 1.2f, true, 1, 0, 0.2f, 1, anim_playing},
        {"fade out at the stop", play | anim_fade_out_at_stop, 1, 1, 1, -2, 1, 0.75f, true, 0.5f, 0, 0, 1,
         anim_fading_out},
        {"fade out at the stop, done", play | anim_fade_out_at_stop, 1, 1, 1, -2, 1, 1.5f, false, 0, 0.5f, 0, 1,
         anim_fading_out},
        {"playing while fading out", play | anim_playing | anim_fading_out, 1, 1, 1, -1, -1, 0.4f, true, 0.6f, 0,
         0.4f, 0, anim_playing | anim_fading_out},
        {"frozen time, fade only", fade_in | play | anim_no_time, 0, 1, 1, 1, -1, 0.4f, true, 0.4f, 0, 0, 0,
         anim_playing | anim_fading_in},
    };
    for (const auto& c : cases) {
        const int32_t i = inst_->start_animation(wave_, 1.0f);
        ASSERT_GE(i, 0);
        auto& s = slot(i);
        // Replaces the flags from the start altogether, so a row without anim_play_frames fades
        // but never plays a frame.
        s.flags = c.flags;
        s.blend = c.blend;
        s.target_blend = c.target;
        s.fade_in_rate = c.in_rate;
        s.fade_out_rate = c.out_rate;
        s.stop_frame = c.stop;
        EXPECT_EQ(inst_->advance_animation_state(uint32_t(i), c.seconds), c.running) << c.what;
        EXPECT_NEAR(s.blend, c.blend_after, eps) << c.what;
        EXPECT_NEAR(s.pending_time, c.pending, eps) << c.what;
        EXPECT_NEAR(s.frame_time, c.frame_time, eps) << c.what;
        EXPECT_EQ(s.current_frame, c.frame) << c.what;
        // The state bits are set by the advance itself, apart from the row that starts out playing
        // and fading out; comparing them shows which phase the slot ended in.
        EXPECT_EQ(s.flags & anim_state_bits, c.state) << c.what;
        EXPECT_EQ((s.flags & anim_paused) != 0, !c.running) << c.what;
        inst_->stop_animation(uint32_t(i));
    }
}

// A finished slot with 0x4 frees itself, also from the walk over the list;
// slots with 0x800 are passed over.
TEST_F(model_animation, advance_animations_walks_the_list)
{
    const int32_t freed = inst_->start_animation(wave_, 1.0f);
    const int32_t skipped = inst_->start_animation(walk_, 1.0f);
    const int32_t running = inst_->start_animation(idle_, 1.0f);
    slot(freed).flags |= anim_free_when_done;
    // Frame 0 lasts 0.5 s, so the advance of 0.6 s below reaches this stop and the slot frees
    // itself while the list is being walked.
    inst_->set_animation_stop_frame(uint32_t(freed), 1);
    slot(skipped).flags |= anim_skip;
    EXPECT_TRUE(inst_->advance_animations(0.6f));
    EXPECT_FALSE(slot(freed).in_use);
    EXPECT_EQ(wave_->get_item()->fix_count, 0);
    EXPECT_EQ(inst_->active_slots.count(), 2u);
    EXPECT_EQ(slot(skipped).frame_time, 0.0f);
    // The slot listed behind the freed one still gets its time, so a removal during the walk must
    // not end it early.
    EXPECT_EQ(inst_->get_animation_frames_played(uint32_t(running)), 1u);
    inst_->pause_animation(uint32_t(running));
    // What is left is one paused and one skipped slot. The skipped one is not paused, yet it does
    // not count as running.
    EXPECT_FALSE(inst_->advance_animations(0.6f));
}

// An animation of length 0 plays frames but never advances its clock.
TEST_F(model_animation, a_zero_length_keeps_the_animation_time)
{
    model_anim_source_t source;
    // Wrapping the clock by this length would mean a remainder by 0, which is not a number in
    // float arithmetic. The frames have durations of their own and must go on regardless.
    source.length = 0;
    source.durations = {0.5f, 0.5f};
    source.channel_bones = {1};
    source.keys.resize(2);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_anim(source, bytes, error)) << error;
    scene_.put("/model/still.zma", bytes);
    const int32_t i = inst_->start_animation(load_model_anim("/model/still.zma"), 1.0f);
    ASSERT_GE(i, 0);
    inst_->advance_animation_state(uint32_t(i), 0.7f);
    EXPECT_EQ(inst_->get_animation_frame(uint32_t(i)), 1u);
    EXPECT_EQ(slot(i).animation_time, 0.0f);

    const int32_t wave = inst_->start_animation(wave_, 1.0f);
    // The clock wraps by the length of 1 s, so 1.25 s leaves 0.25.
    inst_->advance_animation_state(uint32_t(wave), 1.25f);
    EXPECT_NEAR(slot(wave).animation_time, 0.25f, eps);
}

// The two-bone arm against positions worked out by hand: rotated 45 degrees
// about z around the joint at y = 1. Vertex 5 follows the arm alone,
// vertex 2 is weighted 128/255 to the root and 127/255 to the arm.
TEST_F(model_animation, the_pose_of_the_arm)
{
    const vec3_t rest5{0.1f, 2, 0}, rest2{-0.1f, 1, 0};
    expect_position(5, rest5, "rest pose");
    expect_position(2, rest2, "rest pose");

    const float r = std::sqrt(0.5f);
    // Relative to the joint at (0, 1), vertex 5 lies at (0.1, 1). Turned by 45 degrees that is r *
    // (0.1 - 1) and r * (0.1 + 1), and adding the joint back gives about (-0.636, 1.778).
    const vec3_t bent5{r * (0.1f - 1), 1 + r * 1.1f, 0};
    const float w0 = 128.0f / 255, w1 = 127.0f / 255;
    // Skinning blends the positions each bone gives, not the angles: the root leaves the vertex at
    // rest, the arm turns (-0.1, 0) about the joint, and the byte weights add up to 255.
    const vec3_t bent2{w0 * -0.1f + w1 * (-0.1f * r), w0 * 1 + w1 * (1 - 0.1f * r), 0};

    // Half way between the frames.
    const int32_t i = inst_->start_animation(wave_, 1.0f);
    inst_->advance_animation_state(uint32_t(i), 0.25f);
    expect_position(5, bent5, "frame 0.5");
    expect_position(2, bent2, "frame 0.5");
    // A turn about z leaves a normal along z as it was.
    const float* normal = inst_->piece_normals[0] + 3 * 5;
    EXPECT_NEAR(normal[2], 1.0f, eps);

    // Frame 1 (90 degrees) pulled half way to the rest pose: 45 again.
    inst_->set_animation_frame(uint32_t(i), 1);
    slot(i).weight = 0.5f;
    // The weight went straight into the slot, so the pose has to be marked by hand or update_pose
    // could keep the one already built.
    inst_->mark_pose_stale();
    expect_position(5, bent5, "weight 0.5");

    // A later slot of blend 1 wins entirely; a paused earlier one still
    // holds its frame underneath.
    const int32_t idle = inst_->start_animation(idle_, 1.0f);
    // No mark is needed here: starting an animation makes the pose stale by itself.
    expect_position(5, rest5, "the later slot");
    slot(idle).blend = 0.0f;
    inst_->pause_animation(uint32_t(i));
    inst_->mark_pose_stale();
    expect_position(5, bent5, "a paused slot under a slot of blend 0");
    // Bone 1 is the arm. Row 0, column 1 of a turn about z is minus the sine of the angle, here
    // -sin 45.
    EXPECT_NEAR(inst_->bone_matrices[1].at(0, 1), -r, eps);
}

// L = T R(Q) R(U) S(K F) R(U)^T: a bone whose scale axes are turned 90
// degrees about z, scaled (2, 1, 1) with the sign -1, moved to z = 5.
TEST_F(model_animation, scale_orientation_and_sign)
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.parts = {{}};
    desc.material_paths = {{"/model/test/skin.mat"}};
    model_geom_source_t geom;
    model_geom_source_t::bone_t bone;
    bone.name = "b";
    const float r = std::sqrt(0.5f);
    // The real part comes first: cos 45, then the axis z times sin 45, which makes a turn of 90
    // degrees.
    const float turn[4] = {r, 0, 0, r};
    std::copy(turn, turn + 4, bone.scale_orientation);
    bone.scale[0] = 2;
    bone.scale_sign = -1;
    bone.translation[2] = 5;
    geom.bones = {bone};
    geom.parts = {{"body", 0, 1, 0, 0}};
    // Three copies of four vertices: ten in a run of weight set 0, then two
    // in a run of set 1 (the same bone). Long and short runs are skinned by
    // different code, which must agree.
    auto piece = test::quad_piece(0);
    piece.positions = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    piece.normals = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The values are copied before they are appended, because a vector may not insert a range of
    // its own elements. Four vertices become twelve.
    for (auto* values : {&piece.positions, &piece.normals, &piece.texcoords}) {
        const std::vector<float> one = *values;
        for (int copy = 0; copy < 2; ++copy)
            values->insert(values->end(), one.begin(), one.end());
    }
    piece.colors.resize(12, ~0u);
    piece.influences = 1;
    piece.weight_sets = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    // Both weight sets name bone 0 at full weight, so the change of set splits the run without
    // changing where a vertex should go.
    piece.bone_indices = {0, 0};
    piece.weights = {255, 255};
    geom.pieces = {piece};
    ASSERT_TRUE(scene_.put_model("scaled", desc, geom));
    model_inst_u* scaled = load_model_desc("/model/scaled.zmd")->create_inst(0, 0, false);
    ASSERT_NE(scaled, nullptr);
    scaled->update_pose();
    const float* p = scaled->piece_positions[0];
    // Vertex 0 is (1, 1, 1). Turning back by 90 degrees gives (1, -1, 1), scaling by (-2, -1, -1)
    // gives (-2, 1, -1), turning forward gives (-1, -2, -1), and moving by 5 in z gives (-1, -2,
    // 4).
    EXPECT_NEAR(p[0], -1, eps);
    EXPECT_NEAR(p[1], -2, eps);
    EXPECT_NEAR(p[2], 4, eps);
    const float* n = scaled->piece_normals[0];
    // Vertices 10 and 11 are the last copies of 2 and 3, two copies of four earlier, and those lie
    // in the long run.
    for (uint32_t v = 10; v < 12; ++v)
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[3 * v + c], p[3 * (v - 8) + c], eps) << v;
            EXPECT_NEAR(n[3 * v + c], n[3 * (v - 8) + c], eps) << v;
        }
    destroy_unit(scaled);
}

// A rigid instance of a boned model plays slots but never poses or skins.
TEST_F(model_animation, rigid_instances_never_pose)
{
    model_inst_u* rigid = load_model_desc("/model/test/skinned.zmd")->create_inst(0, 0, true);
    ASSERT_NE(rigid, nullptr);
    const int32_t i = rigid->start_animation(wave_, 1.0f);
    ASSERT_GE(i, 0);
    rigid->advance_animations(0.25f);
    rigid->update_pose();
    EXPECT_EQ(rigid->bone_matrices.count(), 0u);
    // Compares addresses, not values: a rigid instance points at the geometry's own positions,
    // which instances may share, so nothing may write through this pointer.
    EXPECT_EQ(rigid->piece_positions[0], rigid->get_geom()->get_piece_positions(0));
    destroy_unit(rigid);
}

// Only visible parts out of date are skinned; a part shown again catches up.
TEST_F(model_animation, hidden_parts_are_not_skinned)
{
    // Hidden before the first pose, so the part still has its rest positions when the animation
    // moves the bones.
    inst_->part_flags[0] &= ~model_part_visible;
    const int32_t i = inst_->start_animation(wave_, 1.0f);
    inst_->advance_animation_state(uint32_t(i), 0.25f);
    inst_->update_pose();
    EXPECT_NEAR(inst_->piece_positions[0][3 * 5 + 1], 2.0f, eps);
    // The stale bit stays on the hidden part as the note that skinning is still owed.
    EXPECT_NE(inst_->part_flags[0] & model_part_skin_stale, 0u);
    inst_->part_flags[0] |= model_part_visible;
    // Nothing has advanced since the last call, so it is the part's own stale bit that brings the
    // skinning about.
    inst_->update_pose();
    // Float 16 is the y of vertex 5: 2 at rest, about 1.778 with the arm at 45 degrees.
    EXPECT_LT(inst_->piece_positions[0][3 * 5 + 1], 1.9f);
    EXPECT_EQ(inst_->part_flags[0] & model_part_skin_stale, 0u);
    EXPECT_EQ(inst_->inst_flags & model_inst_pose_stale, 0u);
}

class model_animation_death : public model_animation {};

TEST_F(model_animation_death, a_slot_past_the_array_ends_the_program)
{
    // One start makes an array of one slot, so index 1 is the first past its end.
    inst_->start_animation(wave_, 1.0f);
    // EXPECT_DEATH runs the statement in a child process, so the instance here survives for the
    // second check and for TearDown.
    EXPECT_DEATH(inst_->advance_animation_state(1, 0.1f), "Index outside array boundaries.");
    EXPECT_DEATH(inst_->set_animation_frame(7, 0), "Index outside array boundaries.");
}

}  // namespace
}  // namespace zarel
