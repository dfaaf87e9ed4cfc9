// Placement history: keyframe streams of a vehicle's placement and of its
// wheels' placements, recorded with a tolerance (a sample close to the two
// latest keyframes only moves the latest one's time), sampled back with
// interpolation, trimmed to a window and stored in a compact bit format.
//
// Stored format, bits least significant first: per keyframe a time code
// (the first a full time: bit 1, then 1 + 32 bits or 0 + 8 bytes; a later
// one bit 0, bit (d > 511) and d in 9 or 16 bits, or bit 1 and a full time)
// and a sample (bit 1 and the whole position and quaternion x, y, z, w, or
// bit 0 and each of the two parts behind a changed bit); the end is a time
// code repeating the previous time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zlcore/math/placement.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

struct bit_reader_t;
struct bit_writer_t;

using history_placement_t = placement_t;

enum class history_stream_kind_t : uint32_t { body, wheel };

struct history_keyframe_t {
    uint64_t time = 0;
    history_placement_t sample;
};

class history_stream_base_t {
public:
    static constexpr uint64_t no_time = ~uint64_t(0);

    history_stream_base_t(float position_tolerance, float angle_tolerance, bool append_mode, uint64_t record_time,
                          uint64_t play_time);
    virtual ~history_stream_base_t() = default;

    virtual void set_record_time(uint64_t time) { record_time_ = time; }
    virtual void set_play_time(uint64_t time) { play_time_ = time; }
    // 0 when empty.
    virtual uint64_t latest_keyframe_time() const;
    virtual bool has_keyframes() const { return !keyframes_.empty(); }
    // Keeps the window start .. start + length (saturating) and the nearest
    // keyframe outside it on each side.
    virtual void trim(uint64_t start, uint64_t length);
    virtual void save(bit_writer_t& writer, uint64_t start, uint64_t length) const;
    // Inserts what it reads until the end code. False on a delta sample
    // before any keyframe, an exhausted reader or more keyframes than the
    // limit (logged); what was read stays.
    virtual bool load(bit_reader_t& reader, size_t keyframe_limit = SIZE_MAX);

    // Adds the sample at the time, by the stream's mode.
    void add(uint64_t time, const history_placement_t& sample);
    // False before the first keyframe or when empty.
    bool sample_at(uint64_t time, history_placement_t& out) const;

    uint64_t record_time() const { return record_time_; }
    uint64_t play_time() const { return play_time_; }
    const std::vector<history_keyframe_t>& keyframes() const { return keyframes_; }
    // Whether the last sample_at came from the cache (tests).
    bool last_sample_was_cached() const { return cache_hit_; }

private:
    bool within_tolerance(const history_placement_t& a, const history_placement_t& b) const;
    void insert(uint64_t time, const history_placement_t& sample);
    void clear_cache() const;
    // The keyframes the window keeps: first and last index.
    void window(uint64_t start, uint64_t length, size_t& first, size_t& last) const;

    float position_tolerance_;
    float angle_tolerance_;
    bool append_mode_;
    uint64_t record_time_;
    uint64_t play_time_;
    std::vector<history_keyframe_t> keyframes_;
    mutable uint64_t cache_time_ = no_time;
    mutable uint64_t cache_from_ = no_time;
    mutable uint64_t cache_to_ = no_time;
    mutable history_placement_t cache_sample_;
    mutable bool cache_hit_ = false;
};

class history_stream_set_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(history_stream_set_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The index of the stream of that name, made with the set's mode and
    // times when missing.
    uint32_t find_or_create_stream(const char* name, history_stream_kind_t kind);
    history_stream_base_t* stream(uint32_t index) const
    {
        return index < streams.size() ? streams[index].get() : nullptr;
    }

    std::vector<std::unique_ptr<history_stream_base_t>> streams;
    std::map<std::string, uint32_t> index_of_name;
    uint8_t append_mode = 1;
    uint64_t initial_record_time = 0;
    uint64_t initial_play_time = 0;
};

// A stream of a set, held while recording or playing.
struct history_stream_ref_t {
    link_ptr_t<history_stream_set_u> set;
    uint32_t index = 0;

    history_stream_base_t* get() const { return set ? set->stream(index) : nullptr; }
};

}  // namespace zarel
