// make_shader_objects' shared pieces: a program's "#!include" line stands
// for the named file of its folder, code and symbols alike; a name outside
// the folder, a missing file and a piece that includes again stop the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/shader_object_file.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

int make_programs(const std::string& sources, const std::string& out)
{
    const std::string command =
        std::string(MAKE_SHADER_OBJECTS_EXE) + " programs " + sources + " " + out + " 2>/dev/null";
    return std::system(command.c_str());
}

TEST(make_shader_objects, an_included_piece_gives_its_code_and_symbols_to_the_program)
{
    test::temp_folder_t sources, out;
    sources.put("beam.fpi", "#!uniform truck.diffuse 4 0\nTEMP lamp;\nMOV lamp, program.local[0];\n");
    sources.put("lit.fp", "!!ARBfp1.0\n#!sampler texture 0\n#!include beam.fpi\nMOV result.color, lamp;\nEND\n");
    ASSERT_EQ(make_programs(sources.path(), out.path()), 0);
    const std::string bytes = test::read_text_file(out.path() + "/lit.arb2.fso");
    shader_object_view_t view;
    ASSERT_TRUE(shader_object_parse(bytes.data(), bytes.size(), view));
    const std::string code(reinterpret_cast<const char*>(view.code()), view.code_size());
    EXPECT_NE(code.find("#!sampler texture 0\n#!uniform truck.diffuse 4 0\nTEMP lamp;\n"
                        "MOV lamp, program.local[0];\nMOV result.color, lamp;\nEND\n"),
              std::string::npos)
        << code;
    ASSERT_EQ(view.symbol_count(), 2u);
    EXPECT_STREQ(view.symbol(0).name, "texture");
    EXPECT_STREQ(view.symbol(1).name, "truck.diffuse");
    // The piece is no program of its own.
    EXPECT_TRUE(test::read_text_file(out.path() + "/beam.arb2.fso").empty());
}

TEST(make_shader_objects, refuses_an_include_it_cannot_take)
{
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"a missing file", "#!include none.fpi"},
        {"a name outside the folder", "#!include ../beam.fpi"},
        {"no name", "#!include "},
        {"the folder itself", "#!include ."},
        {"a piece that includes again", "#!include again.fpi"},
    };
    for (const auto& c : cases) {
        test::temp_folder_t sources, out;
        sources.put("again.fpi", "#!include beam.fpi\n");
        sources.put("beam.fpi", "TEMP lamp;\n");
        sources.put("lit.fp", std::string("!!ARBfp1.0\n") + c.line + "\nEND\n");
        EXPECT_NE(make_programs(sources.path(), out.path()), 0) << c.what;
    }
}

}  // namespace
}  // namespace zarel
