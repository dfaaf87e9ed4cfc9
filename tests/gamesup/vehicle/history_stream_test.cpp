// Placement history streams: recording with tolerances, sampling, trimming
// and the stored bit format, checked against bytes the test writes by hand.
#include "gamesup/vehicle/history_stream.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/world/world_fixture.h"
#include "support/memory_bit_stream.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

constexpr float body_position_tolerance = 0.1f;
constexpr float body_angle_tolerance = 0.08726647f;

history_stream_base_t body_stream(bool append)
{
    return history_stream_base_t(body_position_tolerance, body_angle_tolerance, append, 0, 0);
}

placement_t at(float x, float y = 0.0f, float z = 0.0f, quat_t q = {})
{
    placement_t p;
    p.position = {x, y, z};
    p.orientation = q;
    return p;
}

std::vector<uint8_t> saved(const history_stream_base_t& stream, uint64_t start = 0, uint64_t length = ~uint64_t(0))
{
    test::memory_bit_writer_t writer;
    stream.save(writer, start, length);
    writer.finish();
    return writer.bytes;
}

// A stationary vehicle keeps two keyframes; each new sample only moves the
// latest one's time. A sample past the tolerance opens a new keyframe, as
// does a turn past 5 degrees.
TEST(history_stream, a_stationary_vehicle_keeps_two_keyframes)
{
    history_stream_base_t stream = body_stream(true);
    for (uint64_t t = 0; t <= 50; t += 10)
        stream.add(t, at(1.0f));
    ASSERT_EQ(stream.keyframes().size(), 2u);
    EXPECT_EQ(stream.keyframes()[0].time, 0u);
    EXPECT_EQ(stream.latest_keyframe_time(), 50u);
    stream.add(60, at(1.05f));
    EXPECT_EQ(stream.keyframes().size(), 2u);
    stream.add(70, at(1.2f));
    EXPECT_EQ(stream.keyframes().size(), 3u);
    stream.add(80, at(1.2f, 0, 0, quat_from_axis_angle({0, 1, 0}, 0.1f)));
    EXPECT_EQ(stream.keyframes().size(), 4u);
    // One time twice replaces the sample: two keyframes of one time would
    // store as the end code.
    stream.add(80, at(3.0f));
    EXPECT_EQ(stream.keyframes().size(), 4u);
    EXPECT_EQ(stream.keyframes().back().sample.position.x, 3.0f);
}

TEST(history_stream, samples_exact_interpolated_cached_and_outside)
{
    history_stream_base_t stream = body_stream(false);
    placement_t out;
    EXPECT_FALSE(stream.sample_at(0, out));
    stream.add(100, at(0.0f));
    stream.add(300, at(10.0f, 0, 0, quat_from_axis_angle({0, 1, 0}, 1.0f)));
    stream.add(200, at(4.0f));
    stream.add(200, at(5.0f));  // overwritten in insert mode
    ASSERT_EQ(stream.keyframes().size(), 3u);

    EXPECT_FALSE(stream.sample_at(99, out));
    ASSERT_TRUE(stream.sample_at(200, out));
    EXPECT_EQ(out.position.x, 5.0f);
    EXPECT_FALSE(stream.last_sample_was_cached());
    ASSERT_TRUE(stream.sample_at(150, out));
    EXPECT_FLOAT_EQ(out.position.x, 2.5f);
    EXPECT_FALSE(stream.last_sample_was_cached());
    placement_t again;
    ASSERT_TRUE(stream.sample_at(150, again));
    EXPECT_TRUE(stream.last_sample_was_cached());
    EXPECT_EQ(again.position.x, out.position.x);
    ASSERT_TRUE(stream.sample_at(250, out));
    EXPECT_FLOAT_EQ(out.position.x, 7.5f);
    EXPECT_NEAR(2.0f * std::acos(out.orientation.w), 0.5f, 1e-4f);
    ASSERT_TRUE(stream.sample_at(1000, out));
    EXPECT_EQ(out.position.x, 10.0f);
    // A new keyframe empties the cache.
    stream.add(250, at(-1.0f));
    ASSERT_TRUE(stream.sample_at(250, out));
    EXPECT_EQ(out.position.x, -1.0f);
}

