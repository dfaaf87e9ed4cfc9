/*
 * Records timed placements as keyframes, interpolates between them, cuts them to a window and
 * writes and reads them as bits. The binary searches and the window need keyframes in ascending
 * time: insert keeps that order itself, while append mode relies on the caller to add samples in
 * time order. Loading goes through insert, whatever the stream's mode. Any change to the keyframes
 * drops the one-entry cache in which sample_at keeps its last interpolated result. A stream set
 * creates streams by name and hands out their indices.
 */
#include "gamesup/vehicle/history_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/zlutils/bit_stream.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(history_stream_set_u, "history_stream_set")

namespace {

constexpr uint32_t small_delta_bits = 9;
constexpr uint32_t large_delta_bits = 16;
// Each limit is the largest value its bit width holds, 2^9 - 1 and 2^16 - 1, so a width and its
// limit must change together, and stored streams depend on both.
constexpr uint64_t small_delta_limit = 511;
constexpr uint64_t large_delta_limit = 0xFFFF;

struct tolerances_t {
    float position, angle;
};

// Angles are in radians: about 20 degrees for a wheel and about 5 for any other kind.
tolerances_t tolerances_of(history_stream_kind_t kind)
{
    if (kind == history_stream_kind_t::wheel)
        return {0.1f, 0.34906587f};
    return {0.1f, 0.08726647f};
}

// Compares bit patterns, not values: 0 and -0 differ, while a not-a-number equals its own copy.
// save can thus leave out a part only when it is identical to the last bit.
bool same_bits(const vec3_t& a, const vec3_t& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

bool same_bits(const quat_t& a, const quat_t& b)
{
    return same_bits(vec3_t{a.x, a.y, a.z}, vec3_t{b.x, b.y, b.z}) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

// With a previous time of 1000, time 1400 is a delta of 400 and takes 2 + 9 bits, time 2000 is a
// delta of 1000 and takes 2 + 16 bits, and time 70000 lies too far off and is written in full. The
// width bit goes before the delta because the reader needs it to know how many bits follow.
void write_time_code(bit_writer_t& writer, bool first, uint64_t time, uint64_t previous)
{
    if (!first && time - previous <= large_delta_limit) {
        const uint64_t d = time - previous;
        writer.write_bit(0);
        writer.write_bit(d > small_delta_limit ? 1 : 0);
        writer.write_bits(uint32_t(d), d > small_delta_limit ? large_delta_bits : small_delta_bits);
        return;
    }
    writer.write_bit(1);
    writer.write_uint64_packed(time);
}

// False when the reader runs dry; `full` tells a full time from a delta.
bool read_time_code(bit_reader_t& reader, uint64_t previous, uint64_t& time, bool& full)
{
    uint32_t bit = 0;
    if (!reader.read_bit(bit))
        return false;
    full = bit != 0;
    if (full)
        return reader.read_uint64_packed(time);
    uint32_t large = 0;
    uint32_t d = 0;
    if (!reader.read_bit(large) || !reader.read_bits(large ? large_delta_bits : small_delta_bits, d))
        return false;
    time = previous + d;
    return true;
}

}  // namespace

history_stream_base_t::history_stream_base_t(float position_tolerance, float angle_tolerance, bool append_mode,
                                             uint64_t record_time, uint64_t play_time)
    : position_tolerance_(position_tolerance),
      angle_tolerance_(angle_tolerance),
      append_mode_(append_mode),
      record_time_(record_time),
      play_time_(play_time)
{
}

uint64_t history_stream_base_t::latest_keyframe_time() const
{
    return keyframes_.empty() ? 0 : keyframes_.back().time;
}

bool history_stream_base_t::within_tolerance(const history_placement_t& a, const history_placement_t& b) const
{
    const vec3_t d = a.position - b.position;
    // Comparing squares saves the root, and the negated test also rejects a distance that is not a
    // number.
    if (!(vec3_t::dot(d, d) <= position_tolerance_ * position_tolerance_))
        return false;
    // Rounding can put |w| of two equal rotations a hair above 1.
    const float w = std::clamp(quat_difference(a.orientation, b.orientation).w, -1.0f, 1.0f);
    // The w of a unit quaternion is the cosine of half the rotation angle. A w of 0.99 gives about
    // 0.28 radians, which is within a wheel's tolerance but outside a body's.
    return 2.0f * std::acos(w) < angle_tolerance_;
}

void history_stream_base_t::clear_cache() const { cache_time_ = cache_from_ = cache_to_ = no_time; }

void history_stream_base_t::insert(uint64_t time, const history_placement_t& sample)
{
    // Finds the first keyframe that is not earlier than the time: either the one to overwrite or
    // the one to insert in front of.
    auto at = std::lower_bound(keyframes_.begin(), keyframes_.end(), time,
                               [](const history_keyframe_t& k, uint64_t t) { return k.time < t; });
    if (at != keyframes_.end() && at->time == time)
        at->sample = sample;
    else
        keyframes_.insert(at, {time, sample});
    clear_cache();
}

void history_stream_base_t::add(uint64_t time, const history_placement_t& sample)
{
    if (!append_mode_) {
        insert(time, sample);
        return;
    }
    const size_t n = keyframes_.size();
    // Two keyframes of one time would read back as the end code.
    if (n >= 1 && keyframes_[n - 1].time == time) {
        keyframes_[n - 1].sample = sample;
        clear_cache();
        return;
    }
    // Of two keyframes that are alike, the earlier marks where a rest began and the later how long
    // it has lasted, so a third like sample only extends the later one: rests at 100 and 200 plus
    // a sample at 300 become 100 and 300. Both must be close, since moving the later one after a
    // real movement would stretch that movement over the longer time. The new sample's own
    // placement is dropped, so small differences do not add up unnoticed.
    if (n >= 2 && within_tolerance(sample, keyframes_[n - 1].sample) &&
        within_tolerance(sample, keyframes_[n - 2].sample)) {
        keyframes_[n - 1].time = time;
        clear_cache();
        return;
    }
    keyframes_.push_back({time, sample});
    clear_cache();
}

bool history_stream_base_t::sample_at(uint64_t time, history_placement_t& out) const
{
    cache_hit_ = false;
    if (keyframes_.empty() || time < keyframes_.front().time)
        return false;
    if (time == cache_time_) {
        out = cache_sample_;
        cache_hit_ = true;
        return true;
    }
    auto next = std::lower_bound(keyframes_.begin(), keyframes_.end(), time,
                                 [](const history_keyframe_t& k, uint64_t t) { return k.time < t; });
    // Past the last keyframe its placement holds; nothing is extrapolated.
    if (next == keyframes_.end()) {
        out = keyframes_.back().sample;
        return true;
    }
    if (next->time == time) {
        out = next->sample;
        return true;
    }
    // A predecessor exists: the time is not before the first keyframe, and an exact match has
    // already returned.
    const history_keyframe_t& from = *(next - 1);
    // The times are subtracted as integers first, so large absolute times lose no precision.
    // Between keyframes at 1000 and 3000, time 1500 gives 0.25.
    const float f = float(double(time - from.time) / double(next->time - from.time));
    out.position = from.sample.position + (next->sample.position - from.sample.position) * f;
    out.orientation = quat_slerp(next->sample.orientation, from.sample.orientation, f);
    cache_time_ = time;
    cache_from_ = from.time;
    cache_to_ = next->time;
    cache_sample_ = out;
    return true;
}

// For keyframes at 0, 10, 20, 30 and 40, start 15 and length 10 give an end of 25 and the indices
// 1 and 3, so that both edges can still be interpolated. If no keyframe lies at or before the
// start, or at or after the end, the first or last one stands in. An empty stream yields 0 and 0,
// which index nothing, so callers test for that beforehand.
void history_stream_base_t::window(uint64_t start, uint64_t length, size_t& first, size_t& last) const
{
    const uint64_t end = length > ~uint64_t(0) - start ? ~uint64_t(0) : start + length;
    first = 0;
    for (size_t i = 0; i < keyframes_.size() && keyframes_[i].time <= start; ++i)
        first = i;
    last = keyframes_.empty() ? 0 : keyframes_.size() - 1;
    for (size_t i = first; i < keyframes_.size(); ++i)
        if (keyframes_[i].time >= end) {
            last = i;
            break;
        }
}

void history_stream_base_t::trim(uint64_t start, uint64_t length)
{
    if (keyframes_.empty())
        return;
    size_t first = 0;
    size_t last = 0;
    window(start, length, first, last);
    // The tail goes first, because erasing the head would shift the index in last. As last is
    // never below first, at least one keyframe remains.
    keyframes_.erase(keyframes_.begin() + ptrdiff_t(last) + 1, keyframes_.end());
    keyframes_.erase(keyframes_.begin(), keyframes_.begin() + ptrdiff_t(first));
    clear_cache();
}

void history_stream_base_t::save(bit_writer_t& writer, uint64_t start, uint64_t length) const
{
    uint64_t previous = 0;
    if (!keyframes_.empty()) {
        size_t first = 0;
        size_t last = 0;
        window(start, length, first, last);
        for (size_t i = first; i <= last; ++i) {
            const history_keyframe_t& key = keyframes_[i];
            write_time_code(writer, i == first, key.time, previous);
            // The first keyframe in the window is stored whole, since a reader does not get the
            // one before it.
            if (i == first) {
                writer.write_bit(1);
                writer.write_vec3(key.sample.position);
                writer.write_quat(key.sample.orientation);
            } else {
                const history_placement_t& before = keyframes_[i - 1].sample;
                writer.write_bit(0);
                const bool moved = !same_bits(key.sample.position, before.position);
                writer.write_bit(moved ? 1 : 0);
                if (moved)
                    writer.write_vec3(key.sample.position);
                const bool turned = !same_bits(key.sample.orientation, before.orientation);
                writer.write_bit(turned ? 1 : 0);
                if (turned)
                    writer.write_quat(key.sample.orientation);
            }
            previous = key.time;
        }
    }
    // The end: a delta of 0.
    write_time_code(writer, false, previous, previous);
}

bool history_stream_base_t::load(bit_reader_t& reader, size_t keyframe_limit)
{
    uint64_t previous = 0;
    bool have_previous = false;
    history_placement_t last_sample;
    for (size_t read = 0;; ++read) {
        uint64_t time = 0;
        bool full = false;
        if (!read_time_code(reader, previous, time, full))
            return false;
        // A stream saved empty holds only the end code.
        if (have_previous ? time == previous : (!full && time == 0))
            return true;
        // Tested only after the end code, so a stream of exactly the limit still loads.
        if (read == keyframe_limit) {
            log_error("History stream holds more than %zu keyframes; the rest is not loaded.", keyframe_limit);
            return false;
        }
        uint32_t whole = 0;
        if (!reader.read_bit(whole))
            return false;
        // Parts not marked as changed carry over from the keyframe read just before, not from a
        // neighbour in the stream, which may already have held keyframes of its own.
        history_placement_t sample = last_sample;
        if (whole) {
            if (!reader.read_vec3(sample.position) || !reader.read_quat(sample.orientation))
                return false;
        } else {
            if (!have_previous)
                return false;
            uint32_t changed = 0;
            if (!reader.read_bit(changed) || (changed && !reader.read_vec3(sample.position)))
                return false;
            if (!reader.read_bit(changed) || (changed && !reader.read_quat(sample.orientation)))
                return false;
        }
        insert(time, sample);
        last_sample = sample;
        previous = time;
        have_previous = true;
    }
}

void history_stream_set_u::destroy_attributes()
{
    // The streams and their names are not in the attribute table, so they are released by hand
    // here.
    streams.clear();
    index_of_name.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* history_stream_set_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// The kind matters only on creation; an existing stream of that name keeps its tolerances. New
// streams go to the end, so indices handed out earlier still fit.
uint32_t history_stream_set_u::find_or_create_stream(const char* name, history_stream_kind_t kind)
{
    if (auto found = index_of_name.find(name); found != index_of_name.end())
        return found->second;
    const tolerances_t tolerances = tolerances_of(kind);
    streams.push_back(std::make_unique<history_stream_base_t>(tolerances.position, tolerances.angle,
                                                              append_mode != 0, initial_record_time,
                                                              initial_play_time));
    const uint32_t index = uint32_t(streams.size() - 1);
    index_of_name.emplace(name, index);
    return index;
}

}  // namespace zarel
