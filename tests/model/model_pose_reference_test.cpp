// The pose and the skin of an animated model against a reference worked out
// here in double precision, with its own quaternion matrices, slerp, frame
// walk, parent chain, inverse bind and weighted palette: a two-bone model
// whose bones both animate (scale orientation, rotation, translation and
// scale) over three frames of unequal length, sampled inside frames, on
// their boundaries and across the wrap from the last frame to frame 1.
// Beside it, the bounds that keep an animation's work finite.
#include <gtest/gtest.h>

#include <array>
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

// ---- the reference, in double precision

struct dquat_t {
    double w, x, y, z;
};
struct dvec_t {
    double x, y, z;
};
// Row-major 4 x 4 for column vectors: the translation in 3, 7 and 11.
using dmat_t = std::array<double, 16>;

dquat_t dquat(const float (&q)[4]) { return {q[0], q[1], q[2], q[3]}; }
dvec_t dvec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

dmat_t identity()
{
    dmat_t m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

dmat_t multiply(const dmat_t& a, const dmat_t& b)
{
    dmat_t r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

dmat_t transposed(const dmat_t& m)
{
    dmat_t r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = m[4 * j + i];
    return r;
}

// The rotation a unit quaternion stands for, normalised first.
dmat_t rotation(dquat_t q)
{
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
    dmat_t m = identity();
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[4] = 2 * (x * y + w * z);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z - w * x);
    m[8] = 2 * (x * z - w * y);
    m[9] = 2 * (y * z + w * x);
    m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

// From `from` at t = 0 to `to` at t = 1 along the shorter arc.
dquat_t slerp(const dquat_t& from, dquat_t to, double t)
{
    double c = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
    if (c < 0) {
        c = -c;
        to = {-to.w, -to.x, -to.y, -to.z};
    }
    double a = 1 - t, b = t;
    if (c < 0.9999999) {
        const double theta = std::acos(c);
        a = std::sin((1 - t) * theta) / std::sin(theta);
        b = std::sin(t * theta) / std::sin(theta);
    }
    return {a * from.w + b * to.w, a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z};
}

dvec_t lerp(const dvec_t& from, const dvec_t& to, double t)
{
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

struct dpose_t {
    dquat_t u, q;
    dvec_t t, k;
};

dpose_t mix(const dpose_t& from, const dpose_t& to, double t)
{
    return {slerp(from.u, to.u, t), slerp(from.q, to.q, t), lerp(from.t, to.t, t), lerp(from.k, to.k, t)};
}

// T(t) R(q) R(u) S(k f) R(u)^T: scaled along the axes of u, turned by q,
// then moved.
dmat_t local_matrix(const dpose_t& p, double f)
{
    dmat_t scale = identity();
    scale[0] = p.k.x * f;
    scale[5] = p.k.y * f;
    scale[10] = p.k.z * f;
    dmat_t move = identity();
    move[3] = p.t.x;
    move[7] = p.t.y;
    move[11] = p.t.z;
    const dmat_t ru = rotation(p.u);
    return multiply(move, multiply(rotation(p.q), multiply(ru, multiply(scale, transposed(ru)))));
}

// The inverse of an affine matrix: the 3 x 3 part by its cofactors.
dmat_t affine_inverse(const dmat_t& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    dmat_t r = identity();
    r[0] = (e * i - f * h) / det;
    r[1] = (c * h - b * i) / det;
    r[2] = (b * f - c * e) / det;
    r[4] = (f * g - d * i) / det;
    r[5] = (a * i - c * g) / det;
    r[6] = (c * d - a * f) / det;
    r[8] = (d * h - e * g) / det;
    r[9] = (b * g - a * h) / det;
    r[10] = (a * e - b * d) / det;
    for (int row = 0; row < 3; ++row)
        r[4 * row + 3] = -(r[4 * row] * m[3] + r[4 * row + 1] * m[7] + r[4 * row + 2] * m[11]);
    return r;
}

dvec_t transform(const dmat_t& m, const dvec_t& v, double w)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * w, m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * w,
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * w};
}

void axis_angle(float (&out)[4], double x, double y, double z, double degrees)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    const double half = degrees * 3.14159265358979323846 / 360.0;
    out[0] = float(std::cos(half));
    out[1] = float(std::sin(half) * x / n);
    out[2] = float(std::sin(half) * y / n);
    out[3] = float(std::sin(half) * z / n);
}