// Gaps of 511 (9 bits), 512 and 65535 (16 bits) and 65536 (a full time),
// samples whole, moved only, turned only and unchanged, and the end code:
// the bytes written by hand in the stored format.
TEST(history_stream, the_stored_bits_follow_the_format)
{
    history_stream_base_t stream = body_stream(false);
    const quat_t turned = quat_from_axis_angle({1, 0, 0}, 0.5f);
    const uint64_t t0 = 70000;
    const placement_t samples[] = {at(1, 2, 3), at(4, 2, 3), at(4, 2, 3, turned), at(4, 2, 3, turned),
                                   at(5, 5, 5)};
    const uint64_t times[] = {t0, t0 + 511, t0 + 1023, t0 + 1023 + 65535, t0 + 1023 + 65535 + 65536};
    for (int i = 0; i < 5; ++i)
        stream.add(times[i], samples[i]);

    test::memory_bit_writer_t expected;
    expected.write_bit(1);  // first time: full, short form
    expected.write_bit(1);
    expected.write_bits(uint32_t(t0), 32);
    expected.write_bit(1);  // whole sample
    expected.write_vec3(samples[0].position);
    expected.write_quat(samples[0].orientation);
    expected.write_bits(0, 2);  // 511: small code
    expected.write_bits(511, 9);
    expected.write_bits(0b10, 2);  // delta sample, moved
    expected.write_vec3(samples[1].position);
    expected.write_bit(0);
    expected.write_bits(0b10, 2);  // 512: 16 bits
    expected.write_bits(512, 16);
    expected.write_bits(0b00, 2);  // delta, not moved
    expected.write_bit(1);  // turned
    expected.write_quat(turned);
    expected.write_bits(0b10, 2);  // 65535: 16 bits
    expected.write_bits(65535, 16);
    expected.write_bits(0, 3);  // nothing changed
    expected.write_bit(1);  // 65536: a full time
    expected.write_uint64_packed(times[4]);
    expected.write_bits(0b10, 2);
    expected.write_vec3(samples[4].position);
    expected.write_bit(1);
    expected.write_quat(samples[4].orientation);
    expected.write_bits(0, 11);  // the end: a delta of 0
    expected.finish();
    const std::vector<uint8_t> bytes = saved(stream);
    EXPECT_EQ(bytes, expected.bytes);

    // Read back: the same keyframes, written again to the same bytes.
    history_stream_base_t loaded = body_stream(false);
    test::memory_bit_reader_t reader(bytes);
    ASSERT_TRUE(loaded.load(reader));
    ASSERT_EQ(loaded.keyframes().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(loaded.keyframes()[i].time, times[i]);
        EXPECT_EQ(loaded.keyframes()[i].sample.position, samples[i].position);
        EXPECT_EQ(loaded.keyframes()[i].sample.orientation, samples[i].orientation);
    }
    EXPECT_EQ(saved(loaded), bytes);
}

// Times past 32 bits take the long form; an empty stream stores only the
// end code and reads back empty.
TEST(history_stream, long_times_and_empty_streams_read_back)
{
    history_stream_base_t stream = body_stream(false);
    stream.add(uint64_t(1) << 40, at(1));
    stream.add((uint64_t(1) << 40) + 5, at(2));
    const std::vector<uint8_t> bytes = saved(stream);
    history_stream_base_t loaded = body_stream(false);
    test::memory_bit_reader_t reader(bytes);
    ASSERT_TRUE(loaded.load(reader));
    ASSERT_EQ(loaded.keyframes().size(), 2u);
    EXPECT_EQ(loaded.keyframes()[0].time, uint64_t(1) << 40);

    const history_stream_base_t empty = body_stream(false);
    const std::vector<uint8_t> nothing = saved(empty);
    EXPECT_EQ(nothing.size(), 2u);
    history_stream_base_t none = body_stream(false);
    test::memory_bit_reader_t empty_reader(nothing);
    EXPECT_TRUE(none.load(empty_reader));
    EXPECT_FALSE(none.has_keyframes());
}

