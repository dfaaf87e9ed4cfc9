/*
 * Runs mstring_t::read_from_file against an in-memory file whose bytes are built by stored(). The
 * stored form is a length of 8 bytes, low byte first, followed by the characters without a
 * terminator. The tests read such records into growing and fixed strings, skip them with a null
 * target, and feed lengths that are truncated, too large or untrue. A failed read must return
 * false and must not reserve memory for a length the file cannot hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ufs/file.h"
#include "zlcore/strings/mstring.h"

namespace zarel {
namespace {

// Reads from a byte vector; a read past the end fails and consumes nothing.
class memory_file_t final : public file_t {
public:
    explicit memory_file_t(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    bool read(void* buffer, uint64_t size) override
    {
        const uint64_t at = get_position();
        // Comparing with the bytes left avoids computing at + size, which could wrap for a huge
        // size. It relies on the position never being past the end, where the subtraction itself
        // would wrap.
        if (size > bytes_.size() - at)
            return false;
        // A null buffer skips the bytes: the position still advances.
        if (buffer)
            std::memcpy(buffer, bytes_.data() + at, size);
        set_position(at + size);
        return true;
    }
    bool write(const void*, uint64_t) override { return false; }
    bool stat(fs_stat_t& out) override
    {
        out.size = bytes_.size();
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
};

// length and text_bytes are separate so that a record can claim more characters than it has;
// stored(5, "hel", 3) is 11 bytes long instead of 13.
std::vector<unsigned char> stored(uint64_t length, const char* text, size_t text_bytes)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back((unsigned char)(length >> (8 * i)));
    bytes.insert(bytes.end(), text, text + text_bytes);
    return bytes;
}

TEST(mstring_read_from_file, reads_the_stored_form)
{
    memory_file_t file(stored(5, "hello", 5));
    string_dyn_t target;
    EXPECT_TRUE(mstring_t::read_from_file(file, &target));
    EXPECT_STREQ(target.c_str(), "hello");
    EXPECT_EQ(target.capacity(), 6u);

    memory_file_t empty(stored(0, "", 0));
    string_dyn_t nothing;
    EXPECT_TRUE(mstring_t::read_from_file(empty, &nothing));
    EXPECT_STREQ(nothing.c_str(), "");
}

TEST(mstring_read_from_file, without_target_skips_the_characters)
{
    auto bytes = stored(5, "hello", 5);
    auto second = stored(2, "ok", 2);
    // Two records back to back show that the skip is exact: the second starts at byte 13, after 8
    // length bytes and 5 characters.
    bytes.insert(bytes.end(), second.begin(), second.end());
    memory_file_t file(bytes);
    EXPECT_TRUE(mstring_t::read_from_file(file, nullptr));
    string_local_t<8> target;
    EXPECT_TRUE(mstring_t::read_from_file(file, &target));
    EXPECT_STREQ(target.c_str(), "ok");
}

TEST(mstring_read_from_file, failures)
{
    struct failure_case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The low 32 bits of 0x100000005 are 5, so a length cut to 32 bits would wrongly read "hello".
    // 0xFFFFFFFF plus one for the terminator wraps to 0 in 32 bits, which would pass as a tiny
    // buffer.
    const failure_case cases[] = {
        {"short_length", {5, 0, 0}},
        {"short_text", stored(5, "hel", 3)},
        {"length_beyond_32_bits", stored(0x100000005ull, "hello", 5)},
        {"length_all_ones", stored(0xFFFFFFFFull, "hello", 5)},
        {"length_beyond_the_file", stored(0xF0000000ull, "hello", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory_file_t file(c.bytes);
        string_dyn_t target("previous");
        EXPECT_FALSE(mstring_t::read_from_file(file, &target));
        EXPECT_NE(std::strcmp(target.c_str(), "hello"), 0);
        // Nothing is reserved for a length the file cannot hold.
        EXPECT_LT(target.capacity(), 64u);
    }

    // A failed character read leaves the target empty rather than half read.
    memory_file_t short_text(stored(5, "hel", 3));
    string_local_t<8> local("previous");
    EXPECT_FALSE(mstring_t::read_from_file(short_text, &local));
    EXPECT_STREQ(local.c_str(), "");

    // A local string that cannot hold the text refuses it whole.
    memory_file_t too_long(stored(8, "12345678", 8));
    // Eight characters need 9 bytes. The old text stays because the refusal comes before anything
    // is written, unlike the short read above.
    string_local_t<8> small("keep");
    EXPECT_FALSE(mstring_t::read_from_file(too_long, &small));
    EXPECT_STREQ(small.c_str(), "keep");

    memory_file_t skipped_short(stored(5, "hel", 3));
    EXPECT_FALSE(mstring_t::read_from_file(skipped_short, nullptr));
}

}  // namespace
}  // namespace zarel
