/*
 * Exercises a file held in memory in its two forms: one that starts empty and gains pages as it is
 * written, and one bound to bytes the caller owns, which can be read but refuses writes. The
 * growable tests set a position, write, and compare size, page count and content; the bound test
 * checks that reads reach the caller's memory. The last test covers pages whose write ends the
 * process.
 */
#include "zlcore/zlutils/ufs/mem_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarel {
namespace {

std::vector<uint8_t> pattern_bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The i / 241 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1 and byte 1024 is 4, so data taken from the wrong page shows up.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 13 + i / 241);
    return bytes;
}

TEST(mem_file_test, growable_file_makes_only_the_pages_it_writes)
{
    mem_file_t file;
    EXPECT_EQ(file.path(), "<mem-file>");
    EXPECT_FALSE(file.is_buffered());
    file.set_position(2000);
    ASSERT_TRUE(file.write("0123456789", 10));
    EXPECT_EQ(file.size(), 2010u);
    EXPECT_EQ(file.get_size(), 2010u);
    // The counts fit pages of 1024 bytes: 2000 to 2009 lie in page 1, and the skipped page 0 is
    // served by the shared zero page.
    EXPECT_EQ(file.made_page_count(), 1u);
    EXPECT_EQ(file.get_page(0, false), &mem_file_t::zero_page_t::instance());
    EXPECT_EQ(file.get_page(5, false), nullptr);

    // Filled with 0xAA first, so the zeros compared below must come from the read.
    std::vector<uint8_t> head(1024, 0xAA);
    ASSERT_TRUE(read_at_position(&file, head.data(), head.size(), 0));
    EXPECT_EQ(head, std::vector<uint8_t>(1024, 0));
    char tail[10];
    ASSERT_TRUE(read_at_position(&file, tail, 10, 2000));
    EXPECT_EQ(std::string(tail, 10), "0123456789");

    fs_stat_t info;
    ASSERT_TRUE(file.stat(info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ(info.size, 2010u);
    EXPECT_EQ(info.time, 0u);
}

TEST(mem_file_test, writes_span_pages)
{
    mem_file_t file;
    const std::vector<uint8_t> bytes = pattern_bytes(1500);
    file.set_position(1000);
    ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    EXPECT_EQ(file.size(), 2500u);
    // With 1024-byte pages the write puts 24 bytes in page 0, 1024 in page 1 and 452 in page 2.
    EXPECT_EQ(file.made_page_count(), 3u);
    std::vector<uint8_t> all(2500);
    ASSERT_TRUE(read_at_position(&file, all.data(), all.size(), 0));
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 1000), std::vector<uint8_t>(1000, 0));
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 1000, all.end()), bytes);

    // Overwrite inside, then read back through the file's own position.
    file.set_position(1020);
    ASSERT_TRUE(file.write("ab", 2));
    file.set_position(1019);
    char got[4];
    ASSERT_TRUE(file.read(got, 4));
    EXPECT_EQ(std::string(got + 1, 2), "ab");
    // Position 1019 is 19 bytes into the pattern written at 1000, just before the overwrite.
    EXPECT_EQ(uint8_t(got[0]), bytes[19]);
    EXPECT_EQ(file.get_position(), 1023u);
}

TEST(mem_file_test, read_ranges)
{
    mem_file_t file;
    ASSERT_TRUE(file.write("abcd", 4));
    char c;
    struct case_t {
        uint64_t position;
        uint64_t count;
        bool ok;
    };
    // An empty read passes even beyond the end. For ~0 and 2 the sum wraps to 1, and 5 << 32 has
    // low 32 bits of zero; either would look in range if the check overflowed or truncated.
    const case_t cases[] = {
        {100, 0, true}, {4, 1, false}, {3, 1, true}, {0, 5, false}, {~0ull, 2, false}, {5ull << 32, 1, false},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.position);
        std::vector<char> buffer(k.count + 1);
        EXPECT_EQ(read_at_position(&file, buffer.data(), k.count, k.position), k.ok);
    }
    file.set_position(4);
    EXPECT_FALSE(file.read(&c, 1));
    // A refused read leaves the position where it was.
    EXPECT_EQ(file.get_position(), 4u);
    // A write whose end does not fit the 32-bit size is refused, not wrapped.
    file.set_position(5ull << 32);
    EXPECT_FALSE(file.write("x", 1));
    file.set_position(0);
    ASSERT_TRUE(file.read(&c, 1));
    // A position cut to 32 bits would have been 0, and the 'x' would have replaced this byte.
    EXPECT_EQ(c, 'a');
}

TEST(mem_file_test, bound_file_reads_the_caller_data_without_a_copy)
{
    const std::vector<uint8_t> data = pattern_bytes(244369);
    mem_file_t file(data.data(), uint32_t(data.size()));
    EXPECT_EQ(file.path(), "<mem-addr-file>");
    EXPECT_TRUE(file.is_bound());
    EXPECT_EQ(file.page_size(), data.size());
    EXPECT_EQ(file.get_size(), data.size());

    // The one page refers to the caller's bytes: a change to them shows
    // through the file, which a copy would hide.
    auto* page = dynamic_cast<mem_file_t::bound_data_page_t*>(file.get_page(0, false));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->data(), data.data());
    std::vector<uint8_t> shadow(data);
    mem_file_t over_shadow(shadow.data(), uint32_t(shadow.size()));
    // Changed after the file was bound; flipping all bits guarantees a different value.
    shadow[123456] ^= 0xFF;
    uint8_t seen = 0;
    ASSERT_TRUE(read_at_position(&over_shadow, &seen, 1, 123456));
    EXPECT_EQ(seen, shadow[123456]);

    for (auto [position, count] : {std::pair<uint64_t, uint64_t>{0, 244369}, {1000, 1}, {244368, 1}, {70000, 90000}}) {
        std::vector<uint8_t> got(count);
        ASSERT_TRUE(read_at_position(&file, got.data(), count, position));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + position));
    }
    uint8_t one = 0;
    EXPECT_FALSE(read_at_position(&file, &one, 1, 244369));
    file.set_position(0);
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_EQ(file.write_async("x", 1, 0, 1), nullptr);
    // Even an empty write is refused here, unlike an empty read on the growable file.
    EXPECT_FALSE(file.write("", 0));

    mem_file_t empty(data.data(), 0);
    EXPECT_EQ(empty.get_size(), 0u);
    EXPECT_FALSE(read_at_position(&empty, &one, 1, 0));
}

TEST(mem_file_test, pages_that_must_not_change_end_the_program)
{
    // This style runs each death statement in a freshly started process, so the parent survives to
    // check the message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint8_t data[4] = {1, 2, 3, 4};
    mem_file_t::bound_data_page_t bound(data, sizeof data);
    EXPECT_DEATH(bound.write("x", 1, 0), "writing to bound data pages is prohibited");
    EXPECT_DEATH(mem_file_t::zero_page_t::instance().write("x", 1, 0), "writing to ZERO page is not supported!");
}

}  // namespace
}  // namespace zarel
