// The pose of a skinned instance: the active slots mixed over the bones'
// rest poses into one matrix per bone, and the skins of the visible parts
// rewritten from those matrices.
#include <array>
#include <cstring>

#include "model/model_anim.h"
#include "model/model_geom.h"
#include "model/model_inst.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Influences read per weight set: bone indices are bytes, so a longer set
// only repeats bones, and a cap keeps one set's cost bounded.
constexpr uint32_t max_influences = 256;

// Runs shorter than this are transformed here: for a few vertices the batch
// kernels' calls cost more than the arithmetic.
constexpr size_t short_run = 8;

// A weight byte's value, b / 255, looked up: the division per influence
// costs more than the rest of a short run.
constexpr std::array<float, 256> weight_values = [] {
    std::array<float, 256> values{};
    for (uint32_t b = 0; b < 256; ++b)
        values[b] = float(b) / 255.0f;
    return values;
}();

vec3_t vec3_of(const float* f) { return {f[0], f[1], f[2]}; }
quat_t quat_of(const float* f) { return {f[0], f[1], f[2], f[3]}; }
vec3_t lerp(const vec3_t& from, const vec3_t& to, float t) { return from + (to - from) * t; }

// L = T(t) R(q) R(u) S(k f) R(u)^T, for column vectors.
mat4_t local_matrix(const quat_t& u, const quat_t& q, const vec3_t& t, const vec3_t& k, float f)
{
    const mat4_t ru = quat_to_matrix(u);
    const mat4_t rq = quat_to_matrix(q);
    const float s[3] = {k.x * f, k.y * f, k.z * f};
    float a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = ru.at(i, 0) * s[0] * ru.at(j, 0) + ru.at(i, 1) * s[1] * ru.at(j, 1) +
                      ru.at(i, 2) * s[2] * ru.at(j, 2);
    mat4_t l{{0, 0, 0, t.x, 0, 0, 0, t.y, 0, 0, 0, t.z, 0, 0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            l.at(i, j) = rq.at(i, 0) * a[0][j] + rq.at(i, 1) * a[1][j] + rq.at(i, 2) * a[2][j];
    return l;
}

// The three rows of m (a matrix's first three) applied to a point (with the
// translation) or a vector (without).
template <bool Point>
void transform_short_run(float* out, const float* in, const float (&m)[12], size_t count, size_t stride)
{
    for (size_t v = 0; v < count; ++v, out += stride, in += stride) {
        const float x = in[0], y = in[1], z = in[2];
        for (int r = 0; r < 3; ++r)
            out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + (Point ? m[4 * r + 3] : 0.0f);
    }
}

}  // namespace

void model_inst_u::evaluate_pose()
{
    if (!(inst_flags & model_inst_pose_stale) || is_rigid() || !model_geom)
        return;
    const uint32_t bone_count = bone_matrices.count();
    const zmg_bone_t* bones = model_geom->get_bones();
    if (bone_count == 0 || !bones) {
        inst_flags &= ~model_inst_pose_stale;
        return;
    }
    pose_scratch_.resize(bone_count);
    pose_matrices_.resize(bone_count);
    for (uint32_t b = 0; b < bone_count; ++b) {
        bone_pose_t& pose = pose_scratch_[b];
        pose.scale_orientation = quat_of(bones[b].scale_orientation);
        pose.rotation = quat_of(bones[b].rotation);
        pose.translation = vec3_of(bones[b].translation);
        pose.scale = vec3_of(bones[b].scale);
    }

    for (uint32_t k = 0; k < active_slots.count(); ++k) {
        const anim_state_t& slot = anim_slots[active_slots[k]];
        model_anim_u* animation = slot.animation.get();
        if (!animation)
            continue;
        const uint32_t frames = animation->get_frame_count();
        const uint32_t channels = animation->get_channel_count();
        const uint8_t* channel_bones = animation->get_channel_bones();
        const zma_key_t* keys = animation->get_keys();
        const float duration = animation->get_frame_durations()[slot.current_frame];
        const float t = duration > 0.0f ? slot.frame_time / duration : 0.0f;
        const uint32_t next = slot.current_frame + 1 < frames ? slot.current_frame + 1 : 1;
        for (uint32_t c = 0; c < channels; ++c) {
            const uint32_t b = channel_bones[c];
            const zma_key_t& key = keys[size_t(slot.current_frame) * channels + c];
            bone_pose_t a{quat_of(key.scale_orientation), quat_of(key.rotation), vec3_of(key.translation),
                          vec3_of(key.scale)};
            if (frames >= 2) {
                const zma_key_t& to = keys[size_t(next) * channels + c];
                a.scale_orientation = quat_slerp(quat_of(to.scale_orientation), a.scale_orientation, t);
                a.rotation = quat_slerp(quat_of(to.rotation), a.rotation, t);
                a.translation = lerp(a.translation, vec3_of(to.translation), t);
                a.scale = lerp(a.scale, vec3_of(to.scale), t);
            }
            if (slot.weight != 1.0f) {
                const zmg_bone_t& rest = bones[b];
                a.scale_orientation = quat_slerp(a.scale_orientation, quat_of(rest.scale_orientation), slot.weight);
                a.rotation = quat_slerp(a.rotation, quat_of(rest.rotation), slot.weight);
                a.translation = lerp(vec3_of(rest.translation), a.translation, slot.weight);
                a.scale = lerp(vec3_of(rest.scale), a.scale, slot.weight);
            }
            bone_pose_t& acc = pose_scratch_[b];
            acc.scale_orientation = quat_slerp(a.scale_orientation, acc.scale_orientation, slot.blend);
            acc.rotation = quat_slerp(a.rotation, acc.rotation, slot.blend);
            acc.translation = lerp(acc.translation, a.translation, slot.blend);
            acc.scale = lerp(acc.scale, a.scale, slot.blend);
        }
    }

    // Parents precede their children (the geometry's check holds to it).
    for (uint32_t b = 0; b < bone_count; ++b) {
        const bone_pose_t& pose = pose_scratch_[b];
        const mat4_t local = local_matrix(pose.scale_orientation, pose.rotation, pose.translation, pose.scale,
                                          bones[b].scale_sign);
        const uint8_t parent = bones[b].parent;
        if (parent == zmg_root_parent)
            pose_matrices_[b] = local;
        else
            math_kernels.mat4_multiply(&pose_matrices_[b], &local, &pose_matrices_[parent]);
        mat4_t inverse_bind;
        std::memcpy(inverse_bind.m, bones[b].inverse_bind, sizeof inverse_bind.m);
        math_kernels.mat4_multiply(&bone_matrices[b], &inverse_bind, &pose_matrices_[b]);
    }
    inst_flags &= ~model_inst_pose_stale;
}

void model_inst_u::update_pose()
{
    if (is_rigid() || !model_geom)
        return;
    evaluate_pose();
    for (uint32_t p = 0; p < part_flags.count(); ++p) {
        if ((part_flags[p] & (model_part_visible | model_part_skin_stale)) ==
            (model_part_visible | model_part_skin_stale)) {
            skin_part(p);
            part_flags[p] &= ~model_part_skin_stale;
        }
    }
}

// Vertices that share a weight set share one blended matrix: it is built once
// per run of such vertices, and the run goes through the batch transforms.
void model_inst_u::skin_part(uint32_t part)
{
    evaluate_pose();
    const model_geom_u& geom = *model_geom.get();
    uint32_t count = 0, first = 0;
    if (!geom.get_part_pieces(part, count, first) || bone_matrices.count() == 0)
        return;
    // The geometry's check keeps every weight set's bones below the bone
    // count, which is the matrices' count.
    const mat4_t* palette = bone_matrices.element_at(0);
    for (uint32_t i = first; i < first + count && i < skin_.size(); ++i) {
        const zmg_piece_t* piece = geom.get_piece(i);
        const uint16_t* sets = geom.get_piece_weight_sets(i);
        const uint8_t* set_bones = geom.get_piece_bone_indices(i);
        const uint8_t* set_weights = geom.get_piece_weights(i);
        const float* positions = geom.get_piece_positions(i);
        const float* normals = geom.get_piece_normals(i);
        const float* tangents = geom.get_piece_tangents(i);
        skin_piece_t& skin = skin_[i];
        const uint32_t vertices = piece->vertex_count;
        const uint32_t influences = piece->influences < max_influences ? piece->influences : max_influences;
        for (uint32_t v = 0; v < vertices;) {
            const uint32_t set = sets[v];
            uint32_t end = v + 1;
            while (end < vertices && sets[end] == set)
                ++end;
            // Only the first three rows are blended: the transforms below
            // read no other.
            float rows[12] = {};
            const size_t at = size_t(set) * piece->influences;
            for (uint32_t k = 0; k < influences && set_weights[at + k]; ++k) {
                const float w = weight_values[set_weights[at + k]];
                const float* bone = palette[set_bones[at + k]].m;
                for (int e = 0; e < 12; ++e)
                    rows[e] += w * bone[e];
            }
            const size_t run = end - v;
            float* out_positions = &skin.positions[3 * size_t(v)];
            float* out_normals = &skin.normals[3 * size_t(v)];
            float* out_tangents = tangents && !skin.tangents.empty() ? &skin.tangents[4 * size_t(v)] : nullptr;
            if (run < short_run) {
                transform_short_run<true>(out_positions, positions + 3 * size_t(v), rows, run, 3);
                transform_short_run<false>(out_normals, normals + 3 * size_t(v), rows, run, 3);
                if (out_tangents)
                    transform_short_run<false>(out_tangents, tangents + 4 * size_t(v), rows, run, 4);
            } else {
                mat4_t blended{};
                std::memcpy(blended.m, rows, sizeof rows);
                math_kernels.mat4_transform_points(out_positions, positions + 3 * size_t(v), &blended, run, 12, 12);
                math_kernels.mat4_transform_vectors(out_normals, normals + 3 * size_t(v), &blended, run, 12, 12);
                if (out_tangents)
                    math_kernels.mat4_transform_vectors(out_tangents, tangents + 4 * size_t(v), &blended, run, 16,
                                                        16);
            }
            v = end;
        }
    }
}

}  // namespace zarel
