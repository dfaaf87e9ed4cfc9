/*
 * Fixes the rules for splitting, joining and stripping path strings, and for refusing those that
 * climb out, largely through tables of inputs and expected results. Splitting and joining treat
 * "/" and "\" alike as separators, while the canonical form keeps a backslash as part of a name.
 * The functions work on strings alone, so no file system is started.
 */
#include "ufs/path.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

// The directory loses its last separator, the extension keeps its dot and the name is what lies
// between. For "dir\sub\f.tar.gz" the last separator ends "dir\sub" and the last dot divides
// "f.tar" from ".gz".
TEST(path_test, split_path_cases)
{
    struct case_t {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // For ".cfg" the leading dot counts as the start of an extension but also stays in the name,
    // so name plus extension does not rebuild that path.
    const case_t cases[] = {
        {"/a/b.c/d", "/a/b.c", "d", ""},  // a dot before the last separator is no extension
        {"/x", "", "x", ""},
        {".cfg", "", ".cfg", ".cfg"},
        {"/def/truck.kul", "/def", "truck", ".kul"},
        {"dir\\sub\\f.tar.gz", "dir\\sub", "f.tar", ".gz"},
        {"mixed/dir\\f.x", "mixed/dir", "f", ".x"},
        {"plain", "", "plain", ""},
        {"a/", "a", "", ""},
        {"", "", "", ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.path);
        // The "?" values show that each out is really written: one left alone would fail even
        // where the empty string is expected.
        std::string directory = "?", name = "?", extension = "?";
        split_path(c.path, &directory, &name, &extension);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);
        std::string only_extension;
        get_extension(c.path, only_extension);
        EXPECT_EQ(only_extension, c.extension);
    }
    split_path("/a/b.c", nullptr, nullptr, nullptr);  // every out may be absent
}

TEST(path_test, find_last_path_separator_cases)
{
    // -1 means no separator, while 0 is a real hit on a leading one, so callers must not test the
    // result as a plain truth value. In "a/b\c" the backslash at index 3 wins over the slash at 1.
    EXPECT_EQ(find_last_path_separator("abc"), -1);
    EXPECT_EQ(find_last_path_separator("/abc"), 0);
    EXPECT_EQ(find_last_path_separator("a/b\\c"), 3);
}

TEST(path_test, join_and_extension_cases)
{
    struct case_t {
        const char* directory;
        const char* name;
        const char* extension;
        const char* joined;
        const char* with_extension;
    };
    // A separator is added only when the directory does not already end in one of either kind.
    // "tobj" and ".tobj" both give "/dir/f.tobj", and an empty extension adds no dot.
    const case_t cases[] = {
        {"/dir/", "f", "tobj", "/dir/f", "/dir/f.tobj"},
        {"/dir/", "f", ".tobj", "/dir/f", "/dir/f.tobj"},
        {"/dir", "f", "", "/dir/f", "/dir/f"},
        {"c:\\data\\", "f", "mat", "c:\\data\\f", "c:\\data\\f.mat"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.with_extension);
        std::string out;
        join_path(c.directory, c.name, out);
        EXPECT_EQ(out, c.joined);
        // out still holds the joined path from above, so this also shows that the old content is
        // replaced and not added to.
        EXPECT_TRUE(make_path_with_extension(c.directory, c.name, out, c.extension));
        EXPECT_EQ(out, c.with_extension);
    }
}

TEST(path_test, strip_and_replace)
{
    std::string path = "/a/b/";
    EXPECT_TRUE(strip_trailing_separator(path));
    EXPECT_EQ(path, "/a/b");
    // The result tells whether a separator was removed; with none left the call returns false.
    EXPECT_FALSE(strip_trailing_separator(path));
    path = "a\\";
    EXPECT_TRUE(strip_trailing_separator(path));
    EXPECT_EQ(path, "a");

    struct case_t {
        const char* before;
        const char* extension;
        const char* after;
    };
    // Only a dot after the last separator starts an extension: "/t.d/a" gains ".dds" and keeps its
    // folder name, and "a.b.c" loses just ".c".
    const case_t cases[] = {
        {"/t/a.tga", ".dds", "/t/a.dds"},
        {"/t.d/a", ".dds", "/t.d/a.dds"},
        {"a.b.c", ".x", "a.b.x"},
    };
    for (const case_t& c : cases) {
        std::string s = c.before;
        replace_extension(s, c.extension);
        EXPECT_EQ(s, c.after);
    }
}

TEST(path_test, paths_that_climb_out_are_refused)
{
    struct case_t {
        const char* path;
        bool inside;
    };
    // What counts is the depth along the way: "/a/../b" goes 1, 0, 1 and stays inside, while
    // "/a/../../etc" falls below 0. Backslashes separate here too, and dots inside a name, as in
    // "a..b", do not climb.
    const case_t cases[] = {
        {"/def/a.kul", true},       {"/a/../b", true},        {"./a/./b/..", true},
        {"/..", false},             {"/a/../../etc", false},  {"..\\x", false},
        {"/a/b/../../../x", false}, {"/a..b/..c", true},      {"", true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.path);
        // Each row has its own capture, ended by GetCapturedStderr below, so a refusal in one row
        // cannot be taken for output of the next.
        testing::internal::CaptureStderr();
        EXPECT_EQ(fs_path_stays_inside(c.path), c.inside);
        std::string log = testing::internal::GetCapturedStderr();
        if (!c.inside)
            EXPECT_NE(log.find("[fs] path leaves its device, refused"), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

// The root device looks up one spelling of each path.
TEST(path_test, canonical_paths_have_one_spelling)
{
    const struct {
        // Stricter than fs_path_stays_inside: any ".." component is refused, even in "/home/.."
        // which would not leave the root, and so is one between backslashes. The root itself
        // becomes the empty string.
        const char* path;
        const char* canonical;  // null: refused
    } cases[] = {
        {"", ""},
        {"/", ""},
        {"///", ""},
        {"/./.", ""},
        {"/home/config.cfg", "/home/config.cfg"},
        {"//home/config.cfg", "/home/config.cfg"},
        {"///home//config.cfg", "/home/config.cfg"},
        {"/./home/./config.cfg", "/home/config.cfg"},
        {"/home/", "/home"},
        {"/a.b/.c/..d/...", "/a.b/.c/..d/..."},
        {"/a\\b/c", "/a\\b/c"},  // a backslash is part of a name
        {"/..", nullptr},
        {"/home/../def", nullptr},
        {"/home/..", nullptr},
        {"/a\\..\\b", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A refused path must leave the out string as it was, which this starting value makes
        // visible.
        std::string out = "unchanged";
        EXPECT_EQ(fs_canonical_path(c.path, out), c.canonical != nullptr);
        EXPECT_EQ(out, c.canonical ? c.canonical : "unchanged");
    }
}

}  // namespace
}  // namespace zarel
