// The model files of a 50,000-vertex skinned model (five pieces of 10,000
// vertices with tangents and second colours, 20 bones, two influences) and
// a 100-frame animation of its 20 bones: loaded through the memory manager
// and checked (descriptor, the geometry beside it, the animation), beside a
// plain read of the same three files into memory through the same file
// system. The goal: the load at least half the plain read's speed, that is
// within twice its time. The items are flushed after every load, so each
// iteration reads and checks the files anew.
//
// Then the load once more with a model object made of it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model_bench_world.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model/model_object.h"
#include "ufs/file.h"

namespace zarel {
namespace {

constexpr uint32_t piece_count = 5;
constexpr uint32_t piece_vertices = 10000;
constexpr uint32_t bone_count = 20;
constexpr uint32_t frame_count = 100;
const char* const files[] = {"/bench/truck.zmd", "/bench/truck.zmg", "/bench/truck.zma"};

model_geom_source_t big_geometry()
{
    model_geom_source_t source;
    source.radius = 10;
    source.bones = bench::bone_chain(bone_count, 0.0f);
    for (uint32_t p = 0; p < piece_count; ++p) {
        model_geom_source_t::piece_t piece;
        piece.material = p;
        piece.influences = 2;
        for (uint32_t v = 0; v < piece_vertices; ++v) {
            const float x = float(v % 100) * 0.1f, y = float(v / 100) * 0.1f;
            piece.positions.insert(piece.positions.end(), {x, y, float(p)});
            piece.normals.insert(piece.normals.end(), {0, 0, 1});
            piece.texcoords.insert(piece.texcoords.end(), {x, y});
            piece.colors.push_back(0xFFFFFFFFu);
            piece.second_colors.push_back(0xFF000000u);
            piece.tangents.insert(piece.tangents.end(), {1, 0, 0, 1});
            piece.weight_sets.push_back(uint16_t(v / 500));
        }
        for (uint32_t set = 0; set < piece_vertices / 500; ++set) {
            piece.bone_indices.insert(piece.bone_indices.end(), {uint8_t(set), uint8_t((set + 1) % bone_count)});
            piece.weights.insert(piece.weights.end(), {200, 55});
        }
        for (uint32_t row = 0; row + 1 < 100; ++row)
            for (uint32_t column = 0; column + 1 < 100; ++column) {
                const uint16_t a = uint16_t(row * 100 + column), b = uint16_t(a + 1), c = uint16_t(a + 100),
                               d = uint16_t(a + 101);
                piece.indices.insert(piece.indices.end(), {a, b, d, a, d, c});
            }
        source.pieces.push_back(piece);
        source.parts.push_back({"part" + std::to_string(p), p, 1, 0, 0});
    }
    return source;
}

model_desc_source_t big_descriptor()
{
    model_desc_source_t source;
    source.material_count = piece_count;
    source.looks = {"day", "night"};
    source.variants = {"full", "bare"};
    for (const char* look : {"day", "night"}) {
        std::vector<std::string> paths;
        for (uint32_t m = 0; m < piece_count; ++m)
            paths.push_back(std::string(look) + std::to_string(m) + ".mat");
        source.material_paths.push_back(paths);
    }
    for (uint32_t p = 0; p < piece_count; ++p)
        source.parts.push_back({{"visible", 0, {1, p % 2}, ""}});
    return source;
}

model_anim_source_t big_animation()
{
    model_anim_source_t source;
    source.name = "drive";
    source.length = float(frame_count) / 30;
    source.durations.assign(frame_count, 1.0f / 30);
    for (uint32_t b = 0; b < bone_count; ++b)
        source.channel_bones.push_back(uint8_t(b));
    source.keys.resize(frame_count * bone_count);
    return source;
}

std::vector<bench::model_bench_world_t::file_t> model_files()
{
    std::string error;
    std::vector<bench::model_bench_world_t::file_t> out(3);
    write_model_desc(big_descriptor(), out[0].second, error);
    write_model_geom(big_geometry(), out[1].second, error);
    write_model_anim(big_animation(), out[2].second, error);
    for (int i = 0; i < 3; ++i)
        out[i].first = files[i];
    return out;
}

void BM_model_files_load(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t world(model_files());
    for (auto _ : state) {
        model_desc_u* desc = load_model_desc(files[0]);
        model_anim_u* anim = load_model_anim(files[2]);
        if (!desc || !anim || !desc->ensure_geometry()) {
            state.SkipWithError("the model files did not load");
            return;
        }
        benchmark::DoNotOptimize(desc->get_geometry()->get_piece_positions(piece_count - 1));
        benchmark::DoNotOptimize(anim->get_keys());
        desc->release_geometry_locks();
        world.manager().flush(nullptr);
    }
}
BENCHMARK(BM_model_files_load)->Unit(benchmark::kMillisecond);

// The same load and check, then a skinned object made of the model (its own
// skin copies, one prototype per piece): against the plain read, the goal is
// a third of its speed, that is within three times its time.
void BM_model_files_load_object(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t world(model_files());
    const model_packet_map_t packets;
    for (auto _ : state) {
        model_desc_u* desc = load_model_desc(files[0]);
        model_anim_u* anim = load_model_anim(files[2]);
        model_object_u* object = desc ? desc->create_object(0, 0, packets, false) : nullptr;
        if (!object || !anim) {
            state.SkipWithError("the model files did not make an object");
            return;
        }
        benchmark::DoNotOptimize(object->protos[piece_count - 1]);
        benchmark::DoNotOptimize(anim->get_keys());
        destroy_unit(object);
        run_deferred_unit_destruction();
        world.manager().flush(nullptr);
    }
}
BENCHMARK(BM_model_files_load_object)->Unit(benchmark::kMillisecond);

void BM_model_files_plain_read(benchmark::State& state)
{
    bench::model_bench_world_t world(model_files());
    std::vector<uint8_t> buffers[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<file_t> file = fs_open_read(files[i]);
            buffers[i].resize(size_t(file->get_size()));
            if (!read_at_position(file.get(), buffers[i].data(), buffers[i].size(), 0)) {
                state.SkipWithError("the model files could not be read");
                return;
            }
            benchmark::DoNotOptimize(buffers[i].data());
        }
    }
}
BENCHMARK(BM_model_files_plain_read)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
