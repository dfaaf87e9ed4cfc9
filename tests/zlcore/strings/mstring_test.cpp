/*
 * Checks the zero-terminated string classes through their common base mstring_t, on two kinds of
 * storage. string_dyn_t grows its heap buffer to the exact need and starts out on a shared empty
 * text, while string_local_t has a fixed array and cuts what does not fit. Most operations return
 * false when text was cut or could not be placed, so the tests check the result and the remaining
 * text together. Capacity counts the terminator throughout: a capacity of 8 holds 7 characters.
 */
#include "zlcore/strings/mstring.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

namespace zarel {
namespace {

constexpr uint32_t all = mstring_t::all_chars;

// One call of assign_at and its outcome. Text before position stays, the chosen slice of source
// follows, and the string ends there: count 2 and offset 1 on "wxyz" at position 0 give "xy".
struct assign_case {
    const char* name;
    const char* initial;
    // The largest count used is UINT32_MAX - 1 with offset 2; their 32-bit sum wraps to 0, so an
    // end computed by adding them would read nothing instead of "yz".
    uint32_t count;
    const char* source;
    // Index in the target where writing starts. At 7 of 8 bytes only a terminator fits, and from 8
    // on nothing is written.
    uint32_t position;
    uint32_t offset;
    const char* expected;
    // False when the source was cut or the position left no room for it; a source that simply ends
    // before count is still true.
    bool result;
};

// Every case runs on a local string of 8 bytes, so the room is fixed.
const assign_case assign_cases[] = {
    {"count_zero_cuts_at_position", "abcdef", 0, "xyz", 2, 0, "ab", true},
    {"writes_all_then_terminates", "abc", all, "xyz", 1, 0, "axyz", true},
    {"count_and_offset_pick_a_slice", "abc", 2, "wxyz", 0, 1, "xy", true},
    {"count_beyond_source_stops_at_its_end", "abc", 5, "xy", 0, 0, "xy", true},
    {"offset_beyond_source_cuts_at_position", "abc", all, "xy", 1, 5, "a", true},
    {"offset_beyond_source_with_small_count", "abc", 1, "xy", 1, 5, "a", true},
    {"offset_at_source_end_cuts_at_position", "abc", 3, "xy", 2, 2, "ab", true},
    {"null_source_cuts_at_position", "abc", all, nullptr, 1, 0, "a", true},
    {"too_long_is_cut_to_capacity", "abc", all, "0123456789", 0, 0, "0123456", false},
    {"too_long_with_count_is_cut", "abc", 9, "0123456789", 2, 0, "ab01234", false},
    {"exact_fit", "", all, "0123456", 0, 0, "0123456", true},
    {"last_byte_takes_only_the_terminator", "abc", all, "x", 7, 0, "abc", false},
    {"position_beyond_buffer_writes_nothing", "abc", all, "x", 8, 0, "abc", false},
    {"far_position_writes_nothing", "abc", 1, "x", 1000, 0, "abc", false},
    {"huge_count_plus_offset_reads_whole_source", "abc", UINT32_MAX - 1, "wxyz", 0, 2, "yz", true},
};

TEST(mstring_assign_at, cases_on_a_local_string)
{
    for (const auto& c : assign_cases) {
        SCOPED_TRACE(c.name);
        string_local_t<8> s(c.initial);
        // A source held in an exact-size heap block lets ASan catch a read past its end.
        std::unique_ptr<char[]> source;
        // For a null source the pointer stays empty, and source.get() passes the null on to
        // assign_at.
        if (c.source) {
            source.reset(new char[std::strlen(c.source) + 1]);
            std::strcpy(source.get(), c.source);
        }
        EXPECT_EQ(s.assign_at(c.count, source.get(), c.position, c.offset), c.result);
        EXPECT_STREQ(s.c_str(), c.expected);
    }
}

// There is no spare room after growth: "abc" takes 4 bytes and "abcde" 6. Code that appends in
// small steps therefore reallocates each time the text outgrows its buffer.
TEST(string_dyn, grows_to_exactly_what_is_needed)
{
    string_dyn_t s;
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_TRUE(s.assign_cstr("abc"));
    EXPECT_EQ(s.capacity(), 4u);
    EXPECT_TRUE(s.append_cstr("de"));
    EXPECT_EQ(s.capacity(), 6u);
    EXPECT_STREQ(s.c_str(), "abcde");
    // A shorter text keeps the buffer.
    EXPECT_TRUE(s.assign_cstr("x"));
    EXPECT_EQ(s.capacity(), 6u);
    // The arguments after the text are offset and count, the reverse of assign_at: from index 1,
    // three characters of "hello" are "ell".
    EXPECT_TRUE(s.append_cstr("hello", 1, 3));
    EXPECT_STREQ(s.c_str(), "xell");
    EXPECT_EQ(s.capacity(), 6u);
}

TEST(string_dyn, construction_allocates_length_plus_one)
{
    string_dyn_t a("hello");
    EXPECT_EQ(a.capacity(), 6u);
    // The copy owns a buffer of its own, so each object can free its buffer independently.
    string_dyn_t b(a);
    EXPECT_EQ(b.capacity(), 6u);
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_STREQ(b.c_str(), "hello");
    // Only default construction shares the empty text.
    string_dyn_t empty("");
    EXPECT_EQ(empty.capacity(), 1u);
    EXPECT_FALSE(empty.uses_shared_empty());
    // A null text is treated as an explicit empty one: it gets a one-byte buffer for the
    // terminator instead of the shared text.
    string_dyn_t from_null(string(nullptr));
    EXPECT_EQ(from_null.capacity(), 1u);
    EXPECT_STREQ(from_null.c_str(), "");
}

// ASan reports a free of the shared text as a bad free of a global.
TEST(string_dyn, empty_strings_share_one_text_that_is_never_freed)
{
    // The pointer is kept past the inner block to show that the destructors of its users leave the
    // shared text in place for later strings.
    const char* shared;
    {
        string_dyn_t a;
        string_dyn_t b;
        shared = a.c_str();
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_TRUE(a.uses_shared_empty());
        EXPECT_STREQ(shared, "");
        // Writing nothing into the shared text keeps it shared and unwritten.
        EXPECT_TRUE(a.assign_at(0, "xyz", 0, 0));
        EXPECT_TRUE(a.uses_shared_empty());
        // The scan stops at the terminator before comparing it, so searching for 0 finds nothing.
        // Otherwise it would write 'x' into the text shared by the other empty strings.
        EXPECT_EQ(a.replace_char(0, 'x'), 0u);

        string_dyn_t c("abc");
        c.move_from(a);  // takes the shared text, frees its own
        EXPECT_TRUE(c.uses_shared_empty());
        EXPECT_TRUE(a.uses_shared_empty());
    }
    string_dyn_t later;
    EXPECT_EQ(later.c_str(), shared);
    EXPECT_STREQ(later.c_str(), "");
}

TEST(string_dyn, move_and_copy_construct_range)
{
    string_dyn_t a("first");
    const char* buffer = a.c_str();
    string_dyn_t b;
    // The buffer changes owner without a copy. The source falls back to the shared text with
    // capacity 0, so it stays usable and its destructor has nothing to free.
    b.move_from(a);
    EXPECT_EQ(b.c_str(), buffer);
    EXPECT_EQ(b.capacity(), 6u);
    EXPECT_TRUE(a.uses_shared_empty());
    EXPECT_EQ(a.capacity(), 0u);

    string_dyn_t moved(std::move(b));
    EXPECT_EQ(moved.c_str(), buffer);

    const string_dyn_t source[3] = {string_dyn_t("one"), string_dyn_t(), string_dyn_t("three")};
    // Raw aligned bytes stand in for an array because copy_construct_range constructs into storage
    // that holds no objects yet; assigning there would first use members that were never set.
    alignas(string_dyn_t) unsigned char raw[sizeof(string_dyn_t) * 3];
    auto* copies = reinterpret_cast<string_dyn_t*>(raw);
    string_dyn_t::copy_construct_range(copies, source, 3);
    EXPECT_STREQ(copies[0].c_str(), "one");
    EXPECT_NE(copies[0].c_str(), source[0].c_str());
    EXPECT_STREQ(copies[1].c_str(), "");
    EXPECT_STREQ(copies[2].c_str(), "three");
    // The objects live in raw bytes, so no destructor runs by itself and their buffers would leak
    // without these calls.
    for (int i = 0; i < 3; ++i)
        copies[i].~string_dyn_t();
}

// Growing frees the old buffer, which is also the source here.
TEST(string_dyn, appending_itself_survives_the_growth)
{
    string_dyn_t s("abc");
    EXPECT_TRUE(s.append_cstr(s.c_str()));
    EXPECT_STREQ(s.c_str(), "abcabc");
    EXPECT_EQ(s.capacity(), 7u);
    // Offset 4 into "abcabc" selects "bc", so the source pointer lies inside the buffer and not at
    // its start.
    EXPECT_TRUE(s.append_cstr(s.c_str(), 4));
    EXPECT_STREQ(s.c_str(), "abcabcbc");
    s.append(s.str());
    EXPECT_STREQ(s.c_str(), "abcabcbcabcabcbc");
}

TEST(string_local, cuts_instead_of_growing)
{
    string_local_t<4> s;
    EXPECT_FALSE(s.assign_at(all, "abcdef", 0, 0));
    EXPECT_STREQ(s.c_str(), "abc");
    // Reserving more than the fixed array has no effect and raises no error; capacity stays 4.
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 4u);
    EXPECT_FALSE(s.can_grow());

