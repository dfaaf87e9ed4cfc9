/*
 * Feeds made-up word lists to set_command_line and checks how they are stored and searched.
 * find_option looks for an option from a given word on and also leaves two positions behind: where
 * the option stands and where its parameters end. That state is shared, so the positions must be
 * read before the next search replaces them.
 */
#include "system/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarel {
namespace {

// The result points into the strings of words, so that vector must stay alive and unchanged while
// the pointers are used.
std::vector<const char*> pointers(const std::vector<std::string>& words)
{
    std::vector<const char*> result;
    for (const auto& w : words)
        result.push_back(w.c_str());
    return result;
}

TEST(command_line, finds_options_and_their_parameters)
{
    std::vector<std::string> words = {"trovik", "-env", "a=1", "b=2", "-lenv", "c=3"};
    auto p = pointers(words);
    set_command_line(p.data(), uint32_t(p.size()));
    EXPECT_EQ(command_line_option_index(), 0u);
    EXPECT_EQ(find_option(1, "-env"), 1);
    // The parameters of "-env" are words 2 and 3, so their end is 4, where the next option stands.
    // Behind the last option the end is the word count, 6.
    EXPECT_EQ(command_line_parameter_end(), 4u);
    EXPECT_EQ(find_option(1, "-lenv"), 4);
    EXPECT_EQ(command_line_parameter_end(), 6u);
    // Word 5 lies behind "-lenv" at 4. A miss returns -1 and leaves the option index at the word
    // count.
    EXPECT_EQ(find_option(5, "-lenv"), -1);
    EXPECT_EQ(command_line_option_index(), 6u);
    EXPECT_EQ(find_option(99, "-env"), -1);
    EXPECT_EQ(command_line_word(6), nullptr);
}

TEST(command_line, option_word_zero_is_not_searched_from_one)
{
    std::vector<std::string> words = {"-nocpu", "x"};
    auto p = pointers(words);
    set_command_line(p.data(), 2);
    EXPECT_EQ(find_option(1, "-nocpu"), -1);
    EXPECT_EQ(find_option(0, "-nocpu"), 0);
}

TEST(command_line, option_followed_by_option_has_no_parameters)
{
    std::vector<std::string> words = {"trovik", "-edit", "-rdevice", "gl"};
    auto p = pointers(words);
    set_command_line(p.data(), 4);
    EXPECT_EQ(find_option(1, "-edit"), 1);
    EXPECT_EQ(command_line_parameter_end(), 2u);
}

TEST(command_line, keeps_at_most_128_words_and_refuses_overflowing_text)
{
    std::vector<std::string> words;
    for (int i = 0; i < 140; ++i)
        words.push_back("w" + std::to_string(i));
    auto p = pointers(words);
    set_command_line(p.data(), uint32_t(p.size()));
    EXPECT_EQ(command_line_count(), 128u);
    EXPECT_STREQ(command_line_word(127), "w127");

    std::vector<std::string> long_words = {"trovik", std::string(1500, 'a'), std::string(1000, 'b'), "-x"};
    auto q = pointers(long_words);
    set_command_line(q.data(), 4);
    // The 1000-character word does not fit the 2048-byte area behind the first.
    EXPECT_EQ(command_line_count(), 3u);
    // The refused word takes up no index, so "-x", fourth in the input, is stored as word 2.
    EXPECT_EQ(find_option(1, "-x"), 2);
}

}  // namespace
}  // namespace zarel
