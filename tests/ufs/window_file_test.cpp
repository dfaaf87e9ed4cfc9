#include "ufs/window_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ufs/buffer_file.h"

namespace zarel {
namespace {

// Three windows and a bit of numbered bytes after a 5-byte prefix that the
// window file must not show.
constexpr uint64_t prefix = 5;
constexpr uint64_t rest = 3 * uint64_t(window_file_t::window_size) + 123;

uint8_t byte_at(uint64_t offset) { return uint8_t(offset * 7 + offset / 251); }

void fill_numbered(buffer_file_t& source)
{
    std::vector<uint8_t> bytes(prefix + rest);
    for (uint64_t i = 0; i < rest; ++i)
        bytes[prefix + i] = byte_at(i);
    EXPECT_TRUE(source.write(bytes.data(), bytes.size()));
}

void expect_bytes(const std::vector<uint8_t>& got, uint64_t from)
{
    for (uint64_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], byte_at(from + i)) << "at " << from + i;
}

// Small reads that straddle window edges, one larger than a window, skips,
// and reads past the end that move nothing, all give the source's bytes.
TEST(window_file, reads_give_the_sources_rest_across_windows)
{
    buffer_file_t source("/numbered");
    fill_numbered(source);
    window_file_t file(source, prefix, rest);
    EXPECT_EQ(file.get_size(), rest);
    const uint64_t edge = window_file_t::window_size;
    struct step_t {
        uint64_t at;
        uint64_t count;
    };
    for (const step_t step : {step_t{0, 4}, step_t{edge - 2, 4}, step_t{10, 40}, step_t{edge - 1, edge + 2},
                              step_t{3 * edge + 100, 23}, step_t{0, rest}}) {
        SCOPED_TRACE(testing::Message() << step.count << " bytes at " << step.at);
        std::vector<uint8_t> got(step.count);
        file.set_position(step.at);
        ASSERT_TRUE(file.read(got.data(), got.size()));
        EXPECT_EQ(file.get_position(), step.at + step.count);
        expect_bytes(got, step.at);
    }
    file.set_position(rest - 3);
    uint8_t tail[4] = {};
    EXPECT_FALSE(file.read(tail, 4));
    EXPECT_EQ(file.get_position(), rest - 3);
    EXPECT_FALSE(file.read(nullptr, 4));
    EXPECT_TRUE(file.read(nullptr, 3));
    EXPECT_EQ(file.get_position(), rest);
    EXPECT_FALSE(file.write(tail, 1));
}

// A source that refuses its bytes fails the read without moving it.
TEST(window_file, a_refused_source_read_moves_nothing)
{
    buffer_file_t source("/numbered");
    fill_numbered(source);
    window_file_t file(source, prefix, rest + 10);  // claims more than the source holds
    file.set_position(rest);
    uint8_t got[4] = {};
    EXPECT_FALSE(file.read(got, 4));
    EXPECT_EQ(file.get_position(), rest);
    file.set_position(rest - 2);
    EXPECT_FALSE(file.read(got, 4));
    EXPECT_EQ(file.get_position(), rest - 2);
}

}  // namespace
}  // namespace zarel
