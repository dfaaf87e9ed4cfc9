// Pose and CPU skinning of a 10,000-vertex, 20-bone model (a chain of bones,
// two influences per weight set) while a two-frame animation of every bone
// plays, beside a plain per-vertex matrix-palette loop over the same vertices
// and bone matrices. The goal: within 10% of the plain loop's time. The
// argument is how many consecutive vertices share a weight set: 50, as in a
// model whose vertices are grouped by set, and 1, the worst case, where
// every vertex has a set of its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_bench_world.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model/model_inst.h"

namespace zarel {
namespace {

constexpr uint32_t vertex_count = 10000;
constexpr uint32_t bone_count = 20;

model_geom_source_t skinned_geometry(uint32_t run_length)
{
    model_geom_source_t source;
    source.radius = 10;
    source.bones = bench::bone_chain(bone_count, 0.5f);
    model_geom_source_t::piece_t piece;
    piece.influences = 2;
    for (uint32_t v = 0; v < vertex_count; ++v) {
        const float x = float(v % 100) * 0.1f, y = float(v / 100) * 0.1f;
        piece.positions.insert(piece.positions.end(), {x, y, 0});
        piece.normals.insert(piece.normals.end(), {0, 0, 1});
        piece.texcoords.insert(piece.texcoords.end(), {x, y});
        piece.colors.push_back(0xFFFFFFFFu);
        piece.weight_sets.push_back(uint16_t(v / run_length));
    }
    for (uint32_t set = 0; set < vertex_count / run_length; ++set) {
        piece.bone_indices.insert(piece.bone_indices.end(),
                                  {uint8_t(set % bone_count), uint8_t((set + 1) % bone_count)});
        piece.weights.insert(piece.weights.end(), {200, 55});
    }
    piece.indices = {0, 1, 100};
    source.pieces.push_back(piece);
    source.parts.push_back({"body", 0, 1, 0, 0});
    return source;
}

std::vector<bench::model_bench_world_t::file_t> skinned_files(uint32_t run_length)
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.parts = {{}};
    desc.material_paths = {{"skin.mat"}};
    model_anim_source_t anim;
    anim.length = 2;
    anim.durations = {1, 1};
    for (uint32_t b = 0; b < bone_count; ++b)
        anim.channel_bones.push_back(uint8_t(b));
    anim.keys.resize(2 * bone_count);
    for (uint32_t b = 0; b < bone_count; ++b) {
        anim.keys[b].translation[1] = b ? 0.5f : 0.0f;
        model_anim_source_t::key_t& bent = anim.keys[bone_count + b];
        bent.translation[1] = b ? 0.5f : 0.0f;
        bent.rotation[0] = std::cos(0.05f);
        bent.rotation[3] = std::sin(0.05f);
    }
    std::string error;
    std::vector<bench::model_bench_world_t::file_t> out(3);
    out[0].first = "/bench/arm.zmd";
    write_model_desc(desc, out[0].second, error);
    out[1].first = "/bench/arm.zmg";
    write_model_geom(skinned_geometry(run_length), out[1].second, error);
    out[2].first = "/bench/arm.zma";
    write_model_anim(anim, out[2].second, error);
    return out;
}

// Every iteration moves the animation on, so the pose and the skin are out
// of date and both are computed anew.
void BM_model_pose_and_skinning(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t world(skinned_files(uint32_t(state.range(0))));
    model_desc_u* desc = load_model_desc("/bench/arm.zmd");
    model_inst_u* inst = desc ? desc->create_inst(0, 0, false) : nullptr;
    model_anim_u* anim = load_model_anim("/bench/arm.zma");
    if (!inst || !anim || inst->start_animation(anim, 1.0f) < 0) {
        state.SkipWithError("the skinned model did not load");
        return;
    }
    for (auto _ : state) {
        inst->advance_animations(0.001f);
        inst->update_pose();
        benchmark::DoNotOptimize(inst->piece_positions[0]);
        benchmark::ClobberMemory();
    }
    destroy_unit(inst);
}
BENCHMARK(BM_model_pose_and_skinning)->Arg(50)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference: the same bone matrices, each vertex blending its two
// bones and transforming its position and normal.
void BM_model_skinning_plain_loop(benchmark::State& state)
{
    const model_geom_source_t geom = skinned_geometry(uint32_t(state.range(0)));
    const model_geom_source_t::piece_t& piece = geom.pieces[0];
    std::vector<mat4_t> palette(bone_count);
    for (uint32_t b = 0; b < bone_count; ++b) {
        const float angle = 0.01f * float(b);
        palette[b] = {{std::cos(angle), -std::sin(angle), 0, 0, std::sin(angle), std::cos(angle), 0, 0.5f, 0, 0, 1,
                       0, 0, 0, 0, 1}};
    }
    std::vector<float> positions(3 * vertex_count), normals(3 * vertex_count);
    for (auto _ : state) {
        for (uint32_t v = 0; v < vertex_count; ++v) {
            const size_t set = piece.weight_sets[v] * size_t(piece.influences);
            float m[12] = {};
            for (uint32_t k = 0; k < piece.influences; ++k) {
                const float w = float(piece.weights[set + k]) / 255.0f;
                const mat4_t& bone = palette[piece.bone_indices[set + k]];
                for (int e = 0; e < 12; ++e)
                    m[e] += w * bone.m[e];
            }
            const float* p = &piece.positions[3 * size_t(v)];
            const float* n = &piece.normals[3 * size_t(v)];
            for (int r = 0; r < 3; ++r) {
                positions[3 * size_t(v) + r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
                normals[3 * size_t(v) + r] = m[4 * r] * n[0] + m[4 * r + 1] * n[1] + m[4 * r + 2] * n[2];
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_model_skinning_plain_loop)->Arg(50)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