void set3(float (&out)[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

dpose_t rest_pose(const model_geom_source_t::bone_t& bone)
{
    return {dquat(bone.scale_orientation), dquat(bone.rotation), dvec(bone.translation), dvec(bone.scale)};
}

dpose_t key_pose(const model_anim_source_t::key_t& key)
{
    return {dquat(key.scale_orientation), dquat(key.rotation), dvec(key.translation), dvec(key.scale)};
}

// ---- the model

// Bone 0 "root" (a root), bone 1 "arm" (its child, with a negative scale
// sign); both away from the identity at rest.
std::vector<model_geom_source_t::bone_t> arm_bones()
{
    model_geom_source_t::bone_t root;
    root.name = "root";
    axis_angle(root.rotation, 0, 0, 1, 10);
    set3(root.translation, 0.2f, 0, 0);
    model_geom_source_t::bone_t arm;
    arm.name = "arm";
    arm.parent = 0;
    axis_angle(arm.rotation, 1, 0, 0, 20);
    axis_angle(arm.scale_orientation, 0, 1, 0, 15);
    set3(arm.translation, 0, 1, 0);
    set3(arm.scale, 1, 1.1f, 1);
    arm.scale_sign = -1;
    // Inverse binds from the rest pose, stored as floats.
    dmat_t rest[2];
    for (int b = 0; b < 2; ++b) {
        model_geom_source_t::bone_t& bone = b == 0 ? root : arm;
        const dmat_t local = local_matrix(rest_pose(bone), bone.scale_sign);
        rest[b] = b == 0 ? local : multiply(rest[0], local);
        const dmat_t inverse = affine_inverse(rest[b]);
        for (int e = 0; e < 16; ++e)
            bone.inverse_bind[e] = float(inverse[size_t(e)]);
    }
    return {root, arm};
}

// Channel 0 drives the arm and channel 1 the root, so the channel table is
// read, not assumed to follow the bones.
model_anim_source_t arm_animation()
{
    model_anim_source_t source;
    source.durations = {0.3f, 0.5f, 0.2f};
    source.length = 1.0f;
    source.channel_bones = {1, 0};
    source.keys.resize(6);
    auto arm = [&](int frame) -> model_anim_source_t::key_t& { return source.keys[size_t(frame) * 2]; };
    auto root = [&](int frame) -> model_anim_source_t::key_t& { return source.keys[size_t(frame) * 2 + 1]; };
    axis_angle(arm(0).rotation, 1, 0, 0, 20);
    set3(arm(0).translation, 0, 1, 0);
    axis_angle(arm(1).scale_orientation, 0, 1, 0, 30);
    axis_angle(arm(1).rotation, 0.3, 0, 1, -70);
    set3(arm(1).translation, 0.1f, 1.2f, 0);
    set3(arm(1).scale, 1.5f, 1, 1);
    axis_angle(arm(2).scale_orientation, 0, 1, 0, 60);
    axis_angle(arm(2).rotation, 1, 1, 0, 120);
    set3(arm(2).translation, 0, 0.8f, 0.3f);
    set3(arm(2).scale, 1, 0.7f, 1.2f);
    axis_angle(root(0).rotation, 0, 0, 1, 10);
    set3(root(0).translation, 0.2f, 0, 0);
    axis_angle(root(1).rotation, 0, 1, 0, 50);
    set3(root(1).translation, 0.5f, 0.1f, 0);
    set3(root(1).scale, 1, 1.3f, 1);
    axis_angle(root(2).scale_orientation, 0, 0, 1, 45);
    axis_angle(root(2).rotation, 0, 0, 1, -40);
    set3(root(2).translation, 0, -0.2f, 0.4f);
    set3(root(2).scale, 0.8f, 1, 1);
    return source;
}

// Four vertices: all root, all arm, and two split between the bones.
model_geom_source_t::piece_t arm_piece()
{
    model_geom_source_t::piece_t piece = test::quad_piece(0);
    piece.positions = {0.3f, 0.2f, 0.1f, 0.1f, 1.5f, -0.2f, -0.2f, 1.0f, 0.3f, 0.4f, 1.9f, 0.5f};
    piece.normals = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0.6f, 0, 0.8f};
    piece.influences = 2;
    piece.weight_sets = {0, 1, 2, 3};
    piece.bone_indices = {0, 0, 1, 0, 0, 1, 1, 0};
    piece.weights = {255, 0, 255, 0, 100, 155, 200, 55};
    return piece;
}

struct reference_t {
    dmat_t bones[2];
    std::vector<dvec_t> positions;
    std::vector<dvec_t> normals;
};

// The pose `seconds` after the start of one slot of the weight.
reference_t reference_pose(const std::vector<model_geom_source_t::bone_t>& bones, const model_anim_source_t& anim,
                           const model_geom_source_t::piece_t& piece, double seconds, double weight)
{
    const size_t frames = anim.durations.size();
    size_t frame = 0;
    double left = seconds;
    while (left >= anim.durations[frame]) {
        left -= anim.durations[frame];
        frame = frame + 1 < frames ? frame + 1 : 1;
    }
    const double t = left / anim.durations[frame];
    const size_t next = frame + 1 < frames ? frame + 1 : 1;

    dpose_t pose[2] = {rest_pose(bones[0]), rest_pose(bones[1])};
    for (size_t c = 0; c < anim.channel_bones.size(); ++c) {
        const size_t b = anim.channel_bones[c];
        dpose_t a = mix(key_pose(anim.keys[frame * 2 + c]), key_pose(anim.keys[next * 2 + c]), t);
        if (weight != 1.0)
            a = mix(rest_pose(bones[b]), a, weight);
        pose[b] = a;
    }
    reference_t out;
    dmat_t model_space[2];
    for (size_t b = 0; b < 2; ++b) {
        const dmat_t local = local_matrix(pose[b], bones[b].scale_sign);
        model_space[b] = bones[b].parent == 255 ? local : multiply(model_space[bones[b].parent], local);
        dmat_t inverse_bind;
        for (int e = 0; e < 16; ++e)
            inverse_bind[size_t(e)] = bones[b].inverse_bind[e];
        out.bones[b] = multiply(model_space[b], inverse_bind);
    }
    for (size_t v = 0; v < piece.weight_sets.size(); ++v) {
        dmat_t blended{};
        const size_t set = piece.weight_sets[v];
        for (size_t k = 0; k < piece.influences; ++k) {
            const uint8_t w = piece.weights[set * piece.influences + k];
            if (w == 0)
                break;
            const dmat_t& bone = out.bones[piece.bone_indices[set * piece.influences + k]];
            for (size_t e = 0; e < 16; ++e)
                blended[e] += w / 255.0 * bone[e];
        }
        const dvec_t p{piece.positions[3 * v], piece.positions[3 * v + 1], piece.positions[3 * v + 2]};
        const dvec_t n{piece.normals[3 * v], piece.normals[3 * v + 1], piece.normals[3 * v + 2]};
        out.positions.push_back(transform(blended, p, 1));
        out.normals.push_back(transform(blended, n, 0));
    }
    return out;
}

class model_pose_reference : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene_.make_fixtures()); }

    // A one-part skinned model of the bones and the piece.
    model_inst_u* skinned(const std::string& name, const std::vector<model_geom_source_t::bone_t>& bones,
                          const model_geom_source_t::piece_t& piece)
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"default"};
        desc.variants = {"default"};
        desc.parts = {{}};
        desc.material_paths = {{"/model/test/skin.mat"}};
        model_geom_source_t geom;
        geom.bones = bones;
        geom.parts = {{"body", 0, 1, 0, 0}};
        geom.pieces = {piece};
        if (!scene_.put_model(name, desc, geom))
            return nullptr;
        model_desc_u* loaded = load_model_desc(("/model/" + name + ".zmd").c_str());
        return loaded ? loaded->create_inst(0, 0, false) : nullptr;
    }
    model_anim_u* animation(const std::string& name, const model_anim_source_t& source)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(write_model_anim(source, bytes, error)) << error;
        scene_.put("/model/" + name + ".zma", bytes);
        return load_model_anim(("/model/" + name + ".zma").c_str());
    }

    test::model_scene_t scene_;
};