// A delta sample before any keyframe, a reader that runs dry and a limit
// reached all fail, keeping what was read.
TEST(history_stream, broken_streams_keep_what_they_read)
{
    test::memory_bit_writer_t delta_first;
    delta_first.write_bit(1);
    delta_first.write_uint64_packed(10);
    delta_first.write_bit(0);
    delta_first.write_bits(0, 2);
    delta_first.finish();
    history_stream_base_t a = body_stream(false);
    test::memory_bit_reader_t reader_a(delta_first.bytes);
    EXPECT_FALSE(a.load(reader_a));
    EXPECT_FALSE(a.has_keyframes());

    history_stream_base_t stream = body_stream(false);
    for (uint64_t t = 0; t < 4; ++t)
        stream.add(t * 100 + 1, at(float(t)));
    std::vector<uint8_t> bytes = saved(stream);
    bytes.resize(bytes.size() - 20);
    history_stream_base_t b = body_stream(false);
    test::memory_bit_reader_t reader_b(bytes);
    EXPECT_FALSE(b.load(reader_b));
    EXPECT_GE(b.keyframes().size(), 2u);
    EXPECT_LT(b.keyframes().size(), 4u);

    test::recording_handler_t log;
    const std::vector<uint8_t> whole = saved(stream);
    history_stream_base_t c = body_stream(false);
    test::memory_bit_reader_t reader_c(whole);
    EXPECT_FALSE(c.load(reader_c, 2));
    EXPECT_EQ(c.keyframes().size(), 2u);
}

// Trim keeps the window and the nearest keyframe outside it on each side;
// save writes the same range.
TEST(history_stream, trim_keeps_the_window_and_its_neighbours)
{
    const struct {
        uint64_t start, length;
        std::vector<uint64_t> kept;
    } cases[] = {
        {250, 100, {200, 300, 400}},
        {200, 200, {200, 300, 400}},
        {0, 50, {100}},
        {450, ~uint64_t(0), {400}},
        {0, ~uint64_t(0), {100, 200, 300, 400}},
    };
    for (const auto& c : cases) {
        history_stream_base_t stream = body_stream(false);
        for (uint64_t t = 100; t <= 400; t += 100)
            stream.add(t, at(float(t)));
        const std::vector<uint8_t> window = saved(stream, c.start, c.length);
        stream.trim(c.start, c.length);
        std::vector<uint64_t> kept;
        for (const history_keyframe_t& key : stream.keyframes())
            kept.push_back(key.time);
        EXPECT_EQ(kept, c.kept) << c.start << " " << c.length;
        EXPECT_EQ(saved(stream), window);
    }
}

using history_stream_set = test::world_fixture;

TEST_F(history_stream_set, streams_are_found_by_name_with_the_sets_mode)
{
    owner_ptr_t<history_stream_set_u> set(create_default_unit<history_stream_set_u>());
    ASSERT_TRUE(set);
    set->append_mode = 0;
    set->initial_record_time = 40;
    const uint32_t body = set->find_or_create_stream("a.placement", history_stream_kind_t::body);
    const uint32_t wheel = set->find_or_create_stream("a.wheel.0", history_stream_kind_t::wheel);
    EXPECT_NE(body, wheel);
    EXPECT_EQ(set->find_or_create_stream("a.placement", history_stream_kind_t::wheel), body);
    EXPECT_EQ(set->stream(body)->record_time(), 40u);
    // Insert mode: two samples at one place stay two keyframes.
    history_stream_base_t* stream = set->stream(body);
    for (uint64_t t = 0; t < 3; ++t)
        stream->add(t, at(0));
    EXPECT_EQ(stream->keyframes().size(), 3u);
    // The wheel stream lets a turn of 10 degrees pass, the body stream not.
    set->append_mode = 1;
    history_stream_base_t* w = set->stream(set->find_or_create_stream("b.wheel", history_stream_kind_t::wheel));
    history_stream_base_t* b = set->stream(set->find_or_create_stream("b.body", history_stream_kind_t::body));
    const quat_t ten = quat_from_axis_angle({0, 0, 1}, 0.1745f);
    for (history_stream_base_t* s : {w, b}) {
        s->add(0, at(0));
        s->add(1, at(0));
        s->add(2, at(0, 0, 0, ten));
    }
    EXPECT_EQ(w->keyframes().size(), 2u);
    EXPECT_EQ(b->keyframes().size(), 3u);
}

}  // namespace
}  // namespace zarel
