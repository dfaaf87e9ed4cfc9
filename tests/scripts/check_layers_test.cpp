// The layer check run on a copy of the tree, so that the probes it is given
// never touch the sources.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;

class check_layers_test : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path source(TROVIK_SOURCE_DIR);
        for (const char* folder : {"src", "tools"})
            fs::copy(source / folder, fs::path(tree_.path()) / folder, fs::copy_options::recursive);
        for (const char* file : {"cmake/layers.txt", "cmake/layer_allowances.txt", "scripts/check_layers.sh"}) {
            fs::create_directories((fs::path(tree_.path()) / file).parent_path());
            fs::copy_file(source / file, fs::path(tree_.path()) / file);
        }
    }

    // The check's exit status; its output is kept in `output`.
    int run_check()
    {
        const std::string command = "bash '" + tree_ / "scripts/check_layers.sh" + "' '" + tree_.path() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (!pipe)
            return -1;
        output.clear();
        std::array<char, 4096> buffer;
        while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::temp_folder_t tree_;
    std::string output;
};

TEST_F(check_layers_test, the_tree_as_it_stands_passes)
{
    EXPECT_EQ(run_check(), 0) << output;
}

// src/system is the engine foundation (layer 1), src/game the game
// application (layer 12): every way of naming a game header from the
// foundation goes up, and every way of naming a foundation header stays level.
TEST_F(check_layers_test, every_spelling_of_an_include_is_read)
{
    const struct {
        const char* include;
        bool allowed;
    } cases[] = {
        {"\"game/game_proc.h\"", false},
        {"\"../game/game_proc.h\"", false},
        {"\"./../game/game_proc.h\"", false},
        {"\"../../src/game/game_proc.h\"", false},
        {"<game/game_proc.h>", false},
        {"<system/../game/game_proc.h>", false},
        {"\"system/log.h\"", true},
        {"\"log.h\"", true},
        {"\"./log.h\"", true},
        {"\"../system/log.h\"", true},
        {"<system/log.h>", true},
        {"<zlcore/../system/log.h>", true},
        // Angle brackets naming no folder of src/ are the system's own.
        {"<vector>", true},
        {"<sys/types.h>", true},
    };
    for (const auto& c : cases) {
        tree_.put("src/system/layer_probe.cpp", std::string("#include ") + c.include + "\n");
        const int status = run_check();
        if (c.allowed) {
            EXPECT_EQ(status, 0) << c.include << "\n" << output;
        } else {
            EXPECT_EQ(status, 1) << c.include;
            EXPECT_NE(output.find("src/system/layer_probe.cpp:1: includes " + std::string(c.include) +
                                  " (game/game_proc.h) of layer 12"),
                      std::string::npos)
                << c.include << "\n" << output;
        }
    }
}

TEST_F(check_layers_test, a_relative_include_that_names_no_file_asks_for_the_path_from_src)
{
    for (const char* include : {"\"../../../../outside.h\"", "\"../nowhere/missing.h\""}) {
        tree_.put("src/system/layer_probe.cpp", std::string("#include ") + include + "\n");
        EXPECT_EQ(run_check(), 1) << include;
        EXPECT_NE(output.find("names no file of the tree; write the path from src/"), std::string::npos)
            << include << "\n" << output;
    }
}

}  // namespace
}  // namespace zarel