TEST_F(model_pose_reference, both_bones_animate_inside_between_and_across_the_wrap_of_frames)
{
    const std::vector<model_geom_source_t::bone_t> bones = arm_bones();
    const model_anim_source_t anim = arm_animation();
    const model_geom_source_t::piece_t piece = arm_piece();
    model_inst_u* inst = skinned("arm", bones, piece);
    ASSERT_NE(inst, nullptr);
    model_anim_u* played = animation("arm", anim);
    ASSERT_NE(played, nullptr);

    // Inside frame 0, on its end, inside frame 1, inside the last frame
    // (which leads to frame 1), on the wrap, and in the second cycle.
    const double times[] = {0.1, 0.3, 0.55, 0.9, 1.0, 1.3, 1.6, 1.75};
    constexpr double tolerance = 2e-4;
    for (const double weight : {1.0, 0.6}) {
        for (const double seconds : times) {
            SCOPED_TRACE(testing::Message() << "weight " << weight << " at " << seconds << " s");
            const int32_t slot = inst->start_animation(played, float(weight));
            ASSERT_GE(slot, 0);
            inst->advance_animation_state(uint32_t(slot), float(seconds));
            inst->update_pose();
            const reference_t expected = reference_pose(bones, anim, piece, seconds, weight);
            for (uint32_t b = 0; b < 2; ++b)
                for (uint32_t e = 0; e < 12; ++e)
                    EXPECT_NEAR(inst->bone_matrices[b].m[e], expected.bones[b][e], tolerance)
                        << "bone " << b << " element " << e;
            for (uint32_t v = 0; v < 4; ++v) {
                const float* p = inst->piece_positions[0] + 3 * v;
                const float* n = inst->piece_normals[0] + 3 * v;
                EXPECT_NEAR(p[0], expected.positions[v].x, tolerance) << "vertex " << v;
                EXPECT_NEAR(p[1], expected.positions[v].y, tolerance) << "vertex " << v;
                EXPECT_NEAR(p[2], expected.positions[v].z, tolerance) << "vertex " << v;
                EXPECT_NEAR(n[0], expected.normals[v].x, tolerance) << "vertex " << v;
                EXPECT_NEAR(n[1], expected.normals[v].y, tolerance) << "vertex " << v;
                EXPECT_NEAR(n[2], expected.normals[v].z, tolerance) << "vertex " << v;
            }
            inst->stop_animation(uint32_t(slot));
        }
    }
    destroy_unit(inst);
}