    string_local_t<4> copy(s);
    EXPECT_NE(copy.c_str(), s.c_str());
    EXPECT_STREQ(copy.c_str(), "abc");
    string_local_t<4> other("x");
    // Assignment copies the characters into the target's own array.
    other = s;
    EXPECT_STREQ(other.c_str(), "abc");
}

TEST(mstring_append_char, needs_room_for_the_character_and_terminator)
{
    string_local_t<4> local("ab");
    // Appending a zero character succeeds without changing the text, even on a dyn string that
    // still uses the shared empty text.
    EXPECT_TRUE(local.append_char(0));
    EXPECT_STREQ(local.c_str(), "ab");
    EXPECT_TRUE(local.append_char('c'));
    EXPECT_STREQ(local.c_str(), "abc");
    // "abcd" would need 5 bytes with its terminator. The character is refused and the old text
    // kept.
    EXPECT_FALSE(local.append_char('d'));
    EXPECT_STREQ(local.c_str(), "abc");

    string_dyn_t dyn;
    EXPECT_TRUE(dyn.append_char(0));
    EXPECT_TRUE(dyn.uses_shared_empty());
    EXPECT_TRUE(dyn.append_char('x'));
    EXPECT_TRUE(dyn.append_char('y'));
    EXPECT_STREQ(dyn.c_str(), "xy");
    EXPECT_EQ(dyn.capacity(), 3u);
}

TEST(mstring_format, grows_a_dyn_string)
{
    string_dyn_t s;
    // The 9 characters of "abc-12345" need 10 bytes, and the 3 appended below bring that to 13,
    // again with no slack.
    EXPECT_TRUE(s.format("%s-%d", "abc", 12345));
    EXPECT_STREQ(s.c_str(), "abc-12345");
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_TRUE(s.append_format("%03d", 7));
    EXPECT_STREQ(s.c_str(), "abc-12345007");
    EXPECT_EQ(s.capacity(), 13u);

    const std::string long_text(1000, 'x');
    // Far longer than the present 13 bytes, so the output has to be measured and the buffer
    // enlarged: 12 + 1000 characters plus a terminator make 1013.
    EXPECT_TRUE(s.append_format("%s", long_text.c_str()));
    EXPECT_EQ(s.length(), 1012u);
    EXPECT_EQ(s.capacity(), 1013u);
    EXPECT_TRUE(s.format("%d", 1));
    EXPECT_STREQ(s.c_str(), "1");
}

TEST(mstring_format, truncates_a_local_string)
{
    string_local_t<8> s;
    // Nine digits meet room for seven; the leading ones are kept.
    EXPECT_FALSE(s.format("%d", 123456789));
    EXPECT_STREQ(s.c_str(), "1234567");
    EXPECT_TRUE(s.format("%s", "abc"));
    EXPECT_TRUE(s.append_format("%s", "defg"));  // exactly fills the buffer
    EXPECT_STREQ(s.c_str(), "abcdefg");
    EXPECT_FALSE(s.append_format("%c", 'h'));
    EXPECT_STREQ(s.c_str(), "abcdefg");
}

TEST(mstring_format, position_outside_the_buffer_writes_nothing)
{
    string_local_t<8> s("abc");
    // vformat_at takes a va_list, which only a function with variable arguments can start, hence
    // this wrapper. The result is saved first because va_end must run before returning.
    struct helper {
        static bool at(mstring_t& target, uint32_t position, const char* format, ...)
        {
            va_list args;
            va_start(args, format);
            const bool result = target.vformat_at(position, format, args);
            va_end(args);
            return result;
        }
    };
    EXPECT_FALSE(helper::at(s, 8, "%s", "x"));
    EXPECT_FALSE(helper::at(s, 50, "%s", "x"));
    EXPECT_STREQ(s.c_str(), "abc");
    // Formatting at position 1 keeps "a" and replaces the rest, so "abc" becomes "a42".
    EXPECT_TRUE(helper::at(s, 1, "%d", 42));
    EXPECT_STREQ(s.c_str(), "a42");
}

struct replace_case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
    bool result;
};

