// The editor form of make_dialog_templates: sources that break a rule or
// hold another number than their name stop it; the shipped sources give the
// same bytes at every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_folder.h"

namespace zarel {
namespace {

// Returns the raw status from std::system, not a decoded exit code, so callers compare it only
// with 0; a shell that cannot find the tool also gives a nonzero value.
int make_editor_templates(const std::string& sources, const std::string& root)
{
    const std::string command =
        std::string(MAKE_DIALOG_TEMPLATES_EXE) + " --editor " + sources + " " + root + " 2>/dev/null";
    return std::system(command.c_str());
}

TEST(make_dialog_templates, refuses_sources_that_break_a_rule_or_their_name)
{
    const struct {
        const char* name;
        const char* file;
        // The first text differs from the third only in its number: 121 inside 120.dlg is a
        // mismatch, while 120 inside first.dlg has no number to match.
        const char* text;
    } cases[] = {
        {"another number", "120.dlg", "dialog 121\ncaption \"A\"\nsize 10 10\ncontrols 0\n"},
        {"a rule broken", "120.dlg", "dialog 120\ncaption \"A\"\nsize 10 10\ncontrols 1\nedit 1130 \"\"\n"},
        {"a name that is no number", "first.dlg", "dialog 120\ncaption \"A\"\nsize 10 10\ncontrols 0\n"},
    };
    for (const auto& c : cases) {
        // Fresh folders for each case leave its one file as the sole source, so an earlier bad
        // file cannot cause the refusal.
        test::temp_folder_t sources, root;
        sources.put(c.file, c.text);
        EXPECT_NE(make_editor_templates(sources.path(), root.path()), 0) << c.name;
    }
}

TEST(make_dialog_templates, the_shipped_templates_are_the_same_at_every_run)
{
    const std::string sources = std::string(TROVIK_SOURCE_DIR) + "/data/editor/dialog";
    // Separate roots keep the second run from overwriting or reusing the first run's output.
    test::temp_folder_t first, second;
    ASSERT_EQ(make_editor_templates(sources, first.path()), 0);
    ASSERT_EQ(make_editor_templates(sources, second.path()), 0);
    for (const char* id : {"105", "110", "112", "113", "114", "117", "119", "126", "127", "129", "131", "132"}) {
        const std::string name = std::string("/def/editor/dialog/") + id + ".dlg";
        const std::string made = test::read_text_file(first.path() + name);
        // Without this check, two empty texts would compare equal and pass.
        EXPECT_FALSE(made.empty()) << id;
        EXPECT_EQ(made, test::read_text_file(second.path() + name)) << id;
    }
}

}  // namespace
}  // namespace zarel
