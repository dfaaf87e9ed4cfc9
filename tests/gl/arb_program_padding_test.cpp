// Short ARB fragment programs reach the driver lengthened to the least
// instruction count, their text otherwise as it was; and the driver keeps
// the moves, which is what keeps its read inside the instruction array.
#include <gtest/gtest.h>

#include "gl/arb_program_padding.h"
#include "gl_world.h"

namespace zarel::test {
namespace {

using gl::arb_fragment_min_instructions;
using gl::count_arb_instructions;
using gl::pad_arb_fragment_program;

// The remark holds a semicolon and TEMP is a declaration, so counting semicolons would give 4. The
// right count is 3: TEX, MUL and END.
const char* const short_fragment = "!!ARBfp1.0\n"
                                   "# texel; times colour\n"
                                   "TEMP texel;\n"
                                   "TEX texel, fragment.texcoord[0], texture[0], 2D;\n"
                                   "MUL result.color, texel, fragment.color;\n"
                                   "END\n";

TEST(arb_program_padding, instructions_are_counted_without_declarations_comments_or_the_header)
{
    // END counts as an instruction, with or without a line break after it, while OPTION, PARAM and
    // TEMP do not. The second program is thus MOV plus END, 2, and an empty text gives 0.
    const struct {
        const char* text;
        uint32_t instructions;
    } cases[] = {
        {short_fragment, 3},
        {"!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\nPARAM c = {1, 2, 3, 4};\nMOV result.color, c;\nEND", 2},
        // A semicolon or END in a comment is none.
        {"!!ARBfp1.0\n# END; MOV a, b;\nMOV result.color, fragment.color;\nEND\n", 2},
        {"!!ARBvp1.0\nTEMP a, b;\nMOV result.position, vertex.position;\nEND\n", 2},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(count_arb_instructions(c.text), c.instructions);
    }
}

TEST(arb_program_padding, only_short_fragment_programs_with_an_end_are_lengthened)
{
    const std::string padded = pad_arb_fragment_program(short_fragment);
    EXPECT_EQ(count_arb_instructions(padded), arb_fragment_min_instructions);
    // Everything before END is kept, and END stays last.
    const std::string original = short_fragment;
    // The last END is the terminator, so the compared prefix takes in the header, the remark, the
    // declaration and both instructions.
    const size_t end = original.rfind("END");
    EXPECT_EQ(padded.substr(0, end), original.substr(0, end));
    EXPECT_EQ(padded.substr(padded.size() - 4), "END\n");

    std::string long_program = "!!ARBfp1.0\n";
    // The loop writes one MOV fewer than the least count. END makes up the last one, so this
    // program sits exactly on the limit and needs no lengthening.
    for (uint32_t i = 0; i + 1 < arb_fragment_min_instructions; ++i)
        long_program += "MOV result.color, fragment.color;\n";
    long_program += "END\n";
    // In order: already long enough, a vertex program, no END to insert before, and no header to
    // tell the kind of program.
    const std::string unchanged[] = {
        long_program,
        "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n",
        "!!ARBfp1.0\nMOV result.color, fragment.color;\n",
        "MOV result.color, fragment.color;\nEND\n",
    };
    for (const std::string& text : unchanged)
        EXPECT_EQ(pad_arb_fragment_program(text), text);
}

class arb_program_padding_threads : public gl_world_test {};

TEST_F(arb_program_padding_threads, the_driver_keeps_the_moves_of_a_short_fragment_program)
{
    c_item_t* item = shader_object("/p/short.arb3.fso", short_fragment, {});
    ASSERT_NE(item, nullptr);
    context_.hw_load(item);
    ASSERT_TRUE(item->has_flag(item_hw_valid));
    GLint instructions = 0;
    // The query has no program argument: it reports on the program bound to the target, so it
    // relies on hw_load leaving the new one bound.
    context_.gl.glGetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &instructions);
    // At least, not equal, because a driver may count more instructions than the text holds.
    EXPECT_GE(instructions, GLint(arb_fragment_min_instructions));
}

}  // namespace
}  // namespace zarel::test
