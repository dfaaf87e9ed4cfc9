// The clipboard: the in-memory back end and the way through SDL's, whose
// single-byte texts travel as UTF-8 (the offscreen video driver keeps a
// clipboard of SDL's own, so no desktop is needed).
#include "platform/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace zarel {
namespace {

class clipboard_test : public ::testing::Test {
protected:
    void TearDown() override { clipboard_set_backend(nullptr); }
};

TEST_F(clipboard_test, the_memory_clipboard_fails_until_it_holds_a_text_and_cuts_at_a_zero_byte)
{
    memory_clipboard_t memory;
    clipboard_set_backend(&memory);
    std::string out = "stale";
    EXPECT_FALSE(clipboard_get_text(out));
    EXPECT_EQ(out, "");

    ASSERT_TRUE(clipboard_set_text(std::string_view("ab\0cd", 5)));
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(out, "ab");
    ASSERT_TRUE(clipboard_set_text("hello"));
    ASSERT_TRUE(clipboard_get_text(out, 3));
    EXPECT_EQ(out, "hel");

    memory.clear();
    EXPECT_FALSE(clipboard_get_text(out));
}

TEST_F(clipboard_test, sdl_without_its_video_subsystem_refuses_both_ways)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    std::string out;
    EXPECT_FALSE(clipboard_set_text("text"));
    EXPECT_FALSE(clipboard_get_text(out));
}

TEST_F(clipboard_test, sdl_carries_characters_above_127_as_latin_1_and_marks_what_it_cannot)
{
    test::scoped_env_t driver{"SDL_VIDEODRIVER", "offscreen"};
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string out;
    EXPECT_TRUE(clipboard_set_text("Gr\xFC\xDF" "e 100\xB0"));
    EXPECT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(out, "Gr\xFC\xDF" "e 100\xB0");
    char* raw = SDL_GetClipboardText();
    EXPECT_STREQ(raw, "Gr\u00fc\u00dfe 100\u00b0");
    SDL_free(raw);

    // What another program put there: a euro sign, a broken sequence and an
    // overlong zero each become one '?'.
    ASSERT_EQ(SDL_SetClipboardText("a\xE2\x82\xAC" "b\xC3" "c\xC0\x80" "d"), 0);
    EXPECT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(out, "a?b?c?d");
    EXPECT_TRUE(clipboard_get_text(out, 2));
    EXPECT_EQ(out, "a?");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace zarel
