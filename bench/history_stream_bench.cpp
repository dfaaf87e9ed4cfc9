// One hour of a six-wheeled vehicle driving a winding, rolling path at
// 60 Hz, kept two ways in the same run: recorded into placement history
// streams (a body stream and six wheel streams with their tolerances,
// recorded as the vehicle's recorder does: a keyframe when half a second
// has passed since the latest one) and saved in the stored bit format,
// against writing every raw sample (the time and the seven placements) into
// a byte buffer. The wheels' placements relative to the body carry their
// suspension travel and the front wheels' steering, not their spin. The
// counters give the bytes and seconds of each side and their ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gamesup/vehicle/history_stream.h"
#include "zlcore/math/quat.h"
#include "zlcore/zlutils/bit_stream.h"

namespace zarel {
namespace {

constexpr int frames = 60 * 60 * 60;
constexpr int wheels = 6;
// Stream times in milliseconds; the recorder's interval.
constexpr uint64_t frame_ms = 1000 / 60;
constexpr uint64_t record_interval_ms = 500;

struct frame_t {
    placement_t body;
    placement_t wheel[wheels];
};

std::vector<frame_t> drive()
{
    std::vector<frame_t> path(frames);
    vec3_t position{0.0f, 0.0f, 0.0f};
    float heading = 0.0f;
    const float speed = 20.0f;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < frames; ++i) {
        const float t = float(i) * dt;
        const float turn = 0.3f * std::sin(t / 20.0f);
        heading += turn * dt * 0.5f;
        position = position + vec3_t{std::sin(heading), 0.0f, std::cos(heading)} * (speed * dt);
        position.y = 2.0f * std::sin(position.x / 200.0f) + std::cos(position.z / 150.0f);
        frame_t& f = path[size_t(i)];
        f.body.position = position;
        f.body.orientation = quat_from_euler_radians({heading, 0.02f * std::sin(t), 0.01f * std::cos(t * 0.7f)});
        for (int w = 0; w < wheels; ++w) {
            placement_t& wheel = f.wheel[w];
            wheel.position = {w % 2 ? 1.0f : -1.0f, -0.5f + 0.03f * std::sin(t * 6.0f + float(w)),
                              2.0f - float(w / 2) * 2.5f};
            if (w < 2)
                wheel.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, turn);
        }
    }
    return path;
}

struct byte_sink_t : bit_writer_t {
    std::vector<uint8_t> bytes;
    void write(const void* data, size_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }
};

size_t record_and_save(const std::vector<frame_t>& path)
{
    history_stream_base_t body(0.1f, 0.08726647f, true, 0, 0);
    std::vector<std::unique_ptr<history_stream_base_t>> wheel_streams;
    for (int w = 0; w < wheels; ++w)
        wheel_streams.push_back(std::make_unique<history_stream_base_t>(0.1f, 0.34906587f, true, 0, 0));
    for (int i = 0; i < frames; ++i) {
        const uint64_t now = uint64_t(i) * frame_ms;
        body.set_record_time(now);
        if (body.has_keyframes() && now - body.latest_keyframe_time() < record_interval_ms)
            continue;
        const frame_t& f = path[size_t(i)];
        body.add(now, f.body);
        for (int w = 0; w < wheels; ++w)
            wheel_streams[size_t(w)]->add(now, f.wheel[w]);
    }
    byte_sink_t sink;
    body.save(sink, 0, ~uint64_t(0));
    for (const auto& stream : wheel_streams)
        stream->save(sink, 0, ~uint64_t(0));
    sink.finish();
    return sink.bytes.size();
}

size_t write_raw(const std::vector<frame_t>& path)
{
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (int i = 0; i < frames; ++i) {
        const uint64_t now = uint64_t(i) * frame_ms;
        put(&now, sizeof now);
        const frame_t& f = path[size_t(i)];
        const auto put_placement = [&put](const placement_t& p) {
            const float values[7] = {p.position.x,    p.position.y,    p.position.z,   p.orientation.w,
                                     p.orientation.x, p.orientation.y, p.orientation.z};
            put(values, sizeof values);
        };
        put_placement(f.body);
        for (const placement_t& w : f.wheel)
            put_placement(w);
    }
    return bytes.size();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_placement_history_hour_against_raw_samples(benchmark::State& state)
{
    const std::vector<frame_t> path = drive();
    double history_seconds = 0.0;
    double raw_seconds = 0.0;
    size_t history_bytes = 0;
    size_t raw_bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        history_bytes = record_and_save(path);
        history_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        raw_bytes = write_raw(path);
        raw_seconds += seconds_since(start);
    }
    const double runs = double(state.iterations());
    state.counters["history_bytes"] = double(history_bytes);
    state.counters["raw_bytes"] = double(raw_bytes);
    state.counters["size_ratio"] = double(history_bytes) / double(raw_bytes);
    state.counters["history_s"] = history_seconds / runs;
    state.counters["raw_s"] = raw_seconds / runs;
    state.counters["time_ratio"] = history_seconds / raw_seconds;
}
BENCHMARK(BM_placement_history_hour_against_raw_samples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
