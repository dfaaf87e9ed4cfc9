// The model tool on descriptions a mod author might write: a file name that
// climbs out of the output folder, and bone parents out of range, are
// refused with a message and write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace zarel {
namespace {

TEST(make_models_tool, refuses_files_outside_its_folder_and_parents_out_of_range)
{
    // Both escaping names end up in the same place: from out/deeper, "../" and "/model/../../"
    // lead to out. Parent 300 would turn into 44 if it were cut to a byte before the check, and in
    // the last case bone 1 names itself, which is not an earlier bone either.
    const struct {
        const char* what;
        const char* description;
        const char* message;
    } cases[] = {
        {"a file in the folder above", R"({"descriptor": {"file": "../escaped.zmd"}})",
         "'file' ../escaped.zmd leaves the output folder"},
        {"a climb hidden in a path", R"({"descriptor": {"file": "/model/../../escaped.zmd"}})",
         "'file' /model/../../escaped.zmd leaves the output folder"},
        {"a parent past a byte", R"({"geometry": {"file": "/model/b.zmg", "parts": [], "pieces": [],
                                     "bones": [{"name": "a", "parent": 300}]}})",
         "bone 0: 'parent' 300 names no bone before it (255 for a root)"},
        {"a parent after its child", R"({"geometry": {"file": "/model/b.zmg", "parts": [], "pieces": [],
                                         "bones": [{"name": "a"}, {"name": "b", "parent": 1}]}})",
         "bone 1: 'parent' 1 names no bone before it (255 for a root)"},
    };
    for (const auto& c : cases) {
        test::temp_folder_t folder;
        folder.put("in/bad.json", c.description);
        // The output folder lies two levels down, so a climb out of it still lands inside the
        // temporary folder, where the checks below look for it.
        std::filesystem::create_directories(folder / "out/deeper");
        const std::string command = std::string(MAKE_MODELS_EXE) + " '" + (folder / "in") + "' '" +
                                    (folder / "out/deeper") + "' 2> '" + (folder / "errors.txt") + "'";
        // A shell that cannot start the tool also returns a nonzero status, so the message is
        // checked as well.
        EXPECT_NE(std::system(command.c_str()), 0) << c.what;
        const std::string errors = test::read_text_file(folder / "errors.txt");
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        EXPECT_FALSE(std::filesystem::exists(folder / "out/escaped.zmd")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "escaped.zmd")) << c.what;
        // The two parent cases name this file, and its path stays inside the output folder, so it
        // is the bone check that has to prevent the write.
        EXPECT_FALSE(std::filesystem::exists(folder / "out/deeper/model/b.zmg")) << c.what;
    }
}

}  // namespace
}  // namespace zarel