// ---- bounds on the work one animation can cause

// Frames of vanishing length: one advance steps through 65,536 frames at
// most and drops the time it could not use.
TEST_F(model_pose_reference, one_advance_steps_through_at_most_65536_frames)
{
    model_inst_u* inst = load_model_desc("/model/test/skinned.zmd")->create_inst(0, 0, false);
    ASSERT_NE(inst, nullptr);
    model_anim_source_t source;
    source.durations = {1e-9f, 1e-9f};
    source.channel_bones = {1};
    source.keys.resize(2);
    const int32_t slot = inst->start_animation(animation("flicker", source), 1.0f);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(inst->advance_animation_state(uint32_t(slot), 1.0f));
    // The first step enters frame 1; each further one wraps back to frame 1,
    // counting two.
    EXPECT_EQ(inst->get_animation_frames_played(uint32_t(slot)), 1u + 2u * 65535u);
    EXPECT_EQ(inst->anim_slots[uint32_t(slot)].pending_time, 0.0f);
    destroy_unit(inst);
}

// Frames played wrap below 2^30 (modulo the frame count), so a stop frame
// can always be set ahead of them.
TEST_F(model_pose_reference, frames_played_wrap_below_two_to_the_thirty)
{
    model_inst_u* inst = load_model_desc("/model/test/skinned.zmd")->create_inst(0, 0, false);
    ASSERT_NE(inst, nullptr);
    model_anim_source_t source;
    source.durations = {0.25f, 0.25f, 0.25f};
    source.channel_bones = {1};
    source.keys.resize(3);
    const int32_t slot = inst->start_animation(animation("three", source), 1.0f);
    ASSERT_GE(slot, 0);
    model_inst_u::anim_state_t& state = inst->anim_slots[uint32_t(slot)];
    state.current_frame = 1;
    state.frames_played = (1u << 30) - 1;
    EXPECT_TRUE(inst->advance_animation_state(uint32_t(slot), 0.3f));
    EXPECT_EQ(inst->get_animation_frame(uint32_t(slot)), 2u);
    EXPECT_EQ(inst->get_animation_frames_played(uint32_t(slot)), (1u << 30) % 3);
    EXPECT_EQ(inst->set_animation_stop_frame(uint32_t(slot), -1), 2);
    destroy_unit(inst);
}

// A weight set reads 256 influences at most: bone indices are bytes, so a
// longer set only repeats bones. Here the 44 influences past the cap would
// move the vertex 440 m.
TEST_F(model_pose_reference, a_weight_set_reads_at_most_256_influences)
{
    std::vector<model_geom_source_t::bone_t> bones(2);
    bones[0].name = "near";
    bones[1].name = "far";
    set3(bones[1].translation, 0, 10, 0);
    model_geom_source_t::piece_t piece = test::quad_piece(0);
    piece.influences = 300;
    piece.weight_sets = {0, 0, 0, 0};
    piece.bone_indices.assign(300, 0);
    piece.weights.assign(300, 1);
    for (size_t k = 256; k < 300; ++k) {
        piece.bone_indices[k] = 1;
        piece.weights[k] = 255;
    }
    model_inst_u* inst = skinned("crowded", bones, piece);
    ASSERT_NE(inst, nullptr);
    inst->update_pose();
    const float* p = inst->piece_positions[0];
    EXPECT_NEAR(p[0], -256.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(p[1], -256.0f / 255.0f, 1e-5f);
    destroy_unit(inst);
}

}  // namespace
}  // namespace zarel