TEST(mstring_replace_all, fills_a_growable_target)
{
    // The search runs left to right without overlap: in "aaa" the first two characters match "aa"
    // and the third is left, giving "ba". An empty search matches nothing, and a null replacement
    // deletes like an empty one.
    const replace_case cases[] = {
        {"a.b.c", ".", "::", "a::b::c", true},
        {"aaa", "aa", "b", "ba", true},
        {".x.", ".", "", "x", true},
        {"a.b", ".", nullptr, "ab", true},
        {"abc", "z", "x", "abc", true},
        {"abc", "", "x", "abc", true},
        {"", "a", "x", "", true},
        {"abcabc", "abc", "abc", "abcabc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        string_dyn_t source(c.text);
        // The target starts with text so that a case which appended to it, or left it alone, would
        // show.
        string_dyn_t target("previous text");
        EXPECT_EQ(source.replace_all(target, c.search, c.replacement), c.result);
        EXPECT_STREQ(target.c_str(), c.expected);
    }
}

TEST(mstring_replace_all, stops_at_the_first_cut_in_a_local_target)
{
    string_local_t<6> target("zz");
    string_dyn_t source("a.b.c");
    // "a::b::c" needs 8 bytes and the target has 6. Output stops inside the second replacement,
    // after 5 characters.
    EXPECT_FALSE(source.replace_all(target, ".", "::"));
    EXPECT_STREQ(target.c_str(), "a::b:");

    string_dyn_t empty_target;
    EXPECT_TRUE(string_dyn_t("x.y").replace_all(empty_target, ".", "-"));
    EXPECT_STREQ(empty_target.c_str(), "x-y");
}

TEST(mstring_replace_all, target_may_be_the_source)
{
    string_dyn_t s("a.b.c");
    // The result is longer than the source, so writing directly over the text being read would
    // destroy the part not yet searched.
    EXPECT_TRUE(s.replace_all(s, ".", "--"));
    EXPECT_STREQ(s.c_str(), "a--b--c");
}

TEST(mstring_replace_char, replaces_in_place_and_counts_the_scan)
{
    string_local_t<16> s("a.b.c");
    // The return value is the number of characters scanned, not of those replaced: 5 here, with 2
    // dots changed.
    EXPECT_EQ(s.replace_char('.', '/'), 5u);
    EXPECT_STREQ(s.c_str(), "a/b/c");
    string_dyn_t d("x");
    EXPECT_EQ(d.replace_char('.', '/'), 1u);
}

TEST(mstring_to_float, converts_the_decimal_text)
{
    EXPECT_FLOAT_EQ(string_local_t<8>("2.25").to_float(), 2.25f);
    EXPECT_FLOAT_EQ(string_dyn_t().to_float(), 0.0f);
}

TEST(mstring_index, reads_and_writes_inside_the_capacity)
{
    string_local_t<4> s("ab");
    s[2] = 'c';
    // Index 2 held the terminator of "ab" and now holds 'c', so a new terminator must go into the
    // last byte.
    s[3] = 0;
    EXPECT_STREQ(s.c_str(), "abc");
    const mstring_t& view = s;
    EXPECT_EQ(view[0], 'a');
}

TEST(mstring_index_death, index_at_capacity_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message is a regular expression; the digits pattern lets the reported line change
    // without breaking the test.
    const char* message = "strings/strings_mutable_impl\\([0-9]+\\): .*: mstring_t bounds check failed";
    string_local_t<4> local("ab");
    EXPECT_DEATH(local[4] = 'x', message);
    // A default string has capacity 0, so even index 0 is out of bounds, although c_str() has a
    // readable terminator there.
    const string_dyn_t empty;
    EXPECT_DEATH((void)empty[0], message);
}

}  // namespace
}  // namespace zarel

#include "zlcore/units/token.h"

namespace zarel {
namespace {

TEST(mstring_append_token, appends_the_name_text)
{
    token_t token;
    // Tokens do not keep letter case, so the appended name comes back in lower case.
    ASSERT_TRUE(token_t::from_string("Road_Item", token));
    string_local_t<32> text;
    text.append("type ");
    text.append_token(token);
    EXPECT_STREQ(text.c_str(), "type road_item");
}

}  // namespace
}  // namespace zarel
